// Item and variable reads of damaged multisolver families, in both precisions: families cut
// before the open and files cut under an open reader. Reads end in a V7plotException with a
// code, never a crash or a read outside the buffer sized for them.

#include "fixtures/multisolver_builder.h"
#include "fixtures/multisolver_probe.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/extract/multisolver_items.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/extract/item_table.h"
#include "fixtures/failure.h"

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>

#include <unistd.h>

using namespace zqtest;

namespace {

MsDomainModel Domain(int type, int growth = 0, int flag = 0) {
    MsDomainModel d;
    d.type = type;
    d.growth = growth;
    d.solverFlag = flag;
    d.elements = 3;
    d.vars = {0, 1005};
    return d;
}

struct Family {
    std::vector<uint8_t> bytes;
    int64_t domainsStart = 0;  // first byte of the domain geometry
};

Family Build(int wordBytes, int states) {
    PlotFamilySpec spec;
    spec.format.wordBytes = wordBytes;
    spec.mesh.numStates = states;
    MultisolverModel ms{{Domain(23), Domain(33, 1), Domain(14, 0, 0x11), Domain(4), Domain(15, 1)}};
    AddMultisolver(spec.mesh, ms);
    Family f;
    f.bytes = BuildPlotFamily(spec)[0].bytes;
    int64_t geomWords = 0, stateWords = 0;
    for (const MsDomainModel& d : ms.domains) {
        geomWords += MsGeometryWords(d);
        for (int s = 0; s < states; ++s) stateWords += MsStateWords(d, s);
    }
    stateWords += states * StateWordCount(spec.mesh);
    f.domainsStart = static_cast<int64_t>(f.bytes.size()) - wordBytes * (geomWords + stateWords);
    return f;
}

class MultisolverItemDamage : public ::testing::TestWithParam<int> {};

TEST_P(MultisolverItemDamage, FamilyCutBeforeTheOpen) {
    const Family f = Build(GetParam(), 2);
    ASSERT_GT(f.domainsStart, 0);
    TempDir dir;
    const std::string path = dir.file("v7plot");
    const int64_t total = static_cast<int64_t>(f.bytes.size());
    for (int64_t cut = f.domainsStart; cut <= total; cut += GetParam()) {
        WriteBytes(path, std::vector<uint8_t>(f.bytes.begin(), f.bytes.begin() + cut));
        if (const auto refusal = zqtest::FailureOf([&] {
                V7plotReaderImpRaw r(path, zqextract::PlotItems());
                // Whatever states survived read whole: their blocks lie inside the file.
                EXPECT_EQ(ProbeMultisolverItems(r), 0) << "cut at " << cut;
                EXPECT_LE(r.getNumStates(), cut == total ? 2 : 1) << "cut at " << cut;
            }))
            EXPECT_EQ(refusal->code, 6) << "cut at " << cut;
    }
}

TEST_P(MultisolverItemDamage, FileCutUnderAnOpenReader) {
    const Family f = Build(GetParam(), 2);
    TempDir dir;
    const std::string path = dir.file("v7plot");
    const int64_t total = static_cast<int64_t>(f.bytes.size());
    for (int64_t cut = f.domainsStart; cut < total; cut += 4 * GetParam() + 4) {
        WriteBytes(path, f.bytes);
        V7plotReaderImpRaw r(path, zqextract::PlotItems());
        ASSERT_EQ(r.getNumStates(), 2);
        ASSERT_EQ(::truncate(path.c_str(), cut), 0);
        // Reads beyond the cut fail with the read layer's code; the probe counts them.
        EXPECT_GT(ProbeMultisolverItems(r), 0) << "cut at " << cut;
        EXPECT_TRUE(zqtest::FailsWith(
            [&] {
                std::vector<float> v(static_cast<size_t>(GetVarValueCount(r, 1, 1005, 4)));
                GetVarValues(r, v.data(), 1, 1005, 4);
            },
            4))
            << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(WordBytes, MultisolverItemDamage, ::testing::Values(4, 8));

}  // namespace
