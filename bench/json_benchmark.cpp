// Reading and writing JSON: parse_json and to_json side by side with RapidJSON and
// nlohmann::json on real box answers, a generated 250-device clients answer and a
// generated document of the largest size the exchange accepts; and the peak heap the
// reader needs for that document. RapidJSON and nlohmann::json are only ever linked here.
//
// After the usual benchmark output a summary prints the medians (or the single runs
// without --benchmark_repetitions) as MB/s (10^6 bytes per second of the input text)
// with the ratios, and the peak heap of each reader over the text size.

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "json/json.h"

//--- A counting heap: every operator new and delete of this program goes through here ---

namespace kestrin {
namespace heap {

// Only the thread that runs the benchmarks touches these, and only while counting.
bool counting = false;
long long live = 0;  // bytes handed out since counting started (less what came back)
long long peak = 0;

void* take(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p && counting) {
    live += static_cast<long long>(malloc_usable_size(p));
    peak = std::max(peak, live);
  }
  return p;
}

void give_back(void* p) {
  if (p && counting) live -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}

void* resize(void* p, std::size_t size) {
  const long long before = p ? static_cast<long long>(malloc_usable_size(p)) : 0;
  void* q = std::realloc(p, size);
  if (q && counting) {
    live += static_cast<long long>(malloc_usable_size(q)) - before;
    peak = std::max(peak, live);
  }
  return q;
}

// The peak of the heap in use while `work` runs, above what was in use before it.
template <class Work>
long long peak_of(Work&& work) {
  live = peak = 0;
  counting = true;
  work();
  counting = false;
  return peak;
}

}  // namespace heap
}  // namespace kestrin

void* operator new(std::size_t size) {
  if (void* p = kestrin::heap::take(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return kestrin::heap::take(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return kestrin::heap::take(size);
}
void operator delete(void* p) noexcept { kestrin::heap::give_back(p); }
void operator delete[](void* p) noexcept { kestrin::heap::give_back(p); }
void operator delete(void* p, std::size_t) noexcept { kestrin::heap::give_back(p); }
void operator delete[](void* p, std::size_t) noexcept { kestrin::heap::give_back(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { kestrin::heap::give_back(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { kestrin::heap::give_back(p); }

namespace kestrin {
namespace {

// RapidJSON takes its memory with malloc, not operator new; this base allocator counts it
// the same way (used only for the memory figure, not for the timings).
struct CountingMalloc {
  static const bool kNeedFree = true;
  void* Malloc(std::size_t size) { return size ? heap::take(size) : nullptr; }
  void* Realloc(void* p, std::size_t, std::size_t size) {
    if (size == 0) {
      heap::give_back(p);
      return nullptr;
    }
    return heap::resize(p, size);
  }
  static void Free(void* p) { heap::give_back(p); }
};
using CountedRapidDocument =
    rapidjson::GenericDocument<rapidjson::UTF8<>, rapidjson::MemoryPoolAllocator<CountingMalloc>,
                               CountingMalloc>;

//--- The documents ---------------------------------------------------------------------

std::string read_sample(const std::string& relative_path) {
  const std::string path = std::string(KESTRIN_SAMPLES_DIR) + "/" + relative_path;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(1);
  }
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// The boxes' own layout: two-space indent, one member or item per line, "key": value.
// Without `pretty` the same document without any white space.
void lay_out(std::string& out, const JsonValue& value, bool pretty, int indent = 0) {
  const auto new_line = [&](int level) {
    if (!pretty) return;
    out.push_back('\n');
    out.append(static_cast<std::size_t>(level) * 2, ' ');
  };
  if (value.is_array() && !value.array().empty()) {
    out.push_back('[');
    for (std::size_t i = 0; i < value.array().size(); ++i) {
      if (i) out.push_back(',');
      new_line(indent + 1);
      lay_out(out, value.array()[i], pretty, indent + 1);
    }
    new_line(indent);
    out.push_back(']');
  } else if (value.is_object() && !value.object().empty()) {
    out.push_back('{');
    for (std::size_t i = 0; i < value.object().size(); ++i) {
      if (i) out.push_back(',');
      new_line(indent + 1);
      append_json(out, JsonValue(value.object()[i].key));
      out.append(pretty ? ": " : ":");
      lay_out(out, value.object()[i].value, pretty, indent + 1);
    }
    new_line(indent);
    out.push_back('}');
  } else {
    append_json(out, value);  // scalars, [] and {}
  }
}

// A small deterministic generator, the same on every machine and library.
class Dice {
 public:
  explicit Dice(std::uint64_t seed) : state_(seed) {}
  std::uint32_t next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
  double fraction() { return next() / 4294967296.0; }

 private:
  std::uint64_t state_;
};

std::string hex2(int n) {
  static constexpr char kHex[] = "0123456789abcdef";
  return {kHex[(n >> 4) & 15], kHex[n & 15]};
}

// One entry of a clients answer, members in the box's (alphabetical) order.
JsonValue client(Dice& dice, int index, bool wired) {
  static const char* const kNames[] = {"",
                                       "esp32-23802C",
                                       "RokuPremiere",
                                       "Pixel-8",
                                       "DESKTOP-4F2K9QL",
                                       "Zo\xC3\xAB's iPhone",
                                       "B\xC3\xBCro-Drucker",
                                       "Living Room TV",
                                       "",
                                       "\xE5\xAE\xA2\xE5\x8E\x85 speaker",  // a Chinese name
                                       "Galaxy-Tab-S9",
                                       "",
                                       "Nest-Thermostat",
                                       "Ring Doorbell \xF0\x9F\x94\x94"};
  JsonValue::Array ipv6;
  for (int n = dice.below(3); n > 0; --n) {
    ipv6.emplace_back(dice.below(2)
                          ? "fe80::" + hex2(dice.below(256)) + "ff:fe" + hex2(index & 255) + ":" +
                                hex2(index >> 8) + hex2(dice.below(256))
                          : "2607:fb90:" + hex2(dice.below(256)) + hex2(dice.below(256)) +
                                ":1c3e::" + hex2(index & 255));
  }
  if (dice.below(20) == 0) ipv6.emplace_back(" ");  // G4SE sends this now and then
  JsonValue::Object members{
      {"connected", JsonValue(dice.below(10) != 0)},
      {"ipv4", JsonValue("192.168.12." + decimal(2 + index % 250))},
      {"ipv6", JsonValue(std::move(ipv6))},
      {"mac", JsonValue("02:00:00:00:" + hex2(index >> 8) + ":" + hex2(index & 255))},
      {"name", JsonValue(kNames[dice.below(static_cast<int>(std::size(kNames)))])},
  };
  if (!wired) members.push_back({"signal", JsonValue(-30 - dice.below(60))});
  return JsonValue(std::move(members));
}

JsonValue clients_answer(Dice& dice, int devices, int first_index = 0) {
  // Two fifths on 2.4 GHz, two fifths on 5 GHz, the rest wired.
  const int on_24 = devices * 2 / 5, on_5 = devices * 2 / 5;
  JsonValue::Array g24, g5, wired;
  for (int i = 0; i < devices; ++i) {
    const int index = first_index + i;
    if (i < on_24) {
      g24.push_back(client(dice, index, false));
    } else if (i < on_24 + on_5) {
      g5.push_back(client(dice, index, false));
    } else {
      wired.push_back(client(dice, index, true));
    }
  }
  JsonValue groups(JsonValue::Object{{"2.4ghz", JsonValue(std::move(g24))},
                                     {"5.0ghz", JsonValue(std::move(g5))},
                                     {"ethernet", JsonValue(std::move(wired))}});
  return JsonValue(JsonValue::Object{{"clients", std::move(groups)}});
}

JsonValue radio(Dice& dice, const char* band, int bars) {
  return JsonValue(JsonValue::Object{
      {"antennaUsed", JsonValue("Internal_directional")},
      {"bands", JsonValue(JsonValue::Array{JsonValue(band)})},
      {"bars", JsonValue(bars + 0.5 * dice.below(2))},
      {"cid", JsonValue(dice.below(512))},
      {"eNBID", JsonValue(20000 + dice.below(10000))},
      {"rsrp", JsonValue(-80 - dice.below(40))},
      {"rsrq", JsonValue(-3 - dice.below(15) - 0.5 * dice.below(2))},
      {"rssi", JsonValue(-70 - dice.below(30))},
      {"sinr", JsonValue(dice.below(30) + dice.below(10) / 10.0)},
  });
}

// One check of a long watch: the time, the signal, throughput figures with many digits,
// a note with escapes and non-ASCII text, and the devices seen.
JsonValue check_record(Dice& dice, int index) {
  static const char* const kNotes[] = {
      "ok",
      "Signal dropped \"briefly\" at the window\ttab\\path",
      "R\xC3\xA9seau lent \xE2\x80\x94 red\xC3\xA9marrage pr\xC3\xA9vu",
      "line one\nline two\r\n\x01 control",
      "\xE4\xBF\xA1\xE5\x8F\xB7\xE5\xBC\xBA\xE5\xBA\xA6\xE5\x8F\x98\xE5\xBC\xB1 \xF0\x9F\x93\xB6",
  };
  JsonValue::Array samples;
  for (int n = 6; n > 0; --n) samples.emplace_back(dice.fraction() * 1000.0);
  return JsonValue(JsonValue::Object{
      {"time", JsonValue(1739945734.0 + index * 60)},
      {"signal",
       JsonValue(JsonValue::Object{
           {"4g", radio(dice, "b66", 3)},
           {"5g", radio(dice, "n41", 4)},
           {"generic", JsonValue(JsonValue::Object{{"apn", JsonValue("FBB.HOME")},
                                                   {"hasIPv6", JsonValue(true)},
                                                   {"registration", JsonValue("registered")},
                                                   {"roaming", JsonValue(false)}})}})},
      {"throughput", JsonValue(std::move(samples))},
      {"latitude", JsonValue(47.6 + dice.fraction() / 100)},
      {"tower",
       JsonValue(dice.below(4) ? JsonValue() : JsonValue(6.02214076e23 * dice.fraction()))},
      {"note", JsonValue(kNotes[dice.below(static_cast<int>(std::size(kNotes)))])},
      {"devices", clients_answer(dice, 6 + dice.below(8), index * 16).object()[0].value},
  });
}

// A list of checks in the boxes' layout, as long as fits in the exchange's 5,000,000-byte
// limit on an answer.
JsonValue large_document(bool pretty, std::size_t limit = 5'000'000) {
  Dice dice(20261216);
  JsonValue::Array checks;
  std::size_t size = 20;  // {"checks": [ ... ]} and its line breaks
  for (int i = 0;; ++i) {
    JsonValue record = check_record(dice, i);
    std::string text;
    lay_out(text, record, pretty, 2);
    size += text.size() + (pretty ? 6 : 1);  // the indent and separator before it
    if (size > limit) break;
    checks.push_back(std::move(record));
  }
  return JsonValue(JsonValue::Object{{"checks", JsonValue(std::move(checks))}});
}

std::string laid_out(const JsonValue& value, bool pretty) {
  std::string text;
  lay_out(text, value, pretty);
  return text;
}

struct Input {
  std::string name;
  std::string text;
};

std::vector<Input> make_inputs() {
  Dice dice(2);
  return {
      {"gateway_g4se", read_sample("sercomm-g4se/gateway-all.json")},
      {"clients_g4se", read_sample("sercomm-g4se/clients.json")},
      {"clients_250", laid_out(clients_answer(dice, 250), true)},
      {"document_5mb", laid_out(large_document(true), true)},
  };
}

//--- The benchmarks --------------------------------------------------------------------

void parse_kestrin(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    Result<JsonValue> value = parse_json(text);
    if (!value) state.SkipWithError(value.message().c_str());
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void parse_rapidjson(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse<rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
    if (document.HasParseError()) state.SkipWithError("RapidJSON refused the text");
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void parse_nlohmann(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    nlohmann::json document = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Writing counts the bytes of the text the value was read from, the same for all three
// (each library's own layout differs in its blanks), so the ratios are ratios of time.
void write_kestrin(benchmark::State& state, const std::string& text) {
  const JsonValue value = parse_json(text).value();
  for (auto _ : state) {
    std::string out = to_json(value);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void write_rapidjson(benchmark::State& state, const std::string& text) {
  rapidjson::Document document;
  document.Parse<rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
  for (auto _ : state) {
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    document.Accept(writer);
    benchmark::DoNotOptimize(out.GetString());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void write_nlohmann(benchmark::State& state, const std::string& text) {
  const nlohmann::json document = nlohmann::json::parse(text);
  for (auto _ : state) {
    std::string out = document.dump();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

//--- The summary -----------------------------------------------------------------------

constexpr const char* kLibraries[] = {"kestrin", "rapidjson", "nlohmann"};

// Prints as the console reporter does and keeps each benchmark's median (or single) rate.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const auto rate = run.counters.find("bytes_per_second");
      if ((single || median) && !run.error_occurred && rate != run.counters.end()) {
        rates_[run.run_name.function_name] = rate->second.value / 1e6;
      }
    }
  }

  double rate(const std::string& name) const {
    const auto it = rates_.find(name);
    return it == rates_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> rates_;
};

void print_rates(const SummaryReporter& reporter, const std::vector<Input>& inputs) {
  for (const char* step : {"parse", "write"}) {
    std::printf("\n%s, MB/s (10^6 bytes of input text per second)\n", step);
    std::printf("%-14s %10s %10s %10s %12s %12s\n", "input", "kestrin", "rapidjson", "nlohmann",
                "x rapidjson", "x nlohmann");
    for (const Input& input : inputs) {
      const std::string prefix = std::string(step) + "/" + input.name + "/";
      const double ours = reporter.rate(prefix + "kestrin");
      const double rapid = reporter.rate(prefix + "rapidjson");
      const double nl = reporter.rate(prefix + "nlohmann");
      if (ours == 0 || rapid == 0 || nl == 0) continue;  // filtered out
      std::printf("%-14s %10.1f %10.1f %10.1f %12.2f %12.2f\n", input.name.c_str(), ours, rapid, nl,
                  ours / rapid, ours / nl);
    }
  }
}

// The heap each reader holds at its peak while reading the text (the text itself not
// counted), once in the boxes' layout and once without white space.
void print_peak_memory() {
  std::printf("\npeak heap while reading the large document (bytes handed out by malloc)\n");
  std::printf("%-22s %10s %12s %12s %12s\n", "text", "bytes", "kestrin", "rapidjson", "nlohmann");
  for (const bool pretty : {true, false}) {
    const std::string text = laid_out(large_document(pretty), pretty);
    const long long our_peak = heap::peak_of([&] {
      const Result<JsonValue> value = parse_json(text);
      if (!value) std::exit(1);
    });
    const long long rapid_peak = heap::peak_of([&] {
      CountedRapidDocument document;
      document.Parse<rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
    });
    const long long nlohmann_peak = heap::peak_of([&] {
      const nlohmann::json document = nlohmann::json::parse(text);
      benchmark::DoNotOptimize(document);
    });
    const auto share = [&](long long bytes) { return static_cast<double>(bytes) / text.size(); };
    std::printf("%-22s %10zu %11.2fx %11.2fx %11.2fx\n",
                pretty ? "document_5mb (layout)" : "document_5mb (compact)", text.size(),
                share(our_peak), share(rapid_peak), share(nlohmann_peak));
  }
}

int run(int argc, char** argv) {
  static const std::vector<Input> inputs = make_inputs();
  struct Step {
    const char* name;
    void (*runs[3])(benchmark::State&, const std::string&);  // in the order of kLibraries
  };
  const Step steps[] = {
      {"parse", {parse_kestrin, parse_rapidjson, parse_nlohmann}},
      {"write", {write_kestrin, write_rapidjson, write_nlohmann}},
  };
  for (const Step& step : steps) {
    for (const Input& input : inputs) {
      for (int i = 0; i < 3; ++i) {
        const std::string name = std::string(step.name) + "/" + input.name + "/" + kLibraries[i];
        benchmark::RegisterBenchmark(name.c_str(), step.runs[i], input.text)
            ->Unit(benchmark::kMicrosecond);
      }
    }
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\ninputs:");
  for (const Input& input : inputs)
    std::printf(" %s %zu bytes;", input.name.c_str(), input.text.size());
  std::printf("\n");
  print_rates(reporter, inputs);
  print_peak_memory();
  return 0;
}

}  // namespace
}  // namespace kestrin

int main(int argc, char** argv) { return kestrin::run(argc, argv); }
