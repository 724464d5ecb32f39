// Damaged multisolver families: hostile counts, types and domain counts, and cuts at every word
// of the domain geometry and of a state's domain block. A clear code, never a crash.

#include "fixtures/multisolver_builder.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/failure.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/extract/item_table.h"

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>

using namespace zqtest;

namespace {

// Writes small multisolver families that are malformed or cut short, opens them with the raw
// reader and pins how each one ends. Damage in the domain geometry makes the constructor throw
// with code 6, while damage in the states only shortens the list of states kept. Domain describes
// one domain, Spec wraps a model into a family, and Opening delays the constructor so the failure
// helpers can catch what it throws.
MsDomainModel Domain(int type, int nodes = 4, int growth = 0, int flag = 0) {
    MsDomainModel d;
    d.type = type;
    d.nodes = nodes;
    d.elements = 3;
    d.growth = growth;
    d.solverFlag = flag;
    return d;
}

PlotFamilySpec Spec(const MultisolverModel& ms, int states = 3) {
    PlotFamilySpec spec;
    spec.mesh.numStates = states;
    AddMultisolver(spec.mesh, ms);
    return spec;
}

// Opens the family at `path`, for zqtest::FailsWith.
auto Opening(const std::string& path) {
    // The path is captured by value, so the callable does not depend on the caller's string, which
    // is often a temporary.
    return [path] { V7plotReaderImpRaw r(path, zqextract::PlotItems()); };
}

TEST(MultisolverLayoutDamage, HostileGeometryIsRefused) {
    struct Row {
        const char* name;
        MultisolverModel ms;
        const char* message;
    };
    // A number after the domain list replaces the domain count that is written, so {Domain(2)}, 3
    // claims three domains where one exists. A null message accepts either a clean open or a
    // refusal with any text, as long as its code is 6.
    const std::vector<Row> rows = {
        {"UnknownType", {{Domain(2), Domain(22)}}, "domain id do not match!"},
        {"NegativeNodes", {{Domain(2, -5)}}, "Unrecognized file format!"},
        {"NegativeDomainCount", {{Domain(2)}, -7}, "Unrecognized file format!"},
        {"DomainCountBeyondMember", {{Domain(2)}, 1 << 30}, "Unrecognized file format!"},
        {"MoreDomainsThanWritten", {{Domain(2)}, 3}, nullptr},
    };
    for (const Row& row : rows) {
        TempDir dir;
        MultisolverModel ms = row.ms;
        WritePlotFamily(Spec(ms), dir.file("v7plot"));
        const auto refusal = zqtest::FailureOf(Opening(dir.file("v7plot")));
        if (!refusal)
            // Reading the states' words as domains may happen to lay out; it must stay in bounds.
            EXPECT_EQ(row.message, nullptr) << row.name;
        else if (row.message)
            EXPECT_EQ(*refusal, (zqtest::Failure{6, row.message})) << row.name;
        else
            EXPECT_EQ(refusal->code, 6) << row.name;
    }
}

TEST(MultisolverLayoutDamage, NegativeStateCountEndsTheStates) {
    // Elements 3, 1, -1, -3: the third state's count is refused; the scan keeps two states.
    TempDir dir;
    MultisolverModel ms{{Domain(15, 4, -2)}};
    WritePlotFamily(Spec(ms, 4), dir.file("v7plot"));
    V7plotReaderImpRaw r(dir.file("v7plot"), zqextract::PlotItems());
    EXPECT_EQ(r.getNumStates(), 2);
    // The refused state must leave no offsets behind: this list stays as long as the state count.
    EXPECT_EQ(r.multisolver.domainsStatesOffset.size(), 2u);
}

TEST(MultisolverLayoutDamage, CutAtEveryWord) {
    MultisolverModel ms{{Domain(2), Domain(14, 4, 0, 0x11), Domain(4), Domain(15, 4, 1), Domain(16, 3, 1)}};
    PlotFamilySpec spec = Spec(ms, 1);
    const std::vector<uint8_t> whole = BuildPlotFamily(spec)[0].bytes;
    int64_t geomWords = 0, stateWords = StateWordCount(spec.mesh);
    for (const MsDomainModel& d : ms.domains) {
        geomWords += MsGeometryWords(d);
        stateWords += MsStateWords(d, 0);
    }
    const int64_t total = static_cast<int64_t>(whole.size());
    // Positions are counted back from the end in 4-byte words: the single state comes last, with
    // the domain geometry right before it.
    const int64_t stateStart = total - 4 * stateWords;
    const int64_t domainsStart = stateStart - 4 * geomWords;
    ASSERT_GT(domainsStart, 0);
    TempDir dir;
    const std::string path = dir.file("v7plot");
    {
        // The uncut family must open with its one state, otherwise the failures below would prove
        // nothing about the cuts.
        WriteBytes(path, whole);
        V7plotReaderImpRaw r(path, zqextract::PlotItems());
        ASSERT_EQ(r.getNumStates(), 1);
    }
    for (int64_t cut = domainsStart; cut < total; cut += 4) {
        WriteBytes(path, std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
        // A cut exactly at stateStart keeps the whole geometry and no state word, so it belongs to
        // the branch that opens with zero states.
        if (cut < stateStart) {
            EXPECT_TRUE(zqtest::FailsWith(Opening(path), 6)) << "cut at " << cut;
        } else {
            V7plotReaderImpRaw r(path, zqextract::PlotItems());
            EXPECT_EQ(r.getNumStates(), 0) << "cut at " << cut;
        }
    }
}

}  // namespace
