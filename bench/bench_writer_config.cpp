// Writer configuration speed: state and part questions on a flat configuration with long range
// lists against a binary search over the same selected numbers, and the reading of a long
// plain-text configuration against a plain getline loop over the same file. Every ratio is library
// time / raw time (lower is better); the two sides take turns at going first.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <zqreader/writer_config.h>

#include "alternating_passes.h"
#include "bench_common.h"
#include "fixtures/temp_dir.h"

namespace {

// A range list of `items` items of every flat form, and the zero-based numbers it selects.
std::string FlatRangeList(int items, std::vector<int>& selected) {
    std::string text;
    int at = 1;  // numbers as written, counted from 1
    for (int i = 0; i < items; ++i) {
        if (i) text += ",";
        switch (i % 4) {
        case 0:  // N
            text += std::to_string(at);
            selected.push_back(at - 1);
            break;
        case 1:  // A:B includes B
            text += std::to_string(at) + ":" + std::to_string(at + 5);
            for (int n = at; n <= at + 5; ++n) selected.push_back(n - 1);
            break;
        case 2:  // A-B excludes B
            text += std::to_string(at) + "-" + std::to_string(at + 4);
            for (int n = at; n < at + 4; ++n) selected.push_back(n - 1);
            break;
        default:  // A:B:C
            text += std::to_string(at) + ":" + std::to_string(at + 9) + ":3";
            for (int n = at; n <= at + 9; n += 3) selected.push_back(n - 1);
            break;
        }
        at += 17;
    }
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    return text;
}

void BM_FlatStateAndPartQuestions(benchmark::State& state) {
    zqtest::TempDir dir("bench_writer_config");
    std::vector<int> selected;
    const int items = Smoke() ? 40 : 1000;
    const std::string list = FlatRangeList(items, selected);
    const std::string path = dir.file("flat.json");
    std::ofstream(path) << "{\"state_on\": \"" << list << "\", \"part_on\": \"" << list << "\"}";
    ZQDASimpleJsonWriterConfig config(path);

    const int questions = Smoke() ? 2000 : 100000;
    std::vector<int> asked(questions);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(-5, items * 17 + 5);
    for (int& q : asked) q = pick(rng);

    long long hits = 0, refHits = 0;
    const std::vector<double> t =
        RotatePasses(state, {[&] {
                                 hits = 0;
                                 for (int q : asked) hits += config.GetStateConfig(q) + config.GetPartConfig(q + 1);
                                 benchmark::DoNotOptimize(hits);
                             },
                             [&] {
                                 refHits = 0;
                                 for (int q : asked)
                                     refHits += std::binary_search(selected.begin(), selected.end(), q) +
                                                std::binary_search(selected.begin(), selected.end(), q);
                                 benchmark::DoNotOptimize(refHits);
                             }});
    if (hits != refHits) state.SkipWithError("configuration and reference disagree");
    state.counters["questions"] = 2.0 * questions;
    state.counters["ratio_vs_binary_search"] = t[0] / t[1];
}
BENCHMARK(BM_FlatStateAndPartQuestions)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds());

void BM_TextConfigRead(benchmark::State& state) {
    zqtest::TempDir dir("bench_writer_config_text");
    const int lines = Smoke() ? 2000 : 100000;
    const std::string path = dir.file("config.txt");
    {
        std::ofstream out(path);
        out << "defaultmode false\n";
        for (int i = 0; i < lines; i += 4) {  // four lines a block
            out << ((i / 4) % 2 ? "partstart\n" : "statestart\n");
            const int n = (i * 3) % 9000;  // pieces stay within 9 characters
            out << "separate " << n << "," << n + 2 << "," << n + 5 << "\n";
            out << "range:" << n << "-" << n + 40 << "," << n + 100 << "-" << n + 120 << "\n";
            out << ((i / 4) % 2 ? "partend\n" : "stateend\n");
        }
    }
    const std::vector<double> t = RotatePasses(state, {[&] {
                                                           ZQDAWriterConfig config(path);
                                                           benchmark::DoNotOptimize(config.GetStateConfig(3));
                                                       },
                                                       [&] {
                                                           std::ifstream in(path);
                                                           std::string line;
                                                           std::size_t total = 0;
                                                           while (std::getline(in, line)) total += line.size();
                                                           benchmark::DoNotOptimize(total);
                                                       }});
    state.counters["lines"] = lines;
    state.counters["ratio_vs_getline"] = t[0] / t[1];
}
BENCHMARK(BM_TextConfigRead)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds());

}  // namespace

BENCHMARK_MAIN();
