// Damaged archives of adaptive families, whose states hold the geometry of their own mesh and flags
// of their own: a request that needs what the damage took (a state's folder in a member cut short,
// a class's folder or geometry at a mesh's first state, a state's flags folder) is refused with
// code 10 as damage, the buffer untouched; every other request answers the intact archive's bytes.
// Never a count of 0, an empty list or the first mesh's flags where the archive lost them.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fixtures/archive_damage.h"
#include "fixtures/filled_answer.h"
#include "fixtures/sound_shapes.h"
#include "fixtures/request_params.h"
#include "tests/v7zqdawriter/writer_harness.h"

using zqtest::At;

namespace {

constexpr unsigned char kFill = 0xA5;
constexpr std::size_t kRoom = 16 * 1024;

struct Family {
    const char* what;
    zqtest::PlotFamilySpec spec;
};

// A mesh of 60 nodes (every class) for four states, then one of 64 nodes for `next` states; and
// three meshes (10, 13 and 15 nodes; 3, 4 and 2 states) with titles.
zqtest::PlotFamilySpec TwoMeshes(int next) {
    zqtest::PlotFamilySpec spec;
    spec.mesh.numNodes = 60;
    spec.mesh.numStates = 4;
    spec.mesh.userNumbers = zqtest::UserNumberSection(spec.mesh);
    zqtest::MeshModel later = spec.mesh;
    later.numNodes = 64;
    later.numStates = next;
    later.userNumbers = zqtest::UserNumberSection(later);
    for (int i = 0; i < next; ++i) later.times.push_back(10.0f + static_cast<float>(i));
    spec.adaptiveMeshes.push_back(later);
    return spec;
}

std::vector<Family> Families() {
    return {{"two meshes of four states", TwoMeshes(4)},
            {"a later mesh of one state", TwoMeshes(1)},
            {"three meshes, titles in the base", zqfix::AdaptiveAccelerationFamily(4)}};
}

// The first state of the mesh of each state.
std::vector<int> MeshStates(const zqtest::PlotFamilySpec& spec) {
    std::vector<int> out(static_cast<std::size_t>(spec.mesh.numStates), 0);
    for (const zqtest::MeshModel& m : spec.adaptiveMeshes) {
        const int first = static_cast<int>(out.size());
        out.insert(out.end(), static_cast<std::size_t>(m.numStates), first);
    }
    return out;
}

// What a request reads: its state's own folder, the geometry of its state's mesh, or both; and
// the element class it needs the geometry of (none: the nodes, or nothing of the geometry).
enum Reads : unsigned { kOwn = 1, kGeometry = 2 };
struct Request {
    V7P_DataType type;
    V7P_Parameter param;
    unsigned reads;
    const char* cls;  // "solid", "shell", or null
};

std::string Describe(const Request& r) {
    return "type " + std::to_string(r.type) + " ist " + std::to_string(r.param.ist) + " ipart " +
           std::to_string(r.param.ipart) + " ipt " + std::to_string(r.param.ipt);
}

std::vector<Request> Requests(int states) {
    std::vector<Request> out{{V7P_NUM_STATES, At(0), 0, nullptr}, {V7P_TIMES, At(0), 0, nullptr}};
    for (int ist = 0; ist < states; ++ist) {
        const auto add = [&](V7P_DataType type, V7P_Parameter p, unsigned reads, const char* cls) {
            out.push_back({type, p, reads, cls});
        };
        add(V7P_NUM_NODES, At(ist), kGeometry, nullptr);
        add(V7P_NODE_IDS, At(ist), kGeometry, nullptr);
        add(V7P_NODE_COORDINATES, At(ist), kOwn | kGeometry, nullptr);
        add(V7P_NODE_VELOCITIES, At(ist), kOwn | kGeometry, nullptr);
        add(V7P_GLOBAL_KINETIC_ENERGY, At(ist), 0, nullptr);  // the model's series of every state
        add(V7P_HAS_SOLID_IDS, At(ist), kOwn, nullptr);
        add(V7P_HAS_SOLID_STRESS, At(ist), kOwn, nullptr);
        add(V7P_HAS_SHELL_STRESS, At(ist), kOwn, nullptr);
        add(V7P_NUM_SOLID, At(ist), kGeometry, "solid");
        add(V7P_SOLID_IDS, At(ist), kGeometry, "solid");
        add(V7P_SOLID_CONNECTIVITY_MAT, At(ist), kGeometry, "solid");
        add(V7P_SOLID_ELEMENT_CENTROID, At(ist), kOwn | kGeometry, "solid");  // from the state's coordinates
        add(V7P_IS_SOLID, At(ist, -1).Part(0), kGeometry, "solid");
        add(V7P_SOLID_STRESS, At(ist, 0), kOwn | kGeometry, "solid");
        add(V7P_NUM_SHELL, At(ist), kGeometry, "shell");
        add(V7P_SHELL_CONNECTIVITY_MAT, At(ist), kGeometry, "shell");
        add(V7P_SHELL_STRESS, At(ist, 0), kOwn | kGeometry, "shell");
    }
    return out;
}

zqtest::FilledAnswer Ask(V7plotReader& r, const Request& q) {
    return zqtest::AskFilled(r, q.type, q.param, kRoom, kFill);
}

// An adaptive family converted with a member per state.
struct Converted {
    explicit Converted(const zqtest::PlotFamilySpec& spec) : family(spec) {
        testing::internal::CaptureStdout();
        const bool ok = zqtest::ConvertWithRollover(family, 1);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ok);
        states = static_cast<int>(MeshStates(spec).size());
        requests = Requests(states);
        auto archive = family.Converted();
        for (const Request& q : requests) intact.push_back(Ask(*archive, q));
    }
    // The archive's member files, base first.
    std::vector<std::string> Members() const {
        std::vector<std::string> out{family.archivePath};
        for (int k = 1;; ++k) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "%%%03d", k);
            if (!std::filesystem::exists(family.archivePath + suffix)) return out;
            out.push_back(family.archivePath + suffix);
        }
    }

    zqtest::ConvertedFamily family;
    int states = 0;
    std::vector<Request> requests;
    std::vector<zqtest::FilledAnswer> intact;
};

// Each request of the damaged archive: refused with code 10, the buffer untouched, where `lost`
// says it needs what the damage took; else the intact archive's answer, byte for byte.
void Judge(const Converted& c, const std::function<bool(const Request&)>& lost) {
    auto archive = c.family.Converted();
    int refused = 0;
    for (std::size_t i = 0; i < c.requests.size(); ++i) {
        const Request& q = c.requests[i];
        ASSERT_EQ(c.intact[i].outcome, 1) << Describe(q) << ": the intact archive " << c.intact[i].text;
        const zqtest::FilledAnswer got = Ask(*archive, q);
        if (!lost(q)) {
            EXPECT_TRUE(got.outcome == 1 && got.bytes == c.intact[i].bytes)
                << Describe(q) << ": not the intact answer (" << got.outcome << ", " << got.text << ")";
            continue;
        }
        ++refused;
        EXPECT_EQ(got.outcome, -1) << Describe(q) << ": answered " << got.outcome;
        EXPECT_EQ(got.code, 10) << Describe(q) << ": " << got.text;
        EXPECT_EQ(got.text.compare(0, 17, "damaged archive: "), 0) << Describe(q) << ": " << got.text;
        EXPECT_TRUE(got.Untouched()) << Describe(q);
    }
    EXPECT_GT(refused, 0);
}

// The states whose folders an archive member holds.
std::set<int> StatesIn(const std::string& member) {
    std::set<int> out;
    const std::string prefix = "/state_data/";
    for (const zqtest::ZqdaEntry& e : zqtest::LocateEntries(zqtest::ReadFileBytes(member)))
        if (e.path.compare(0, prefix.size(), prefix) == 0 && e.path.size() > prefix.size())
            out.insert(std::stoi(e.path.substr(prefix.size())));
    return out;
}

// Edits the table records of every member: `edit` changes a member's bytes at the records it picks.
void EditMembers(const Converted& c,
                 const std::function<void(std::vector<std::uint8_t>&, const zqtest::ZqdaEntry&)>& edit) {
    for (const std::string& member : c.Members()) {
        std::vector<std::uint8_t> bytes = zqtest::ReadFileBytes(member);
        for (const zqtest::ZqdaEntry& e : zqtest::LocateEntries(bytes))
            if (e.inTable) edit(bytes, e);
        zqtest::WriteFileBytes(member, bytes);
    }
}

// The `name` component of a table record's text renamed (its first letter made 'z').
void RenameIn(std::vector<std::uint8_t>& bytes, const zqtest::ZqdaEntry& e, const std::string& name) {
    const std::size_t at = e.record.text.find(name);
    if (at != std::string::npos) bytes[e.record.offset + 9 + at] = 'z';
}

}  // namespace

// The last member cut to 5 bytes: the states whose folders it held are lost, and with them what
// their requests read, the geometry of a mesh that begins in them included.
TEST(ZqdaAdaptiveDamage, LastMemberCutRefusesWhatItHeld) {
    for (const Family& f : Families()) {
        SCOPED_TRACE(f.what);
        Converted c(f.spec);
        const std::vector<int> mesh = MeshStates(f.spec);
        const std::string last = c.Members().back();
        const std::set<int> lostStates = StatesIn(last);
        ASSERT_FALSE(lostStates.empty());
        std::filesystem::resize_file(last, 5);
        Judge(c, [&](const Request& q) {
            if (q.param.ist < 0 || q.reads == 0) return false;
            const int ist = q.param.ist;
            return ((q.reads & kOwn) != 0 && lostStates.count(ist) != 0) ||
                   ((q.reads & kGeometry) != 0 && lostStates.count(mesh[static_cast<std::size_t>(ist)]) != 0);
        });
    }
}

// The solid folder of a later mesh's first state renamed (its geometry and its results gone), or
// its geometry variables alone: every solid request of that mesh's states reads the lost geometry.
// The witnesses are the mesh's other states' solid results, the state's own results beside the
// lost count, or, for a mesh of one state whose solid folder is lost whole, that state's own flags
// (its solids' ids flag reads 1) where the archive stored every part of its source.
TEST(ZqdaAdaptiveDamage, LostClassGeometryOfAMeshIsDamage) {
    for (const Family& f : Families()) {
        SCOPED_TRACE(f.what);
        const std::vector<int> mesh = MeshStates(f.spec);
        const int first = mesh.back();  // the last mesh's first state
        const std::string folder = "/state_data/" + std::to_string(first) + "/solid";
        const struct {
            const char* what;
            std::function<void(std::vector<std::uint8_t>&, const zqtest::ZqdaEntry&)> edit;
        } damages[] = {
            {"the class folder renamed",
             [&](std::vector<std::uint8_t>& b, const zqtest::ZqdaEntry& e) {
                 if (e.record.cmd == 2 && e.path.compare(0, folder.size(), folder) == 0) RenameIn(b, e, "solid");
             }},
            {"its geometry variables renamed",
             [&](std::vector<std::uint8_t>& b, const zqtest::ZqdaEntry& e) {
                 for (const char* var : {"nums", "connmat", "ids", "elemsnum", "maxint", "hisvarnums"})
                     if (e.record.cmd == 4 && e.path == folder + "/" + var) RenameIn(b, e, var);
             }},
        };
        for (const auto& damage : damages) {
            SCOPED_TRACE(damage.what);
            Converted c(f.spec);
            EditMembers(c, damage.edit);
            Judge(c, [&](const Request& q) {
                return q.cls != nullptr && std::string(q.cls) == "solid" && q.param.ist >= first;
            });
        }
    }
}

// One state's whole flags folder renamed while the other states keep theirs: that state's flags
// are refused, not answered with the first mesh's.
TEST(ZqdaAdaptiveDamage, LostFlagsFolderOfAStateIsDamage) {
    for (const Family& f : Families()) {
        SCOPED_TRACE(f.what);
        const int lost = MeshStates(f.spec).back();
        const std::string folder = "/state_data/" + std::to_string(lost) + "/flags";
        Converted c(f.spec);
        EditMembers(c, [&](std::vector<std::uint8_t>& b, const zqtest::ZqdaEntry& e) {
            if (e.record.cmd == 2 && e.path.compare(0, folder.size(), folder) == 0) RenameIn(b, e, "flags");
        });
        Judge(c, [&](const Request& q) {
            const bool flag =
                q.type == V7P_HAS_SOLID_IDS || q.type == V7P_HAS_SOLID_STRESS || q.type == V7P_HAS_SHELL_STRESS;
            return flag && q.param.ist == lost;
        });
        auto archive = c.family.Converted();
        const zqtest::FilledAnswer got = zqtest::AskFilled(*archive, V7P_HAS_SOLID_IDS, At(lost), kRoom, kFill);
        EXPECT_EQ(got.text, "damaged archive: \"flags/\" of state " + std::to_string(lost) +
                                " is missing, though the archive holds it for state 0;");
    }
}
