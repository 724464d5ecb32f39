// Sound archives written by WriteZqdaFile from builder families of every kind, every answered type
// asked at the first and last state, for a part, a point and a history variable: each answer
// states its length and fills exactly that room, or is refused with the buffer as it was.

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "fixtures/class_absence.h"
#include "fixtures/sound_shapes.h"
#include "tests/fixtures/writer_config_samples.h"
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
    zqtest::PlotFamilySpec spec = zqtest::WriterFamilyWithNextMesh(
        [](zqtest::MeshModel& m) {
            m.numNodes = 24;
            m.numSolids = 0;
        });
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
            {"extra control", ExtraControl(), 0},
            {"three meshes with accelerations and part titles", zqfix::AdaptiveAccelerationFamily(4), 0},
            {"three meshes with accelerations, 8-byte", zqfix::AdaptiveAccelerationFamily(8), 1}};
}

bool Convert(zqtest::ConvertedFamily& f, std::uint64_t rollover) { return zqtest::ConvertWithRollover(f, rollover); }

std::vector<V7P_Parameter> Params(int states) {
    std::vector<V7P_Parameter> out;
    for (int ist : {-1, 0, states - 1}) {
        out.push_back(At(ist));
        out.push_back(At(ist, -1).Part(0));
        out.push_back(At(ist, 0));
        V7P_Parameter history = At(ist, 0);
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
                const std::string what = "type " + std::to_string(type) + " ist " + std::to_string(p.ist) +
                                         " ipart " + std::to_string(p.ipart) + " ipt " + std::to_string(p.ipt) +
                                         " ihv " + std::to_string(p.ihv);
                EXPECT_EQ(use.fault, "") << what;
                // Every part and state written: a class is absent from the archive's state only
                // where it is absent from the family's.
                if (use.code == 9)
                    EXPECT_EQ(zqtest::UnwitnessedAbsence(*archive, static_cast<V7P_DataType>(type), p,
                                                         family.plot.get()),
                              "")
                        << what << ": " << use.message;
                if (use.code != 0) ++refusals[std::to_string(use.code) + " " + use.message.substr(0, 60)];
            }
        // A sound archive refuses only requests outside what it holds: a parameter past its
        // range, an item it does not store, or an item of a class its mesh lacks (code 9, as the
        // family refuses it, judged above against both counts of the class).
        for (const auto& r : refusals) {
            const std::string& text = r.first;
            const bool parameter = text.find("parameter") != std::string::npos ||
                                   text.find("do not exist") != std::string::npos ||
                                   text.find("iuser is not found") != std::string::npos;
            EXPECT_TRUE(parameter || text.rfind("8 ", 0) == 0 || text.rfind("9 ", 0) == 0)
                << text << " (" << r.second << " requests)";
        }
    }
}

// Archives converted with some parts or some states: the written model counts what was selected,
// and no answer of such a sound archive is refused for it.
TEST(ZqdaWrittenRoom, SelectedPartsAndStatesAreAnsweredInFull) {
    struct Selection {
        const char* name;
        zqtest::PlotFamilySpec spec;
        const char* states;
        const char* parts;
        std::uint64_t rollover;
        int sample;  // >= 0: the writer's sample configuration of that index instead (only the flat one is read by WriteZqdaFile)
    };
    zqtest::PlotFamilySpec nineStates = zqtest::WriterFamilySpec();
    nineStates.mesh.numStates = 9;
    const std::vector<Selection> selections = {
        {"parts 1,4", zqtest::WriterFamilySpec(), "all", "1,4", 0, -1},
        {"one part", zqtest::WriterFamilySpec(), "all", "2", 0, -1},
        {"states 1,3", zqtest::WriterFamilySpec(), "1,3", "all", 0, -1},
        {"states 1,3 and parts 1,4, member per state", zqtest::WriterFamilySpec(), "1,3", "1,4", 1, -1},
        {"adaptive, parts 1,4", Adaptive(), "all", "1,4", 1, -1},
        {"adaptive, the second state of each mesh", Adaptive(), "2,4", "3", 1, -1},
        {"adaptive, states of the second mesh", Adaptive(), "3,4", "1,4", 0, -1},
        {"eight-byte, parts 2,5", EightByte(), "all", "2,5", 0, -1},
        {"flat sample", nineStates, "", "", 1, 0}};
    for (const Selection& c : selections) {
        SCOPED_TRACE(c.name);
        zqtest::ConvertedFamily family(c.spec);
        if (c.sample >= 0)
            family.configPath = zqtest::WriteWriterConfigSamples(family.dir.path())[static_cast<std::size_t>(c.sample)];
        else
            family.Config(zqtest::AllOnConfig("", c.states, c.parts));
        ASSERT_TRUE(Convert(family, c.rollover));
        auto archive = family.Converted();
        int states = 0;
        ASSERT_NO_THROW(states = archive->GetDataInt(V7P_NUM_STATES, V7P_Parameter()));
        ASSERT_GT(states, 1);
        // The writer writes every node of a geometry whatever the selection, so the model's node
        // count and the count each state's node vectors carry are the family's.
        const V7P_Parameter last = At(states - 1);
        if (c.spec.adaptiveMeshes.empty())
            EXPECT_EQ(archive->GetDataInt(V7P_NUM_NODES, V7P_Parameter()),
                      family.plot->GetDataInt(V7P_NUM_NODES, V7P_Parameter()));
        EXPECT_EQ(archive->GetDataLength(V7P_NODE_COORDINATES, last), archive->GetDataInt(V7P_NUM_NODES, last));
        if (std::string(c.states) == "all" && c.sample < 0 && c.spec.adaptiveMeshes.empty()) {
            // Every state written: the archive's last state is the family's, node for node.
            for (V7P_DataType type : {V7P_NODE_COORDINATES, V7P_NODE_VELOCITIES}) {
                const std::size_t n = static_cast<std::size_t>(archive->GetDataInt(V7P_NUM_NODES, last));
                std::vector<V7P_Vector> got(n), want(n);
                EXPECT_TRUE(archive->GetData(type, reinterpret_cast<char*>(got.data()), last, false));
                EXPECT_TRUE(family.plot->GetData(type, reinterpret_cast<char*>(want.data()), last, false));
                for (std::size_t i = 0; i < n; ++i)
                    for (int k = 0; k < 3; ++k)
                        EXPECT_EQ(got[i].components[k], want[i].components[k]) << "type " << type << " node " << i;
            }
        }
        int refused = 0;
        for (int type = 0; type < 929; ++type)
            for (const V7P_Parameter& p : Params(states)) {
                const RoomUse use = AskWithinRoom(*archive, static_cast<V7P_DataType>(type), p);
                if (Unsupported(use)) break;
                EXPECT_EQ(use.fault, "") << "type " << type << " ist " << p.ist << " ipart " << p.ipart;
                // 9: a class the selection left empty, which the archive's own count of the class
                // at that state must say.
                const std::string absence =
                    use.code == 9 ? zqtest::UnwitnessedAbsence(*archive, static_cast<V7P_DataType>(type), p) : "";
                const bool outside = use.message.find("parameter") != std::string::npos ||
                                     use.message.find("do not exist") != std::string::npos ||
                                     use.message.find("iuser is not found") != std::string::npos ||
                                     use.code == 8 || (use.code == 9 && absence.empty());
                if (use.code != 0 && !outside && refused++ < 10)
                    ADD_FAILURE() << "type " << type << " ist " << p.ist << " ipart " << p.ipart << ": code "
                                  << use.code << " " << use.message << (absence.empty() ? "" : ": " + absence);
            }
        EXPECT_EQ(refused, 0);
    }
}
