// Conversion speed: WriteZqdaFile of a shell family against, in the same run, a direct read of the
// items the archive stores through V7plotReader::GetData plus fwrite of the same bytes. The ratio is
// library time / direct time (lower is better), from each side's fastest pass (the machine may be
// shared); the two take turns at going first.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include "alternating_passes.h"
#include "bench_common.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"

namespace {

struct Sample {
    zqtest::TempDir dir{"bench_zqda_convert"};
    std::string base = dir.file("model.v7p");
    zqtest::PlotFamilySpec spec;
    Sample() {
        zqtest::MeshModel& m = spec.mesh;
        m.numNodes = Smoke() ? 3000 : 100000;
        m.numShells = Smoke() ? 3000 : 300000;
        m.numShellMats = 3;
        m.numSolids = m.numSolidMats = 0;
        m.numTshells = m.numTshellMats = 0;
        m.numBeams = m.numBeamMats = 0;
        m.shellIpt = 3;
        m.shellWords = 3 * 7 + 8 + 4 + 12;
        m.numStates = Smoke() ? 2 : 10;
        m.partsRunOnAcrossClasses = true;
        m.numGlobals = 6 + 7 * 3;
        m.userNumbers = zqtest::UserNumberSection(m);
        zqtest::WritePlotFamily(spec, base);
    }
};

// One item read into a buffer sized from the reader and appended to the file; 0 bytes when the
// database does not hold it.
std::size_t ReadAndWrite(V7plotReader& r, V7P_DataType type, const V7P_Parameter& p, std::size_t recordBytes,
                         std::vector<char>& buf, std::FILE* out) {
    try {
        const long long n = r.GetDataLength(type, p);
        if (n <= 0) return 0;
        const std::size_t bytes = static_cast<std::size_t>(n) * recordBytes;
        if (buf.size() < bytes) buf.resize(bytes);
        if (!r.GetData(type, buf.data(), p, false)) return 0;
        return std::fwrite(buf.data(), 1, bytes, out);
    } catch (const V7plotException&) {
        return 0;
    }
}

std::size_t DirectPass(V7plotReader& r, const Sample& s, const std::string& path) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::vector<char> buf;
    std::size_t total = 0;
    const V7P_DataType perElement[] = {
        V7P_SHELL_THICKNESS, V7P_SHELL_MX, V7P_SHELL_MY, V7P_SHELL_MXY, V7P_SHELL_QX,
        V7P_SHELL_QY,        V7P_SHELL_NX, V7P_SHELL_NY, V7P_SHELL_NXY, V7P_SHELL_INTERNAL_ENERGY_DENSITY};
    for (int ist = 0; ist < s.spec.mesh.numStates; ++ist) {
        V7P_Parameter p;
        p.ist = ist;
        for (V7P_DataType t : {V7P_NODE_COORDINATES, V7P_NODE_VELOCITIES}) total += ReadAndWrite(r, t, p, 12, buf, out);
        for (V7P_DataType t : perElement) total += ReadAndWrite(r, t, p, 4, buf, out);
        for (int ipt = 0; ipt < 3; ++ipt) {
            p.ipt = ipt;
            total += ReadAndWrite(r, V7P_SHELL_STRESS, p, 24, buf, out);
            total += ReadAndWrite(r, V7P_SHELL_EFFECTIVE_PLASTIC_STRAIN, p, 4, buf, out);
            total += ReadAndWrite(r, V7P_SHELL_STRAIN, p, 24, buf, out);
        }
    }
    std::fclose(out);
    return total;
}

void BM_ConvertShellFamily(benchmark::State& state) {
    static Sample s;
    V7plotReader reader(s.base.c_str(), "v7plot");
    std::size_t bytes = 0;
    const std::vector<double> t = RotatePasses(state,
                                               {[&] { reader.WriteZqdaFile(s.dir.file("out.zqda").c_str(), ""); },
                                                [&] { bytes = DirectPass(reader, s, s.dir.file("direct.bin")); }},
                                               true);
    const double writerTime = t[0], directTime = t[1];
    state.counters["direct_MiB"] = static_cast<double>(bytes) / 1048576.0;
    state.counters["ratio_vs_direct"] = writerTime / directTime;
}

}  // namespace

BENCHMARK(BM_ConvertShellFamily)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds());
BENCHMARK_MAIN();
