// devices_from_answer on the largest clients answer the exchange lets through (5,000,000
// bytes) made of the smallest records a broken box could send, every MAC different, and
// the same with every MAC sent twice (once in each Wi-Fi group). Each record is looked up
// among the ones before it to drop a device listed twice: this shows that lookup stays
// cheap however many records come.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "gateway/devices.h"

namespace kestrin {
namespace {

constexpr std::size_t kLargestAnswer = 5'000'000;

std::string mac_of(unsigned long n) {
  char text[18];
  std::snprintf(text, sizeof text, "02:%02lx:%02lx:%02lx:%02lx:%02lx", (n >> 32) & 0xFF,
                (n >> 24) & 0xFF, (n >> 16) & 0xFF, (n >> 8) & 0xFF, n & 0xFF);
  return text;
}

// {"clients":{"2.4ghz":[{"mac":"..."},...],"5.0ghz":[...]}} up to the size limit; with
// `twice`, the 5 GHz group repeats the 2.4 GHz one.
std::string tiny_records(bool twice, unsigned long& records) {
  std::string first;
  records = 0;
  while (first.size() < (twice ? kLargestAnswer / 2 : kLargestAnswer) - 64) {
    if (records > 0) first += ',';
    first += "{\"mac\":\"" + mac_of(records++) + "\"}";
  }
  return "{\"clients\":{\"2.4ghz\":[" + first + "],\"5.0ghz\":[" + (twice ? first : std::string()) +
         "]}}";
}

void BM_TinyRecords(benchmark::State& state) {
  unsigned long records = 0;
  const Result<HttpReply> answer = HttpReply{200, tiny_records(state.range(0) != 0, records)};
  std::size_t devices = 0;
  for (auto _ : state) {
    const Result<std::vector<BoxDevice>> read = devices_from_answer(answer);
    devices = read ? read->size() : 0;
    benchmark::DoNotOptimize(devices);
  }
  state.counters["records"] = static_cast<double>(records * (state.range(0) != 0 ? 2 : 1));
  state.counters["devices"] = static_cast<double>(devices);
}
BENCHMARK(BM_TinyRecords)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kestrin

BENCHMARK_MAIN();
