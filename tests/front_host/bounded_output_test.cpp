// An answer fills the room its length gives, in single and in double precision, or is refused
// with the buffer as it was (the room oracle of damage_recipes.h). Damaged copies of an adaptive family with user ids: its base member
// cut at many places, each bit of its user-number header flipped, and the seeded recipes of
// damage_recipes.h over its members.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/damage_recipes.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "v7zqdawriter/writer_harness.h"
#include "fixtures/request_params.h"
#include "fixtures/failure.h"

namespace {

// The fault of one request against the room oracle (damage_recipes.h), empty when none. A
// refusal may carry any of the reader's codes (a damaged copy may hold fewer states, or not hold
// an item), but leaves the buffer as it was.
// Asked in single and in double precision.
std::string Judge(V7plotReader& r, V7P_DataType type, const V7P_Parameter& p) {
    for (bool wantDouble : {false, true}) {
        const std::size_t room = zqtest::StatedRoom(r, type, p, wantDouble);
        const zqtest::RoomAnswer got = zqtest::AskInRoom(r, type, p, room, wantDouble);
        const std::string fault = zqtest::JudgeRoom(got, got.code);
        if (!fault.empty())
            return "type " + std::to_string(type) + (wantDouble ? " in double" : "") + " (room " +
                   std::to_string(room) + "): " + fault;
    }
    return "";
}

struct Probe {
    V7P_DataType type;
    V7P_Parameter param;
};

using zqtest::At;

// The items of the ids and names rows, over the first and last state.
std::vector<Probe> IdProbes(int lastState) {
    std::vector<Probe> probes;
    for (int ist : {0, lastState}) {
        for (V7P_DataType t : {V7P_NODE_IDS, V7P_SOLID_IDS, V7P_BEAM_IDS, V7P_SHELL_IDS, V7T_NODE_IDS, V7T_SOLID_IDS,
                               V7T_SHELL_IDS})
            probes.push_back({t, At(ist)});
        probes.push_back({V7P_SHELL_CONNECTIVITY_MAT, At(ist)});
        probes.push_back({V7T_SHELL_CONNECTIVITY_MAT, At(ist)});
    }
    for (V7P_DataType t : {V7P_PART_IDS, V7T_PART_IDS, V7P_PART_NAME_STRUCT}) probes.push_back({t, V7P_Parameter()});
    return probes;
}

// Every typed getter of the rows: under the sanitizer a store past a vector is a report.
void AskGetters(V7plotReader& r, int lastState) {
    for (int ist : {0, lastState}) {
        for (V7P_DataType t : {V7P_SHELL_IDS, V7T_SHELL_IDS, V7P_SHELL_CONNECTIVITY_MAT, V7T_SHELL_CONNECTIVITY_MAT,
                               V7P_NODE_IDS, V7T_NODE_IDS}) {
            zqtest::FailureOf([&] { r.GetDataIntArray(t, At(ist)); });
        }
        zqtest::FailureOf([&] { r.GetDataShellArray(At(ist)); });
    }
}

// A family of two meshes, the second with more shells and nodes, both with user ids; each mesh
// in a member of its own.
zqtest::PlotFamilySpec AdaptiveWithIds() {
    zqtest::PlotFamilySpec spec = zqtest::WriterFamilyWithNextMesh(
        [](zqtest::MeshModel& m) {
            m.numShells = 11;
            m.numNodes = 36;
        });
    return spec;
}

struct Family {
    zqtest::TempDir dir{"bounded_output"};
    std::string base = dir.file("adaptive");
    std::vector<zqtest::PlotMember> members;
    explicit Family(const zqtest::PlotFamilySpec& spec) : members(zqtest::BuildPlotFamily(spec)) {}
    // Writes the members with the base member's bytes replaced.
    void Write(const std::vector<std::uint8_t>& baseBytes) const {
        for (const auto& m : members) zqtest::WriteBytes(base + m.suffix, m.suffix.empty() ? baseBytes : m.bytes);
    }
    const std::vector<std::uint8_t>& Base() const { return members.front().bytes; }
};

std::string ProbeFamily(const std::string& base, const std::string& what);

std::string SweepCopy(const Family& f, const std::vector<std::uint8_t>& bytes, const std::string& what) {
    f.Write(bytes);
    return ProbeFamily(f.base, what);
}

// Opens the family at `base` (a copy that cannot be opened is refused soundly) and asks every probe.
std::string ProbeFamily(const std::string& base, const std::string& what) {
    const std::unique_ptr<V7plotReader> r = zqtest::OpenedCopy(base);
    if (!r) return "";
    const int states = zqtest::StatesOf(*r);
    const int last = states > 0 ? states - 1 : 0;
    for (const Probe& p : IdProbes(last)) {
        const std::string fault = Judge(*r, p.type, p.param);
        if (!fault.empty()) return what + ": " + fault;
    }
    AskGetters(*r, last);
    return "";
}

TEST(BoundedOutput, IntactAdaptiveFamilyFillsEveryRoom) {
    const Family f(AdaptiveWithIds());
    ASSERT_TRUE(f.members.front().suffix.empty());
    EXPECT_EQ(SweepCopy(f, f.Base(), "intact"), "");
    f.Write(f.Base());
    V7plotReader r(f.base.c_str(), "v7plot");
    // The second mesh answers its own ids, whole.
    const std::vector<int> ids = r.GetDataIntArray(V7P_SHELL_IDS, At(3));
    ASSERT_EQ(ids.size(), 11u);
    EXPECT_EQ(ids.front(), 4000);
    EXPECT_EQ(ids.back(), 4000 + 10);
}

// The base member cut at every 16th byte of its geometry and at every 4 KiB past it: a length
// and an answer that come from different counts are refused, never written past the room.
TEST(BoundedOutput, AdaptiveFamilyWithItsBaseMemberCut) {
    const Family f(AdaptiveWithIds());
    const std::vector<std::uint8_t>& base = f.Base();
    std::vector<std::string> faults;
    for (std::size_t cut = 16; cut < base.size(); cut += cut < 4096 ? 16 : 4096) {
        const std::vector<std::uint8_t> bytes(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(cut));
        const std::string fault = SweepCopy(f, bytes, "cut to " + std::to_string(cut));
        if (!fault.empty()) faults.push_back(fault);
    }
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults; first: " << faults.front();
}

// Each bit of the base mesh's user-number header flipped: a count or start that no longer names
// the listed ids is refused, never answered true with part of the room unwritten.
TEST(BoundedOutput, UserNumberHeaderBitsFlipped) {
    const zqtest::PlotFamilySpec spec = AdaptiveWithIds();
    const Family f(spec);
    const std::vector<std::uint8_t>& base = f.Base();
    const std::vector<int32_t>& section = spec.mesh.userNumbers;
    ASSERT_GE(section.size(), 10u);
    // The section is written as given: find its header in the base member.
    std::size_t at = std::string::npos;
    for (std::size_t i = 0; i + 40 <= base.size() && at == std::string::npos; i += 4)
        if (std::memcmp(base.data() + i, section.data(), 40) == 0) at = i;
    ASSERT_NE(at, std::string::npos);
    std::vector<std::string> faults;
    for (std::size_t bit = 0; bit < 10 * 32; ++bit) {
        std::vector<std::uint8_t> bytes = base;
        bytes[at + bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        const std::string fault = SweepCopy(f, bytes, "bit " + std::to_string(bit) + " of the header");
        if (!fault.empty()) faults.push_back(fault);
    }
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults; first: " << faults.front();
}

// A damaged family whose single-precision answer is short is refused in double precision too,
// with the same code and text, before a byte reaches the host's buffer: the widening asks the
// single-precision answer into a buffer of its own and holds it to the same fill. A 1369-byte
// block of the base member copied over its geometry (one of the seeded block copies) leaves the
// id lists of the first mesh unread.
TEST(BoundedOutput, DoublePrecisionRefusesTheShortAnswerSinglePrecisionRefuses) {
    const Family f(AdaptiveWithIds());
    std::vector<std::uint8_t> bytes = f.Base();
    ASSERT_GT(bytes.size(), 2798u + 1369u);
    std::copy(f.Base().begin() + 2798, f.Base().begin() + 2798 + 1369, bytes.begin() + 390);
    f.Write(bytes);
    V7plotReader r(f.base.c_str(), "v7plot");
    r.SetMessageLevel(V7P_MESSAGE_NORMAL);
    const auto ask = [&](V7P_DataType type, bool wantDouble, std::string* text) {
        std::vector<unsigned char> buffer(1024, 0xA5);
        int code = 0;
        try {
            r.GetData(type, reinterpret_cast<char*>(buffer.data()), At(0), wantDouble);
        } catch (const V7plotException& e) {
            code = e.GetCode();
            *text = e.what();
        }
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](unsigned char c) { return c == 0xA5; }))
            << "type " << type << (wantDouble ? " in double" : "") << " wrote into the buffer";
        return code;
    };
    for (V7P_DataType type : {V7P_SOLID_IDS, V7P_BEAM_IDS, V7P_SHELL_IDS, V7T_SHELL_IDS}) {
        SCOPED_TRACE("type " + std::to_string(type));
        std::string single, wide;
        ASSERT_EQ(ask(type, false, &single), 6);
        EXPECT_NE(single.find("bytes its length gives"), std::string::npos) << single;
        EXPECT_EQ(ask(type, true, &wide), 6);
        EXPECT_EQ(wide, single);
    }
    // The family's other answers still widen.
    const int states = r.GetDataInt(V7P_NUM_STATES, V7P_Parameter());
    ASSERT_GT(states, 0);
    std::vector<double> times(static_cast<std::size_t>(states), -1.0);
    EXPECT_TRUE(r.GetData(V7P_TIMES, reinterpret_cast<char*>(times.data()), V7P_Parameter(), true));
    const std::vector<float> narrow = r.GetDataFloatArray(V7P_TIMES, V7P_Parameter());
    ASSERT_EQ(narrow.size(), times.size());
    for (std::size_t i = 0; i < narrow.size(); ++i) EXPECT_EQ(times[i], static_cast<double>(narrow[i]));
}

// The seeded recipes over both members: bit flips, random bytes, 4 KiB block copies, cuts at
// every 4 KiB, a block swapped between the members, each member deleted, emptied or replaced by
// the member of another family.
TEST(BoundedOutput, AdaptiveFamilyUnderTheDamageRecipes) {
    const Family f(AdaptiveWithIds());
    const Family other(zqtest::WriterFamilySpec());
    std::vector<std::string> names;
    zqtest::FamilyFiles intact, foreign;
    for (const auto& m : f.members) {
        names.push_back("adaptive" + m.suffix);
        intact.push_back({names.back(), m.bytes});
    }
    for (const auto& m : other.members) foreign.push_back({"adaptive" + m.suffix, m.bytes});
    std::vector<std::string> faults;
    std::size_t copies = 0;
    for (const zqtest::DamagedFamily& copy : zqtest::FamilyRecipes(intact, foreign, 52)) {
        zqtest::WriteFamily(f.dir.path(), names, copy.members);
        const std::string fault = ProbeFamily(f.base, copy.what);
        if (!fault.empty()) faults.push_back(fault);
        ++copies;
    }
    EXPECT_GT(copies, 20u);
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults; first: " << faults.front();
}

}  // namespace
