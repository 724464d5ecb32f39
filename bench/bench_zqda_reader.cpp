// Converted-archive and ISPG reader speed: whole-model element results of every state (scalar,
// tensor and stress) and ISPG nodal results, against a raw pread of as many bytes of the same
// archive in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <zqreader/zqda.h>

#include "alternating_passes.h"
#include "bench_common.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zqda_writer_fixture.h"
#include <zqreader/ispg_reader.h>
#include "v7zqdareader_cxx/zqda_v7_reader.h"

namespace {

// A converted archive of one shell part with a scalar, a tensor and a stress result per state.
struct Sample {
    zqtest::TempDir dir{"bench_zqda_reader"};
    std::string base = dir.file("model.out");
    std::string ispg = dir.file("run.ispg");
    int shells = Smoke() ? 2000 : 400000;
    int states = Smoke() ? 2 : 5;
    int nodes = Smoke() ? 2000 : 1000000;
    Sample() {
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
        std::vector<float> scalar(static_cast<std::size_t>(shells)), six(6 * static_cast<std::size_t>(shells));
        for (std::size_t i = 0; i < six.size(); ++i) six[i] = static_cast<float>(i % 1000);
        for (int s = 0; s < states; ++s) {
            const std::string dir = "/state_data/" + std::to_string(s) + "/shell/";
            w.Cd(dir + "effective plastic strain0/");
            w.Write("component", ZQDA_I1, std::vector<char>{1});
            w.Write("values", ZQDA_R4, scalar);
            for (const char* name : {"strain1/", "stress0/"}) {
                w.Cd(dir + name);
                w.Write("component", ZQDA_I1, std::vector<char>(6, 1));
                w.Write("values", ZQDA_R4, six);
            }
            w.Flush();
        }
        w.Close();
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

// Reads `passes` runs of `bytes` bytes of the file, one after another from its start, each into the
// same buffer (as the reader fills one caller buffer per state), in 1 MiB positioned reads.
void RawPass(const std::string& path, std::size_t bytes, int passes, std::vector<char>& buf) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    const std::size_t piece = 1 << 20;
    off_t at = 0;
    for (int pass = 0; pass < passes; ++pass)
        for (std::size_t done = 0; done < bytes;) {
            const std::size_t n = std::min(piece, bytes - done);
            const ssize_t got = ::pread(fd, buf.data() + done, n, at);
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
            at += got;
        }
    ::close(fd);
}

template <class Pass>
void Compare(benchmark::State& state, const std::string& path, std::size_t bytes, int passes, Pass&& readerPass) {
    std::vector<char> raw(bytes, 0);
    // The fastest pass of each kind: the machine may be shared, and the minimum is what the code
    // costs without interference.
    const std::vector<double> t = RotatePasses(state, {readerPass, [&] { RawPass(path, bytes, passes, raw); }}, true);
    const double readerTime = t[0], rawTime = t[1];
    const double total = static_cast<double>(bytes) * passes;
    state.counters["reader_MiB_per_s"] = total / readerTime / 1048576.0;
    state.counters["pread_MiB_per_s"] = total / rawTime / 1048576.0;
    state.counters["ratio_vs_pread"] = rawTime / readerTime;
}

void ElementResults(benchmark::State& state, V7P_DataType type, int ipt, int width) {
    Sample& s = TheSample();
    ZQDAv7ReaderImp reader(s.base.c_str());
    std::vector<float> out(static_cast<std::size_t>(s.shells) * static_cast<std::size_t>(width));
    Compare(state, s.base, out.size() * sizeof(float), s.states, [&] {
        for (int ist = 0; ist < s.states; ++ist) {
            V7P_Parameter p;
            p.ist = ist;
            p.ipt = ipt;
            reader.GetData(type, reinterpret_cast<char*>(out.data()), p, false);
            benchmark::DoNotOptimize(out.data());
        }
    });
}

void BM_ShellScalar(benchmark::State& state) { ElementResults(state, V7P_SHELL_EFFECTIVE_PLASTIC_STRAIN, 0, 1); }
void BM_ShellTensor(benchmark::State& state) { ElementResults(state, V7P_SHELL_STRAIN, 1, 6); }
void BM_ShellStress(benchmark::State& state) { ElementResults(state, V7P_SHELL_STRESS, 0, 6); }

void BM_IspgNodal(benchmark::State& state) {
    Sample& s = TheSample();
    V7ISPGReaderImp reader(s.ispg);
    const std::size_t n = static_cast<std::size_t>(s.nodes);
    std::vector<float> coord(3 * n), temperature(n), stresses(7 * n);
    Compare(state, s.ispg, (11 * n) * sizeof(float), 1, [&] {
        V7P_Parameter p;
        reader.GetData(V7P_ISPG_NODE_COORD, reinterpret_cast<char*>(coord.data()), p, false);
        reader.GetData(V7P_ISPG_NODE_TEMPERATURE, reinterpret_cast<char*>(temperature.data()), p, false);
        reader.GetData(V7P_ISPG_NODE_STRESSES, reinterpret_cast<char*>(stresses.data()), p, false);
        benchmark::DoNotOptimize(stresses.data());
    });
}

}  // namespace

BENCHMARK(BM_ShellScalar)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShellTensor)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShellStress)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IspgNodal)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
