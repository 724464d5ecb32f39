// Id lists of the branches and the selections by value, side, type and position.

#include <algorithm>
#include <cstdlib>
#include <set>

#include "binout/binout_reader_imp.h"
#include "binout/branch_rules.h"
#include "binout/state_names.h"

using namespace zqbinout;

namespace {

using IdReader = bool (*)(BinoutReaderImp&, std::vector<unsigned int>&);

// Replaces what ids held: n = 3 gives 1, 2, 3, and n = 0 gives an empty list.
void AppendCount(std::vector<unsigned int>& ids, std::size_t n) {
    ids.clear();
    ids.reserve(n);
    for (std::size_t i = 1; i <= n; ++i) ids.push_back(static_cast<unsigned int>(i));
}

// The list 1..length of a dataset; false when it is absent.
bool CountOfDataset(BinoutReaderImp& r, std::vector<unsigned int>& ids, const char* path) {
    // Only the length of the dataset counts; its values are not read. A refusal leaves ids
    // untouched.
    const VarInfo v = r.m_archive.Query(path);
    if (!v.IsVariable() || !r.m_archive.Fits(v)) return false;
    AppendCount(ids, v.length);
    return true;
}

bool Named(BinoutReaderImp& r, std::vector<unsigned int>& ids, const char* name) {
    // The name stays set on the reader after the call, so later lookups through m_idName use it
    // until SetIdName, SetBranch or another reader changes it.
    r.m_idName = name;
    return r.ReadIdDataset(ids);
}

// A dataset of the branch directory itself.
bool InBranchDir(BinoutReaderImp& r, std::vector<unsigned int>& ids, const char* name) {
    // Looks only in the current directory, not in "metadata" or the first state, and leaves
    // m_idName alone.
    std::vector<int> v;
    if (!r.m_archive.Query(name).IsVariable() || !r.m_archive.ReadInts(name, v)) return false;
    ids.assign(v.begin(), v.end());
    return true;
}

// A list in "metadata" answers for the whole branch. Without one, the ids are gathered from the
// states, since a body may appear in some of them only.
bool RigidBodyIds(BinoutReaderImp& r, std::vector<unsigned int>& ids) {
    if (r.m_archive.Query("metadata/" + r.m_idName).IsVariable()) return r.ReadIdDataset(ids);
    const long long entries = r.m_archive.EntryCount();
    std::set<unsigned int> found;
    std::vector<int> v;
    // One entry of the branch is "metadata", so 5 entries mean states 1 to 4. A number without a
    // directory is passed over, while a list that cannot be read refuses the whole answer.
    for (long long k = 1; k < entries; ++k) {
        ScopedCd state(r.m_archive, StateName(6, k));
        if (!state.entered()) continue;
        if (r.m_archive.Query(r.m_idName).IsVariable()) {
            if (!r.m_archive.ReadInts(r.m_idName, v)) return false;
            // The set drops repeats and sorts: states holding 7, 3 and 3, 9 give 3, 7, 9. A
            // position in this answer is therefore not a position in a state's own list.
            found.insert(v.begin(), v.end());
        }
    }
    // Added behind what ids already holds, unlike AppendCount, so the caller has to start with an
    // empty list.
    ids.insert(ids.end(), found.begin(), found.end());
    return true;
}

bool SensorIds(BinoutReaderImp& r, std::vector<unsigned int>& ids) {
    ScopedCd meta(r.m_archive, "metadata");
    if (!meta.entered()) return false;
    std::string revision;
    r.m_archive.ReadText("revision", revision);
    revision = revision.substr(0, 10);
    // Text that does not begin with a number gives 0, which leads to the plain count below.
    r.m_revision = std::atoi(revision.c_str());
    r.m_bagCount = r.m_archive.ReadInt("n_bags", 0);
    // Both conditions are needed for real ids: revision 48401 with 2 bags reads "id_sensor", while
    // revision 48400, or a branch with no bags, numbers its sensors from 1. The revision and bag
    // count stay on the reader.
    if (r.m_revision > 48400 && r.m_bagCount != 0) {
        r.m_idName = "id_sensor";
        std::vector<int> v;
        if (r.m_archive.Query("id_sensor").IsVariable() && !r.m_archive.ReadInts("id_sensor", v)) return false;
        // An absent "id_sensor" leaves v empty, so the answer is an empty list and true.
        ids.assign(v.begin(), v.end());
        return true;
    }
    // A count that cannot be a list is damage, not a branch without sensors.
    const int n = r.m_archive.ReadInt("nsensor", 0);
    if (!r.m_archive.CountFits(n)) return false;
    AppendCount(ids, static_cast<std::size_t>(n));
    return true;
}

bool TracerIds(BinoutReaderImp& r, std::vector<unsigned int>& ids) {
    if (CountOfDataset(r, ids, "d000001/fiop")) return true;
    // Asked before reading, because the fallback of 0 would make a missing count look like a
    // branch without tracers.
    if (!r.m_archive.Query("metadata/num_tracer").IsVariable()) return false;
    const int n = r.m_archive.ReadInt("metadata/num_tracer", 0);
    if (!r.m_archive.CountFits(n)) return false;
    AppendCount(ids, static_cast<std::size_t>(n));
    return true;
}

// The ids are taken from the entry names themselves, in the order the archive lists them. An entry
// counts when its name has an 's' anywhere.
bool VicinityIds(BinoutReaderImp& r, std::vector<unsigned int>& ids) {
    std::vector<std::string> entries;
    r.m_archive.List(".", entries);
    ids.clear();
    for (const std::string& e : entries) {
        if (e.find('s') == std::string::npos) continue;
        unsigned int n = 0;
        // Starts behind the first character and ends at the first non-digit: "s12" gives 12, and a
        // name with no digit in second place gives 0.
        for (std::size_t i = 1; i < e.size() && e[i] >= '0' && e[i] <= '9'; ++i)
            n = n * 10 + static_cast<unsigned int>(e[i] - '0');
        ids.push_back(n);
    }
    return true;
}

// m_dataSub decides which dataset holds the ids. SetBranch puts it at 0, which neither table row
// using this function lists, so such a branch has no ids until a selector is set.
bool ByDataSub(BinoutReaderImp& r, std::vector<unsigned int>& ids,
               std::initializer_list<std::pair<int, const char*>> names) {
    for (const auto& n : names)
        if (r.m_dataSub == n.first) return Named(r, ids, n.second);
    return false;
}

// GetId calls the handler without testing the row, so a lookup here has to find a row for whatever
// branch is current. The last row, with no names, carries the general reader.
const std::vector<BranchRule<IdReader>>& IdTable() {
    static const std::vector<BranchRule<IdReader>> table = {
        {{"/nodout_ssd", "/nodout_psd", "/elout_ssd/beam", "/elout_ssd/solid", "/elout_ssd/thickshell",
          "/elout_ssd/shell", "/elout_psd/beam", "/elout_psd/solid", "/elout_psd/thickshell", "/elout_psd/shell"},
         {},
         [](BinoutReaderImp& r, std::vector<unsigned int>& ids) { return Named(r, ids, "uid"); }},
        {{"/elout_spcm/beam", "/elout_spcm/solid", "/elout_spcm/thickshell", "/elout_spcm/shell"},
         {},
         [](BinoutReaderImp& r, std::vector<unsigned int>& ids) { return InBranchDir(r, ids, "uid"); }},
        {{"/nodout_spcm"},
         {},
         [](BinoutReaderImp& r, std::vector<unsigned int>& ids) { return InBranchDir(r, ids, "uid"); }},
        {{"/demflow", "/sphflow"},
         {},
         [](BinoutReaderImp& r, std::vector<unsigned int>& ids) {
             return CountOfDataset(r, ids, "d00000001/resultant");
         }},
        {{"/abstat_pbm"},
         {},
         [](BinoutReaderImp& r, std::vector<unsigned int>& ids) {
             // The test makes an absent list a refusal. ReadIdDataset alone would go on to the
             // first state, and would answer true with an empty list if it found nothing.
             return r.m_archive.Query("metadata/" + r.m_idName).IsVariable() && r.ReadIdDataset(ids);
         }},
        {{"/pblast_sensor"},
         {},
         [](BinoutReaderImp& r, std::vector<unsigned int>& ids) { return Named(r, ids, "id"); }},
        {{"/demtrh"},
         {},
         [](BinoutReaderImp& r, std::vector<unsigned int>& ids) { return CountOfDataset(r, ids, "d000001/fiop"); }},
        {{"/traleh"}, {}, [](BinoutReaderImp& r, std::vector<unsigned int>& ids) { return Named(r, ids, "iop"); }},
        {{"/rbdout"}, {}, RigidBodyIds},
        {{"/brngout"}, {}, [](BinoutReaderImp& r, std::vector<unsigned int>& ids) { return Named(r, ids, "brngid"); }},
        {{"/cpm_sensor", "/pg_sensor"}, {}, SensorIds},
        {{"/abstat_cpm"},
         {},
         [](BinoutReaderImp& r, std::vector<unsigned int>& ids) {
             return ByDataSub(r, ids, {{5, "ids"}, {6, "pid"}, {8, "chamber_uid"}});
         }},
        {{"/trhist"}, {}, TracerIds},
        {{"/glstat"},
         {},
         [](BinoutReaderImp& r, std::vector<unsigned int>& ids) {
             // A branch without this dataset is still a valid one, so it answers with no ids
             // instead of failing.
             if (!CountOfDataset(r, ids, "d000001/stonewall_energy")) ids.clear();
             return true;
         }},
        {{"/sphvicinity"}, {}, VicinityIds},
        {{"/abstat_cpg"},
         {},
         [](BinoutReaderImp& r, std::vector<unsigned int>& ids) {
             return ByDataSub(r, ids, {{9, "ids"}, {10, "pids"}});
         }},
        {{}, {}, [](BinoutReaderImp& r, std::vector<unsigned int>& ids) { return r.ReadIdDataset(ids); }},
    };
    return table;
}

}  // namespace

// An id list the archive holds but cannot deliver whole (a damaged length or block) is refused:
// a short list would pass for the branch's ids.
bool BinoutReaderImp::ReadIdDataset(std::vector<unsigned int>& ids) {
    std::vector<int> v;
    // Stays true when the name is found nowhere: the answer is then an empty list, not a refusal.
    // Only a list that is present and fails to read turns it false.
    bool whole = true;
    {
        // Where "metadata" cannot be entered, the name is looked up in the branch itself.
        ScopedCd meta(m_archive, "metadata");
        const bool inMeta = meta.entered();
        if (m_archive.Query(m_idName).IsVariable()) {
            whole = m_archive.ReadInts(m_idName, v);
        } else if (inMeta) {
            // "d000001" lies beside "metadata", not inside it, so the directory has to be left
            // before the state can be entered.
            meta.Leave();
            ScopedCd first(m_archive, "d000001");
            if (first.entered() && m_archive.Query(m_idName).IsVariable()) whole = m_archive.ReadInts(m_idName, v);
        }
    }
    if (!whole) return false;
    ids.assign(v.begin(), v.end());
    return true;
}

// Some handlers set m_idName on the way, so asking for the ids can change which dataset later
// lookups use.
bool BinoutReaderImp::GetId(std::vector<unsigned int>& ids) {
    const auto* row = FindRule(IdTable(), m_branch);
    return AnswerList(ids, [&](std::vector<unsigned int>& list) { return row->handler(*this, list); });
}

bool BinoutReaderImp::SetIdName(const std::string& name) {
    m_idName = name;
    return true;
}

// Sets both forms of the selection: m_idIndex serves readers that go by position, and m_id serves
// FindId, which searches each state. Both change only after a match, and a repeated id selects its
// first position.
bool BinoutReaderImp::SetId(unsigned int id) {
    std::vector<unsigned int> ids;
    if (!GetId(ids)) return false;
    const auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end()) return false;
    m_idIndex = static_cast<unsigned int>(it - ids.begin());
    m_id = id;
    return true;
}

// The same id may stand in the list once per side, so the pair decides: ids 5, 5 with sides 1, 0
// and a request for 5 with side false select index 1. A branch without "side" leaves sides empty,
// and the answer is false.
bool BinoutReaderImp::SetIdSide(unsigned int id, bool side) {
    std::vector<unsigned int> ids;
    std::vector<int> sides;
    GetId(ids);
    GetSides(sides);
    const int flag = side ? 1 : 0;
    // No position with that id and side: false, the selection as it was (a history read would
    // otherwise answer for the entity chosen before).
    for (std::size_t i = 0; i < ids.size() && i < sides.size(); ++i)
        if (ids[i] == id && sides[i] == flag) {
            m_idIndex = static_cast<unsigned int>(i);
            return true;
        }
    return false;
}

bool BinoutReaderImp::SetIdOfType(int id, int value, const std::string& dataset) {
    std::vector<unsigned int> ids;
    std::vector<int> values;
    GetId(ids);
    GetMetadataInts(values, dataset);
    // The two lists are matched by position and the loop ends with the shorter one, so ids without
    // a value are never selected.
    for (std::size_t i = 0; i < ids.size() && i < values.size(); ++i)
        if (ids[i] == static_cast<unsigned int>(id) && values[i] == value) {
            m_idIndex = static_cast<unsigned int>(i);
            return true;
        }
    return false;
}

// The index is not checked here. RunHistory puts it back to 0 when it lies past the first state's
// data, unless the history keeps its index.
bool BinoutReaderImp::SetIdIndex(unsigned int index) {
    m_idIndex = index;
    return true;
}

bool BinoutReaderImp::HoldsIdDataset(const std::string& name) const {
    if (name.empty()) return false;
    for (const char* dir : {"metadata/", "d000001/", ""})
        if (m_archive.Query(dir + name).IsVariable()) return true;
    return false;
}

bool BinoutReaderImp::GetSides(std::vector<int>& sides) { return GetMetadataInts(sides, "side"); }

bool BinoutReaderImp::GetMetadataInts(std::vector<int>& values, const std::string& dataset) {
    std::vector<int> v;
    if (!m_archive.Query("metadata/" + dataset).IsVariable() || !m_archive.ReadInts("metadata/" + dataset, v))
        return false;
    // Swapped in only after a whole read, so a refusal leaves the caller's list as it was.
    values.swap(v);
    return true;
}

bool BinoutReaderImp::GetIdNames(std::vector<std::string>& out) {
    return AnswerList(out, [&](std::vector<std::string>& names) {
        std::vector<std::string> entries;
        // This branch keeps its id lists in the first state, so they are looked for there and not
        // in "metadata".
        if (m_branch == "/tprint") {
            m_archive.List("d000001", entries);
            for (const std::string& e : entries)
                if (e == "ids" || e == "mat ids" || e == "idssfi" || e == "idssci" || e == "idssri" || e == "idssei")
                    names.push_back(e);
            return true;
        }
        m_archive.List("metadata", entries);
        const bool pgStat = m_branch == "/pg_stat";
        for (const std::string& e : entries) {
            // "/pg_stat" offers every entry except the four descriptive ones, so a new dataset
            // there shows up by itself. Elsewhere a new id name has to be added to this list.
            const bool keep = pgStat ? !(e == "date" || e == "revision" || e == "title" || e == "version")
                                     : (e == "ids" || e == "pid" || e == "chamber_uid");
            if (keep) names.push_back(e);
        }
        return true;
    });
}

// Answers with running numbers, not with the stored values: systems 10, 20, 30 give 1, 2, 3.
// m_idName stays "systems" afterwards.
bool BinoutReaderImp::GetSubsystemIds(std::vector<unsigned int>& ids) {
    m_idName = "systems";
    std::vector<unsigned int> list;
    if (!GetId(list)) return false;
    AppendCount(ids, list.size());
    return true;
}

bool BinoutReaderImp::SetSubsystemId(int number) {
    std::vector<unsigned int> list;
    // The test for number < 1 comes before the cast, since a negative number would turn into a
    // huge size. Number 3 then gives index 2 and m_id 3.
    if (!GetSubsystemIds(list) || number < 1 || static_cast<std::size_t>(number) > list.size()) return false;
    m_idIndex = static_cast<unsigned int>(number - 1);
    m_id = static_cast<unsigned int>(number);
    return true;
}

bool BinoutReaderImp::SetNodeSetId(int id) {
    if (m_branch != "/rwforc/transducer") return false;
    // Stored as given, without a check against the sets GetTransducerNodeSets returns.
    m_nodeSetId = id;
    return true;
}

// Gives the node sets in ascending order of their transducer ids: ids 30, 10, 20 with sets 7, 8, 9
// give 8, 9, 7.
bool BinoutReaderImp::GetTransducerNodeSets(std::vector<unsigned int>& sets) {
    if (m_branch != "/rwforc/transducer") return false;
    ScopedCd meta(m_archive, "metadata");
    if (!meta.entered()) return false;
    std::vector<int> ids, nodeSets;
    if (!m_archive.ReadInts("ids", ids) || !m_archive.ReadInts("nodeset", nodeSets)) return false;
    // Positions from one list index the other below, so unequal lengths would read past the end of
    // the shorter.
    if (ids.size() != nodeSets.size()) return false;
    std::vector<std::size_t> order(ids.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorting positions instead of ids keeps each set tied to its id, and the stable sort leaves
    // equal ids in stored order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return ids[a] < ids[b]; });
    sets.clear();
    for (std::size_t i : order) sets.push_back(static_cast<unsigned int>(nodeSets[i]));
    return true;
}
