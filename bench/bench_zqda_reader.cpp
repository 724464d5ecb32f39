// Converted-archive and ISPG reader speed: whole-model element results of every state (scalar,
// tensor and stress) and ISPG nodal results, against a raw pread of the same variables' own bytes
// in the same run; and separate readers on four threads against one thread doing their work.
// ratio_vs_pread is reader time / raw time (lower is better, 1 = as fast as the raw read), as in
// every program here (bench/README.md). The stress of a million shells is also timed against the
// archive library's own read of the stored values (ratio_vs_zqda_read) and against the least a
// read that reorders them costs (ratio_vs_floor).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <zqreader/zqda.h>

#include "alternating_passes.h"
#include "bench_common.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zqda_writer_fixture.h"
#include <zqreader/ispg_reader.h>
#include "common/streamed_records.h"
#include "v7zqdareader_cxx/zqda_v7_reader.h"

namespace {

// A converted archive of one shell part and `states` states: the plastic strain (with `scalar`),
// the tensor "strain1" (with `tensor`) and the stress "stress0" of each.
void WriteShellArchive(const std::string& base, int shells, int states, bool scalar, bool tensor) {
    zqtest::ZqdaWriter w(base);
    w.Cd("/state_block/");
    w.Write("statenums", ZQDA_I4, std::vector<int>{states});
    w.Write("newgeomstate", ZQDA_I4, std::vector<int>(static_cast<std::size_t>(states), 0));
    w.Cd("/part/");
    w.Write("nums", ZQDA_I4, std::vector<int>{1});
    w.Write("ids", ZQDA_I4, std::vector<int>{1});
    w.Cd("/shell/");
    w.Write("nums", ZQDA_I4, std::vector<int>{shells});
    w.Write("elemsnum", ZQDA_I4, std::vector<int>{shells});
    w.Write("maxint", ZQDA_I4, std::vector<int>{2});
    std::vector<float> one(static_cast<std::size_t>(shells)), six(6 * static_cast<std::size_t>(shells));
    for (std::size_t i = 0; i < six.size(); ++i) six[i] = static_cast<float>(i % 1000);
    for (int s = 0; s < states; ++s) {
        const std::string dir = "/state_data/" + std::to_string(s) + "/shell/";
        if (scalar) {
            w.Cd(dir + "effective plastic strain0/");
            w.Write("component", ZQDA_I1, std::vector<char>{1});
            w.Write("values", ZQDA_R4, one);
        }
        std::vector<std::string> sixes{"stress0/"};
        if (tensor) sixes.insert(sixes.begin(), "strain1/");
        for (const std::string& name : sixes) {
            w.Cd(dir + name);
            w.Write("component", ZQDA_I1, std::vector<char>(6, 1));
            w.Write("values", ZQDA_R4, six);
        }
        w.Flush();
    }
    w.Close();
}

// A converted archive with a scalar, a tensor and a stress result per state, and an ISPG archive.
struct Sample {
    zqtest::TempDir dir{"bench_zqda_reader"};
    std::string base = dir.file("model.out");
    std::string ispg = dir.file("run.ispg");
    int shells = Smoke() ? 2000 : 400000;
    int states = Smoke() ? 2 : 5;
    int nodes = Smoke() ? 2000 : 1000000;
    Sample() {
        WriteShellArchive(base, shells, states, true, true);
        zqtest::ZqdaWriter g(ispg);
        g.Cd("/d000000/node");
        g.Write("totalnode", ZQDA_I4, std::vector<int>{nodes});
        g.Write("nodal coord", ZQDA_R4, std::vector<float>(3 * static_cast<std::size_t>(nodes), 1.0f));
        g.Write("nodal temperature", ZQDA_R4, std::vector<float>(static_cast<std::size_t>(nodes), 2.0f));
        g.Write("stresses", ZQDA_R4, std::vector<float>(7 * static_cast<std::size_t>(nodes), 3.0f));
        g.Close();
    }
};

Sample& TheSample() {
    static Sample s;
    return s;
}

// Where a variable's elements lie in an archive member.
struct Extent {
    std::uint64_t offset;
    std::size_t bytes;
};

// The element bytes of the DATA records named `var` in the directories `dirs` (in that order) of
// the member file `path`.
std::vector<Extent> ExtentsOf(const std::string& path, const std::vector<std::string>& dirs, const std::string& var) {
    std::vector<Extent> found(dirs.size(), Extent{0, 0});
    std::string cwd = "/";
    for (const zqtest::ZqdaRecord& r : zqtest::ParseWriterMember(zqtest::ReadFileBytes(path))) {
        if (r.cmd == 2) cwd = zqtest::ApplyCd(cwd, r.text);
        if (r.cmd != 3 || r.text != var) continue;
        for (std::size_t k = 0; k < dirs.size(); ++k)
            if (zqtest::ApplyCd("/", dirs[k]) == zqtest::ApplyCd("/", cwd))
                found[k] = {r.offset + 11 + r.text.size(), r.data.size()};
    }
    return found;
}

// Reads each extent of the file in turn into the same buffer (as the reader fills one caller
// buffer per state), in 1 MiB positioned reads.
void RawPass(const std::string& path, const std::vector<Extent>& extents, std::vector<char>& buf) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    const std::size_t piece = 1 << 20;
    for (const Extent& e : extents)
        for (std::size_t done = 0; done < e.bytes;) {
            const std::size_t n = std::min(piece, e.bytes - done);
            const ssize_t got = ::pread(fd, buf.data() + done, n, static_cast<off_t>(e.offset + done));
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
    ::close(fd);
}

template <class Pass>
void Compare(benchmark::State& state, const std::string& path, const std::vector<Extent>& extents, Pass&& readerPass) {
    std::size_t largest = 0, total = 0;
    for (const Extent& e : extents) {
        largest = std::max(largest, e.bytes);
        total += e.bytes;
    }
    if (total == 0) {
        state.SkipWithError("variables not found in the archive");
        return;
    }
    std::vector<char> raw(largest, 0);
    // The fastest pass of each kind: the machine may be shared, and the minimum is what the code
    // costs without interference.
    const std::vector<double> t = RotatePasses(state, {readerPass, [&] { RawPass(path, extents, raw); }}, true);
    const double readerTime = t[0], rawTime = t[1];
    state.counters["reader_MiB_per_s"] = double(total) / readerTime / 1048576.0;
    state.counters["pread_MiB_per_s"] = double(total) / rawTime / 1048576.0;
    state.counters["ratio_vs_pread"] = readerTime / rawTime;
}

void ElementResults(benchmark::State& state, V7P_DataType type, const char* variable, int ipt, int width) {
    Sample& s = TheSample();
    ZQDAv7ReaderImp reader(s.base.c_str());
    std::vector<float> out(static_cast<std::size_t>(s.shells) * static_cast<std::size_t>(width));
    std::vector<std::string> dirs;
    for (int ist = 0; ist < s.states; ++ist)
        dirs.push_back("/state_data/" + std::to_string(ist) + "/shell/" + variable);
    Compare(state, s.base, ExtentsOf(s.base, dirs, "values"), [&] {
        for (int ist = 0; ist < s.states; ++ist) {
            V7P_Parameter p;
            p.ist = ist;
            p.ipt = ipt;
            reader.GetData(type, reinterpret_cast<char*>(out.data()), p, false);
            benchmark::DoNotOptimize(out.data());
        }
    });
}

void BM_ShellScalar(benchmark::State& state) {
    ElementResults(state, V7P_SHELL_EFFECTIVE_PLASTIC_STRAIN, "effective plastic strain0", 0, 1);
}
void BM_ShellTensor(benchmark::State& state) { ElementResults(state, V7P_SHELL_STRAIN, "strain1", 1, 6); }
void BM_ShellStress(benchmark::State& state) { ElementResults(state, V7P_SHELL_STRESS, "stress0", 0, 6); }

// n floats copied from `from` into `to` with stores around the cache.
void CopyAroundCache(float* to, const float* from, std::size_t n) {
#if defined(__SSE2__)
    const auto four = [&](std::size_t i, auto store) { store(to + i, _mm_loadu_ps(from + i)); };
#else
    const zqstore::NoGroups four;
#endif
    zqstore::WriteRecords(
        to, n, sizeof(float), true, [&](std::size_t i) { to[i] = from[i]; }, four);
}

// The shell stress of a million shells in every state, against the archive library's own change
// of directory, query and read of the same stored values (as stored, component after component)
// into a buffer of the same size: ratio_vs_zqda_read is reader time / library read time, the fastest
// pass of each. A third pass is the floor of any read that reorders the stored values on their way
// to the answer: the same library reads, the reader's pieces (six reads of kZqdaPieceFloats into one
// reused buffer that stays in cache), each set of six copied into the answer around the cache as it
// is, without the interleave. The kernel's copy into the piece and the stores into the answer come
// one after the other, where the plain read's one copy does both at once: floor_vs_zqda_read is what
// that costs, ratio_vs_floor what the reader adds to it.
void BM_ShellStressMillion(benchmark::State& state) {
    struct Million {
        zqtest::TempDir dir{"bench_zqda_million"};
        std::string base = dir.file("model.out");
        int shells = Smoke() ? 2000 : 1000000;
        int states = Smoke() ? 2 : 3;
        Million() { WriteShellArchive(base, shells, states, false, false); }
    };
    static Million s;
    const std::size_t floats = 6 * static_cast<std::size_t>(s.shells);
    ZQDAv7ReaderImp reader(s.base.c_str());
    std::vector<float> out(floats), stored(floats), piece(6 * kZqdaPieceFloats);
    const int h = zqda_open(s.base.c_str(), ZQDA_READONLY);
    if (h < 0) {
        state.SkipWithError("zqda_open failed");
        return;
    }
    bool failed = false;
    auto readerPass = [&] {
        for (int ist = 0; ist < s.states; ++ist) {
            V7P_Parameter p;
            p.ist = ist;
            p.ipt = 0;
            reader.GetData(V7P_SHELL_STRESS, reinterpret_cast<char*>(out.data()), p, false);
            benchmark::DoNotOptimize(out.data());
        }
    };
    // The values of state ist found (length checked); false when not.
    auto find = [&](int ist) {
        int type = -1;
        std::size_t length = 0;
        const std::string dir = "/state_data/" + std::to_string(ist) + "/shell/stress0/";
        if (zqda_cd(h, dir.c_str()) < 0) failed = true;
        zqda_query(h, "values", &type, &length);
        if (length != floats) failed = true;
        return length == floats;
    };
    auto read = [&](std::size_t offset, std::size_t count, float* to) {
        if (zqda_read(h, ZQDA_R4, "values", offset, count, to) != static_cast<long long>(count)) failed = true;
    };
    auto libraryPass = [&] {
        for (int ist = 0; ist < s.states; ++ist) {
            if (find(ist)) read(0, floats, stored.data());
            benchmark::DoNotOptimize(stored.data());
        }
    };
    auto floorPass = [&] {
        for (int ist = 0; ist < s.states; ++ist) {
            if (!find(ist)) continue;
            for (std::size_t done = 0; done < floats; done += piece.size()) {
                const std::size_t n = std::min(piece.size(), floats - done);
                for (std::size_t k = 0; k < n; k += kZqdaPieceFloats)
                    read(done + k, std::min(kZqdaPieceFloats, n - k), piece.data() + k);
                CopyAroundCache(stored.data() + done, piece.data(), n);
            }
            benchmark::DoNotOptimize(stored.data());
        }
    };
    const std::vector<double> t = RotatePasses(state, {readerPass, libraryPass, floorPass}, true);
    zqda_close(h);
    if (failed) state.SkipWithError("stored values not read");
    const double bytes = double(s.states) * double(floats * sizeof(float));
    state.counters["shells"] = s.shells;
    state.counters["reader_MiB_per_s"] = bytes / t[0] / 1048576.0;
    state.counters["zqda_read_MiB_per_s"] = bytes / t[1] / 1048576.0;
    state.counters["ratio_vs_zqda_read"] = t[0] / t[1];
    state.counters["floor_vs_zqda_read"] = t[2] / t[1];
    state.counters["ratio_vs_floor"] = t[0] / t[2];
}

void BM_IspgNodal(benchmark::State& state) {
    Sample& s = TheSample();
    V7ISPGReaderImp reader(s.ispg);
    const std::size_t n = static_cast<std::size_t>(s.nodes);
    std::vector<float> coord(3 * n), temperature(n), stresses(7 * n);
    std::vector<Extent> extents;
    for (const char* var : {"nodal coord", "nodal temperature", "stresses"})
        extents.push_back(ExtentsOf(s.ispg, {"/d000000/node"}, var).front());
    Compare(state, s.ispg, extents, [&] {
        V7P_Parameter p;
        reader.GetData(V7P_ISPG_NODE_COORD, reinterpret_cast<char*>(coord.data()), p, false);
        reader.GetData(V7P_ISPG_NODE_TEMPERATURE, reinterpret_cast<char*>(temperature.data()), p, false);
        reader.GetData(V7P_ISPG_NODE_STRESSES, reinterpret_cast<char*>(stresses.data()), p, false);
        benchmark::DoNotOptimize(stresses.data());
    });
}

// A converted archive of one million shells with a stress result in every state, for separate
// readers on separate threads.
struct ThreadSample {
    zqtest::TempDir dir{"bench_zqda_threads"};
    std::string base = dir.file("model.out");
    int shells = Smoke() ? 2000 : 1000000;
    int states = Smoke() ? 2 : 4;
    ThreadSample() { WriteShellArchive(base, shells, states, false, false); }
};

// Four separate readers of the archive: each reads the shell stress of every state. One pass does
// the four readers' work on one thread, one on four threads at once; two more pread the same bytes
// on one and on four threads. four_threads_over_one_thread is the four-thread time / the one-thread
// time (its inverse is the speed-up), pread_four_threads_over_one_thread the same for the raw
// reads (what the machine allows), ratio_vs_pread the four-thread time / the four-thread pread time.
void BM_SeparateReadersThreads(benchmark::State& state) {
    static ThreadSample s;
    constexpr int kReaders = 4;
    std::vector<std::unique_ptr<ZQDAv7ReaderImp>> readers;
    std::vector<std::vector<float>> outs;
    std::vector<std::vector<char>> raws;
    std::vector<std::string> dirs;
    for (int ist = 0; ist < s.states; ++ist) dirs.push_back("/state_data/" + std::to_string(ist) + "/shell/stress0");
    const std::vector<Extent> extents = ExtentsOf(s.base, dirs, "values");
    std::size_t largest = 0;
    for (const Extent& e : extents) largest = std::max(largest, e.bytes);
    for (int k = 0; k < kReaders; ++k) {
        readers.push_back(std::make_unique<ZQDAv7ReaderImp>(s.base.c_str()));
        outs.emplace_back(6 * static_cast<std::size_t>(s.shells));
        raws.emplace_back(largest);
    }
    std::atomic<bool> failed{false};
    auto work = [&](int k) {
        for (int ist = 0; ist < s.states; ++ist) {
            V7P_Parameter p;
            p.ist = ist;
            p.ipt = 0;
            if (!readers[k]->GetData(V7P_SHELL_STRESS, reinterpret_cast<char*>(outs[k].data()), p, false))
                failed = true;
            benchmark::DoNotOptimize(outs[k].data());
        }
    };
    auto onFour = [&](auto&& job) {
        std::vector<std::thread> threads;
        for (int k = 0; k < kReaders; ++k) threads.emplace_back(job, k);
        for (std::thread& t : threads) t.join();
    };
    auto oneThread = [&] {
        for (int k = 0; k < kReaders; ++k) work(k);
    };
    auto fourThreads = [&] { onFour(work); };
    auto rawOne = [&] {
        for (int k = 0; k < kReaders; ++k) RawPass(s.base, extents, raws[k]);
    };
    auto rawFour = [&] { onFour([&](int k) { RawPass(s.base, extents, raws[k]); }); };
    // The fastest pass of each kind: the machine may be shared.
    const std::vector<double> t = RotatePasses(state, {oneThread, fourThreads, rawOne, rawFour}, true);
    if (failed) state.SkipWithError("shell stress not read");
    state.counters["readers"] = kReaders;
    state.counters["shells"] = s.shells;
    state.counters["one_thread_ms"] = t[0] * 1e3;
    state.counters["four_threads_ms"] = t[1] * 1e3;
    state.counters["four_threads_over_one_thread"] = t[1] / t[0];
    // What the machine allows: the same for the raw reads.
    state.counters["pread_four_threads_over_one_thread"] = t[3] / t[2];
    state.counters["ratio_vs_pread"] = t[1] / t[3];
}

}  // namespace

// Each row runs for at least this long, so that its fastest passes are steady.
BENCHMARK(BM_ShellScalar)->MinTime(MinSeconds())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShellTensor)->MinTime(MinSeconds())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShellStress)->MinTime(MinSeconds())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShellStressMillion)->MinTime(MinSeconds())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IspgNodal)->MinTime(MinSeconds())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeparateReadersThreads)->MinTime(MinSeconds())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
