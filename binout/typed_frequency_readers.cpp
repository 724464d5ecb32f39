// Typed readers of the frequency-domain branches: nodal and nodal-force responses and the three
// element families.

#include <cstring>

#include "binout/typed_own_frame.h"

namespace zqbinout {
namespace {

// One row ties an inclusive range of types to its branch root and to a block of four consecutive
// id_kind values starting at firstKind.
struct ElementFamily {
    int first;
    int last;
    const char* root;  // classes beam, solid, thickshell, shell by id_kind firstKind .. firstKind + 3
    int firstKind;
    // When false, the reader leaves m_dataSub as it found it.
    bool setsDataSub;
};

// The ranges do not overlap, so a type matches one row at most. Type 1100 with id_kind 58 takes
// the second row, and 58 - 56 = 2 gives "/elout_psd/thickshell"; id_kind 60 with that type is
// refused.
const ElementFamily kFamilies[] = {
    {1023, 1079, "/elout_ssd/", 44, true},
    {1080, 1122, "/elout_psd/", 56, false},
    {1123, 1145, "/elout_spcm/", 60, false},
};
// Indexed by id_kind - firstKind, so the order must agree with the class numbers that
// ReadFrequencyElements tests.
const char* const kClasses[] = {"beam", "solid", "thickshell", "shell"};

bool StartsWith(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

bool IsBeamValue(const char* c) {
    static const char* const names[] = {"axial",    "shear_s",  "shear_t",  "moment_s",    "moment_t",    "torsion",
                                        "sigma_11", "sigma_12", "sigma_31", "plastic_eps", "axial_strain"};
    for (const char* n : names)
        if (std::strcmp(c, n) == 0) return true;
    return false;
}

bool SelectMode(BinoutReaderImp& r, const BINOUT_Parameter& p) {
    return r.SetFrequencyMode(static_cast<unsigned int>(p.freq_mode));
}

}  // namespace

bool ReadFrequencyElements(BinoutReaderImp& r, int type, const TypedTarget& dst, const BINOUT_Parameter& param) {
    const ElementFamily* fam = nullptr;
    for (const ElementFamily& f : kFamilies)
        if (type >= f.first && type <= f.last) fam = &f;
    if (!fam || param.id_kind < fam->firstKind || param.id_kind > fam->firstKind + 3) return false;
    const int cls = param.id_kind - fam->firstKind;  // 0 beam, 1 solid, 2 thick shell, 3 shell
    r.m_archive.Cd("/");
    if (!r.SetBranch(std::string(fam->root) + kClasses[cls])) return false;
    r.DetectStateDigits();
    // A data_sub outside 1 to 5 falls back to 1 here. The "mod_ctr_" test below looks at the
    // caller's own value, so 7 still refuses those components.
    if (fam->setsDataSub) r.m_dataSub = (param.data_sub >= 1 && param.data_sub <= 5) ? param.data_sub : 1;
    bool handled = false;
    const bool head = ReadHead(r, type, dst, "ids", handled);
    if (handled) return head;
    const char* c = BinoutComponentOf(type);
    if (!c) return false;
    // Doubles() is null for a type with another kind of target, so ReadHead has to take the count
    // and id roles before this dereference.
    std::vector<double>& y = *dst.Doubles();
    const bool beam = cls == 0, solid = cls == 1, layered = cls >= 2;
    // Each test refuses a component that the element class does not carry. "sigma_11" does not
    // match the prefix "sig_", as its fourth letter is "m", and so reaches the beam names. A
    // component that matches no test goes on to the read unchecked.
    if (StartsWith(c, "mod_ctr_")) {
        if (param.data_sub != 5 || !SelectMode(r, param)) return false;
    } else if (StartsWith(c, "sig_")) {
        // Only the layered classes select an integration point; beams and solids skip the call and
        // go on.
        if (layered && !r.SetIpt(static_cast<unsigned int>(param.ipt))) return false;
    } else if (StartsWith(c, "lower_") || StartsWith(c, "upper_")) {
        if (!layered) return false;
    } else if (StartsWith(c, "eps_")) {
        if (!solid) return false;
    } else if (IsBeamValue(c)) {
        if (!beam) return false;
        // The third family reads its last five beam values at an integration point.
        if (fam->first == 1123 && type >= 1141 && !r.SetIpt(static_cast<unsigned int>(param.ipt))) return false;
    }
    return ReadTableHistory(r, type, y, param);
}

bool ReadNodoutSsd(BinoutReaderImp& r, int type, const TypedTarget& dst, const BINOUT_Parameter& param) {
    if (!EnterOwnBranch(r, "nodout_ssd")) return false;
    // Unlike the element families there is no fallback to 1: a value outside 1 to 5 refuses even
    // the counts and id lists.
    if (param.data_sub < 1 || param.data_sub > 5) return false;
    r.m_dataSub = param.data_sub;
    bool handled = false;
    const bool head = ReadHead(r, type, dst, "ids", handled);
    if (handled) return head;
    // The mode is selected only for the types from this one up, and only once data_sub is known to
    // be 5.
    if (type >= BINOUT_NODOUT_SSD_MOD_CTR_RX && (param.data_sub != 5 || !SelectMode(r, param))) return false;
    return ReadTableHistory(r, type, *dst.Doubles(), param);
}

bool ReadNodforSsd(BinoutReaderImp& r, int type, const TypedTarget& dst, const BINOUT_Parameter& param) {
    if (!EnterOwnBranch(r, "nodfor_ssd")) return false;
    // This picks the id list for the head roles only. A history gets its list from id_kind in
    // SelectId, where 42 means "node_id" and 43 "group_id".
    const bool group = type == BINOUT_NODFOR_SSD_GROUP_ID_NUM || type == BINOUT_NODFOR_SSD_GROUP_ID;
    bool handled = false;
    const bool head = ReadOwnHead(r, type, dst, group ? "group_id" : "node_id", handled);
    if (handled) return head;
    r.m_dataSub = (param.data_sub >= 1 && param.data_sub <= 4) ? param.data_sub : 1;
    return ReadTableHistory(r, type, *dst.Doubles(), param);
}

}  // namespace zqbinout
