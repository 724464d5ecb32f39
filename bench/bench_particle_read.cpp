// One named variable per state of 1,000,000 DES elements (408) and of 1,000,000 CPM particles
// (417), records of 8 words, and the ALE density of 1,000,000 solids (774), through the front
// class, each against a plain pread of the blocks it needs in the same run (the DES group block,
// the particle state block; the solid block and the solid connectivity). Every ratio is library
// time / pread time (lower is better), from each side's fastest pass (the machine is shared: the
// best run is the one least disturbed); the passes take turns at going first.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/records.h>
#include <zqreader/v7plotreader.h>

#include "alternating_passes.h"
#include "bench_common.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/extract/item_table.h"

namespace {

constexpr int kStates = 2;

struct Sample {
    zqtest::TempDir dir{"bench_particle_read"};
    std::string particles, ale;
    int n = 0;

    Sample() {
        n = Smoke() ? 1000 : 1000000;
        zqtest::PlotFamilySpec spec;
        zqtest::MeshModel& m = spec.mesh;
        m.numStates = kStates;
        m.numSolids = m.numTshells = m.numBeams = m.numShells = 0;
        zqtest::ParticleSectionsModel& pm = m.desCpm;
        pm.desKind = 1;
        pm.desHeaders = {{0, 0, 0, n, 0, 0, 0, 8}};
        pm.desCodes = {std::vector<int32_t>(8, 12)};
        pm.desNames = {{"Current", "A", "B", "C", "D", "E", "F", "G"}};
        pm.cpmKind = 3;
        pm.cpmAirbags = 1;
        pm.cpmHead = {1, 8, n, 1};
        pm.cpmGeomIds = {1};
        pm.cpmParticleIds = std::vector<int32_t>(8, 2);
        pm.cpmAirbagIds = {2};
        pm.cpmParticleNames = {"X", "Y", "Z", "Vx", "Vy", "Vz", "T", "M"};
        pm.cpmAssociation = {1};
        particles = dir.file("p.v7p");
        zqtest::WritePlotFamily(spec, particles);

        zqtest::PlotFamilySpec solids;
        zqtest::MeshModel& s = solids.mesh;
        s.numStates = kStates;
        s.numTshells = s.numBeams = s.numShells = 0;
        s.numSolids = n;
        s.numSolidMats = 2;
        s.solidWords = 7 + 6;
        s.elements.aleMaterials = {2};
        s.controlOverrides[52] = -2;
        ale = dir.file("a.v7p");
        zqtest::WritePlotFamily(solids, ale);
    }
};

Sample& TheSample() {
    static Sample sample;
    return sample;
}

// A pread of each (byte offset, length) block of every state, through one buffer.
void Pread(const std::string& path, const std::vector<std::pair<long long, long long>>& blocks,
           std::vector<char>& scratch) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    for (const auto& b : blocks) {
        if (scratch.size() < static_cast<std::size_t>(b.second)) scratch.resize(static_cast<std::size_t>(b.second));
        if (pread(fd, scratch.data(), static_cast<std::size_t>(b.second), static_cast<off_t>(b.first)) < 0) break;
        benchmark::DoNotOptimize(scratch.data());
    }
    close(fd);
}

// One named variable of every state through the front class.
void Named(V7plotReader& reader, int type, const char* name, std::vector<char>& out) {
    for (int ist = 0; ist < kStates; ++ist) {
        V7P_Parameter p;
        p.ist = ist;
        p.var_name = name;
        reader.GetData(static_cast<V7P_DataType>(type), out.data(), p, false);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_DesAndCpmNamedVariable(benchmark::State& state) {
    Sample& s = TheSample();
    V7plotReader reader(s.particles.c_str(), "v7plot");
    std::vector<std::pair<long long, long long>> des, cpm;
    {
        V7plotReaderImpRaw raw(s.particles, zqextract::PlotItems());
        for (int ist = 0; ist < kStates; ++ist) {
            const StateRecord& r = raw.stateRecords[static_cast<std::size_t>(ist)];
            des.emplace_back(r.stateStart + 4 * r.desOffset, 32LL * s.n);
            cpm.emplace_back(r.stateStart + 4 * (r.particleOffset + 1), 32LL * s.n);
        }
    }
    // Buffers touched once before timing: neither side pays page faults of fresh memory.
    std::vector<char> out(std::size_t(8) * s.n, 1), scratch(std::size_t(32) * s.n, 1);
    const std::vector<double> t = RotatePasses(
        state,
        {[&] { Named(reader, V7P_DES_DATA_IN_STATE, "Radius", out); }, [&] { Pread(s.particles, des, scratch); },
         [&] { Named(reader, V7P_CPM_STATE_DATA, "Vy", out); }, [&] { Pread(s.particles, cpm, scratch); }},
        true);
    state.counters["des_ms"] = 1000 * t[0];
    state.counters["des_pread_ms"] = 1000 * t[1];
    state.counters["des_ratio"] = t[0] / t[1];
    state.counters["cpm_ms"] = 1000 * t[2];
    state.counters["cpm_pread_ms"] = 1000 * t[3];
    state.counters["cpm_ratio"] = t[2] / t[3];
    state.SetLabel(
        "408 and 417, one variable of 8-word records; pread reads all 8 words, the reader writes 1 "
        "(goal <= 1.25)");
}

void BM_AleDensity(benchmark::State& state) {
    Sample& s = TheSample();
    V7plotReader reader(s.ale.c_str(), "v7plot");
    std::vector<std::pair<long long, long long>> blocks;
    {
        V7plotReaderImpRaw raw(s.ale, zqextract::PlotItems());
        for (int ist = 0; ist < kStates; ++ist) {
            const StateRecord& r = raw.stateRecords[static_cast<std::size_t>(ist)];
            blocks.emplace_back(r.geomDataStart + 12LL * raw.controlBlock[cw::NUM_NODES], 36LL * s.n);
            blocks.emplace_back(r.stateStart + 4 * r.solidOffset, 4LL * 13 * s.n);
        }
    }
    std::vector<char> out(std::size_t(8) * s.n, 1), scratch(std::size_t(52) * s.n, 1);
    const std::vector<double> t = RotatePasses(state,
                                               {[&] {
                                                    for (int ist = 0; ist < kStates; ++ist) {
                                                        V7P_Parameter p;
                                                        p.ist = ist;
                                                        p.ipt = 0;
                                                        reader.GetData(V7P_ALE_DENSITY, out.data(), p, false);
                                                        benchmark::DoNotOptimize(out.data());
                                                    }
                                                },
                                                [&] { Pread(s.ale, blocks, scratch); }},
                                               true);
    state.counters["ms"] = 1000 * t[0];
    state.counters["pread_ms"] = 1000 * t[1];
    state.counters["ratio"] = t[0] / t[1];
    state.SetLabel("774 of every solid vs pread of the solid block and the connectivity (goal <= 2)");
}

BENCHMARK(BM_DesAndCpmNamedVariable)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds());
BENCHMARK(BM_AleDensity)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds());

}  // namespace

BENCHMARK_MAIN();
