// Typed readers of the element output (elout) and the detailed element output (eloutdet).

#include <cstdio>

#include "binout/typed_own_frame.h"

namespace zqbinout {
namespace {

// One element class: the directory tried first, the one used when that cannot be entered, and the
// number stored in m_elemKind.
struct ElementClass {
    const char* plain;
    const char* hist;
    int elemKind;  // 1 shell, 2 thick shell, 3 beam, 4 solid
};

// elout by id_kind 1 to 4.
const ElementClass kEloutClasses[] = {
    {"/elout/beam", "/elout/beam_hist", 3},
    {"/elout/shell", "/elout/shell_hist", 1},
    {"/elout/solid", "/elout/solid_hist", 4},
    {"/elout/thickshell", "/elout/thickshell_hist", 2},
};

// Ordered as the strain types are, since ReadElout indexes it with type - 427.
const char* const kStrainNames[] = {"eps_xx", "eps_yy", "eps_zz", "eps_xy", "eps_yz", "eps_zx"};

// The three selectors return false when the reader does not accept the value, which ends the read.
// The cast turns a negative number into a large one, -1 into 4294967295.
bool SelectIpt(BinoutReaderImp& r, const BINOUT_Parameter& p) { return r.SetIpt(static_cast<unsigned int>(p.ipt)); }
bool SelectNpl(BinoutReaderImp& r, const BINOUT_Parameter& p) { return r.SetNpl(static_cast<unsigned int>(p.npl)); }
bool SelectNqt(BinoutReaderImp& r, const BINOUT_Parameter& p) { return r.SetNqt(static_cast<unsigned int>(p.nqt)); }

// A component read for the selected id without the component table (strains by surface, history variables).
bool ReadNamedHistory(BinoutReaderImp& r, const std::string& name, std::vector<double>& dst) {
    // Only the component is set here, so the caller must have selected the id, and the point where
    // one is needed, beforehand.
    r.SetComponent(name);
    return r.ReadChosenHistory(dst);
}

}  // namespace

bool ReadElout(BinoutReaderImp& r, int type, const TypedTarget& dst, const BINOUT_Parameter& param) {
    if (param.id_kind < 1 || param.id_kind > 4) return false;
    const ElementClass& c = kEloutClasses[param.id_kind - 1];
    r.m_archive.Cd("/");
    r.m_elemKind = c.elemKind;
    bool hist = false;
    // The plain directory wins when both exist. The hist one has another layout, so its reader
    // replaces the one the dispatch set before this call.
    if (!r.SetBranch(c.plain)) {
        if (!r.SetBranch(c.hist)) return false;
        hist = true;
        r.m_history = &BinoutReaderImp::ReadHistBranchHistory;
    }
    r.DetectStateDigits();
    bool handled = false;
    const bool head = ReadHead(r, type, dst, "ids", handled);
    if (handled) return head;
    // Taken only after the head values are done, because those may write to an id or string list
    // instead.
    std::vector<double>& y = *dst.Doubles();
    const bool beam = c.elemKind == 3, shell = c.elemKind == 1, solid = c.elemKind == 4;
    if (type == BINOUT_ELOUT_HISTORY_VAR) {
        if (!r.SetId(static_cast<unsigned int>(param.id)) || !SelectIpt(r, param)) return false;
        // The number is not padded: ihv 3 reads "history3".
        return ReadNamedHistory(r, "history" + std::to_string(param.ihv), y);
    }
    if (type >= BINOUT_ELOUT_EPS_XX && type <= BINOUT_ELOUT_EPS_ZX) {
        if (beam) return false;  // beams have no strain surfaces
        if (solid) {
            // Solids in the plain directory are read without an integration point; the hist form
            // needs one.
            if (hist && !SelectIpt(r, param)) return false;
            return ReadTableHistory(r, type, y, param);
        }
        if (param.data_sub != 8 && param.data_sub != 9) return false;
        // With data_sub 9, type 430 has index 3 and reads "upper_eps_xy".
        const std::string name = std::string(param.data_sub == 8 ? "lower_" : "upper_") + kStrainNames[type - 427];
        if (!r.SetId(static_cast<unsigned int>(param.id))) return false;
        if (hist && !SelectIpt(r, param)) return false;
        return ReadNamedHistory(r, name, y);
    }
    // Point histories: the selectors of the class and form.
    if (!solid || hist)
        if (!SelectIpt(r, param)) return false;
    // Plain shells need a layer as well as a point. Beams, thick shells and the hist forms need
    // the point alone, and plain solids neither.
    if (shell && !hist && !SelectNpl(r, param)) return false;
    return ReadTableHistory(r, type, y, param);
}

bool ReadEloutdet(BinoutReaderImp& r, int type, const TypedTarget& dst, const BINOUT_Parameter& param) {
    static const char* const kBranches[] = {"/eloutdet/solid", "/eloutdet/shell", "/eloutdet/thickshell",
                                            "/eloutdet/nodavg"};
    // Parallel to kBranches, both indexed by id_kind - 48. The 0 of nodavg leaves m_elemKind as it
    // was.
    static const int kKinds[] = {4, 1, 2, 0};
    if (param.id_kind < 48 || param.id_kind > 51) return false;
    const int k = param.id_kind - 48;
    r.m_archive.Cd("/");
    if (kKinds[k]) r.m_elemKind = kKinds[k];
    if (!r.SetBranch(kBranches[k])) return false;
    r.DetectStateDigits();
    bool handled = false;
    const bool head = ReadHead(r, type, dst, "ids", handled);
    if (handled) return head;
    std::vector<double>& y = *dst.Doubles();
    const bool nodavg = param.id_kind == 51;
    if (nodavg) r.m_history = &BinoutReaderImp::ReadPlainHistory;  // averaged at the nodes: no element layout
    // Splits the types in two: from here on they exist only for nodavg, and the earlier ones only
    // for the three element kinds.
    if (type >= BINOUT_ELOUTDET_LOWER_SIG_XX) return nodavg && ReadTableHistory(r, type, y, param);
    if (nodavg) return false;
    const bool solidKind = param.id_kind == 48, shellKind = param.id_kind == 49;
    // Kinds 0 and 6 address an integration point, with a layer too for shells and thick shells.
    if (param.data_sub == 0 || param.data_sub == 6) {
        if (!SelectIpt(r, param)) return false;
        if (!solidKind && !SelectNpl(r, param)) return false;
    } else if (param.data_sub == 7) {
        // Kind 7 addresses an nqt value; shells need the integration point as well, so a solid or
        // thick shell ignores param.ipt here.
        if (shellKind && !SelectIpt(r, param)) return false;
        if (!SelectNqt(r, param)) return false;
    } else {
        return false;  // no such point kind
    }
    return ReadTableHistory(r, type, y, param);
}

}  // namespace zqbinout
