// Sound archives written by WriteZqdaFile from builder families of every kind, every answered type
// asked at the first and last state, for a part, a point and a history variable: each answer
// states its length and fills exactly that room, or is refused with the buffer as it was.

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/v7zqdareader/archive_harness.h"
#include "tests/v7zqdareader/room_oracle.h"
#include "tests/v7zqdawriter/writer_harness.h"
#include "v7zqdawriter_cxx/zqda_writer_imp.h"

using namespace zqdareadertest;

namespace {

struct FamilyCase {
    const char* name;
    zqtest::PlotFamilySpec spec;
    std::uint64_t rollover;  // 1: a member per state
};

zqtest::PlotFamilySpec Adaptive() {
    zqtest::PlotFamilySpec spec = zqtest::WriterFamilySpec();
    spec.mesh.numStates = 2;
    zqtest::MeshModel last = spec.mesh;
    last.numNodes = 24;
    last.numSolids = 0;
    last.numStates = 2;
    last.userNumbers = zqtest::UserNumberSection(last);
    spec.adaptiveMeshes.push_back(last);
    return spec;
}

zqtest::PlotFamilySpec EightByte() {
    zqtest::PlotFamilySpec spec = zqtest::WriterFamilySpec();
    spec.format.wordBytes = 8;
    return spec;
}

zqtest::PlotFamilySpec ExtraControl() {
    zqtest::PlotFamilySpec spec = zqtest::WriterFamilySpec();
    spec.mesh.extraControlWords.assign(24, 0);  // words that switch no section on
    return spec;
}

std::vector<FamilyCase> Families() {
    return {{"four-byte", zqtest::WriterFamilySpec(), 0},
            {"eight-byte", EightByte(), 0},
            {"adaptive", Adaptive(), 0},
            {"member per state", zqtest::WriterFamilySpec(), 1},
            {"extra control", ExtraControl(), 0}};
}

bool Convert(zqtest::ConvertedFamily& f, std::uint64_t rollover) {
    std::uint64_t& bytes = ZQDAv7WriterImp::RolloverBytes();
    const std::uint64_t saved = bytes;
    if (rollover != 0) bytes = rollover;
    bool ok = false;
    try {
        ok = f.Convert();
    } catch (...) {
        bytes = saved;
        throw;
    }
    bytes = saved;
    return ok;
}

std::vector<V7P_Parameter> Params(int states) {
    std::vector<V7P_Parameter> out;
    for (int ist : {-1, 0, states - 1}) {
        out.push_back(Param(ist));
        out.push_back(Param(ist, -1, 0));
        out.push_back(Param(ist, 0));
        V7P_Parameter history = Param(ist, 0);
        history.ihv = 0;
        out.push_back(history);
    }
    return out;
}

bool Unsupported(const RoomUse& use) { return use.message.find("have not been supported") != std::string::npos; }

}  // namespace

TEST(ZqdaWrittenRoom, EveryAnswerOfSoundArchivesFillsItsStatedRoom) {
    for (const FamilyCase& c : Families()) {
        SCOPED_TRACE(c.name);
        zqtest::ConvertedFamily family(c.spec);
        family.Config(zqtest::AllOnConfig());
        ASSERT_TRUE(Convert(family, c.rollover));
        auto archive = family.Converted();
        const int states = archive->GetDataInt(V7P_NUM_STATES, V7P_Parameter());
        ASSERT_GT(states, 1);
        std::map<std::string, int> refusals;  // text -> requests refused with it
        for (int type = 0; type < 929; ++type)
            for (const V7P_Parameter& p : Params(states)) {
                const RoomUse use = AskWithinRoom(*archive, static_cast<V7P_DataType>(type), p);
                if (Unsupported(use)) break;
                EXPECT_EQ(use.fault, "") << "type " << type << " ist " << p.ist << " ipart " << p.ipart << " ipt "
                                         << p.ipt << " ihv " << p.ihv;
                if (use.code != 0) ++refusals[std::to_string(use.code) + " " + use.message.substr(0, 60)];
            }
        // A sound archive refuses only requests outside what it holds: a parameter past its
        // range, or an item it does not store.
        for (const auto& r : refusals) {
            const std::string& text = r.first;
            const bool parameter = text.find("parameter") != std::string::npos ||
                                   text.find("do not exist") != std::string::npos ||
                                   text.find("iuser is not found") != std::string::npos;
            EXPECT_TRUE(parameter || text.rfind("8 ", 0) == 0) << text << " (" << r.second << " requests)";
        }
    }
}
