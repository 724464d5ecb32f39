// The archive a conversion writes, byte for byte: a digest of every member, pinned from the
// writer's own output, so that a faster way of producing the same records cannot change a byte.
// (Pinned again when node vectors the family does not hold stopped being written as zeros, and
// when the states of an adaptive family began to keep the flags their own meshes decide.)

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <zqreader/zqda_writer.h>

#include "fixtures/element_family.h"
#include "writer_harness.h"

namespace {

using zqtest::ConvertedFamily;

// FNV-1a over each member's name and bytes, members in name order.
std::uint64_t ArchiveDigest(const std::string& dir, const std::string& base) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.compare(0, base.size(), base) == 0) names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](unsigned char c) {
        h ^= c;
        h *= 1099511628211ull;
    };
    for (const std::string& name : names) {
        for (char c : name) mix(static_cast<unsigned char>(c));
        std::ifstream in(dir + "/" + name, std::ios::binary);
        for (std::istreambuf_iterator<char> it(in), end; it != end; ++it) mix(static_cast<unsigned char>(*it));
        mix(0);
    }
    return h;
}

// Solids, beams and shells with rigid shells (no state record) among several parts, two integration points,
// history variables.
zqtest::PlotFamilySpec RigidShellSpec() {
    zqfix::ElementFamilySpec s;
    s.numStates = 3;
    s.numNodes = 40;
    s.numSolids = 5;
    s.solidWords = 7 + 2;
    s.solidHistory = 2;
    s.numBeams = 4;
    s.beamWords = 6 + 5 * 2;
    s.numShells = 11;
    s.shellPoints = 2;
    s.shellHistory = 1;
    s.shellFlags[2] = 1;
    s.shellFlags[3] = 1;
    s.shellWords = 2 * (7 + 1) + 8 + 4;
    s.materialTypes = {1, 20, 1, 1};
    s.shellMats = {1, 2, 3, 2, 4, 1, 3, 2, 1, 4, 3};
    s.solidMats = {1, 3, 1, 3, 4};
    s.beamMats = {4, 1, 4, 3};
    s.node = [](int cls, int e, int k) { return 1 + (cls * 7 + e * 3 + k) % 40; };
    s.stateWord = [](int ist, int cls, int e, int w) {
        return float(((ist * 7 + cls * 13 + e * 29 + w * 31) % 97) - 48) * 0.625f;
    };
    zqtest::PlotFamilySpec plot = zqfix::ToPlotFamily(s);
    plot.mesh.userNumbers = zqtest::UserNumberSection(plot.mesh);
    const zqtest::MeshModel& m = plot.mesh;
    plot.mesh.numGlobals = 6 + 7 * (m.numSolidMats + m.numTshellMats + m.numBeamMats + m.numShellMats);
    return plot;
}

// Temperatures with their heat flux, and a second geometry from the third state on: the node
// records of a state in their order, and a new geometry's nodes before them.
zqtest::PlotFamilySpec ThermalAdaptiveSpec() {
    zqtest::PlotFamilySpec spec = zqtest::WriterFamilySpec();
    spec.mesh.temperatureCode = 13;
    spec.mesh.numStates = 2;
    zqtest::MeshModel second = spec.mesh;
    second.numNodes = 24;
    second.numShells = 9;
    second.numStates = 2;
    second.userNumbers = zqtest::UserNumberSection(second);
    spec.adaptiveMeshes.push_back(second);
    return spec;
}

struct GoldenCase {
    const char* name;
    zqtest::PlotFamilySpec (*spec)();
    std::string config;  // empty: the writer's defaults
    std::uint64_t digest;
};

const GoldenCase* GoldenCases(std::size_t& count) {
    static const GoldenCase cases[] = {
        {"defaults", zqtest::WriterFamilySpec, "", 0x085c35f23285b29eull},
        {"all on", zqtest::WriterFamilySpec, zqtest::AllOnConfig(), 0x085c35f23285b29eull},
        {"parts and states picked", zqtest::WriterFamilySpec, zqtest::AllOnConfig("", "2,4", "3,1,5"),
         0x278dff05b6a17163ull},
        {"reductions", zqtest::WriterFamilySpec,
         zqtest::AllOnConfig(
             R"(, "reduction": {"effective plastic strain": {"threshold": 0.5}, )"
             R"("strain": {"threshold": 0.5}, "stress": {"threshold": 3.5}, "mx": {"threshold": 0.2}})"),
         0xfb8e32e73987f7e6ull},
        {"rigid shells, all on", RigidShellSpec, zqtest::AllOnConfig(), 0x5ffc3d58d0378a17ull},
        {"rigid shells, some off", RigidShellSpec,
         zqtest::AllOnConfig("", "all", "all", {"stress", "history var", "thickness"}), 0x36c8d78b661d9c56ull},
        {"temperatures, heat flux, new geometry", ThermalAdaptiveSpec, zqtest::AllOnConfig(), 0xa5fe6acfcfdd2da7ull},
    };
    count = std::size(cases);
    return cases;
}

std::string DigestText(std::uint64_t digest) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%016llxull", static_cast<unsigned long long>(digest));
    return text;
}

TEST(WriterGolden, ArchiveBytesAreThoseTheWriterHasAlwaysWritten) {
    std::size_t count = 0;
    const GoldenCase* cases = GoldenCases(count);
    for (const GoldenCase& c : std::vector<GoldenCase>(cases, cases + count)) {
        ConvertedFamily f(c.spec());
        if (!c.config.empty()) f.Config(c.config);
        ASSERT_TRUE(f.Convert()) << c.name;
        const std::uint64_t got = ArchiveDigest(f.dir.path(), "model.zqda");
        EXPECT_EQ(got, c.digest) << c.name << ": " << DigestText(got);
    }
}

// A writer keeps its buffers, unzeroed, from variable to variable, state to state and write to write:
// a second write by the same writer, whose buffers hold the first one's values (and a larger
// geometry's, where a later one is smaller), writes the same bytes.
TEST(WriterGolden, AWriterWritingAgainWritesTheSameBytes) {
    std::size_t count = 0;
    const GoldenCase* cases = GoldenCases(count);
    for (const GoldenCase& c : std::vector<GoldenCase>(cases, cases + count)) {
        ConvertedFamily f(c.spec());
        if (!c.config.empty()) f.Config(c.config);
        ZQDAv7Wrtier writer(f.plot.get(), f.archivePath.c_str());
        for (int write = 1; write <= 2; ++write) {
            ASSERT_TRUE(writer.WriteFile(f.configPath)) << c.name << ", write " << write;
            const std::uint64_t got = ArchiveDigest(f.dir.path(), "model.zqda");
            EXPECT_EQ(got, c.digest) << c.name << ", write " << write << ": " << DigestText(got);
        }
    }
}

}  // namespace
