// Component lists of the branches, the component choice and the packed-column lookup.

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "binout/binout_reader_imp.h"
#include "binout/branch_rules.h"
#include "binout/component_names.h"
#include "binout/state_names.h"

using namespace zqbinout;

namespace {

using Names = std::vector<std::string>;
using ComponentReader = bool (*)(BinoutReaderImp&, Names&);

using NameSet = std::vector<const char*>;

// Compares contents, not pointers, because s is a std::string; an empty set contains nothing.
bool In(const std::string& s, const NameSet& set) {
    for (const char* p : set)
        if (s == p) return true;
    return false;
}

// Entries of the first directory of `dirs` that can be entered, less `drop`; cleared first when
// `replace`. Nothing is listed when none can be entered.
template <class Keep>
void ListState(const BinoutArchive& a, std::initializer_list<const char*> dirs, Keep keep, bool replace, Names& out) {
    // Clearing comes before any directory is tried, so a replacing call that can enter none leaves
    // an empty list instead of the previous names.
    if (replace) out.clear();
    for (const char* d : dirs) {
        ScopedCd dir(a, d);
        if (!dir.entered()) continue;
        Names entries;
        // The directory has been entered, so its entries are listed as "." and come back without a
        // path.
        a.List(".", entries);
        for (std::string& e : entries)
            if (keep(e)) out.push_back(std::move(e));
        // The first directory that can be entered settles the answer, even if keep refuses all its
        // entries; later candidates are alternatives, not additions.
        return;
    }
}

// Lists the first six-digit state and reports success even when that state cannot be entered; out
// then holds only what replace left in it.
bool Listing(BinoutReaderImp& r, Names& out, const NameSet& drop, bool replace) {
    ListState(
        r.m_archive, {"d000001"}, [&](const std::string& e) { return !In(e, drop); }, replace, out);
    return true;
}

// Handler of the table's last row and of data sub-type 5 in ChamberModelList. The dropped entries
// are bookkeeping such as ids, times and counts, not values to plot.
bool GenericListing(BinoutReaderImp& r, Names& out) {
    static const NameSet drop = {"cycle",     "time", "ids",   "mat",      "nip",          "mtype", "state",
                                 "num_nodal", "nelb", "matid", "bag_data", "chamber_data", "brngid"};
    // A branch whose states are named "d1", "d2" ... is listed from its own first state.
    ListState(
        r.m_archive, {"d000001", "d00000001", "d1"}, [&](const std::string& e) { return !In(e, drop); }, true, out);
    return true;
}

bool ElementListing(BinoutReaderImp& r, Names& out, int kind) {
    // The kind outlives this call: ResolveHistComponent reads m_elemKind later to choose between
    // the shell and solid strain tables.
    r.m_elemKind = kind;
    return Listing(r, out, {"cycle", "time", "ids", "mat", "nip", "iop", "npl", "state"}, true);
}

// Unlike ElementListing this appends to out. The entries iop and npl are hidden only for the
// layered kinds 1 and 2, so a solid (kind 4) that has them still shows them.
bool DetailListing(BinoutReaderImp& r, Names& out, int kind) {
    r.m_elemKind = kind;
    const bool layered = kind == 1 || kind == 2;
    ListState(
        r.m_archive, {"d000001"},
        [&](const std::string& e) {
            return !In(e, {"cycle", "time", "ids", "mat", "nip", "nqt", "locats", "locatn", "state"}) &&
                   !(layered && In(e, {"iop", "npl"}));
        },
        false, out);
    return true;
}

// Builds the list from the fixed tables instead of the directory entries, because a "_hist" state
// packs many components into one dataset. What the first state holds decides which groups are
// named: stresses first, then history variables, then strains.
bool HistElementList(BinoutReaderImp& r, Names& out, int kind) {
    r.m_elemKind = kind;
    const BinoutArchive& a = r.m_archive;
    out.clear();
    ScopedCd first(a, "d000001");
    // Having no first state is not a failure: the caller gets true and an empty list.
    if (!first.entered()) return true;
    const bool hist = a.Query("hist").type > 0;
    const bool strain = a.Query("strain").type > 0;
    AppendNames(HistoryStressNames(), 8, out);
    if (hist) {
        // The lengths of ndata and nhist must cover every id, so the number of ids is found first;
        // without ids there is no first element to take the counts from.
        const VarInfo ids = a.Query("ids");
        std::vector<int> ndata, nhist;
        if (!ids.IsVariable() || ids.length == 0 || !a.ReadInts("ndata", ids.length, ndata) ||
            !a.ReadInts("nhist", ids.length, nhist))
            return false;
        // Each point has 9 values in ndata, and the first element stands for the whole branch.
        // With ndata 27 and nhist 12 there are 3 points and h is 4, which gives the names history1
        // to history3.
        const int nip = ndata[0] / 9;
        // Without points there are no history variables to name.
        if (nip > 0) {
            const long long h = nhist[0] / nip;
            // The count comes from the file, so it is checked before the loop creates that many
            // strings. An h of 1 or less adds no name and needs no check.
            if (h > 1 && !a.CountFits(h)) return false;
            for (long long i = 1; i < h; ++i) out.push_back("history" + std::to_string(i));
        }
    }
    // The kind picks the table: both shell kinds have lower and upper strains, beams (3) have
    // resultants in this place, and solids (4) have six plain strains.
    if (strain) {
        if (kind == 1 || kind == 2)
            AppendNames(ShellStrainNames(), 12, out);
        else if (kind == 3)
            AppendNames(BeamResultantNames(), 6, out);
        else if (kind == 4)
            AppendNames(SolidStrainNames(), 6, out);
    }
    return true;
}

// The chosen id list decides which entries make sense: the same state holds values per node, per
// material and per surface set. An id name outside the groups adds nothing and still succeeds.
bool ThermalList(BinoutReaderImp& r, Names& out) {
    static const std::vector<std::pair<const char*, NameSet>> groups = {
        {"ids", {"temperature", "x_flux", "y_flux", "z_flux", "t_top", "t_bottom"}},
        {"mat ids", {"heat generated", "energy change", "average part temperature"}},
        {"idssfi", {"sumf", "sumfdt", "avtmpf"}},
        {"idssci", {"sumc", "sumcdt", "avtmpc"}},
        {"idssri", {"sumr", "sumrdt", "avtmpr"}},
        {"idssei", {"sume", "sumedt", "avtmpe"}},
    };
    for (const auto& g : groups)
        if (r.m_idName == g.first)
            ListState(
                r.m_archive, {"d000001"}, [&](const std::string& e) { return In(e, g.second); }, false, out);
    return true;
}

// Each id list has its values in a different place: "ids" directly in the state, "pid" under
// bag_data and "chamber_uid" under chamber_data. Only entries that are both present in the file
// and on the matching list are shown.
bool AirbagStatList(BinoutReaderImp& r, Names& out) {
    static const NameSet bag = {"volume",    "pressure",   "internal_energy", "dm_dt_in",     "density",
                                "dm_dt_out", "total_mass", "gas_temp",        "surface_area", "reaction"};
    static const NameSet parts = {"pressure",       "por_leak",    "vent_leak", "area_tot",
                                  "area_unblocked", "temperature", "pres+",     "pres-"};
    const BinoutArchive& a = r.m_archive;
    if (r.m_idName == "ids") {
        ListState(
            a, {"d000001"}, [&](const std::string& e) { return In(e, bag); }, false, out);
    } else if (r.m_idName == "pid") {
        // The state has to be entered first, because the "bag_data" given to ListState below is
        // relative to it. If the state cannot be entered, nothing is added.
        ScopedCd first(a, "d000001");
        if (first.entered())
            ListState(
                a, {"bag_data"}, [&](const std::string& e) { return In(e, parts); }, false, out);
    } else if (r.m_idName == "chamber_uid") {
        ScopedCd first(a, "d000001");
        if (first.entered())
            ListState(
                a, {"chamber_data"}, [&](const std::string& e) { return In(e, bag) || e == "transE"; }, false, out);
    }
    return true;
}

// The entries of the first node's (or element's) mode directory of the first state.
void ModeDirectoryNames(BinoutReaderImp& r, Names& out) {
    // Mode directories are looked for only when the metadata gives a positive mode count, so
    // without one the list stays as it was.
    if (r.m_archive.ReadInt("metadata/n_mode", 0) > 0)
        ListState(
            r.m_archive, {"d000001/n000001"}, [](const std::string&) { return true; }, false, out);
}

// Names come from the fixed tables, and metadata counts decide how long a prefix is shown.
// Sub-types 1 to 4 are packed and use the tables, while 5 lists mode directories. A branch or
// sub-type that matches no case gives an empty list and true.
bool FrequencyList(BinoutReaderImp& r, Names& out) {
    const BinoutArchive& a = r.m_archive;
    const std::string& b = r.m_branch;
    const int sub = r.m_dataSub;
    const bool steady = sub >= 1 && sub <= 4;
    out.clear();
    auto meta = [&](const char* name) { return a.ReadInt(std::string("metadata/") + name, 0); };
    // Six displacement components mean that rotations are stored as well, hence all 18 names;
    // otherwise only the 9 translational ones are shown.
    if (b == "/nodout_ssd") {
        if (steady)
            AppendNames(NodalSteadyStateNames(), meta("n_disp_comp") == 6 ? 18 : 9, out);
        else if (sub == 5)
            ModeDirectoryNames(r, out);
    } else if (b == "/nodout_psd") {
        AppendNames(NodalRandomNames(), 9, out);
    } else if (b == "/nodout_spcm") {
        AppendNames(NodalSpectrumNames(), 9, out);
    } else if (b == "/nodfor_ssd") {
        AppendNames(NodalForceNames(), 6, out);
    } else if (BranchIn(b, {"/elout_ssd/beam", "/elout_ssd/solid", "/elout_ssd/thickshell", "/elout_ssd/shell"})) {
        if (sub == 5) {
            ModeDirectoryNames(r, out);
        } else if (steady) {
            // The component count tells whether strains follow the stresses. For thick shells the
            // limit grows with the points: with maxint 3 it is 21, so ncomp 21 gives 6 names and
            // ncomp 33 gives 18. The LL suffix keeps that product in 64 bits.
            const long long c = meta("ncomp");
            if (b == "/elout_ssd/beam")
                AppendNames(BeamSpectralNames(), c <= 6 ? 6 : 11, out);
            else if (b == "/elout_ssd/solid")
                AppendNames(SolidSpectralNames(), c <= 7 ? 6 : 12, out);
            else if (b == "/elout_ssd/thickshell")
                AppendNames(ShellSpectralNames(), c > 7LL * meta("maxint") ? 18 : 6, out);
            else
                AppendNames(ShellSpectralNames(), c <= 33 ? 6 : 18, out);
        }
    } else if (b == "/elout_psd/beam") {
        // In the "/elout_psd" branches a strain count of zero or less cuts the list to the first 6
        // names; each element type has its own count entry.
        AppendNames(BeamSpectralNames(), meta("n_strnb_comp") <= 0 ? 6 : 11, out);
    } else if (b == "/elout_psd/solid") {
        AppendNames(SolidSpectralNames(), meta("n_strnh_comp") <= 0 ? 6 : 12, out);
    } else if (b == "/elout_psd/thickshell") {
        AppendNames(ShellSpectralNames(), meta("n_strnt_comp") <= 0 ? 6 : 18, out);
    } else if (b == "/elout_psd/shell") {
        AppendNames(ShellSpectralNames(), meta("n_strns_comp") <= 0 ? 6 : 18, out);
    } else if (b == "/elout_spcm/beam") {
        // This flag is read from the branch itself, not from its metadata directory.
        AppendNames(BeamSpectralNames(), a.ReadInt("beamip", 0) <= 0 ? 6 : 11, out);
    } else if (b == "/elout_spcm/solid") {
        AppendNames(SolidSpectralNames(), 6, out);
    } else if (BranchIn(b, {"/elout_spcm/thickshell", "/elout_spcm/shell"})) {
        AppendNames(ShellSpectralNames(), 6, out);
    }
    return true;
}

bool BagListing(BinoutReaderImp& r, Names& out) {
    // This call must come first because it clears out; the bag_data entries are appended
    // afterwards. The name bag_data itself is dropped here since its contents are listed in its
    // place.
    Listing(r, out, {"cycle", "time", "bag_data", "ids", "mat", "nip", "mtype", "state", "num_nodal"}, true);
    const VarInfo bag = r.m_archive.Query("d000001/bag_data");
    if (bag.IsDirectory() && bag.length > 0)
        ListState(
            r.m_archive, {"d000001/bag_data"}, [](const std::string&) { return true; }, false, out);
    return true;
}

// Entries of a sub-directory of the first state (six-digit name, else eight), less "nt_species";
// false when it cannot be entered.
bool StateSubdirList(BinoutReaderImp& r, Names& out, const char* sub) {
    const BinoutArchive& a = r.m_archive;
    for (const char* state : {"d000001", "d00000001"}) {
        ScopedCd first(a, state);
        if (!first.entered()) continue;
        ScopedCd dir(a, sub);
        // Once a state name has matched, a missing sub-directory is final: the eight-digit name is
        // not tried after it.
        if (!dir.entered()) return false;
        ListState(
            a, {"."}, [](const std::string& e) { return e != "nt_species"; }, true, out);
        return true;
    }
    return false;
}

bool ChamberModelList(BinoutReaderImp& r, Names& out) {
    // The sub-type selects one part of the branch. Sub-type 7 offers nt_species alone, the entry
    // that 6 and 8 leave out of their directory listings. Any value outside 5 to 8 is refused.
    switch (r.m_dataSub) {
    case 5: return GenericListing(r, out);
    case 6: return StateSubdirList(r, out, "bag_data");
    case 7: out.assign(1, "nt_species"); return true;
    case 8: return StateSubdirList(r, out, "chamber_data");
    default: return false;
    }
}

bool ParticleBagList(BinoutReaderImp& r, Names& out) {
    // Refused before the archive is touched, so out stays unchanged for other sub-types.
    if (r.m_dataSub != 9 && r.m_dataSub != 10) return false;
    const bool parts = r.m_dataSub == 10;
    const BinoutArchive& a = r.m_archive;
    // Eight-digit states hold "bag00000001"; six-digit states "bag000001".
    static const std::pair<const char*, const char*> layouts[] = {{"d00000001", "bag00000001"},
                                                                  {"d000001", "bag000001"}};
    for (const auto& l : layouts) {
        ScopedCd state(a, l.first);
        if (!state.entered()) continue;
        ScopedCd bag(a, l.second);
        if (!bag.entered()) return false;
        // One test serves both sub-types: with parts true the entries containing "part_" are kept,
        // with parts false the ones without it.
        ListState(
            a, {"."}, [&](const std::string& e) { return (e.find("part_") != std::string::npos) == parts; }, true, out);
        return true;
    }
    return false;
}

// Maps branches to the functions that list them. The handlers are plain function pointers, so a
// lambda here cannot capture anything and has to spell out its element kind or drop list.
const std::vector<BranchRule<ComponentReader>>& ComponentTable() {
    static const std::vector<BranchRule<ComponentReader>> table = {
        {{"/elout/beam_hist"}, {}, [](BinoutReaderImp& r, Names& o) { return HistElementList(r, o, 3); }},
        {{"/elout/solid_hist"}, {}, [](BinoutReaderImp& r, Names& o) { return HistElementList(r, o, 4); }},
        {{"/elout/shell_hist"}, {}, [](BinoutReaderImp& r, Names& o) { return HistElementList(r, o, 1); }},
        {{"/elout/thickshell_hist"}, {}, [](BinoutReaderImp& r, Names& o) { return HistElementList(r, o, 2); }},
        {{"/tprint"}, {}, ThermalList},
        {{"/pg_stat"}, {}, AirbagStatList},
        {{"/elout/shell"}, {}, [](BinoutReaderImp& r, Names& o) { return ElementListing(r, o, 1); }},
        {{"/elout/thickshell"}, {}, [](BinoutReaderImp& r, Names& o) { return ElementListing(r, o, 2); }},
        {{"/eloutdet/solid"}, {}, [](BinoutReaderImp& r, Names& o) { return DetailListing(r, o, 4); }},
        {{"/eloutdet/shell"}, {}, [](BinoutReaderImp& r, Names& o) { return DetailListing(r, o, 1); }},
        {{"/eloutdet/thickshell"}, {}, [](BinoutReaderImp& r, Names& o) { return DetailListing(r, o, 2); }},
        {{"/nodout_ssd", "/nodout_psd", "/nodout_spcm", "/nodfor_ssd"},
         {"/elout_ssd", "/elout_psd", "/elout_spcm"},
         FrequencyList},
        {{"/swforc"},
         {},
         [](BinoutReaderImp& r, Names& o) {
             // The final false makes this row append to the list, as does "/glstat" below; the
             // later Listing rows pass true and start from an empty one.
             return Listing(r, o, {"failure_time", "time", "max_failure", "max_failure_time", "emom"}, false);
         }},
        {{"/glstat"},
         {},
         [](BinoutReaderImp& r, Names& o) {
             return Listing(r, o, {"cycle", "time", "ts_eltype", "ts_element", "num_bad_shells"}, false);
         }},
        {{"/cpm_sensor"}, {}, GenericListing},
        {{"/abstat_pbm"}, {}, BagListing},
        {{"/abstat_cpm"}, {}, ChamberModelList},
        {{"/demtrh"},
         {},
         [](BinoutReaderImp& r, Names& o) {
             return Listing(r, o, {"fiop", "time"}, true);
         }},
        {{"/traleh"},
         {},
         [](BinoutReaderImp& r, Names& o) {
             return Listing(r, o, {"iop", "time"}, true);
         }},
        {{"/pllyout"},
         {},
         [](BinoutReaderImp& r, Names& o) {
             return Listing(r, o, {"beam1", "beam2", "cycle", "time"}, true);
         }},
        {{"/dbfsi"},
         {},
         [](BinoutReaderImp& r, Names& o) {
             return Listing(r, o, {"flux", "id", "pleak", "time"}, true);
         }},
        {{"/abstat_cpg"}, {}, ParticleBagList},
        {{}, {}, GenericListing},
    };
    return table;
}

}  // namespace

// The name is stored unchecked, and true says nothing about whether it exists; HoldsComponent
// answers that.
bool BinoutReaderImp::SetComponent(const std::string& name) {
    m_component = name;
    return true;
}

bool BinoutReaderImp::GetComponent(std::vector<std::string>& names) {
    // The row is used without a null test, so the table must keep a row that matches every branch.
    const auto* row = FindRule(ComponentTable(), m_branch);
    return AnswerList(names, [&](Names& list) { return row->handler(*this, list); });
}

namespace {

// A name of the packed column tables, or a history variable "history<n>": the packed branches
// read these by column, whatever the current list shows.
bool IsPackedColumnName(const std::string& name) {
    // At least one digit must follow, and nothing but digits: "history12" passes, while "history"
    // and "history1a" do not.
    if (name.size() > 7 && name.compare(0, 7, "history") == 0 &&
        name.find_first_not_of("0123456789", 7) == std::string::npos)
        return true;
    // Taking addresses is fine here because the tables are static and outlive the loop.
    for (const NameTable* t : {&HistoryStressNames(), &ShellStrainNames(), &SolidStrainNames(), &BeamResultantNames(),
                               &NodalSteadyStateNames(), &NodalRandomNames(), &NodalSpectrumNames(), &NodalForceNames(),
                               &SolidSpectralNames(), &ShellSpectralNames(), &BeamSpectralNames()})
        for (const NamedColumn& c : *t)
            if (name == c.name) return true;
    return false;
}

// A dataset of that name in `dir` or in a directory up to `depth` levels below it (the bag, chamber
// and mode directories of a state).
bool HoldsDatasetBelow(const BinoutArchive& a, const std::string& dir, const std::string& name, int depth) {
    // The directory itself is checked before its children, so a dataset near the top is found
    // without listing anything.
    if (a.Query(dir + "/" + name).IsVariable()) return true;
    if (depth == 0) return false;
    Names entries;
    if (!a.List(dir, entries)) return false;
    // Only directories are descended into, each with one level less, so depth 2 covers dir, its
    // children and their children.
    for (const std::string& e : entries)
        if (a.Query(dir + "/" + e).IsDirectory() && HoldsDatasetBelow(a, dir + "/" + e, name, depth - 1)) return true;
    return false;
}

}  // namespace

// Tries the cheaper answers first: the current list, then the packed names and a direct query, and
// only then a search through the first state. Being built on GetComponent, it can also set
// m_elemKind on element branches.
bool BinoutReaderImp::HoldsComponent(const std::string& name) {
    if (name.empty()) return false;
    Names listed;
    if (GetComponent(listed) && std::find(listed.begin(), listed.end(), name) != listed.end()) return true;
    if (IsPackedColumnName(name) || m_archive.Query(name).IsVariable()) return true;
    return HoldsDatasetBelow(m_archive, StateName(m_stateDigits, 1), name, 2);
}

// Sorts a name into a value group by substring and returns its column in that group: comptype 1 is
// stress, 2 history variable, 3 strain or beam resultant. For example "sig_xy" gives type 1 and
// column 4.
int BinoutReaderImp::ResolveHistComponent(const std::string& name, int& comptype) const {
    auto has = [&](const char* s) { return name.find(s) != std::string::npos; };
    if (has("sig") || has("yield") || has("effsg")) {
        comptype = 1;
        return KeyOf(HistoryStressNames(), name);
    }
    if (has("history")) {
        comptype = 2;
        // The number starts right after the seven letters of "history", so "history12" gives 12;
        // the bare word gives 0.
        return name.size() > 7 ? std::atoi(name.c_str() + 7) : 0;
    }
    if (has("eps")) {
        comptype = 3;
        // Strain columns depend on the kind that the last listing recorded: for shells
        // "upper_eps_xx" is column 6, and for solids "eps_xx" is column 0.
        if (m_elemKind == 1 || m_elemKind == 2) return KeyOf(ShellStrainNames(), name);
        if (m_elemKind == 4) return KeyOf(SolidStrainNames(), name);
        return 0;
    }
    // An alias: it gives the same type 1 and column 8 as "yield" in the stress table.
    if (has("plastic_strain")) {
        comptype = 1;
        return 8;
    }
    comptype = 3;
    // Names that fit no group above are looked up as beam resultants, which share type 3 with the
    // strains; "torsion" gives 5.
    return KeyOf(BeamResultantNames(), name);
}

bool BinoutReaderImp::SetQueryType(int type) {
    m_queryType = type;
    return true;
}
