// One GET of the box's gateway status with box_request against the same request made with
// libcurl's easy interface (a fresh connection each time), both against the box simulator
// on loopback. libcurl is linked here only, for the comparison.
#include <curl/curl.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "box_simulator.h"
#include "gateway/http.h"

namespace {

constexpr const char* kPath = "/TMI/v1/gateway?get=all";

// One simulator for the whole run, serving the G4SE's gateway status.
const std::string& box_address() {
  static std::unique_ptr<kestrin::BoxSimulator> box = [] {
    auto b = std::make_unique<kestrin::BoxSimulator>(kestrin::BoxModel::sercomm_g4se);
    if (kestrin::MaybeMessage failed = b->start()) {
      std::fprintf(stderr, "%s\n", failed->c_str());
      std::exit(1);
    }
    return b;
  }();
  static const std::string address = box->address();
  return address;
}

void BM_BoxRequest(benchmark::State& state) {
  const std::string& address = box_address();
  std::size_t bytes = 0;
  for (auto _ : state) {
    kestrin::Result<kestrin::HttpReply> reply = kestrin::box_request(address, "GET", kPath, std::nullopt, std::nullopt);
    if (!reply || reply->status != 200) {
      state.SkipWithError(reply ? "status not 200" : reply.message().c_str());
      break;
    }
    bytes += reply->body.size();
    benchmark::DoNotOptimize(reply);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// The same request as box_request's: Connection: close, Accept: application/json, no
// reuse of the connection, and never a proxy (only loopback is ever spoken to).
void BM_CurlEasy(benchmark::State& state) {
  const std::string url = "http://" + box_address() + kPath;
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
  headers = curl_slist_append(headers, "Connection: close");
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  std::size_t bytes = 0;
  for (auto _ : state) {
    body.clear();
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (code != CURLE_OK || status != 200) {
      state.SkipWithError(curl_easy_strerror(code));
      break;
    }
    bytes += body.size();
    benchmark::DoNotOptimize(body);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
}

// Many short runs of each, shuffled together (see main), so that both meet the same load of
// a busy machine; the median of the runs is the figure to compare.
BENCHMARK(BM_BoxRequest)->Unit(benchmark::kMicrosecond)->MinTime(0.1)->Repetitions(30)->ReportAggregatesOnly(true);
BENCHMARK(BM_CurlEasy)->Unit(benchmark::kMicrosecond)->MinTime(0.1)->Repetitions(30)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);  // flags given on the command line still win
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  curl_global_cleanup();
  return 0;
}
