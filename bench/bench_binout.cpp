// Binout reading speed: one component history over many states against fread of the same
// datasets' bytes, and opening a family of many members against reading those files whole. Every
// ratio is library time / raw time (lower is better), as in every program here (bench/README.md).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <zqreader/binout.h>
#include <zqreader/zqda.h>

#include "alternating_passes.h"
#include "bench_common.h"
#include "fixtures/binout_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zqda_writer_fixture.h"
#include "platform/fs.h"

namespace {

// Where one state's component lies in the member files.
struct Extent {
    std::size_t file;
    std::uint64_t offset;
    std::size_t bytes;
};

// A nodout component the typed query names too (BINOUT_NODOUT_RX_ACCELERATION).
const char* const kComponent = "rx_acceleration";

// The member files of a sample folder and, in file order, the data records of the named datasets.
void ListExtents(const zqtest::TempDir& dir, const std::vector<std::string>& names, std::vector<std::string>& files,
                 std::vector<Extent>& extents) {
    for (const std::string& n : zqplatform::ListFilesWithPrefix(dir.path(), "binout")) {
        if (n != "binout" && n.rfind("binout%", 0) != 0) continue;
        files.push_back(dir.file(n));
    }
    for (std::size_t f = 0; f < files.size(); ++f) {
        const auto records = zqtest::ParseWriterMember(zqtest::ReadFileBytes(files[f]));
        for (const auto& r : records)
            if (r.cmd == 3 && std::find(names.begin(), names.end(), r.text) != names.end())
                extents.push_back({f, r.offset + 11 + r.text.size(), r.data.size()});
    }
}

// fread of every extent, each file opened once.
void ReadExtents(const std::vector<std::string>& files, const std::vector<Extent>& extents, std::vector<char>& buf) {
    std::vector<std::FILE*> fs;
    for (const std::string& f : files) fs.push_back(std::fopen(f.c_str(), "rb"));
    for (const Extent& e : extents) {
        std::FILE* f = fs[e.file];
        if (!f || fseeko(f, static_cast<off_t>(e.offset), SEEK_SET) != 0 ||
            std::fread(buf.data(), 1, e.bytes, f) != e.bytes)
            break;
        benchmark::DoNotOptimize(buf.data());
    }
    for (std::FILE* f : fs)
        if (f) std::fclose(f);
}

struct HistorySample {
    zqtest::TempDir dir{"bench_binout"};
    int states = Smoke() ? 200 : 100000;
    int ids = 1000;
    std::vector<std::string> files;
    std::vector<Extent> extents;

    HistorySample() {
        {
            zqtest::ZqdaWriter w(dir.file("binout"));
            w.SetMaxSize(64u << 20);
            w.Cd("/nodout/metadata");
            std::vector<std::int32_t> idList(static_cast<std::size_t>(ids));
            for (int i = 0; i < ids; ++i) idList[static_cast<std::size_t>(i)] = i + 1;
            w.Write("ids", ZQDA_I4, idList);
            std::vector<float> v(static_cast<std::size_t>(ids));
            for (int s = 1; s <= states; ++s) {
                w.Cd("/nodout/" + zqtest::BinoutStateName(6, s));
                w.Write("time", ZQDA_R4, std::vector<float>{static_cast<float>(s)});
                for (int i = 0; i < ids; ++i) v[static_cast<std::size_t>(i)] = static_cast<float>(s + i);
                w.Write(kComponent, ZQDA_R4, v);
            }
            w.Close();
        }
        ListExtents(dir, {kComponent}, files, extents);
    }
};

// One sample for every history benchmark: writing it is the slow part.
HistorySample& Sample() {
    static HistorySample s;
    return s;
}

void BM_ComponentHistory(benchmark::State& state) {
    HistorySample& s = Sample();
    BinoutReader reader(s.files.front().c_str());
    if (!reader.SetBranch("/nodout") || !reader.SetIdIndex(500) || !reader.SetComponent(kComponent)) {
        state.SkipWithError("cannot select the history");
        return;
    }
    std::vector<double> y;
    std::vector<char> buf(static_cast<std::size_t>(s.ids) * 4);
    auto readerPass = [&] {
        if (!reader.GetYArray(y) || y.size() != static_cast<std::size_t>(s.states))
            state.SkipWithError("short history");
        benchmark::DoNotOptimize(y.data());
    };
    auto rawPass = [&] { ReadExtents(s.files, s.extents, buf); };
    // The archive library alone, reading the same datasets by name: what the reader adds to it.
    const int h = zqda_open(s.files.front().c_str(), ZQDA_READONLY);
    auto archivePass = [&] {
        char name[64];
        for (int st = 1; st <= s.states; ++st) {
            std::snprintf(name, sizeof name, "/nodout/d%06d/%s", st, kComponent);
            zqda_read(h, ZQDA_R4, name, 0, static_cast<std::size_t>(s.ids), buf.data());
            benchmark::DoNotOptimize(buf.data());
        }
    };
    const std::vector<double> t = RotatePasses(state, {readerPass, rawPass, archivePass});
    const double readerTime = t[0], rawTime = t[1], archiveTime = t[2];
    zqda_close(h);
    state.counters["states"] = s.states;
    state.counters["ratio_vs_fread"] = readerTime / rawTime;
    state.counters["zqda_read_vs_fread"] = archiveTime / rawTime;
}
BENCHMARK(BM_ComponentHistory)->MinTime(MinSeconds())->Unit(benchmark::kMillisecond);

// The typed query of the same history: root, branch, probe and id list are paid once per query.
void BM_TypedHistory(benchmark::State& state) {
    HistorySample& s = Sample();
    BinoutReader reader(s.files.front().c_str());
    BINOUT_Parameter p{};
    p.id = 501;
    std::vector<double> y;
    std::vector<char> buf(static_cast<std::size_t>(s.ids) * 4);
    auto typedPass = [&] {
        if (!reader.GetData(BINOUT_NODOUT_RX_ACCELERATION, reinterpret_cast<char*>(&y), p) ||
            y.size() != static_cast<std::size_t>(s.states))
            state.SkipWithError("short typed history");
        benchmark::DoNotOptimize(y.data());
    };
    const std::vector<double> t = RotatePasses(state, {typedPass, [&] { ReadExtents(s.files, s.extents, buf); }});
    const double typedTime = t[0], rawTime = t[1];
    state.counters["states"] = s.states;
    state.counters["ratio_vs_fread"] = typedTime / rawTime;
}
BENCHMARK(BM_TypedHistory)->MinTime(MinSeconds())->Unit(benchmark::kMillisecond);

// A layered shell history: per state the element list, its point and layer counts and the
// component, against fread of those four datasets of every state.
struct ShellSample {
    zqtest::TempDir dir{"bench_binout_shell"};
    int states = Smoke() ? 100 : 10000;
    int elements = 500;
    std::vector<std::string> files;
    std::vector<Extent> extents;

    ShellSample() {
        {
            zqtest::ZqdaWriter w(dir.file("binout"));
            w.SetMaxSize(256u << 20);
            w.Cd("/elout/shell/metadata");
            w.Write("title", ZQDA_I4, std::vector<std::int32_t>{0});
            const std::size_t n = static_cast<std::size_t>(elements);
            std::vector<std::int32_t> ids(n), nip(n, 3), npl(n, 2);
            for (std::size_t e = 0; e < n; ++e) ids[e] = static_cast<std::int32_t>(e + 1);
            std::vector<float> v(n * 6);
            for (int s = 1; s <= states; ++s) {
                w.Cd("/elout/shell/" + zqtest::BinoutStateName(6, s));
                w.Write("time", ZQDA_R4, std::vector<float>{static_cast<float>(s)});
                w.Write("ids", ZQDA_I4, ids);
                w.Write("nip", ZQDA_I4, nip);
                w.Write("npl", ZQDA_I4, npl);
                for (std::size_t k = 0; k < v.size(); ++k) v[k] = static_cast<float>(s + k);
                w.Write("sig_xx", ZQDA_R4, v);
            }
            w.Close();
        }
        ListExtents(dir, {"ids", "nip", "npl", "sig_xx"}, files, extents);
    }
};

void BM_ShellLayerHistory(benchmark::State& state) {
    static ShellSample s;
    BinoutReader reader(s.files.front().c_str());
    if (!reader.SetBranch("/elout/shell") || !reader.SetId(250u) || !reader.SetComponent("sig_xx") ||
        !reader.SetIpt(2) || !reader.SetNpl(2)) {
        state.SkipWithError("cannot select the history");
        return;
    }
    std::vector<double> y;
    std::vector<char> buf(static_cast<std::size_t>(s.elements) * 6 * 4);
    auto readerPass = [&] {
        if (!reader.GetYArray(y) || y.size() != static_cast<std::size_t>(s.states))
            state.SkipWithError("short history");
        benchmark::DoNotOptimize(y.data());
    };
    const std::vector<double> t = RotatePasses(state, {readerPass, [&] { ReadExtents(s.files, s.extents, buf); }});
    const double readerTime = t[0], rawTime = t[1];
    state.counters["states"] = s.states;
    state.counters["ratio_vs_fread"] = readerTime / rawTime;
}
BENCHMARK(BM_ShellLayerHistory)->MinTime(MinSeconds())->Unit(benchmark::kMillisecond);

// A family as the solver writes it: each member holds the next run of states of one branch, each
// state a directory of its own with the time and the components, so that the branch directory
// gathers every state of the family and each state directory its few variables.
struct FamilySample {
    zqtest::TempDir dir{"bench_binout_family"};
    int members;
    int statesPerMember;  // 10,000 states in all (smoke runs: 4 a member)
    int componentsPerState;  // besides "time"
    std::vector<std::string> paths;

    FamilySample(int components, int memberCount)
        : members(MembersOf(memberCount)),
          statesPerMember(Smoke() ? 4 : std::max(1, 10000 / memberCount)),
          componentsPerState(components) {
        static const char* const kNames[] = {"x_displacement", "y_displacement", "z_displacement",
                                             "x_velocity",     "y_velocity",     "z_velocity",
                                             "x_acceleration", "y_acceleration", "z_acceleration"};
        std::vector<std::string> names;
        for (int k = 0; k < componentsPerState; ++k)
            names.push_back(k < 9 ? std::string(kNames[k]) : "component_" + std::to_string(k));
        const std::vector<float> v{1, 2, 3};
        for (int m = 0; m < members; ++m) {
            char name[32];
            std::snprintf(name, sizeof name, m ? "binout%04d" : "binout", m);
            zqtest::ZqdaWriter w(dir.file(name));
            if (m == 0) {
                w.Cd("/nodout/metadata");
                w.Write("ids", ZQDA_I4, std::vector<std::int32_t>{1, 2, 3});
            }
            for (int s = 1; s <= statesPerMember; ++s) {
                const int state = m * statesPerMember + s;
                w.Cd("/nodout/" + zqtest::BinoutStateName(6, state));
                w.Write("time", ZQDA_R4, std::vector<float>{static_cast<float>(state)});
                for (const std::string& n : names) w.Write(n, ZQDA_R4, v);
            }
            w.Close();
            paths.push_back(dir.file(name));
        }
    }
    static int MembersOf(int asked) { return Smoke() ? std::max(2, asked / 20) : asked; }
    std::uint64_t Variables() const {
        return 1 + static_cast<std::uint64_t>(members) * statesPerMember * (1 + componentsPerState);
    }
};

// Arguments: components per state directory (9: about 100,000 variables; 99: about a million) and
// members (100, or 1,000 of 10 states each; a twentieth in smoke runs).
void BM_OpenFamily(benchmark::State& state) {
    static std::unique_ptr<FamilySample> sample;
    if (!sample || sample->componentsPerState != state.range(0) ||
        sample->members != FamilySample::MembersOf(static_cast<int>(state.range(1)))) {
        sample.reset();
        sample = std::make_unique<FamilySample>(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    }
    const FamilySample& s = *sample;
    std::vector<const char*> names;
    for (const std::string& p : s.paths) names.push_back(p.c_str());
    std::vector<char> buf;
    auto readerPass = [&] {
        BinoutReader reader(s.paths.front().c_str());
        benchmark::DoNotOptimize(&reader);
    };
    auto openPass = [&] { zqda_close(zqda_open_many(names.data(), static_cast<int>(names.size()))); };
    auto rawPass = [&] {
        for (const std::string& n : zqplatform::ListFilesWithPrefix(s.dir.path(), "binout")) {
            std::FILE* f = std::fopen(s.dir.file(n).c_str(), "rb");
            if (!f) continue;
            buf.resize(1 << 20);
            while (std::fread(buf.data(), 1, buf.size(), f) == buf.size()) {}
            std::fclose(f);
        }
    };
    // The fastest pass of each kind, as the machine may be shared; ratios are time over time
    // (lower is better).
    const std::vector<double> t = RotatePasses(state, {readerPass, openPass, rawPass}, true);
    const double readerTime = t[0], openTime = t[1], rawTime = t[2];
    state.counters["members"] = s.members;
    state.counters["states"] = static_cast<double>(s.members) * s.statesPerMember;
    state.counters["variables"] = static_cast<double>(s.Variables());
    state.counters["reader_ms"] = readerTime * 1e3;
    state.counters["open_many_ms"] = openTime * 1e3;
    state.counters["read_whole_ms"] = rawTime * 1e3;
    state.counters["reader_over_read_whole"] = readerTime / rawTime;
    state.counters["open_many_over_read_whole"] = openTime / rawTime;
    state.counters["reader_over_open_many"] = readerTime / openTime;
}
BENCHMARK(BM_OpenFamily)->Args({9, 100})->Args({99, 100})->Args({9, 1000})->MinTime(MinSeconds())->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
