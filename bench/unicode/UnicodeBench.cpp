// Throughput of the text decoders in MB/s, each beside memcpy of the same bytes measured in
// the same run, and of CharWidth in lookups per second. The whole terminal must take mixed
// text at 250 MB/s and ASCII at 1,000 MB/s, so the decoder alone must be far faster.
#include "bench/support/Reference.h"
#include "terminal/CharWidth.h"
#include "terminal/Encodings.h"
#include "terminal/Latin1Decoder.h"
#include "terminal/LegacyDecoder.h"
#include "terminal/Utf8Decoder.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace korvane;

namespace {

constexpr std::size_t StreamBytes = 4 << 20;
constexpr std::size_t ChunkBytes = 4096; // what one network read delivers
using bench::MB;
using bench::MemcpyMBps;

void AppendUtf8(std::string& s, char32_t c) {
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Lines of words, as a build log or a long listing prints them.
std::string Ascii() {
    std::mt19937 random(1);
    std::string s;
    while (s.size() < StreamBytes) {
        const std::size_t width = 20 + random() % 60;
        for (std::size_t column = 0; column < width; ++column)
            s += random() % 6 == 0 ? ' ' : static_cast<char>('a' + random() % 26);
        s += "\r\n";
    }
    return s;
}

// Of the characters, 30 % CJK, some Latin-1 letters and emoji, the rest ASCII words.
std::string Mixed() {
    static const char32_t latin1[] = {0xE9, 0xE8, 0xE0, 0xFC, 0xF6, 0xE4, 0xDF, 0xE7, 0xF1, 0xC9};
    std::mt19937 random(2);
    std::string s;
    while (s.size() < StreamBytes) {
        for (int column = 0; column < 60; ++column) {
            const unsigned roll = random() % 100;
            if (roll < 30)
                AppendUtf8(s, 0x4E00 + random() % 0x5000);
            else if (roll < 40)
                AppendUtf8(s, latin1[random() % std::size(latin1)]);
            else if (roll < 42)
                AppendUtf8(s, 0x1F600 + random() % 0x50);
            else if (roll < 50)
                s += ' ';
            else
                s += static_cast<char>('a' + random() % 26);
        }
        s += "\r\n";
    }
    return s;
}

const std::string& Stream(int kind) {
    static const std::string ascii = Ascii(), mixed = Mixed();
    return kind == 0 ? ascii : mixed;
}

const char* const StreamNames[] = {"ascii", "mixed"};

// Chunk by chunk into one reused buffer, as the terminal will feed its tokenizer.
template <class TDecoder> void Decode(benchmark::State& state) {
    const std::string& stream = Stream(static_cast<int>(state.range(0)));
    const std::string_view view(stream);
    TDecoder decoder;
    std::vector<char32_t> out(ITextDecoder::MaxOutput(ChunkBytes));
    for (auto _ : state) {
        for (std::size_t at = 0; at < view.size(); at += ChunkBytes) {
            benchmark::DoNotOptimize(decoder.Decode(view.substr(at, ChunkBytes), out.data()));
            benchmark::ClobberMemory();
        }
    }
    const double bytes =
        static_cast<double>(state.iterations()) * static_cast<double>(stream.size());
    state.counters["MB"] = benchmark::Counter(bytes / MB, benchmark::Counter::kIsRate);
    state.counters["memcpy_MB"] = benchmark::Counter(MemcpyMBps(stream));
    state.SetLabel(StreamNames[state.range(0)]);
}

BENCHMARK(Decode<TUtf8Decoder>)->Arg(0)->Arg(1)->ArgName("stream");
BENCHMARK(Decode<TLatin1Decoder>)->Arg(0)->ArgName("stream");

// The mixed text in GBK (emoji become '?') through ICU's converter, beside the UTF-8
// decoder on the UTF-8 form of the same text in the same run.
void DecodeGbk(benchmark::State& state) {
    static const std::string stream = EncodeFromUtf8(Stream(1), "GBK");
    const std::string_view view(stream);
    TLegacyDecoder decoder("GBK");
    std::vector<char32_t> out(ITextDecoder::MaxOutput(ChunkBytes));
    for (auto _ : state) {
        for (std::size_t at = 0; at < view.size(); at += ChunkBytes) {
            benchmark::DoNotOptimize(decoder.Decode(view.substr(at, ChunkBytes), out.data()));
            benchmark::ClobberMemory();
        }
    }
    const double bytes =
        static_cast<double>(state.iterations()) * static_cast<double>(stream.size());
    state.counters["MB"] = benchmark::Counter(bytes / MB, benchmark::Counter::kIsRate);
    state.counters["memcpy_MB"] = benchmark::Counter(MemcpyMBps(stream));
    state.SetLabel("mixed, GBK");
}
BENCHMARK(DecodeGbk);

// Widths of the mixed stream's characters and of the whole Basic Multilingual Plane, where
// the blocks vary most.
void Widths(benchmark::State& state) {
    std::vector<char32_t> text;
    if (state.range(0) == 0) {
        TUtf8Decoder decoder;
        text.resize(ITextDecoder::MaxOutput(Stream(1).size()));
        text.resize(decoder.Decode(Stream(1), text.data()));
    } else {
        for (char32_t c = 0; c < 0x10000; ++c)
            text.push_back(c);
    }
    const bool ambiguousWide = state.range(1) != 0;
    for (auto _ : state) {
        unsigned sum = 0;
        for (char32_t c : text)
            sum += static_cast<unsigned>(CharWidth(c, ambiguousWide));
        benchmark::DoNotOptimize(sum);
    }
    state.counters["lookups"] = benchmark::Counter(static_cast<double>(state.iterations()) *
                                                       static_cast<double>(text.size()),
                                                   benchmark::Counter::kIsRate);
    state.SetLabel(state.range(0) == 0 ? "mixed" : "bmp");
}

BENCHMARK(Widths)->Args({0, 0})->Args({0, 1})->Args({1, 0})->ArgNames({"text", "ambiguousWide"});

// Prints each decoder figure against its target; with --benchmark_repetitions=N the
// median of the N runs is used.
class TSummary : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || !run.counters.count("MB")) continue;
            const std::string name = run.benchmark_name();
            Figures[name].push_back(run.counters.at("MB").value);
            Memcpy[name].push_back(run.counters.at("memcpy_MB").value);
        }
    }
    void Print() const {
        std::printf("\n");
        const struct {
            const char* Name;
            const char* Label;
            double Floor;
        } targets[] = {
            {"Decode<TUtf8Decoder>/stream:0", "UTF-8, ASCII", AsciiFloor},
            {"Decode<TUtf8Decoder>/stream:1", "UTF-8, mixed", MixedFloor},
        };
        for (const auto& t : targets) {
            const double figure = Median(Figures, t.Name);
            if (figure <= 0) continue;
            std::printf("%-13s %8.1f MB/s (memcpy %8.1f MB/s); target >= %.0f MB/s: %s\n", t.Label,
                        figure, Median(Memcpy, t.Name), t.Floor,
                        figure >= t.Floor ? "met" : "MISSED");
        }
    }

private:
    // Several times what the whole terminal must reach on the same kind of stream.
    static constexpr double AsciiFloor = 3000;
    static constexpr double MixedFloor = 1000;

    static double Median(const std::map<std::string, std::vector<double>>& figures,
                         const std::string& name) {
        auto found = figures.find(name);
        if (found == figures.end() || found->second.empty()) return 0;
        std::vector<double> v = found->second;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    std::map<std::string, std::vector<double>> Figures, Memcpy;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The width table is built on first use; what that first lookup costs.
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(CharWidth(0x4E00));
    std::printf("width table built in %.1f ms\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
    TSummary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    summary.Print();
    benchmark::Shutdown();
    return 0;
}
