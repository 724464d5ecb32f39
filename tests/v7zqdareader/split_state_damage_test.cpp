// Archives of adaptive families rewritten into members of 20,000 to 40,000 bytes, so that state
// folders (and the geometry a mesh's first state holds) start in one member and end in the next,
// then damaged one way at a time: a member cut short or deleted, a class's geometry emptied, a
// class folder dropped at a mesh of one state, a single-member archive cut inside its states.
// Every class's count, connectivity, ids, flags and part membership is asked at every state, and
// the state's node coordinates; each request has one expected answer: the intact archive's bytes,
// or, where it needs a variable the damage took, a refusal with code 10 that names it as damage
// and leaves the buffer untouched.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/stored_items.h"
#include "fixtures/archive_damage.h"
#include "fixtures/archive_rewrite.h"
#include "fixtures/class_absence.h"
#include "fixtures/filled_answer.h"
#include "fixtures/request_params.h"
#include "fixtures/sound_shapes.h"
#include "tests/v7zqdawriter/writer_harness.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/element_classes.h"

using zqtest::At;

namespace {

constexpr unsigned char kFill = 0xA5;
constexpr std::size_t kRoom = 8 * 1024;
const std::size_t kMemberSizes[] = {20000, 28000, 36000};

// Meshes of 60, 64 and 66 nodes (four, three and one states), every class in each, user ids; in
// words of `wordBytes`. Without solids and beams in any mesh where `solidsAndBeams` is false.
zqtest::PlotFamilySpec Meshes(int wordBytes, bool solidsAndBeams = true) {
    zqtest::PlotFamilySpec spec;
    spec.format.wordBytes = wordBytes;
    zqtest::MeshModel m;
    if (!solidsAndBeams) {
        m.numSolids = m.numSolidMats = 0;
        m.numBeams = m.numBeamMats = 0;
    }
    const int nodes[] = {60, 64, 66}, states[] = {4, 3, 1};
    float t = 0.0f;
    for (int k = 0; k < 3; ++k) {
        m.numNodes = nodes[k];
        m.numStates = states[k];
        m.userNumbers = zqtest::UserNumberSection(m);
        m.times.clear();
        for (int i = 0; i < states[k]; ++i) m.times.push_back(t += 1.0f);
        if (k == 0)
            spec.mesh = m;
        else
            spec.adaptiveMeshes.push_back(m);
    }
    return spec;
}

struct Request {
    V7P_DataType type;
    V7P_Parameter param;
    std::vector<std::string> needs;  // the variables its answer is made of
    std::string what;
};

// A class's ids flag, and the one flag of its results asked; where an archive keeps a flag for
// state s.
V7P_DataType IdsFlag(zqreader::ElementKind kind) {
    switch (kind) {
    case zqreader::kinds::Solid: return V7P_HAS_SOLID_IDS;
    case zqreader::kinds::Tshell: return V7P_HAS_TSHELL_IDS;
    case zqreader::kinds::Beam: return V7P_HAS_BEAM_IDS;
    default: return V7P_HAS_SHELL_IDS;
    }
}
const zqstore::ClassFlag& ResultFlag(zqreader::ElementKind kind) {
    for (const zqstore::ClassFlag& f : zqstore::kClassFlags)
        if (f.kind == kind && f.archiveName != nullptr) return f;
    throw std::runtime_error("no class flag");
}
std::string FlagPath(V7P_DataType type, int s, const std::string& below, const std::string& name) {
    return (zqreader::FollowsStateMesh(type) ? "/state_data/" + std::to_string(s) + "/flags/"
                                             : std::string("/flags/")) +
           below + name;
}

// Every class's items at every state, from what the intact archive answers of its meshes.
std::vector<Request> Requests(V7plotReader& intact) {
    std::vector<Request> out;
    const int states = intact.GetDataInt(V7P_NUM_STATES, V7P_Parameter());
    const int parts = intact.GetDataInt(V7P_NUM_PARTS, V7P_Parameter());
    for (int s = 0; s < states; ++s) {
        const int g = intact.GetDataInt(V7P_NEW_GEOM_STATE, At(s));
        // The state's own node coordinates, as many as its mesh counts.
        const std::string state = "/state_data/" + std::to_string(s);
        out.push_back({V7P_NODE_COORDINATES,
                       At(s),
                       {state + "/nodes/coord/coord", state + "/nodes/coord/num_nodes",
                        (g == 0 ? "" : "/state_data/" + std::to_string(g)) + "/nodes/nums"},
                       "coordinates at state " + std::to_string(s)});
        for (const zqreader::ElementClassRow& c : zqreader::kElementClasses) {
            if (c.maxint == zqreader::kNoItem) continue;
            const std::string cls = c.name;
            const std::string geom = (g == 0 ? "" : "/state_data/" + std::to_string(g)) + "/" + cls + "/";
            const auto add = [&](V7P_DataType type, V7P_Parameter p, std::vector<std::string> needs,
                                 const std::string& what) {
                out.push_back({type, p, std::move(needs), what + " of " + cls + " at state " + std::to_string(s)});
            };
            add(c.count, At(s), {geom + "nums"}, "count");
            add(c.connectivity, At(s), {geom + "nums", geom + "connmat"}, "connectivity");
            add(c.ids, At(s), {geom + "nums", geom + "ids"}, "ids");
            for (int p = 0; p < parts; ++p)
                add(c.isType, At(s).Part(p), {geom + "nums", geom + "elemsnum"}, "part " + std::to_string(p));
            const V7P_DataType idsFlag = IdsFlag(c.kind);
            add(idsFlag, At(s), {FlagPath(idsFlag, s, "", cls + "ids")}, "ids flag");
            const zqstore::ClassFlag& result = ResultFlag(c.kind);
            add(result.type, At(s), {FlagPath(result.type, s, cls + "/", result.archiveName)}, "result flag");
        }
    }
    return out;
}

std::vector<zqtest::FilledAnswer> AskAll(const std::string& path, const std::vector<Request>& requests) {
    V7plotReader reader(path.c_str(), "v7zqda");
    std::vector<zqtest::FilledAnswer> out;
    for (const Request& q : requests) out.push_back(zqtest::AskFilled(reader, q.type, q.param, kRoom, kFill));
    return out;
}

// The variables a member's symbol tables list, of the tables that end past its first `from` bytes
// (a table is read whole or not at all).
std::set<std::string> TableVariables(const std::string& member, std::uint64_t from = 0) {
    std::set<std::string> out;
    std::string cwd = "/";
    std::uint64_t tableEnd = 0;
    bool inTable = false;
    for (const zqtest::ZqdaRecord& r : zqtest::ParseWriterMember(zqtest::ReadFileBytes(member))) {
        if (r.cmd == 5) {
            inTable = true;
            tableEnd = r.offset + r.rlen;
        }
        if (r.cmd == 6) inTable = false;
        if (!inTable) continue;
        if (r.cmd == 2) cwd = zqtest::ApplyCd(cwd, r.text);
        if (r.cmd == 4 && tableEnd > from) out.insert((cwd == "/" ? "" : cwd) + "/" + r.text);
    }
    return out;
}

struct Archive {
    std::vector<Request> requests;
    std::vector<zqtest::FilledAnswer> intact;
    zqtest::ConvertedFamily family;
    std::vector<zqtest::RewrittenVariable> variables;

    explicit Archive(const zqtest::PlotFamilySpec& spec) : family(spec) {
        testing::internal::CaptureStdout();
        const bool ok = family.Convert();
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ok);
        V7plotReader reader(family.archivePath.c_str(), "v7zqda");
        requests = Requests(reader);
        intact = AskAll(family.archivePath, requests);
        for (std::size_t i = 0; i < requests.size(); ++i)
            EXPECT_EQ(intact[i].outcome, 1) << requests[i].what << ": " << intact[i].text;
        variables = zqtest::ArchiveVariables(family.archivePath);
    }
    // A rewrite of the archive into members of `size` bytes, its variables changed by `edit`; by a
    // writer that writes them in the order of their paths where `byName` is set.
    std::string Rewrite(const std::string& name, std::size_t size,
                        const std::function<void(zqtest::RewrittenVariable&)>& edit = nullptr,
                        bool byName = false) const {
        std::vector<zqtest::RewrittenVariable> vars = variables;
        if (edit)
            for (zqtest::RewrittenVariable& v : vars) edit(v);
        if (byName)
            std::stable_sort(vars.begin(), vars.end(),
                             [](const zqtest::RewrittenVariable& x, const zqtest::RewrittenVariable& y) {
                                 return x.Path() < y.Path();
                             });
        const std::string path = family.dir.file(name);
        zqtest::WriteArchiveVariables(vars, path, size);
        return path;
    }
};

// Asks every request of the archive at `path`: the intact answer where the request needs nothing
// of `lost`, else a refusal as damage.
void Judge(const Archive& a, const std::string& path, const std::set<std::string>& lost, const std::string& what) {
    SCOPED_TRACE(what);
    const std::vector<zqtest::FilledAnswer> got = AskAll(path, a.requests);
    int refused = 0;
    for (std::size_t i = 0; i < a.requests.size(); ++i) {
        const Request& q = a.requests[i];
        bool needsLost = false;
        for (const std::string& v : q.needs) needsLost = needsLost || lost.count(v) != 0;
        if (!needsLost) {
            EXPECT_TRUE(got[i].outcome == 1 && got[i].bytes == a.intact[i].bytes)
                << q.what << ": not the intact answer (" << got[i].outcome << ", " << got[i].text << ")";
            continue;
        }
        ++refused;
        EXPECT_TRUE(got[i].outcome == -1 && got[i].code == 10 && got[i].text.rfind("damaged archive: ", 0) == 0)
            << q.what << ": answered " << got[i].outcome << " (" << got[i].code << ", " << got[i].text << ")";
        EXPECT_TRUE(got[i].Untouched()) << q.what;
    }
    if (!lost.empty()) EXPECT_GT(refused, 0) << "the damage took nothing the table asks";
}

std::string Member(const std::string& base, int k) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%%%03d", k);
    return base + suffix;
}

}  // namespace

// Sound archives answer whole whatever their member size: written by WriteZqdaFile (in one member,
// a member per state, or members begun before a state past a size) and rewritten into members that
// split state folders, in the order written or in the order of the paths; also families without
// solids or beams.
TEST(ZqdaSplitStates, SoundArchivesOfAnyMemberSizeReadWhole) {
    for (const bool solidsAndBeams : {true, false}) {
        for (const int wordBytes : {4, 8}) {
            SCOPED_TRACE(std::to_string(wordBytes) + "-byte words" + (solidsAndBeams ? "" : ", no solids or beams"));
            const Archive a(Meshes(wordBytes, solidsAndBeams));
            // The intact archive answers as the family does (but the element lists, which the
            // writer keeps part after part, its connectivity's part and node words renumbered).
            for (std::size_t i = 0; i < a.requests.size(); ++i) {
                const Request& q = a.requests[i];
                const zqreader::ElementClassRow* c = zqtest::ClassOfRequest(q.type);
                if (c != nullptr && (c->connectivity == q.type || c->ids == q.type)) continue;
                const zqtest::FilledAnswer family = zqtest::AskFilled(*a.family.plot, q.type, q.param, kRoom, kFill);
                EXPECT_TRUE(family.outcome == 1 && family.bytes == a.intact[i].bytes) << q.what << ": " << family.text;
            }
            for (std::size_t size : kMemberSizes) {
                for (const bool byName : {false, true}) {
                    const std::string path = a.Rewrite("re" + std::to_string(size) + ".zqda", size, nullptr, byName);
                    ASSERT_GT(zqtest::ArchiveMembers(path).size(), 2u);
                    Judge(a, path, {},
                          "rewritten in members of " + std::to_string(size) + " bytes" + (byName ? " by name" : ""));
                }
            }
            // The writer's own members, begun before a state once a member passes the size.
            for (const std::uint64_t rollover : {1, 20000, 36000}) {
                zqtest::ConvertedFamily rolled(a.family.spec);
                testing::internal::CaptureStdout();
                EXPECT_TRUE(zqtest::ConvertWithRollover(rolled, rollover));
                testing::internal::GetCapturedStdout();
                Judge(a, rolled.archivePath, {}, "WriteZqdaFile's members of " + std::to_string(rollover) + " bytes");
            }
        }
    }
}

// A configuration that selects parts may leave a later mesh's class without an element while the
// state's flags, the source's, still announce it: a sound archive, whose class counts 0.
TEST(ZqdaSplitStates, ASelectionOfPartsIsNoDamage) {
    zqtest::PlotFamilySpec spec = Meshes(4);
    spec.mesh.partsRunOnAcrossClasses = true;
    for (zqtest::MeshModel& m : spec.adaptiveMeshes) m.partsRunOnAcrossClasses = true;
    zqtest::ConvertedFamily f(spec);
    f.Config(zqtest::AllOnConfig("", "all", "4,5"));  // the shells' parts only
    testing::internal::CaptureStdout();
    ASSERT_TRUE(f.Convert());
    testing::internal::GetCapturedStdout();
    const std::string path = f.dir.file("selected.zqda");
    zqtest::WriteArchiveVariables(zqtest::ArchiveVariables(f.archivePath), path, 20000);
    for (const std::string& archive : {f.archivePath, path}) {
        V7plotReader reader(archive.c_str(), "v7zqda");
        for (const int s : {0, 4, 7}) {
            SCOPED_TRACE("state " + std::to_string(s));
            EXPECT_TRUE(reader.GetDataBool(V7P_HAS_SOLID_IDS, At(s)));
            EXPECT_TRUE(reader.GetDataBool(V7P_HAS_SOLID_STRESS, At(s)));
            EXPECT_EQ(reader.GetDataInt(V7P_NUM_SOLID, At(s)), 0);
            EXPECT_EQ(reader.GetDataInt(V7P_NUM_BEAM, At(s)), 0);
            EXPECT_EQ(reader.GetDataInt(V7P_NUM_SHELL, At(s)), 3);
        }
    }
}

// A member cut to 0, 5 or 8 bytes, deleted, or deleted with every member after it: what it held is
// lost, state folders it split included.
TEST(ZqdaSplitStates, LostMembersRefuseWhatTheyHeld) {
    for (const int wordBytes : {4, 8}) {
        const Archive a(Meshes(wordBytes));
        for (std::size_t size : kMemberSizes) {
            for (const bool byName : {false, true}) {
                const std::string name = "m" + std::to_string(size) + ".zqda";
                const int members =
                    static_cast<int>(zqtest::ArchiveMembers(a.Rewrite(name, size, nullptr, byName)).size());
                for (int k = 1; k < members; ++k) {
                    struct Damage {
                        const char* what;
                        std::uintmax_t cut;  // bytes kept; deleted when above 8
                        bool rest;           // every later member deleted too
                    };
                    for (const Damage& d : {Damage{"cut to 0 bytes", 0, false}, Damage{"cut to 5 bytes", 5, false},
                                            Damage{"cut to 8 bytes", 8, false}, Damage{"deleted", 9, false},
                                            Damage{"deleted with the members after it", 9, true}}) {
                        const std::string path = a.Rewrite(name, size, nullptr, byName);
                        std::set<std::string> lost;
                        for (int j = k; j < (d.rest ? members : k + 1); ++j) {
                            const std::set<std::string> held = TableVariables(Member(path, j));
                            lost.insert(held.begin(), held.end());
                            if (d.cut > 8)
                                std::filesystem::remove(Member(path, j));
                            else
                                std::filesystem::resize_file(Member(path, j), d.cut);
                        }
                        Judge(a, path, lost,
                              std::to_string(wordBytes) + "-byte words, members of " + std::to_string(size) + " bytes" +
                                  (byName ? " by name" : "") + ", member " + std::to_string(k) + " of " +
                                  std::to_string(members) + " " + d.what);
                    }
                }
            }
        }
    }
}

// A later mesh's class geometry emptied (its variables kept with no element, or its count 0), while
// that state's flags and results still say the class is there; or its part counts alone dropped.
TEST(ZqdaSplitStates, EmptiedClassGeometryIsDamage) {
    enum Damage { kEmptied, kCountZero, kPartCountsDropped };
    for (const int wordBytes : {4, 8}) {
        const Archive a(Meshes(wordBytes));
        for (const int g : {4, 7}) {
            for (const char* cls : {"solid", "tshell", "beam", "shell"}) {
                for (const Damage damage : {kEmptied, kCountZero, kPartCountsDropped}) {
                    const std::string dir = "/state_data/" + std::to_string(g) + "/" + cls;
                    std::set<std::string> lost;
                    const std::string path = a.Rewrite("e.zqda", 28000, [&](zqtest::RewrittenVariable& v) {
                        if (v.dir != dir) return;
                        if (damage == kPartCountsDropped) {
                            if (v.name == "elemsnum") lost.insert(v.Path());
                            if (v.name == "elemsnum") v.name = "zlemsnum";
                            return;
                        }
                        for (const char* geometry : {"nums", "connmat", "ids", "elemsnum"})
                            if (v.name == geometry) {
                                lost.insert(v.Path());
                                v.bytes.assign(damage == kCountZero && v.name == "nums" ? 4 : 0, 0);
                            }
                    });
                    ASSERT_EQ(lost.size(), damage == kPartCountsDropped ? 1u : 4u) << dir;
                    const char* what[] = {" emptied", " counting 0", " without its part counts"};
                    Judge(a, path, lost, std::to_string(wordBytes) + "-byte words, " + dir + what[damage]);
                }
            }
        }
    }
}

// The class folder of a mesh of one state dropped (its table records renamed): that state's own
// flags announce the class, and the archive stored every part.
TEST(ZqdaSplitStates, ClassFolderDroppedAtAMeshOfOneState) {
    for (const int wordBytes : {4, 8}) {
        const Archive a(Meshes(wordBytes));
        for (const char* cls : {"solid", "tshell", "beam", "shell"}) {
            const std::string folder = std::string("/state_data/7/") + cls;
            const std::string path = a.Rewrite("d.zqda", 28000);
            std::set<std::string> lost;
            for (const std::string& member : zqtest::ArchiveMembers(path)) {
                std::vector<std::uint8_t> bytes = zqtest::ReadFileBytes(member);
                for (const zqtest::ZqdaEntry& e : zqtest::LocateEntries(bytes)) {
                    if (!e.inTable || (e.path != folder && e.path.compare(0, folder.size() + 1, folder + "/") != 0))
                        continue;
                    if (e.record.cmd == 4) lost.insert(e.path);
                    const std::size_t at = e.record.text.find(cls);
                    if (e.record.cmd == 2 && at != std::string::npos) bytes[e.record.offset + 9 + at] = 'z';
                }
                zqtest::WriteFileBytes(member, bytes);
            }
            ASSERT_FALSE(lost.empty());
            Judge(a, path, lost, std::to_string(wordBytes) + "-byte words, " + folder + " dropped");
        }
    }
}

// An archive in one member (WriteZqdaFile's own) cut inside its states: the states past the cut are
// lost whole, their own flags with them, and never answered with the first mesh's.
TEST(ZqdaSplitStates, OneMemberCutInsideItsStates) {
    for (const int wordBytes : {4, 8}) {
        const Archive a(zqfix::AdaptiveAccelerationFamily(wordBytes));
        const std::uintmax_t whole = std::filesystem::file_size(a.family.archivePath);
        const std::vector<std::uint8_t> bytes = zqtest::ReadFileBytes(a.family.archivePath);
        const std::string path = a.family.dir.file("cut.zqda");
        int cuts = 0;
        zqtest::WriteFileBytes(path + ".whole", bytes);
        for (std::uintmax_t cut = 4096; cut < whole; cut += 4096) {
            zqtest::WriteFileBytes(path,
                                   std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
            // A cut that takes the model's tables leaves no archive to open: refused whole.
            try {
                V7plotReader opens(path.c_str(), "v7zqda");
            } catch (const std::runtime_error&) {
                continue;
            }
            ++cuts;
            Judge(a, path, TableVariables(path + ".whole", cut),
                  std::to_string(wordBytes) + "-byte words, cut at " + std::to_string(cut) + " bytes");
        }
        EXPECT_GT(cuts, 10);
        // Every member from the first numbered one on deleted, of the archive rewritten.
        for (std::size_t size : kMemberSizes) {
            const std::string re = a.Rewrite("r" + std::to_string(size) + ".zqda", size);
            std::set<std::string> lost;
            const std::vector<std::string> members = zqtest::ArchiveMembers(re);
            for (std::size_t j = 1; j < members.size(); ++j) {
                const std::set<std::string> held = TableVariables(members[j]);
                lost.insert(held.begin(), held.end());
                std::filesystem::remove(members[j]);
            }
            Judge(a, re, lost,
                  std::to_string(wordBytes) + "-byte words, members of " + std::to_string(size) +
                      " bytes after the base deleted");
        }
    }
}
