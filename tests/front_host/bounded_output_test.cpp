// An answer fills the room its length gives, or is refused: asked into a room patterned twice with
// bytes past it, a true answer wrote every byte of the room and none past it, and a refusal wrote
// nothing past it. Damaged copies of an adaptive family with user ids: its base member cut at many
// places, and each bit of its user-number header flipped.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "v7zqdawriter/writer_harness.h"

namespace {

constexpr std::size_t kGuard = 64;

// One answer into `room` bytes patterned with `fill`, followed by kGuard bytes of the pattern.
struct Asked {
    int outcome = 0;  // 1 true, 0 false, -1 refused
    std::vector<unsigned char> bytes;
};

Asked AskPatterned(V7plotReader& r, V7P_DataType type, const V7P_Parameter& p, std::size_t room, unsigned char fill) {
    Asked a;
    a.bytes.assign(room + kGuard, fill);
    try {
        a.outcome = r.GetData(type, reinterpret_cast<char*>(a.bytes.data()), p, false) ? 1 : 0;
    } catch (const V7plotException&) {
        a.outcome = -1;
    }
    return a;
}

// The fault of one request, empty when none: true must write every byte of the room (the two
// patterns then agree) and none past it; false must write nothing; a refusal nothing past the room.
std::string Judge(V7plotReader& r, V7P_DataType type, const V7P_Parameter& p, std::size_t recordBytes) {
    long long n = 0;
    try {
        n = r.GetDataLength(type, p);
    } catch (const V7plotException&) {
        n = 0;
    }
    if (n < 0) n = 0;
    const std::size_t room = static_cast<std::size_t>(n > 0 ? n : 1) * recordBytes;
    const Asked a = AskPatterned(r, type, p, room, 0xA5);
    const Asked b = AskPatterned(r, type, p, room, 0x5A);
    const std::string item = "type " + std::to_string(type) + " (room " + std::to_string(room) + "): ";
    if (a.outcome != b.outcome) return item + "answers differ between two asks";
    for (std::size_t i = room; i < room + kGuard; ++i)
        if (a.bytes[i] != 0xA5 || b.bytes[i] != 0x5A) return item + "a byte past the room was written";
    if (a.outcome == 0) {
        for (std::size_t i = 0; i < room; ++i)
            if (a.bytes[i] != 0xA5 || b.bytes[i] != 0x5A) return item + "false, but the buffer was written";
    }
    if (a.outcome == 1 && n > 0) {
        std::size_t unwritten = 0;
        for (std::size_t i = 0; i < room; ++i) unwritten += a.bytes[i] != b.bytes[i];
        if (unwritten > 0) return item + "true with " + std::to_string(unwritten) + " bytes of the room unwritten";
    }
    return "";
}

struct Probe {
    V7P_DataType type;
    std::size_t recordBytes;
    V7P_Parameter param;
};

V7P_Parameter AtState(int ist) {
    V7P_Parameter p;
    p.ist = ist;
    return p;
}

// The items of the ids and names rows, over the first and last state.
std::vector<Probe> IdProbes(int lastState) {
    std::vector<Probe> probes;
    for (int ist : {0, lastState}) {
        for (V7P_DataType t : {V7P_NODE_IDS, V7P_SOLID_IDS, V7P_BEAM_IDS, V7P_SHELL_IDS, V7T_NODE_IDS, V7T_SOLID_IDS,
                               V7T_SHELL_IDS})
            probes.push_back({t, 4, AtState(ist)});
        probes.push_back({V7P_SHELL_CONNECTIVITY_MAT, 36, AtState(ist)});
        probes.push_back({V7T_SHELL_CONNECTIVITY_MAT, 36, AtState(ist)});
    }
    for (V7P_DataType t : {V7P_PART_IDS, V7T_PART_IDS}) probes.push_back({t, 4, V7P_Parameter()});
    probes.push_back({V7P_PART_NAME_STRUCT, 84, V7P_Parameter()});
    return probes;
}

// Every typed getter of the rows: under the sanitizer a store past a vector is a report.
void AskGetters(V7plotReader& r, int lastState) {
    for (int ist : {0, lastState}) {
        for (V7P_DataType t : {V7P_SHELL_IDS, V7T_SHELL_IDS, V7P_SHELL_CONNECTIVITY_MAT, V7T_SHELL_CONNECTIVITY_MAT,
                               V7P_NODE_IDS, V7T_NODE_IDS}) {
            try {
                r.GetDataIntArray(t, AtState(ist));
            } catch (const V7plotException&) {
            }
        }
        try {
            r.GetDataShellArray(AtState(ist));
        } catch (const V7plotException&) {
        }
    }
}

// A family of two meshes, the second with more shells and nodes, both with user ids; each mesh
// in a member of its own.
zqtest::PlotFamilySpec AdaptiveWithIds() {
    zqtest::PlotFamilySpec spec = zqtest::WriterFamilySpec();
    spec.mesh.numStates = 2;
    zqtest::MeshModel second = spec.mesh;
    second.numShells = 11;
    second.numNodes = 36;
    second.numStates = 2;
    second.userNumbers = zqtest::UserNumberSection(second);
    spec.adaptiveMeshes.push_back(second);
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

std::string SweepCopy(const Family& f, const std::vector<std::uint8_t>& bytes, const std::string& what) {
    f.Write(bytes);
    std::unique_ptr<V7plotReader> r;
    try {
        r = std::make_unique<V7plotReader>(f.base.c_str(), "v7plot");
    } catch (const V7plotException&) {
        return "";
    }
    int states = 0;
    try {
        states = r->GetDataInt(V7P_NUM_STATES, V7P_Parameter());
    } catch (const V7plotException&) {
    }
    const int last = states > 0 ? states - 1 : 0;
    for (const Probe& p : IdProbes(last)) {
        const std::string fault = Judge(*r, p.type, p.param, p.recordBytes);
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
    const std::vector<int> ids = r.GetDataIntArray(V7P_SHELL_IDS, AtState(3));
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

}  // namespace
