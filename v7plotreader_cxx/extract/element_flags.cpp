// Availability flags of the element classes, ALE groups and multisolver domains: one byte each,
// decided from control words, state-record copies and nested counts and flags. An absent class
// answers 0, never an error of its own.
#include <algorithm>
#include <set>
#include <vector>

#include <zqreader/datatypes.h>

#include "common/stored_items.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/extract/element_layouts.h"
#include "v7plotreader_cxx/extract/element_support.h"
#include "v7plotreader_cxx/extract/multisolver_access.h"

namespace zqextract {
namespace {

// What one flag decision may ask.
class Ask {
public:
    explicit Ask(const ItemCall& c) : c_(c), r_(c.reader) {}

    const V7plotReaderImpRaw& reader() const { return r_; }
    // Each mesh of an adaptive family restates its control words and classes: a state it holds is
    // decided by its own mesh, so that a later mesh's solids are announced where the first mesh
    // has none. Without such a state, and on a family of one mesh, the first.
    int control(int i) const { return RawAccess::MeshCw(r_, i, meshState()); }
    int count(int type) const { return NestedInt(r_, type, c_.param); }
    int meshState() const {
        const int i = c_.param.ist;
        return RawAccess::Adaptive(r_) && i >= 0 && i < RawAccess::NumStates(r_) ? i : 0;
    }
    V7P_Parameter atMesh() const {
        V7P_Parameter p(c_.param);
        p.ist = meshState();
        return p;
    }
    int meshCount(int type) const { return NestedInt(r_, type, atMesh()); }
    bool flag(int type) const { return NestedFlag(r_, type, c_.param); }
    bool meshFlag(int type) const { return NestedFlag(r_, type, atMesh()); }
    bool typeA() const { return control(cw::FILE_TYPE) == -1 || control(cw::FILE_TYPE) == -11; }

    // The state whose control-word copies decide: ist in an adaptive family, else 0.
    StateRecord s() const {
        const int i = RawAccess::Adaptive(r_) ? c_.param.ist : 0;
        if (i < 0) Fail(adaptiveMessage_, 3);
        if (i >= RawAccess::NumStates(r_)) Fail("ist exceeds range!", 3);
        return RawAccess::State(r_, i);
    }
    void setAdaptiveMessage(const char* m) { adaptiveMessage_ = m; }

    // Records carry resultant or point words beyond the six resultants.
    bool beamTest() const {
        return BeamLayout{s().beamWords, RawAccess::Extra(r_, cw::extra::BEAM_HISTORY_WORDS), 0}.HasPointWords();
    }

    const ItemCall& call() const { return c_; }

private:
    const ItemCall& c_;
    V7plotReaderImpRaw& r_;
    const char* adaptiveMessage_ = "adaptive needs ist!";
};

using Decide = bool (*)(const Ask&);

// ---- solids ----
bool SolidIds(const Ask& a) { return a.meshCount(V7P_NUM_SOLID) > 0 && a.flag(V7P_HAS_IDS); }
bool SolidStress(const Ask& a) {
    const bool stored =
        a.typeA() ? RawAccess::StressGroups(a.reader()) != 0 : RawAccess::SolidStressFlag(a.reader()) != 0;
    return stored && a.control(cw::SOLID_WORDS) > 0 && a.meshCount(V7P_NUM_SOLID) > 0;
}
bool SolidEps(const Ask& a) {
    if (a.typeA()) return SolidStress(a);
    return a.control(cw::SOLID_PLASTIC_STRAIN_FLAG) != 0 && a.control(cw::SOLID_WORDS) > 0 &&
           a.meshCount(V7P_NUM_SOLID) > 0;
}
bool SolidStrain(const Ask& a) { return a.meshCount(V7P_NUM_SOLID) > 0 && a.flag(V7P_HAS_STRAIN); }
bool SolidStrainRate(const Ask& a) {
    return a.meshCount(V7P_NUM_SOLID) > 0 && a.meshFlag(V7P_HAS_NODE_COORDINATES) &&
           a.meshFlag(V7P_HAS_NODE_VELOCITIES);
}
bool SolidPlastic(const Ask& a) { return a.meshCount(V7P_NUM_SOLID) > 0 && a.flag(V7P_HAS_PLASTIC_STRAIN); }
bool SolidThermal(const Ask& a) { return a.meshCount(V7P_NUM_SOLID) > 0 && a.flag(V7P_HAS_THERMAL_STRAIN); }
bool SolidHistory(const Ask& a) {
    return a.meshCount(V7P_NUM_SOLID) > 0 && a.control(cw::SOLID_WORDS) > 0 &&
           a.meshCount(V7P_SOLID_HISTORY_VAR_NUM) != 0;
}

// ---- thick shells ----
bool TshellIds(const Ask& a) { return a.meshCount(V7P_NUM_TSHELL) > 0 && a.flag(V7P_HAS_IDS); }
bool TshellStored(const Ask& a, int flagIndex) {
    const StateRecord& s = a.s();
    const bool stored = a.typeA() ? RawAccess::StressGroups(a.reader()) != 0 : s.shellOutputFlags[flagIndex] != 0;
    return stored && s.tshellWords > 0 && a.count(V7P_NUM_TSHELL) > 0;
}
bool TshellStress(const Ask& a) { return TshellStored(a, 0); }
bool TshellEps(const Ask& a) { return TshellStored(a, 1); }
bool TshellStrain(const Ask& a) { return a.count(V7P_NUM_TSHELL) > 0 && a.flag(V7P_HAS_STRAIN); }
bool TshellStrainRate(const Ask& a) {
    return a.count(V7P_NUM_TSHELL) > 0 && a.meshFlag(V7P_HAS_NODE_COORDINATES) && a.meshFlag(V7P_HAS_NODE_VELOCITIES);
}
bool TshellHistory(const Ask& a) {
    const StateRecord& s = a.s();
    return s.shellHistoryWords != 0 && s.tshellWords > 0 && a.count(V7P_NUM_TSHELL) > 0;
}

// ---- beams ----
bool BeamIds(const Ask& a) { return a.meshCount(V7P_NUM_BEAM) > 0 && a.flag(V7P_HAS_IDS); }
bool BeamResultants(const Ask& a) { return a.meshCount(V7P_NUM_BEAM) != 0; }
bool BeamPoints(const Ask& a) { return a.beamTest() && a.s().beamWords > 0 && a.count(V7P_NUM_BEAM) > 0; }
bool BeamHistory(const Ask& a) {
    return a.control(cw::NUM_EXTRA_WORDS) != 0 && a.control(cw::BEAM_WORDS) > 0 && a.meshCount(V7P_NUM_BEAM) > 0;
}

// ---- shells ----
bool ShellIds(const Ask& a) { return a.meshCount(V7P_NUM_SHELL) > 0 && a.flag(V7P_HAS_IDS); }
bool ShellStored(const Ask& a, int flagIndex) {
    const StateRecord& s = a.s();
    const bool stored =
        a.typeA() && flagIndex == 0 ? RawAccess::StressGroups(a.reader()) != 0 : s.shellOutputFlags[flagIndex] != 0;
    return stored && s.shellWords > 0 && a.count(V7P_NUM_SHELL) > 0;
}
bool ShellStress(const Ask& a) { return ShellStored(a, 0); }
bool ShellEps(const Ask& a) {
    if (a.typeA()) return ShellStored(a, 0);
    return ShellStored(a, 1);
}
bool ShellStrain(const Ask& a) { return a.meshCount(V7P_NUM_SHELL) > 0 && a.flag(V7P_HAS_STRAIN); }
bool ShellStrainRate(const Ask& a) {
    return a.meshCount(V7P_NUM_SHELL) > 0 && a.meshFlag(V7P_HAS_NODE_COORDINATES) &&
           a.meshFlag(V7P_HAS_NODE_VELOCITIES);
}
bool ShellPlastic(const Ask& a) { return a.meshCount(V7P_NUM_SHELL) > 0 && a.flag(V7P_HAS_PLASTIC_STRAIN); }
bool ShellThermal(const Ask& a) { return a.meshCount(V7P_NUM_SHELL) > 0 && a.flag(V7P_HAS_THERMAL_STRAIN); }
bool Thickness(const Ask& a) {
    return a.meshCount(V7P_NUM_SHELL) > 0 && a.control(cw::SHELL_THICKNESS_FLAG) != 0 &&
           a.control(cw::NUM_SHELLS) != 0 && a.control(cw::SHELL_WORDS) > 0;
}
bool ShellDependent(const Ask& a) {
    const StateRecord& s = a.s();
    return a.meshCount(V7P_NUM_SHELL) > 0 && s.shellOutputFlags[3] != 0 && a.control(cw::NUM_SHELLS) != 0;
}
bool ShellHistory(const Ask& a) {
    const StateRecord& s = a.s();
    return s.shellHistoryWords != 0 && s.shellWords > 0 && a.count(V7P_NUM_SHELL) > 0;
}
bool ShellResultants(const Ask& a) { return ShellStored(a, 2); }
bool ShellEnergy(const Ask& a) { return ShellStored(a, 3); }

// ---- particles ----
bool SphAny(const Ask& a) { return a.meshCount(V7P_NUM_SPH) >= 1; }
// The strain words the flag list stores, as the items decide them.
bool SphStrainStored(const Ask& a, int item) {
    return a.meshCount(V7P_NUM_SPH) > 0 && !UnstoredAs(a.call().reader, item, a.call().param);
}
bool SphStrain(const Ask& a) { return SphStrainStored(a, V7P_SPH_STRAIN); }
bool SphStrainRate(const Ask& a) { return SphStrainStored(a, V7P_SPH_STRAIN_RATE); }

// ---- frequency-domain, fatigue and acoustic variants ----
// These kinds' records hold their own quantities where the ordinary results would lie, and the
// ordinary items refuse them: the variants decide by the records' words as the ordinary flags
// would, not by those items.
bool FreqSolidStress(const Ask& a) { return SolidStress(a); }
bool FreqSolidStrain(const Ask& a) { return SolidStrain(a); }
bool FreqTshellStress(const Ask& a) { return TshellStress(a); }
bool FreqTshellStrain(const Ask& a) { return TshellStrain(a); }
bool FreqBeam(const Ask& a) { return a.call().type - 54 < V7P_HAS_BEAM_AXIAL_STRESS ? BeamResultants(a) : BeamPoints(a); }
bool FreqShellStress(const Ask& a) { return ShellStress(a); }
bool FreqShellStrain(const Ask& a) { return ShellStrain(a); }
bool FtgSolid(const Ask& a) {
    return a.flag(V7P_HAS_FTG) && RawAccess::SolidStressFlag(a.reader()) != 0 && a.control(cw::SOLID_WORDS) > 0 &&
           a.count(V7P_NUM_SOLID) > 0;
}
bool FtgTshell(const Ask& a) {
    const StateRecord& s = a.s();
    return a.flag(V7P_HAS_FTG) && s.shellOutputFlags[0] != 0 && s.tshellWords > 0 && a.count(V7P_NUM_TSHELL) > 0;
}
bool FtgBeam(const Ask& a) { return a.flag(V7P_HAS_FTG) && BeamPoints(a); }
bool FtgShell(const Ask& a) {
    const StateRecord& s = a.s();
    return a.flag(V7P_HAS_FTG) && s.shellOutputFlags[0] != 0 && s.shellWords > 0 && a.count(V7P_NUM_SHELL) > 0;
}
bool AccShell(const Ask& a) { return a.flag(V7P_HAS_ACC) && ShellStress(a); }

// ---- ALE groups ----
// The ALE materials belong to the solids (3-D) or the shells (2-D) when no element of the
// other classes uses one of them.
// Records of `width` ints, asked in the reader's own width; the material is the last.
bool UsesAny(const Ask& a, int connectivity, int n, int width, const std::vector<std::int32_t>& ale) {
    const std::vector<std::int64_t> recs =
        NestedInts(a.call().reader, connectivity, std::int64_t(n) * width, a.call().param);
    std::set<std::int64_t> mats;
    for (int i = 0; i < n; ++i) mats.insert(recs[static_cast<std::size_t>(i) * width + width - 1]);
    return std::any_of(ale.begin(), ale.end(), [&](std::int32_t id) { return mats.count(id) != 0; });
}

bool AleTest(const Ask& a, bool threeD) {
    if (a.count(threeD ? V7P_NUM_SOLID : V7P_NUM_SHELL) <= 0) return false;
    const int n = a.control(cw::NUM_ALE_MATS);
    if (n <= 0) return false;
    // The ids as the item of the ALE material ids answers them (n of them, the list's own length).
    const std::vector<std::int64_t> ids = NestedInts(a.call().reader, V7P_ALE_MATERIAL_IDS, n, a.call().param);
    const std::vector<std::int32_t> ale(ids.begin(), ids.end());
    if (threeD) {
        const int shells = a.count(V7P_NUM_SHELL);
        if (shells > 0 && UsesAny(a, V7P_SHELL_CONNECTIVITY_MAT, shells, 9, ale)) return false;
    } else {
        const int solids = a.count(V7P_NUM_SOLID);
        if (solids > 0 && UsesAny(a, V7P_SOLID_CONNECTIVITY_MAT, solids, 11, ale)) return false;
    }
    const int beams = a.count(V7P_NUM_BEAM);
    if (beams > 0 && UsesAny(a, V7P_BEAM_CONNECTIVITY_THIRD_MAT, beams, 6, ale)) return false;
    return true;
}
bool Ale3D(const Ask& a) { return AleTest(a, true); }
bool Ale3DSpecies(const Ask& a) { return AleTest(a, true) && a.control(cw::ALE_FLUID_GROUPS) < 0; }
bool Ale2D(const Ask& a) { return AleTest(a, false); }
bool Ale2DSpecies(const Ask& a) { return AleTest(a, false) && a.control(cw::ALE_FLUID_GROUPS) < 0; }

// ---- multisolver domains and interface-force segments ----
bool DomainPartName(const Ask& a) { return a.call().param.ipart < a.count(V7P_MS_NUM_PART_NAME); }
bool DomainItem(const Ask& a) {
    const V7plotReaderImpRaw& r = a.reader();
    const int type = ms::DomainType(r, ms::DomainIndex(r, a.call().param));
    switch (a.call().type) {
    case V7P_MS_DOMAIN_HAS_NODE_IDS: return true;
    case V7P_MS_DOMAIN_HAS_ELEM_IDS: return IsItemExist4Solver(msitem::USER_ELEMENT_NUMBERS, type);
    default: return IsItemExist4Solver(msitem::PARTS_LIST, type);
    }
}
bool SegmentIds(const Ask& a) { return RawAccess::IsInfDatabase(a.reader()) != 0 && a.flag(V7P_HAS_SHELL_IDS); }

struct FlagRow {
    int first, last;
    Decide decide;
    const char* adaptive;  // message for a missing ist on an adaptive family; null: the default
};

const FlagRow kRows[] = {
    {42, 42, SolidIds, nullptr},
    {43, 44, SolidStress, nullptr},
    {45, 45, SolidEps, nullptr},
    {46, 46, SolidStrain, nullptr},
    {47, 47, SolidStrainRate, nullptr},
    {48, 48, SolidPlastic, nullptr},
    {49, 49, SolidThermal, nullptr},
    {50, 50, SolidHistory, nullptr},
    {51, 51, TshellIds, nullptr},
    {52, 53, TshellStress, "V7P_HAS_TSHELL_STRESS: adaptive needs ist!"},
    {54, 54, TshellEps, "V7P_HAS_TSHELL_EFFECTIVE_PLASTIC_STRAIN: adaptive needs ist!"},
    {55, 55, TshellStrain, nullptr},
    {56, 56, TshellStrainRate, nullptr},
    {57, 57, TshellHistory, "V7P_HAS_TSHELL_HISTORY_VAR: adaptive needs ist!"},
    {58, 58, BeamIds, nullptr},
    {59, 64, BeamResultants, nullptr},
    {65, 69, BeamPoints, nullptr},
    {70, 70, BeamHistory, nullptr},
    {71, 71, ShellIds, nullptr},
    {72, 73, ShellStress, nullptr},
    {74, 74, ShellEps, nullptr},
    {75, 75, ShellStrain, nullptr},
    {76, 76, ShellStrainRate, nullptr},
    {77, 77, ShellPlastic, nullptr},
    {78, 78, ShellThermal, nullptr},
    {79, 80, Thickness, nullptr},
    {81, 82, ShellDependent, nullptr},
    {83, 83, ShellHistory, nullptr},
    {84, 91, ShellResultants, nullptr},
    {92, 92, ShellEnergy, nullptr},
    {93, 99, SphAny, nullptr},
    {100, 100, SphStrain, nullptr},
    {101, 101, SphStrainRate, nullptr},
    {102, 102, SphAny, nullptr},
    {107, 108, FreqSolidStress, nullptr},
    {109, 109, FreqSolidStrain, nullptr},
    {110, 111, FreqTshellStress, nullptr},
    {112, 112, FreqTshellStrain, nullptr},
    {113, 123, FreqBeam, nullptr},
    {124, 125, FreqShellStress, nullptr},
    {126, 126, FreqShellStrain, nullptr},
    {128, 128, FtgSolid, nullptr},
    {129, 129, FtgTshell, nullptr},
    {130, 130, FtgBeam, nullptr},
    {131, 131, FtgShell, nullptr},
    {162, 162, AccShell, nullptr},
    {163, 163, Ale3D, nullptr},
    {164, 164, Ale2D, nullptr},
    {165, 168, Ale3D, nullptr},
    {169, 169, Ale3DSpecies, nullptr},
    {170, 172, Ale2D, nullptr},
    {173, 173, Ale2DSpecies, nullptr},
    {175, 175, DomainPartName, nullptr},
    {176, 179, DomainItem, nullptr},
    {190, 190, SegmentIds, nullptr},
};

const FlagRow& RowOf(int type) {
    for (const FlagRow& row : kRows)
        if (type >= row.first && type <= row.last) return row;
    return kRows[0];  // not reached: only the rows' values are registered
}

// The element variable whose availability type is `flag`; zqreader::kNoItem for any other flag.
int OwnItem(int flag) {
    for (const zqstore::ElementItem& item : zqstore::kElementItems)
        if (item.flag == flag) return item.type;
    return zqreader::kNoItem;
}

// The element variable a flag speaks for: its own, or that of the flag its row decides alike (a
// von Mises flag the stress's, the thickness flag the shell thickness's), whose words the items
// derived from it read.
int GatedItem(int flag) {
    if (const int own = OwnItem(flag); own != zqreader::kNoItem) return own;
    const FlagRow& row = RowOf(flag);
    for (int t = row.first; t <= row.last; ++t)
        if (const int item = OwnItem(t); item != zqreader::kNoItem) return item;
    return zqreader::kNoItem;
}

// A flag says no more than its item gives: where the item refuses the words as not stored (in
// the state the flag decides by: its mesh's), the flag is 0.
bool ItemStores(const Ask& a) {
    const int item = GatedItem(a.call().type);
    if (item == zqreader::kNoItem || RawAccess::NumStates(a.reader()) == 0) return true;
    V7P_Parameter p = a.atMesh();
    p.ipt = 0;
    p.ihv = 0;
    return !UnstoredAs(a.call().reader, item, p);
}

template <class P>
void FlagItem(const ItemCall& c) {
    const FlagRow& row = RowOf(c.type);
    Ask a(c);
    if (row.adaptive) a.setAdaptiveMessage(row.adaptive);
    AnswerFlag(c, row.decide(a) && ItemStores(a));
}

}  // namespace

template <class P>
void RegisterElementFlagItems(ItemTable& t) {
    for (const FlagRow& row : kRows) t.SetRange(row.first, row.last, &FlagItem<P>);
}

template void RegisterElementFlagItems<SinglePrecision>(ItemTable&);
template void RegisterElementFlagItems<DoublePrecision>(ItemTable&);

}  // namespace zqextract
