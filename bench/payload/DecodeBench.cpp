// Decode throughput of DecodePayload from a container in memory into memory,
// measured in the same run as LZ4's decoder on the same file (compressed at
// HC level 9) and as memcpy of the same size, with the ratios printed at the
// end: first from back-to-back runs of each, then from single passes of the
// two decoders taken in turn. Last, the update's two digest checks on the
// largest program a container holds (16 MiB less a byte), beside the decode
// of that program and memcpy of its size.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lz4hc.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "payload/Container.h"
#include "payload/DecodePayload.h"
#include "payload/ProgramDigest.h"
#include "platform/Streams.h"
#include "tests/support/TestContainers.h"
#ifdef UPDATER_BENCH_QZPACK
#include "tools/qzpack/Packer.h"
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr char kDecoder[] = "DecodePayload", kLz4[] = "LZ4", kMemcpy[] = "memcpy";

struct Sample {
  std::string name;
  Bytes data;
  Bytes container;
  std::vector<char> lz4;
};

Bytes ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

Sample Prepare(const std::string& path) {
  Sample sample{std::filesystem::path(path).filename(), ReadFile(path), {}, {}};
#ifdef UPDATER_BENCH_QZPACK
  sample.container = qzpack::PackContainer(sample.data);
#else
  sample.container = payload::testing::PackForTest(sample.data);
#endif
  sample.lz4.resize(LZ4_compressBound(int(sample.data.size())));
  const int size = LZ4_compress_HC(reinterpret_cast<const char*>(sample.data.data()), sample.lz4.data(),
                                   int(sample.data.size()), int(sample.lz4.size()), 9);
  if (size <= 0) throw std::runtime_error("LZ4 compression failed");
  sample.lz4.resize(std::size_t(size));
  std::printf("%s: %zu bytes, container %zu (%.3f), LZ4 HC 9 %d (%.3f)\n", sample.name.c_str(),
              sample.data.size(), sample.container.size(),
              double(sample.container.size()) / double(sample.data.size()), size,
              double(size) / double(sample.data.size()));
  return sample;
}

void Fill(platform::TMemoryStream& stream, const Bytes& bytes) {
  stream.WriteBuffer(bytes.data(), bytes.size());
  stream.Seek(0, platform::TSeekOrigin::soBeginning);
}

// One pass of each decoder over the whole file, from memory into memory.
struct DecoderPass {
  explicit DecoderPass(const Sample& sample) { Fill(source, sample.container); }
  void operator()() {
    source.Seek(0, platform::TSeekOrigin::soBeginning);
    sink.Seek(0, platform::TSeekOrigin::soBeginning);
    payload::DecodePayload(source, sink);
  }
  bool Matches(const Bytes& data) const {
    return sink.Size() == data.size() && std::memcmp(sink.Memory(), data.data(), data.size()) == 0;
  }
  platform::TMemoryStream source, sink;
};

struct Lz4Pass {
  explicit Lz4Pass(const Sample& sample) : sample(sample), out(sample.data.size()) {}
  void operator()() {
    const int size = LZ4_decompress_safe(sample.lz4.data(), reinterpret_cast<char*>(out.data()),
                                         int(sample.lz4.size()), int(out.size()));
    benchmark::DoNotOptimize(size);
  }
  bool Matches(const Bytes& data) const { return out == data; }
  const Sample& sample;
  Bytes out;
};

template <typename Pass>
void Passes(benchmark::State& state, const Sample& sample) {
  Pass pass(sample);
  for (auto _ : state) {
    pass();
    benchmark::ClobberMemory();
  }
  if (!pass.Matches(sample.data)) state.SkipWithError("decoded bytes differ from the file");
  state.SetBytesProcessed(std::int64_t(state.iterations() * sample.data.size()));
}

// Single passes of the two decoders taken in turn, the fastest of each kept:
// both then meet the same caches and the same load from the rest of the
// machine, which back-to-back runs of one decoder do not share with the
// other's.
struct Interleaved {
  double decoder = 0, lz4 = 0;  // bytes per second
};

Interleaved RunInterleaved(const Sample& sample, int rounds) {
  DecoderPass decoder(sample);
  Lz4Pass lz4(sample);
  const auto seconds = [](auto& pass) {
    const auto start = std::chrono::steady_clock::now();
    pass();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  double fastestDecoder = 1e9, fastestLz4 = 1e9;
  for (int round = 0; round < rounds; ++round) {
    fastestDecoder = std::min(fastestDecoder, seconds(decoder));
    fastestLz4 = std::min(fastestLz4, seconds(lz4));
  }
  if (!decoder.Matches(sample.data) || !lz4.Matches(sample.data))
    throw std::runtime_error("decoded bytes differ");
  const double size = double(sample.data.size());
  return {size / fastestDecoder, size / fastestLz4};
}

void Copy(benchmark::State& state, const Sample& sample) {
  Bytes out(sample.data.size());
  for (auto _ : state) {
    std::memcpy(out.data(), sample.data.data(), out.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * sample.data.size()));
}

// Keeps each benchmark's best throughput over its repetitions: the machine
// may be busy with other work, which only ever slows a run down.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration || !run.counters.count("bytes_per_second"))
        continue;
      double& best = throughput[run.run_name.function_name];
      best = std::max(best, double(run.counters.at("bytes_per_second")));
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> throughput;
};

// Seconds of the fastest of rounds calls of each pass, taken in turn.
template <std::size_t N>
std::array<double, N> FastestInTurn(const std::array<std::function<void()>, N>& passes, int rounds) {
  std::array<double, N> fastest;
  fastest.fill(1e9);
  for (int round = 0; round < rounds; ++round)
    for (std::size_t i = 0; i < N; ++i) {
      const auto start = std::chrono::steady_clock::now();
      passes[i]();
      benchmark::ClobberMemory();
      fastest[i] = std::min(fastest[i],
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  return fastest;
}

// What the update's two checks add: the digest taken of the decode's output
// on its way (the decode with it, less the decode alone), and the written
// file read back and digested (from the page cache, where the write leaves
// it). Each pass the fastest of rounds, taken in turn.
void PrintDigestChecks(int rounds) {
  const Bytes program = payload::testing::ProgramLikeData(payload::kMaxFieldValue, 16);
  Sample sample{"16 MiB program", program, payload::testing::PackForTest(program), {}};
  DecoderPass decode(sample);
  platform::TMemoryStream source, decoded;
  Fill(source, sample.container);
  const std::string file =
      (std::filesystem::temp_directory_path() / ("digest-bench-" + std::to_string(getpid()))).string();
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(program.data()), std::streamsize(program.size()));
  const payload::Digest expected = payload::DigestOf(program.data(), program.size());
  Bytes copy(program.size());
  bool same = true;
  const std::array<std::function<void()>, 4> passes = {
      [&] { decode(); },
      [&] {
        source.Seek(0, platform::TSeekOrigin::soBeginning);
        decoded.Seek(0, platform::TSeekOrigin::soBeginning);
        payload::DigestingStream sink(decoded);
        payload::DecodePayload(source, sink);
        same &= sink.Result() == expected;
      },
      [&] {
        platform::TFileStream written(file);
        same &= payload::DigestOf(written) == expected;
      },
      [&] { std::memcpy(copy.data(), program.data(), copy.size()); }};
  const auto seconds = FastestInTurn(passes, rounds);
  std::filesystem::remove(file);
  if (!same || !decode.Matches(program)) throw std::runtime_error("digest checks failed");
  const double before = seconds[1] - seconds[0], checks = before + seconds[2];
  std::printf(
      "\nDigest checks of a %zu-byte program, fastest of %d each in turn:\n"
      "decode %.2f ms, with the digest on the way %.2f ms (+%.2f ms); read back and digest %.2f ms;\n"
      "memcpy of the size %.2f ms; the two checks add %.2f ms (at most 5 ms), %.2f of memcpy\n",
      program.size(), rounds, seconds[0] * 1e3, seconds[1] * 1e3, before * 1e3, seconds[2] * 1e3,
      seconds[3] * 1e3, checks * 1e3, checks / seconds[3]);
}

std::string RunName(const char* kind, const Sample& sample) {
  return std::string(kind) + "/" + sample.name;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::unique_ptr<Sample>> samples;
  std::stringstream paths(UPDATER_BENCH_FILES);
  for (std::string path; std::getline(paths, path, ':');)
    samples.push_back(std::make_unique<Sample>(Prepare(path)));
  for (const auto& sample : samples) {
    const Sample& s = *sample;
    using Measure = void (*)(benchmark::State&, const Sample&);
    const std::pair<const char*, Measure> measures[] = {
        {kDecoder, Passes<DecoderPass>}, {kLz4, Passes<Lz4Pass>}, {kMemcpy, Copy}};
    for (const auto& [kind, measure] : measures)
      benchmark::RegisterBenchmark(RunName(kind, s).c_str(), measure, s)->UseRealTime()->Repetitions(5);
  }
  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\n%-24s %14s %14s %14s %12s %12s\n", "file", "decoder MB/s", "LZ4 MB/s", "memcpy MB/s",
              "dec/LZ4", "dec/memcpy");
  for (const auto& sample : samples) {
    const auto rate = [&](const char* kind) {
      const auto found = reporter.throughput.find(RunName(kind, *sample));
      return found == reporter.throughput.end() ? 0.0 : found->second / 1e6;
    };
    const double decoder = rate(kDecoder), lz4 = rate(kLz4), copy = rate(kMemcpy);
    if (decoder == 0 || lz4 == 0 || copy == 0) continue;  // filtered out or failed
    std::printf("%-24s %14.0f %14.0f %14.0f %12.3f %12.3f\n", sample->name.c_str(), decoder, lz4, copy,
                decoder / lz4, decoder / copy);
  }

  constexpr int kRounds = 300;
  std::printf("\nInterleaved single passes, fastest of %d each:\n%-24s %14s %14s %12s\n", kRounds, "file",
              "decoder MB/s", "LZ4 MB/s", "dec/LZ4");
  for (const auto& sample : samples) {
    const Interleaved rates = RunInterleaved(*sample, kRounds);
    std::printf("%-24s %14.0f %14.0f %12.3f\n", sample->name.c_str(), rates.decoder / 1e6, rates.lz4 / 1e6,
                rates.decoder / rates.lz4);
  }
  PrintDigestChecks(60);
  return 0;
}
