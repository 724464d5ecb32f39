// Sound archives written by WriteZqdaFile from builder families of every kind, every answered type
// asked at the first and last state, for a part, a point and a history variable: each answer
// states its length and fills exactly that room, or is refused with the buffer as it was.

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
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

// The source states an archive written with the states `selected` holds, by position: every
// state for "all", the listed ones for a list of numbers (counted from 1); empty where the
// selection is not known here.
std::vector<int> SourceStates(const std::string& selected, int states) {
    std::vector<int> out;
    if (selected == "all") {
        for (int s = 0; s < states; ++s) out.push_back(s);
        return out;
    }
    std::stringstream list(selected);
    for (std::string item; std::getline(list, item, ',');) {
        if (item.empty() || item.find_first_not_of("0123456789") != std::string::npos) return {};
        out.push_back(std::stoi(item) - 1);
    }
    return out;
}

// Why a refusal with code 9 of an archive written with a selection is not witnessed by `family`,
// the source: the source holds elements of the request's class, at the source state of the
// archive's state (`sourceOf`; a request without a state: the first), in the parts the archive
// keeps.
std::string SelectionKeepsClass(V7plotReader& family, V7plotReader& archive, V7P_DataType type, const V7P_Parameter& p,
                                const std::vector<int>& sourceOf) {
    const zqreader::ElementClassRow* cls = zqtest::ClassOfRequest(type);
    if (cls == nullptr) return "";  // judged by UnwitnessedAbsence
    const std::size_t ist = static_cast<std::size_t>(std::max(p.ist, 0));
    if (ist >= sourceOf.size()) return "no source state for state " + std::to_string(ist);
    const int sourceState = sourceOf[ist];
    // A class the source's mesh lacks has no parts to count it by.
    if (zqtest::ClassCountAt(family, *cls, At(sourceState)) == 0) return "";
    const std::vector<int> kept = archive.GetDataIntArray(V7P_PART_IDS, V7P_Parameter());
    const std::vector<int> ids = family.GetDataIntArray(V7P_PART_IDS, V7P_Parameter());
    int held = 0;
    for (int id : kept) {
        const auto part = std::find(ids.begin(), ids.end(), id);
        if (part == ids.end()) return "the source has no part " + std::to_string(id);
        const At inPart = At(sourceState).Part(static_cast<int>(part - ids.begin()));
        if (family.GetDataBool(cls->isType, inPart)) held += family.GetDataInt(cls->count, inPart);
    }
    if (held == 0) return "";
    return "the source holds " + std::to_string(held) + " " + cls->name + " elements in the kept parts at state " +
           std::to_string(sourceState);
}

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
                const std::string what = "type " + std::to_string(type) + " ist " + std::to_string(p.ist) + " ipart " +
                                         std::to_string(p.ipart) + " ipt " + std::to_string(p.ipt) + " ihv " +
                                         std::to_string(p.ihv);
                EXPECT_EQ(use.fault, "") << what;
                // Every part and state written: a class is absent from the archive's state only
                // where it is absent from the family's.
                if (use.code == 9)
                    EXPECT_EQ(
                        zqtest::UnwitnessedAbsence(*archive, static_cast<V7P_DataType>(type), p, family.plot.get()), "")
                        << what << ": " << use.message;
                // A part named for an item that takes none.
                if (use.code == 2)
                    EXPECT_EQ(zqtest::UnwitnessedPartRefusal(static_cast<V7P_DataType>(type), p), "")
                        << what << ": " << use.message;
                if (use.code != 0) ++refusals[std::to_string(use.code) + " " + use.message.substr(0, 60)];
            }
        // A sound archive refuses only requests outside what it holds: a parameter past its
        // range, an item it does not store, an item of a class its mesh lacks (code 9, as the
        // family refuses it, judged above against both counts of the class), or a part named for
        // an item that takes none (code 2, judged above).
        for (const auto& r : refusals) {
            const std::string& text = r.first;
            const bool parameter = text.find("parameter") != std::string::npos ||
                                   text.find("do not exist") != std::string::npos ||
                                   text.find("iuser is not found") != std::string::npos;
            EXPECT_TRUE(parameter || text.rfind("8 ", 0) == 0 || text.rfind("9 ", 0) == 0 || text.rfind("2 ", 0) == 0)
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
        // The sample's selection is its own: judged by the archive's counts alone.
        const std::vector<int> sourceOf = c.sample < 0 ? SourceStates(c.states, states) : std::vector<int>();
        int refused = 0;
        for (int type = 0; type < 929; ++type)
            for (const V7P_Parameter& p : Params(states)) {
                const RoomUse use = AskWithinRoom(*archive, static_cast<V7P_DataType>(type), p);
                if (Unsupported(use)) break;
                EXPECT_EQ(use.fault, "") << "type " << type << " ist " << p.ist << " ipart " << p.ipart;
                // 9: a class the selection left empty, which the archive's own count of the class
                // at that state must say, and the source's count in the parts kept.
                std::string absence =
                    use.code == 9 ? zqtest::UnwitnessedAbsence(*archive, static_cast<V7P_DataType>(type), p) : "";
                if (use.code == 9 && absence.empty() && !sourceOf.empty())
                    absence = SelectionKeepsClass(*family.plot, *archive, static_cast<V7P_DataType>(type), p, sourceOf);
                const bool ofPart =
                    use.code == 2 && zqtest::UnwitnessedPartRefusal(static_cast<V7P_DataType>(type), p).empty();
                const bool outside = ofPart || use.message.find("parameter") != std::string::npos ||
                                     use.message.find("do not exist") != std::string::npos ||
                                     use.message.find("iuser is not found") != std::string::npos || use.code == 8 ||
                                     (use.code == 9 && absence.empty());
                if (use.code != 0 && !outside && refused++ < 10)
                    ADD_FAILURE() << "type " << type << " ist " << p.ist << " ipart " << p.ipart << ": code "
                                  << use.code << " " << use.message << (absence.empty() ? "" : ": " + absence);
            }
        EXPECT_EQ(refused, 0);
    }
}
