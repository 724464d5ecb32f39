// Requests that should cost next to nothing, on "v7plot" and "v7zqda" readers of a family of every
// element class (scattered_parts_family.h shapes its parts; 100,000 elements a class, a hundredth in
// smoke runs, ZQREADER_BENCH_FOREIGN_ELEMENTS changes it).
//
// BM_ForeignPart: every measure of one class (its von Mises, principal and Tresca stresses and
// strains, centroid, strains, strain rate, deletion word and stored strain: whatever the catalog
// lists for it) asked of a part of another class (its first half, one run) or of a set of two parts
// of another class: such a request has no element of the class to read. "fresh": each request is
// the first of a reader opened untimed; "warm": the same reader asks again. The row's time is the
// requests' alone (the same whatever each answers: an empty answer or a refusal); whole_ms is the
// same measures of the whole class asked the same way (the fastest of three), and over_whole the
// row's time / whole_ms (lower is better).
// BM_WantDoubleRefusals: every item a double request refuses ("DataType error") asked with the
// want-double flag on a warm reader, against the same items asked plain, the fastest of three passes
// (refused_over_plain).

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <zqreader/v7plotreader.h>

#include "bench_common.h"
#include "scattered_parts_family.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"

namespace {

const char* const kKinds[] = {"v7plot", "v7zqda"};
const char* const kClassNames[] = {"solid", "thick shell", "beam", "shell"};
const zqreader::ElementKind kClassKinds[] = {zqreader::kinds::Solid, zqreader::kinds::Tshell,
                                             zqreader::kinds::Beam, zqreader::kinds::Shell};

int Elements() {
    const char* asked = std::getenv("ZQREADER_BENCH_FOREIGN_ELEMENTS");
    if (asked && std::atoi(asked) > 0) return std::atoi(asked);
    return Smoke() ? 1000 : 100000;
}

// The family and its archive, written once per run.
struct Family : ScatteredPartsFamily {
    int n;
    std::string archive = dir.file("scattered.zqda");
    explicit Family(int elements)
        : ScatteredPartsFamily(elements, elements, elements, elements, RingColumns(elements, 500)), n(elements) {
        if (!V7plotReader(plot.c_str(), "v7plot").WriteZqdaFile(archive.c_str(), "")) std::abort();
    }
    const std::string& Path(int kind) const { return kind == 0 ? plot : archive; }
    static Family& Get() {
        static Family family(Elements());
        return family;
    }
};

// The measures of class `cls` as the catalog lists them, and its deletion word and stored strain.
std::vector<V7P_DataType> MeasuresOf(int cls) {
    std::vector<V7P_DataType> types;
    for (int v = 0; v <= 928; ++v) {
        const zqreader::DataTypeRow* row = zqreader::CatalogRow(v);
        if (!row || row->cut != zqreader::Cut::Element || row->elementClass != kClassKinds[cls]) continue;
        const bool measure = row->derived == zqreader::DERIVED_TENSOR_MEASURE ||
                             row->derived == zqreader::DERIVED_ELEMENT_MEASURE;
        const bool other = v == V7P_SOLID_DELETION || v == V7P_TSHELL_DELETION || v == V7P_BEAM_DELETION ||
                           v == V7P_SHELL_DELETION || v == V7P_SOLID_STRAIN || v == V7P_TSHELL_STRAIN ||
                           v == V7P_SHELL_STRAIN;
        if (measure || other) types.push_back(static_cast<V7P_DataType>(v));
    }
    return types;
}

V7P_Parameter ParamFor(V7P_DataType type, int ist) {
    V7P_Parameter p;
    p.ist = ist;
    if (std::strstr(zqreader::CatalogRow(type)->params, "ipt")) p.ipt = 0;
    return p;
}

// One request, whatever it answers; true when it answered true.
bool Ask(V7plotReader& reader, V7P_DataType type, char* room, const V7P_Parameter& p, bool wantDouble = false) {
    try {
        return reader.GetData(type, room, p, wantDouble);
    } catch (const std::exception&) {
        return false;
    }
}

double Seconds(const std::chrono::steady_clock::time_point& t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The seconds of asking every type (each of a reader opened untimed when `fresh`, else of `warm`
// after one unmeasured round), with the parameters `shape` makes of each type's own.
template <class Shape>
double AskAll(Family& f, int kind, bool fresh, V7plotReader& warm, const std::vector<V7P_DataType>& types,
              std::vector<char>& room, Shape shape, int* answered = nullptr) {
    double seconds = 0;
    for (V7P_DataType type : types) {
        const V7P_Parameter p = shape(ParamFor(type, f.ist));
        std::unique_ptr<V7plotReader> own;
        if (fresh) {
            own = std::make_unique<V7plotReader>(f.Path(kind).c_str(), kKinds[kind]);
            malloc_trim(0);
        }
        V7plotReader& reader = fresh ? *own : warm;
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = Ask(reader, type, room.data(), p);
        seconds += Seconds(t0);
        if (answered) *answered += ok;
    }
    return seconds;
}

// Arguments: reader kind (0 "v7plot", 1 "v7zqda"), fresh, set, class asked.
void BM_ForeignPart(benchmark::State& state) {
    Family& f = Family::Get();
    const int kind = static_cast<int>(state.range(0));
    const bool fresh = state.range(1) != 0, set = state.range(2) != 0;
    const int cls = static_cast<int>(state.range(3));
    const int other = cls == 3 ? 0 : 3;  // the class whose parts ask: shells, or solids for the shells
    const std::vector<V7P_DataType> types = MeasuresOf(cls);
    std::vector<char> room(static_cast<std::size_t>(f.n) * 64 + 4096, 1);
    V7plotReader warm(f.Path(kind).c_str(), kKinds[kind]);
    const auto whole = [](V7P_Parameter p) { return p; };
    const auto foreign = [&](V7P_Parameter p) {
        if (set)
            p.ipart_set = {4 * other + ScatteredPartsFamily::kOneRun + 1, 4 * other + ScatteredPartsFamily::kScattered + 1};
        else
            p.ipart = ScatteredPartsFamily::PartIndex(other, ScatteredPartsFamily::kOneRun);
        return p;
    };
    double wholeSeconds = 1e300;
    for (int k = 0; k < 3; ++k) wholeSeconds = std::min(wholeSeconds, AskAll(f, kind, fresh, warm, types, room, whole));
    int answered = 0;
    if (!fresh) AskAll(f, kind, false, warm, types, room, foreign, &answered);
    double total = 0;
    for (auto _ : state) {
        const double s = AskAll(f, kind, fresh, warm, types, room, foreign);
        state.SetIterationTime(s);
        total += s;
    }
    const double row = total / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["items"] = double(types.size());
    state.counters["answered_true"] = answered;
    state.counters["whole_ms"] = wholeSeconds * 1e3;
    state.counters["over_whole"] = row / wholeSeconds;
    state.SetLabel(std::string(kKinds[kind]) + ", " + (fresh ? "fresh" : "warm") + ": every " + kClassNames[cls] +
                   " measure asked of a " + (set ? "set of two parts" : "part") + " of " + kClassNames[other] +
                   "s / the whole class's");
}
BENCHMARK(BM_ForeignPart)
    ->ArgNames({"kind", "fresh", "set", "class"})
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (int kind : {0, 1})
            for (int fresh : {0, 1})
                for (int set : {0, 1})
                    for (int cls = 0; cls < 4; ++cls) {
                        b->Args({kind, fresh, set, cls});
                    }
    })
    ->UseManualTime()
    ->Iterations(Smoke() ? 1 : 10)
    ->Unit(benchmark::kMicrosecond);

// The items a double request refuses whatever the plain one answers.
std::vector<V7P_DataType> RefusedAsDouble() {
    std::vector<V7P_DataType> types;
    for (int v = 0; v <= 928; ++v) {
        const zqreader::DataTypeRow* row = zqreader::CatalogRow(v);
        if (row && row->widen.rule == zqreader::WidenRule::Error) types.push_back(static_cast<V7P_DataType>(v));
    }
    return types;
}

// Argument: reader kind. Each pass asks every such item once on the same warm reader.
void BM_WantDoubleRefusals(benchmark::State& state) {
    Family& f = Family::Get();
    const int kind = static_cast<int>(state.range(0));
    const std::vector<V7P_DataType> types = RefusedAsDouble();
    V7plotReader reader(f.Path(kind).c_str(), kKinds[kind]);
    V7P_Parameter p;
    p.ist = f.ist;
    // Asked plain, these items answer: room for the largest answer, its records as the catalog
    // gives them (8 bytes a field at most, 80 a text).
    std::size_t largest = 1;
    for (V7P_DataType type : types) {
        long long length = 1;
        try {
            length = std::max(1LL, reader.GetDataLength(type, p));
        } catch (const std::exception&) {
        }
        std::size_t record = 0;
        for (const char* field = zqreader::CatalogRow(type)->widen.fields; field && *field; ++field)
            record += *field == 't' ? 80 : *field == 's' ? 16 : 8;
        largest = std::max(largest, static_cast<std::size_t>(length) * std::max<std::size_t>(record, 8));
    }
    std::vector<char> room(largest + 4096, 1);
    int acceptedAsDouble = 0;
    const auto pass = [&](bool wantDouble) {
        int answered = 0;
        for (V7P_DataType type : types) answered += Ask(reader, type, room.data(), p, wantDouble);
        return answered;
    };
    acceptedAsDouble = pass(true);
    // Asked plain, some of these items answer a whole class: the fastest of three passes.
    double plain = 1e300, refused = 0;
    for (int k = 0; k < 3; ++k) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(pass(false));
        plain = std::min(plain, Seconds(t0));
    }
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(pass(true));
        const double s = Seconds(t0);
        refused += s;
        state.SetIterationTime(s);
    }
    if (acceptedAsDouble != 0) state.SkipWithError("a double request that should be refused answered true");
    const double row = refused / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["items"] = double(types.size());
    state.counters["plain_ms"] = plain * 1e3;
    state.counters["refused_over_plain"] = row / plain;
    state.SetLabel(std::string(kKinds[kind]) + ": every item a double request refuses, asked as double / asked plain");
}
BENCHMARK(BM_WantDoubleRefusals)
    ->DenseRange(0, 1)
    ->UseManualTime()
    ->MinTime(MinSeconds())
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
