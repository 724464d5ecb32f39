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
#include "fixtures/failure.h"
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

// Three meshes of 60, 64 and 66 nodes and of `states` states, each `base` as `edit` changes it (by
// the mesh's place), with user ids; in words of `wordBytes`.
zqtest::PlotFamilySpec ThreeMeshes(int wordBytes, const int (&states)[3], const zqtest::MeshModel& base,
                                   const std::function<void(int, zqtest::MeshModel&)>& edit = nullptr) {
    zqtest::PlotFamilySpec spec;
    spec.format.wordBytes = wordBytes;
    const int nodes[] = {60, 64, 66};
    float t = 0.0f;
    for (int k = 0; k < 3; ++k) {
        zqtest::MeshModel m = base;
        m.numNodes = nodes[k];
        m.numStates = states[k];
        if (edit) edit(k, m);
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

// Meshes of four, three and one states, every class in each. Without solids and beams in any mesh
// where `solidsAndBeams` is false.
zqtest::PlotFamilySpec Meshes(int wordBytes, bool solidsAndBeams = true) {
    zqtest::MeshModel m;
    if (!solidsAndBeams) {
        m.numSolids = m.numSolidMats = 0;
        m.numBeams = m.numBeamMats = 0;
    }
    return ThreeMeshes(wordBytes, {4, 3, 1}, m);
}

struct Request {
    V7P_DataType type;
    V7P_Parameter param;
    std::vector<std::string> needs;  // the variables its answer is made of
    std::string what;
    // A part's request: the part counts of every class folder its mesh has, which together tell
    // whether the mesh holds the part.
    std::vector<std::string> decides = {};
    // A count of a class the mesh lacks: a damage that may have taken the class's folder (a table
    // broken off, the mesh's first state partial) refuses it, else it answers as intact.
    bool untold = false;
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

    // The requests `build` makes of the intact archive; each answered there unless `refusals` may
    // be among them.
    explicit Archive(const zqtest::PlotFamilySpec& spec, std::vector<Request> (*build)(V7plotReader&) = Requests,
                     bool refusals = false)
        : family(spec) {
        testing::internal::CaptureStdout();
        const bool ok = family.Convert();
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ok);
        V7plotReader reader(family.archivePath.c_str(), "v7zqda");
        requests = build(reader);
        intact = AskAll(family.archivePath, requests);
        for (std::size_t i = 0; i < requests.size() && !refusals; ++i)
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

// Five parts of one class each (0 solids, 1 thick shells, 2 beams, 3 and 4 shells) in meshes of 60,
// 64 and 66 nodes that hold different ones: the first (states 0-2) no shell of part 4, the second
// (states 3-5) no beams, the third (states 6-7) no thick shells.
zqtest::PlotFamilySpec PartMeshes(int wordBytes) {
    zqtest::MeshModel m;
    m.partsRunOnAcrossClasses = true;
    m.numShellMats = 2;
    return ThreeMeshes(wordBytes, {3, 3, 2}, m, [](int k, zqtest::MeshModel& mesh) {
        if (k == 0) mesh.numShells = 1;
        if (k == 1) mesh.numBeams = 0;
        if (k == 2) mesh.numTshells = 0;
    });
}

// Items that take a part, asked with every part at every state: node items, each class's count,
// the shells' ids, and two items the archive does not serve.
std::vector<Request> PartRequests(V7plotReader& intact) {
    std::vector<Request> out;
    const int states = intact.GetDataInt(V7P_NUM_STATES, V7P_Parameter());
    const int parts = intact.GetDataInt(V7P_NUM_PARTS, V7P_Parameter());
    for (int s = 0; s < states; ++s) {
        const int g = intact.GetDataInt(V7P_NEW_GEOM_STATE, At(s));
        const std::string geom = g == 0 ? "" : "/state_data/" + std::to_string(g);
        const std::string state = "/state_data/" + std::to_string(s);
        const auto folder = [&](const zqreader::ElementClassRow& c) {
            return std::vector<std::string>{geom + "/" + c.name + "/nums", geom + "/" + c.name + "/elemsnum"};
        };
        std::vector<std::string> decides;
        for (const zqreader::ElementClassRow& c : zqreader::kElementClasses)
            if (c.maxint != zqreader::kNoItem && intact.GetDataInt(c.count, At(s)) > 0)
                for (const std::string& v : folder(c)) decides.push_back(v);
        for (int p = 0; p < parts; ++p) {
            // The folders that hold the part: one of them read whole places it.
            std::vector<std::string> holders;
            for (const zqreader::ElementClassRow& c : zqreader::kElementClasses) {
                if (c.maxint == zqreader::kNoItem) continue;
                int n = 0;
                if (!zqtest::FailureOf([&] { n = intact.GetDataInt(c.count, At(s).Part(p)); }) && n > 0)
                    for (const std::string& v : folder(c)) holders.push_back(v);
            }
            const auto add = [&](V7P_DataType type, std::vector<std::string> needs, bool untold = false) {
                needs.insert(needs.end(), holders.begin(), holders.end());
                out.push_back({type, At(s).Part(p), std::move(needs),
                               "type " + std::to_string(type) + " of part " + std::to_string(p) + " at state " +
                                   std::to_string(s),
                               decides, untold});
            };
            add(V7P_NUM_NODES, {geom + "/nodes/nums"});
            add(V7P_NODE_INITIAL_COORDINATES, {geom + "/nodes/nums", geom + "/nodes/intialcoord/intialcoord"});
            add(V7P_NODE_COORDINATES, {state + "/nodes/coord/coord", state + "/nodes/coord/num_nodes",
                                       geom + "/nodes/nums"});
            for (const zqreader::ElementClassRow& c : zqreader::kElementClasses)
                if (c.maxint != zqreader::kNoItem) add(c.count, folder(c), intact.GetDataInt(c.count, At(s)) == 0);
            add(V7P_SHELL_IDS, {geom + "/shell/nums", geom + "/shell/elemsnum", geom + "/shell/ids"});
            add(V7P_NODE_TEMPERATURE_DIVIDE_TIME, {});
            add(V7P_SOLID_VON_MISES_STRESS, {});
        }
    }
    return out;
}

bool IsDamage(const zqtest::FilledAnswer& a) {
    return a.outcome == -1 && a.code == 10 && a.text.rfind("damaged archive: ", 0) == 0 && a.Untouched();
}

// Asks every part request of the archive at `path`. A part the intact archive places in the
// state's mesh answers as there where its request needs nothing of `lost`, else is refused as
// damage. A part the mesh lacks is never answered: refused as there ("do not exist the part"), or
// as damage, which it must be where a class folder of the mesh lost its part counts; the part's
// own refusal alone where the mesh has every class and none was lost.
void JudgeParts(const Archive& a, const std::string& path, const std::set<std::string>& lost,
                const std::string& what) {
    SCOPED_TRACE(what);
    const std::vector<zqtest::FilledAnswer> got = AskAll(path, a.requests);
    // The same requests of the whole model: where one is refused, a part that is not placed (or
    // cannot be told placed) gets that refusal, its code and text.
    std::vector<Request> wholeRequests = a.requests;
    for (Request& q : wholeRequests) q.param.ipart = q.param.ipart_user = -1;
    const std::vector<zqtest::FilledAnswer> whole = AskAll(path, wholeRequests);
    const auto any = [&](const std::vector<std::string>& vars) {
        return std::any_of(vars.begin(), vars.end(), [&](const std::string& v) { return lost.count(v) != 0; });
    };
    for (std::size_t i = 0; i < a.requests.size(); ++i) {
        const Request& q = a.requests[i];
        const zqtest::FilledAnswer& was = a.intact[i];
        const zqtest::FilledAnswer& is = got[i];
        const std::string none = "do not exist the part, ipart = " + std::to_string(q.param.ipart);
        const std::string answer = std::to_string(is.outcome) + " (" + std::to_string(is.code) + ", " + is.text + ")";
        const bool asWhole = whole[i].outcome == -1 && is.outcome == -1 && is.code == whole[i].code &&
                             is.text == whole[i].text && is.Untouched();
        if (was.outcome == -1 && was.text == none) {
            const bool placed = is.outcome == -1 && is.code == 10 && is.text == none && is.Untouched();
            if (whole[i].outcome == -1)
                EXPECT_TRUE(asWhole) << q.what << ", a part the mesh lacks, the whole model refused ("
                                     << whole[i].text << "): " << answer;
            else if (any(q.decides))
                EXPECT_TRUE(IsDamage(is)) << q.what << ", a part the mesh may hold: " << answer;
            else if (q.decides.size() == 2 * 4)
                EXPECT_TRUE(placed) << q.what << ", a part the mesh lacks: " << answer;
            else
                EXPECT_TRUE(placed || IsDamage(is)) << q.what << ", a part the mesh lacks: " << answer;
            continue;
        }
        if (any(q.needs)) {
            EXPECT_TRUE(IsDamage(is) || asWhole) << q.what << ": " << answer;
            continue;
        }
        const bool same =
            is.outcome == was.outcome && is.code == was.code && is.text == was.text && is.bytes == was.bytes;
        EXPECT_TRUE(same || (q.untold && IsDamage(is)))
            << q.what << ": not the intact answer " << was.outcome << " (" << was.text << "), " << answer;
    }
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

// The member that holds the first state of the second mesh cut to a few bytes or deleted: every
// request of that mesh's nodes (its initial coordinates included, by part or not, at each of its
// states) is refused as damage, never answered with no node.
TEST(ZqdaSplitStates, ALostMeshRefusesItsNodes) {
    for (const int wordBytes : {4, 8}) {
        const Archive a(PartMeshes(wordBytes), PartRequests, true);
        V7plotReader intact(a.family.archivePath.c_str(), "v7zqda");
        ASSERT_EQ(intact.GetDataInt(V7P_NEW_GEOM_STATE, At(3)), 3);
        ASSERT_EQ(intact.GetDataInt(V7P_NEW_GEOM_STATE, At(5)), 3);
        struct Damage {
            const char* what;
            std::uintmax_t cut;  // bytes kept; deleted when above 8
        };
        for (const Damage& d : {Damage{"cut to 0 bytes", 0}, Damage{"cut to 5 bytes", 5}, Damage{"cut to 8 bytes", 8},
                                Damage{"deleted", 9}}) {
            const std::string path = a.Rewrite("lost.zqda", 20000);
            const std::vector<std::string> members = zqtest::ArchiveMembers(path);
            std::size_t k = 0;
            while (k < members.size() && TableVariables(members[k]).count("/state_data/3/nodes/nums") == 0) ++k;
            ASSERT_LT(k, members.size());
            ASSERT_GT(k, 0u);
            if (d.cut > 8)
                std::filesystem::remove(members[k]);
            else
                std::filesystem::resize_file(members[k], d.cut);
            V7plotReader reader(path.c_str(), "v7zqda");
            for (int s = 3; s <= 5; ++s) {
                for (const int part : {-1, 0, 3}) {
                    for (const V7P_DataType type :
                         {V7P_NODE_INITIAL_COORDINATES, V7P_NUM_NODES, V7P_NODE_COORDINATES, V7P_NODE_IDS}) {
                        const std::string what = std::to_string(wordBytes) + "-byte words, member " +
                                                 std::to_string(k) + " " + d.what + ", type " + std::to_string(type) +
                                                 " of part " + std::to_string(part) + " at state " + std::to_string(s);
                        const zqtest::FilledAnswer was = zqtest::AskFilled(intact, type, At(s).Part(part), kRoom, kFill);
                        ASSERT_EQ(was.outcome, 1) << what << ": " << was.text;
                        EXPECT_FALSE(was.Untouched()) << what;
                        const zqtest::FilledAnswer is = zqtest::AskFilled(reader, type, At(s).Part(part), kRoom, kFill);
                        EXPECT_TRUE(IsDamage(is)) << what << ": " << is.outcome << " (" << is.code << ", " << is.text
                                                  << ")";
                        const auto length = zqtest::FailureOf<V7plotException, ZQDAWriterException>(
                            [&] { reader.GetDataLength(type, At(s).Part(part)); });
                        if (type != V7P_NUM_NODES)
                            EXPECT_TRUE(length && length->code == 10) << what << ": its length";
                    }
                }
            }
        }
    }
}

// Where a damage leaves it untold whether a state's mesh holds a part (a member cut short, at half,
// to nothing or deleted; a class folder dropped or emptied at a mesh's first state), a part the
// intact archive says the mesh lacks is refused as damage on every item that takes a part, never
// answered with the whole mesh's nodes or a count of 0; a part it places answers as there. Items
// the archive does not serve refuse a part the mesh lacks as that part, not as an item not served.
TEST(ZqdaSplitStates, APartTheDamageLeavesUnplacedIsRefused) {
    for (const int wordBytes : {4, 8}) {
        const Archive a(PartMeshes(wordBytes), PartRequests, true);
        // The intact archive: each mesh lacks its part, on every item; places the others.
        int lacking = 0, unserved = 0;
        for (std::size_t i = 0; i < a.requests.size(); ++i) {
            const Request& q = a.requests[i];
            const int mesh = q.param.ist < 3 ? 0 : q.param.ist < 6 ? 1 : 2;
            const int lacks[] = {4, 2, 1};
            const bool unservedItem = q.type == V7P_NODE_TEMPERATURE_DIVIDE_TIME || q.type == V7P_SOLID_VON_MISES_STRESS;
            if (q.param.ipart == lacks[mesh] && !unservedItem) {
                ++lacking;
                EXPECT_TRUE(a.intact[i].outcome == -1 && a.intact[i].code == 10 &&
                            a.intact[i].text == "do not exist the part, ipart = " + std::to_string(q.param.ipart) &&
                            a.intact[i].Untouched())
                    << q.what << ": " << a.intact[i].text;
            } else if (unservedItem) {
                // The whole model's refusal, for a part the mesh lacks too.
                ++unserved;
                EXPECT_NE(a.intact[i].text.find("have not been supported"), std::string::npos) << q.what;
            } else {
                EXPECT_EQ(a.intact[i].outcome, 1) << q.what << ": " << a.intact[i].text;
            }
        }
        EXPECT_GT(lacking, 50);
        EXPECT_GT(unserved, 50);
        const std::string words = std::to_string(wordBytes) + "-byte words, ";
        JudgeParts(a, a.Rewrite("sound.zqda", 20000), {}, words + "rewritten in members of 20000 bytes");

        // Members cut or deleted.
        const int members = static_cast<int>(zqtest::ArchiveMembers(a.Rewrite("m.zqda", 20000)).size());
        ASSERT_GT(members, 3);
        for (int k = 1; k < members; ++k) {
            enum Cut { kShort, kHalf, kEmpty, kDeleted };
            for (const Cut cut : {kShort, kHalf, kEmpty, kDeleted}) {
                const std::string path = a.Rewrite("m.zqda", 20000);
                const std::string member = Member(path, k);
                const std::uintmax_t size = std::filesystem::file_size(member);
                const std::uintmax_t kept = cut == kShort ? size - 16 : cut == kHalf ? size / 2 : 0;
                const std::set<std::string> lost = TableVariables(member, kept);
                if (cut == kDeleted)
                    std::filesystem::remove(member);
                else
                    std::filesystem::resize_file(member, kept);
                const char* how[] = {"cut 16 bytes short", "cut at half", "cut to 0 bytes", "deleted"};
                JudgeParts(a, path, lost, words + "member " + std::to_string(k) + " " + how[cut]);
            }
        }

        // A class folder dropped (its table records renamed) or emptied (its geometry kept with no
        // element) at the first state of each mesh.
        for (const int g : {0, 3, 6}) {
            for (const char* cls : {"solid", "tshell", "shell"}) {
                const std::string folder = (g == 0 ? "" : "/state_data/" + std::to_string(g)) + "/" + cls;
                {
                    std::set<std::string> lost;
                    const std::string path = a.Rewrite("e.zqda", 20000, [&](zqtest::RewrittenVariable& v) {
                        if (v.dir != folder) return;
                        for (const char* geometry : {"nums", "connmat", "ids", "elemsnum"})
                            if (v.name == geometry) {
                                lost.insert(v.Path());
                                v.bytes.clear();
                            }
                    });
                    if (!lost.empty()) JudgeParts(a, path, lost, words + folder + " emptied");
                }
                const std::string path = a.Rewrite("d.zqda", 20000);
                std::set<std::string> lost;
                for (const std::string& member : zqtest::ArchiveMembers(path)) {
                    std::vector<std::uint8_t> bytes = zqtest::ReadFileBytes(member);
                    for (const zqtest::ZqdaEntry& e : zqtest::LocateEntries(bytes)) {
                        if (!e.inTable ||
                            (e.path != folder && e.path.compare(0, folder.size() + 1, folder + "/") != 0))
                            continue;
                        if (e.record.cmd == 4) lost.insert(e.path);
                        const std::size_t at = e.record.text.find(cls);
                        if (e.record.cmd == 2 && at != std::string::npos) bytes[e.record.offset + 9 + at] = 'z';
                    }
                    zqtest::WriteFileBytes(member, bytes);
                }
                if (!lost.empty()) JudgeParts(a, path, lost, words + folder + " dropped");
            }
        }
    }
}
