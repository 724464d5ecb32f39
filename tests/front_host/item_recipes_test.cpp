// Damaged copies of a plot family with every element class, part titles and deletion words, asked
// for items of every kind through the front class: node vectors, element records, derived
// measures, globals, deletion words, part names and shares of parts. The room oracle holds for
// every answer: true fills its room and writes nothing past it; a refusal before the first store
// leaves the buffer as it was; where the room left unwritten shows only once the item returns, the
// refusal says so ("bytes its length gives").

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/damage_recipes.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/answer_room.h"
#include "v7plotreader_cxx/extract/item_table.h"
#include "v7zqdawriter/writer_harness.h"

namespace {

struct Probe {
    V7P_DataType type;
    V7P_Parameter param;
    const char* what;
};

V7P_Parameter Req(int ist, int ipt = -1) {
    V7P_Parameter p;
    p.ist = ist;
    p.ipt = ipt;
    return p;
}

V7P_Parameter OfPart(int ist, int ipartUser) {
    V7P_Parameter p = Req(ist);
    p.ipart_user = ipartUser;
    return p;
}

// The items asked of every copy, at the first and the last state.
std::vector<Probe> Probes(int last) {
    std::vector<Probe> out;
    for (int ist : {0, last}) {
        out.push_back({V7P_NODE_COORDINATES, Req(ist), "node coordinates"});
        out.push_back({V7P_NODE_VELOCITIES, Req(ist), "node velocities"});
        out.push_back({V7P_NODE_COORDINATES_DOUBLE, Req(ist), "node coordinates, 8-byte"});
        out.push_back({V7P_SOLID_STRESS, Req(ist), "solid stress"});
        out.push_back({V7P_SOLID_VON_MISES_STRESS, Req(ist), "solid von Mises stress (derived)"});
        out.push_back({V7P_BEAM_AXIAL_FORCE, Req(ist), "beam axial force"});
        out.push_back({V7P_SHELL_STRESS, Req(ist, 0), "shell stress"});
        out.push_back({V7P_SHELL_THICKNESS, Req(ist), "shell thickness"});
        out.push_back({V7P_ALL_DELETION, Req(ist), "deletion words"});
        out.push_back({V7P_GLOBAL_KINETIC_ENERGY, Req(ist), "global kinetic energy"});
        out.push_back({V7P_SHELL_STRESS, [&] {
                           V7P_Parameter p = OfPart(ist, 5);
                           p.ipt = 0;
                           return p;
                       }(),
                       "shell stress of one part"});
        out.push_back({V7P_SOLID_STRESS, OfPart(ist, 1), "solid stress of one part"});
        out.push_back({V7P_NODE_COORDINATES, OfPart(ist, 1), "node coordinates of one part"});
    }
    out.push_back({V7P_NODE_INITIAL_COORDINATES, Req(-1), "initial coordinates"});
    out.push_back({V7P_SHELL_CONNECTIVITY_MAT, Req(-1), "shell connectivity"});
    out.push_back({V7P_PART_NAME, [] {
                       V7P_Parameter p;
                       p.ipart = 0;
                       return p;
                   }(),
                   "part name"});
    out.push_back({V7P_PART_NAME_STRUCT, V7P_Parameter(), "part names and ids"});
    out.push_back({V7P_TIMES, V7P_Parameter(), "state times"});
    return out;
}

// The fault of one answer against the oracle, empty when none.
std::string Judge(V7plotReader& r, const Probe& probe) {
    const std::size_t room = zqtest::StatedRoom(r, probe.type, probe.param);
    const zqtest::RoomAnswer got = zqtest::AskInRoom(r, probe.type, probe.param, room);
    // The check at return: the item wrote before the room it left unwritten could be seen.
    if (got.outcome == -1 && got.code == 6 && got.past == 0 && got.text.find("bytes its length gives") != std::string::npos)
        return "";
    const std::string fault = zqtest::JudgeRoom(got, got.code);
    return fault.empty() ? "" : std::string(probe.what) + " (room " + std::to_string(room) + "): " + fault;
}

std::string ProbeFamily(const std::string& base, const std::string& what) {
    const std::unique_ptr<V7plotReader> r = zqtest::OpenedCopy(base);
    if (!r) return "";
    r->SetMessageLevel(V7P_MESSAGE_NORMAL);
    const int states = zqtest::StatesOf(*r);
    for (const Probe& p : Probes(states > 0 ? states - 1 : 0)) {
        const std::string fault = Judge(*r, p);
        if (!fault.empty()) return what + ": " + fault;
    }
    return "";
}

// Every class, three part titles, deletion words; the states in members of their own.
zqtest::PlotFamilySpec RichFamily() {
    zqtest::PlotFamilySpec spec = zqtest::WriterFamilySpec();
    spec.mesh.numStates = 3;
    spec.mesh.deletion = 2;
    spec.trailer.present = true;
    spec.trailer.partTitles = {{1, "first"}, {2, "second"}, {3, "third"}};
    spec.statesPerMember = 2;
    return spec;
}

struct Family {
    zqtest::TempDir dir{"item_recipes"};
    std::string base = dir.file("rich");
    std::vector<zqtest::PlotMember> members = zqtest::BuildPlotFamily(RichFamily());
    std::vector<std::string> names;
    zqtest::FamilyFiles files;
    Family() {
        for (const auto& m : members) {
            names.push_back("rich" + m.suffix);
            files.push_back({names.back(), m.bytes});
        }
    }
};

TEST(ItemRecipes, IntactFamilyAnswersEveryProbeWhole) {
    const Family f;
    zqtest::WriteFamily(f.dir.path(), f.names, f.files);
    EXPECT_EQ(ProbeFamily(f.base, "intact"), "");
    // The probes answer: a sweep that refused everything would prove nothing.
    V7plotReader r(f.base.c_str(), "v7plot");
    for (const Probe& p : Probes(2)) {
        const zqtest::RoomAnswer got = zqtest::AskInRoom(r, p.type, p.param, zqtest::StatedRoom(r, p.type, p.param));
        EXPECT_EQ(got.outcome, 1) << p.what << ": " << got.text;
    }
}

// The seeded recipes over every member: bit flips, random bytes, 4 KiB block copies, cuts at every
// 4 KiB, blocks swapped between members, each member deleted, emptied or replaced by another
// family's.
TEST(ItemRecipes, RichFamilyUnderTheDamageRecipes) {
    const Family f;
    zqtest::FamilyFiles foreign;
    const std::vector<zqtest::PlotMember> other = zqtest::BuildPlotFamily(zqtest::WriterFamilySpec());
    for (std::size_t i = 0; i < other.size() && i < f.names.size(); ++i) foreign.push_back({f.names[i], other[i].bytes});
    std::vector<std::string> faults;
    std::size_t copies = 0;
    for (const zqtest::DamagedFamily& copy : zqtest::FamilyRecipes(f.files, foreign, 152, 2)) {
        zqtest::WriteFamily(f.dir.path(), f.names, copy.members);
        const std::string fault = ProbeFamily(f.base, copy.what);
        if (!fault.empty()) faults.push_back(fault);
        ++copies;
    }
    EXPECT_GT(copies, 20u);
    std::string all;
    for (const std::string& fault : faults) all += fault + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << all;
}

}  // namespace
