// Archive reading speed: variables read back one by one against fread of the same bytes
// (ratio_vs_fread: archive time / fread time, lower is better), the opening of a large family
// against reading its member files whole (open_over_read_whole: archive time / raw time, lower is
// better), and zqda_open_many of 30, 300 and 1,000 archive files in one folder against reading
// those files whole (open_many_over_read_whole), and hundreds of read-only handles of one archive
// open at once, each reading a value, against as many open/pread/close of the file
// (handles_over_pread).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <zqreader/zqda.h>

#include "alternating_passes.h"
#include "bench_common.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zqda_writer_fixture.h"
#include "platform/fs.h"

namespace {

struct ReadSample {
    zqtest::TempDir dir{"bench_zqda_read"};
    std::string base = dir.file("big");
    std::size_t variables = Smoke() ? 8 : 1000;
    std::size_t floats = Smoke() ? 256 : 65536;  // 256 KiB of R*4 each
    ReadSample() {
        zqtest::ZqdaWriter w(base);
        std::vector<float> v(floats);
        for (std::size_t i = 0; i < variables; ++i) {
            for (std::size_t k = 0; k < floats; ++k) v[k] = static_cast<float>(i * 100 + k % 100);
            w.Write("v" + std::to_string(i), ZQDA_R4, v);
        }
        w.Close();
    }
};

ReadSample& Sample() {
    static ReadSample s;
    return s;
}

// One pass reads every variable through the archive interface, another the same number of bytes
// with fread; the ratio compares the two. With `asDouble` the archive read converts each R*4
// element to R*8 on the way.
void ReadVariables(benchmark::State& state, bool asDouble) {
    ReadSample& s = Sample();
    std::vector<float> buf(s.floats);
    std::vector<double> wide(s.floats);
    const int h = zqda_open(s.base.c_str(), ZQDA_READONLY);
    if (h < 0) {
        state.SkipWithError("zqda_open failed");
        return;
    }
    auto zqdaPass = [&] {
        for (std::size_t i = 0; i < s.variables; ++i) {
            const std::string name = "v" + std::to_string(i);
            void* out = asDouble ? static_cast<void*>(wide.data()) : static_cast<void*>(buf.data());
            if (zqda_read(h, asDouble ? ZQDA_R8 : ZQDA_R4, name.c_str(), 0, s.floats, out) !=
                static_cast<long long>(s.floats))
                state.SkipWithError("short read");
            benchmark::DoNotOptimize(out);
        }
    };
    auto rawPass = [&] {
        std::FILE* f = std::fopen(s.base.c_str(), "rb");
        for (std::size_t i = 0; f && i < s.variables; ++i) {
            if (std::fread(buf.data(), sizeof(float), s.floats, f) != s.floats) break;
            benchmark::DoNotOptimize(buf.data());
        }
        if (f) std::fclose(f);
    };
    const std::vector<double> t = RotatePasses(state, {zqdaPass, rawPass});
    const double zqdaTime = t[0], rawTime = t[1];
    const double bytes = double(state.iterations()) * double(s.variables * s.floats * sizeof(float));
    zqda_close(h);
    state.counters["zqda_MiB_per_s"] = bytes / zqdaTime / 1048576.0;
    state.counters["fread_MiB_per_s"] = bytes / rawTime / 1048576.0;
    state.counters["ratio_vs_fread"] = zqdaTime / rawTime;
}

void BM_ReadVariables(benchmark::State& state) { ReadVariables(state, false); }
void BM_ReadVariablesAsR8(benchmark::State& state) { ReadVariables(state, true); }
// Each pass reads 1,000 variables of 256 KiB: 250 MiB.
BENCHMARK(BM_ReadVariables)->MinTime(MinSeconds())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadVariablesAsR8)->MinTime(MinSeconds())->Unit(benchmark::kMillisecond);

struct FamilySample {
    zqtest::TempDir dir{"bench_zqda_family"};
    std::string base = dir.file("fam");
    int members = Smoke() ? 3 : 100;
    int perMember = Smoke() ? 20 : 1000;
    FamilySample() {
        zqtest::ZqdaWriter w(base);
        std::vector<std::int32_t> v{1, 2, 3};
        for (int m = 0; m < members; ++m) {
            if (m) w.NextFile();
            w.Cd("/state_" + std::to_string(m));
            for (int k = 0; k < perMember; ++k) w.Write("var" + std::to_string(k), ZQDA_I4, v);
        }
        w.Close();
    }
};

// Opening the family (and closing it, which a pass cannot leave out) against reading every member
// file whole with fread; the fastest pass of each kind, as the machine may be shared.
void BM_OpenFamily(benchmark::State& state) {
    static FamilySample s;
    std::vector<std::string> members;
    for (const std::string& n : zqplatform::ListFilesWithPrefix(s.dir.path(), "fam")) members.push_back(s.dir.file(n));
    std::vector<char> buf(1 << 20);
    auto openPass = [&] {
        const int h = zqda_open(s.base.c_str(), ZQDA_READONLY);
        if (h < 0) state.SkipWithError("zqda_open failed");
        zqda_close(h);
    };
    auto rawPass = [&] {
        for (const std::string& m : members) {
            std::FILE* f = std::fopen(m.c_str(), "rb");
            if (!f) continue;
            while (std::fread(buf.data(), 1, buf.size(), f) == buf.size()) {}
            std::fclose(f);
        }
    };
    const std::vector<double> t = RotatePasses(state, {openPass, rawPass}, true);
    state.counters["members"] = s.members;
    state.counters["variables"] = static_cast<double>(s.members) * s.perMember;
    state.counters["open_ms"] = t[0] * 1e3;
    state.counters["read_whole_ms"] = t[1] * 1e3;
    state.counters["open_over_read_whole"] = t[0] / t[1];
}
BENCHMARK(BM_OpenFamily)->MinTime(MinSeconds())->Unit(benchmark::kMillisecond);

// 1,000 archive files of a few variables each (100 in smoke runs), in a folder of their own; the
// rows open the first n of them (a tenth of the argument in smoke runs).
struct ManyFiles {
    zqtest::TempDir dir{"bench_zqda_many"};
    std::vector<std::string> paths;
    ManyFiles() {
        const std::vector<float> v(64, 1.0f);
        for (int m = 0; m < (Smoke() ? 100 : 1000); ++m) {
            char name[32];
            std::snprintf(name, sizeof name, "part%05d", m);
            zqtest::ZqdaWriter w(dir.file(name));
            w.Cd("/member_" + std::to_string(m));
            for (int k = 0; k < 10; ++k) w.Write("var" + std::to_string(k), ZQDA_R4, v);
            w.Close();
            paths.push_back(dir.file(name));
        }
    }
};

// Argument: files. zqda_open_many of them all (and the close) against reading each file whole; the
// fastest pass of each kind.
void BM_OpenMany(benchmark::State& state) {
    static ManyFiles sample;
    const int n = static_cast<int>(Smoke() ? state.range(0) / 10 : state.range(0));
    std::vector<const char*> names;
    for (int k = 0; k < n; ++k) names.push_back(sample.paths[static_cast<std::size_t>(k)].c_str());
    std::vector<char> buf(1 << 16);
    auto openPass = [&] {
        const int h = zqda_open_many(names.data(), n);
        if (h < 0) state.SkipWithError("zqda_open_many failed");
        zqda_close(h);
    };
    auto rawPass = [&] {
        for (const char* m : names) {
            std::FILE* f = std::fopen(m, "rb");
            if (!f) continue;
            while (std::fread(buf.data(), 1, buf.size(), f) == buf.size()) {}
            std::fclose(f);
        }
    };
    const std::vector<double> t = RotatePasses(state, {openPass, rawPass}, true);
    state.counters["files"] = n;
    state.counters["open_many_ms"] = t[0] * 1e3;
    state.counters["read_whole_ms"] = t[1] * 1e3;
    state.counters["open_many_over_read_whole"] = t[0] / t[1];
}
BENCHMARK(BM_OpenMany)->Arg(30)->Arg(300)->Arg(1000)->MinTime(MinSeconds())->Unit(benchmark::kMillisecond);

// Argument: handles. Every handle is opened read-only on the same archive before any is closed, each
// reads one variable's first value; the baseline opens the file as often, preads as many values and
// closes it. The fastest pass of each kind.
void BM_ReadOnlyHandles(benchmark::State& state) {
    ReadSample& s = Sample();  // one file of 1,000 variables (8 in smoke runs)
    const int n = static_cast<int>(state.range(0));
    std::vector<int> handles(static_cast<std::size_t>(n), -1);
    std::vector<std::string> names;
    for (int k = 0; k < n; ++k) names.push_back("v" + std::to_string(static_cast<std::size_t>(k) % s.variables));
    const std::string first = s.base;
    auto handlesPass = [&] {
        for (int& h : handles) h = zqda_open(first.c_str(), ZQDA_READONLY);
        for (int k = 0; k < n; ++k) {
            float v = 0;
            if (handles[k] < 0 || zqda_read(handles[k], ZQDA_R4, names[k].c_str(), 0, 1, &v) != 1)
                state.SkipWithError("a handle cannot read");
            benchmark::DoNotOptimize(v);
        }
        for (int& h : handles)
            if (h >= 0) zqda_close(h);
    };
    auto rawPass = [&] {
        for (int k = 0; k < n; ++k) {
            const int fd = open(first.c_str(), O_RDONLY | O_CLOEXEC);
            float v = 0;
            if (fd >= 0 && pread(fd, &v, sizeof v, 0) < 0) v = -1;
            benchmark::DoNotOptimize(v);
            if (fd >= 0) close(fd);
        }
    };
    const std::vector<double> t = RotatePasses(state, {handlesPass, rawPass}, true);
    state.counters["handles"] = n;
    state.counters["handles_ms"] = t[0] * 1e3;
    state.counters["pread_ms"] = t[1] * 1e3;
    state.counters["handles_over_pread"] = t[0] / t[1];
}
BENCHMARK(BM_ReadOnlyHandles)->Arg(Smoke() ? 30 : 300)->MinTime(MinSeconds())->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
