// Where the six words of one element's tensor lie in a state of the plot database, and the read of
// just those words, for the single-element tensor histories.

#include <algorithm>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>

#include "v7plotreader_cxx/derived/processed_data.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/element_classes.h"
#include "v7plotreader_cxx/extract/element_support.h"
#include "v7plotreader_cxx/extract/item_table.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

namespace {

using zqreader::ElementKind;
namespace kinds = zqreader::kinds;

// What the parameter test does before the common checks.
enum class PointRule {
    None,
    OnePointSolid,   // one-point solids read point 0 whatever ipt says
    MinusOneIsZero,  // ipt -1 reads point 0
};

// Which parameters the type needs.
enum class Needs { Ist, IstNonNegative, IstIpt };

enum class Offset {
    SolidStress,
    SolidStrain,
    SolidPlastic,
    SolidThermal,
    TshellStress,
    TshellStrain,
    ShellStress,
    ShellStrain,
    ShellPlastic,
    ShellThermal,
    SphStress,
    SphStrain,
    SphStrainRate,
};

struct AddressRow {
    int type;
    ElementKind cls;
    PointRule pointRule;
    Needs needs;
    const char* needsMessage;
    const char* rangeMessage;
    Offset offset;
    // Types whose ipt is an integration point: a point past the stored ones would read another
    // point's or element's words.
    const char* pointMessage = nullptr;
};

const AddressRow kRows[] = {
    {V7P_SOLID_STRESS_HISTORY, kinds::Solid, PointRule::OnePointSolid, Needs::IstIpt,
     "V7P_SOLID_STRESS needs ist, ipt!", "V7P_SOLID_STRESS: ist exceeds range!", Offset::SolidStress,
     "V7P_SOLID_STRESS: ipt exceeds range!"},
    {V7P_SOLID_STRAIN_HISTORY, kinds::Solid, PointRule::MinusOneIsZero, Needs::IstNonNegative,
     "V7P_SOLID_STRAIN needs ist!", "V7P_SOLID_STRAIN: ist exceeds range!", Offset::SolidStrain,
     "V7P_SOLID_STRAIN: ipt exceeds range!"},
    {V7P_SOLID_PLASTIC_STRAIN_HISTORY, kinds::Solid, PointRule::None, Needs::IstNonNegative,
     "V7P_SOLID_PLASTIC_STRAIN needs ist!", "V7P_SOLID_PLASTIC_STRAIN: ist exceeds range!", Offset::SolidPlastic},
    {V7P_SOLID_THERMAL_STRAIN_HISTORY, kinds::Solid, PointRule::None, Needs::IstNonNegative,
     "V7P_SOLID_THERMAL_STRAIN needs ist!", "V7P_SOLID_THERMAL_STRAIN: ist exceeds range!", Offset::SolidThermal},
    {V7P_TSHELL_STRESS_HISTORY, kinds::Tshell, PointRule::None, Needs::IstIpt, "needs ist, ipt!", "ist exceeds range!",
     Offset::TshellStress, "V7P_TSHELL_STRESS: ipt exceeds range!"},
    {V7P_TSHELL_STRAIN_HISTORY, kinds::Tshell, PointRule::None, Needs::IstIpt,
     "V7P_TSHELL_STRAIN needs ist, ipt!\nipt = 0: mean strain\nipt = 1: inner suface strain\nipt = 2: outer "
     "surface strain",
     "V7P_TSHELL_STRAIN: ist exceeds range!", Offset::TshellStrain},
    {V7P_SHELL_STRESS_HISTORY, kinds::Shell, PointRule::None, Needs::IstIpt, "V7P_SHELL_STRESS needs ist, ipt!",
     "V7P_SHELL_STRESS: ist exceeds range!", Offset::ShellStress, "V7P_SHELL_STRESS: ipt exceeds range!"},
    {V7P_SHELL_STRAIN_HISTORY, kinds::Shell, PointRule::None, Needs::IstIpt, "V7P_SHELL_STRAIN needs ist, ipt!",
     "V7P_SHELL_STRAIN: ist exceeds range!", Offset::ShellStrain},
    {V7P_SHELL_PLASTIC_STRAIN_HISTORY, kinds::Shell, PointRule::None, Needs::IstIpt,
     "V7P_SHELL_PLASTIC_STRAIN needs ist, ipt!", "V7P_SHELL_PLASTIC_STRAIN: ist exceeds range!", Offset::ShellPlastic},
    {V7P_SHELL_THERMAL_STRAIN_HISTORY, kinds::Shell, PointRule::None, Needs::Ist, "V7P_SHELL_THERMAL_STRAIN needs ist!",
     "V7P_SHELL_THERMAL_STRAIN: ist exceeds range!", Offset::ShellThermal},
    {V7P_SPH_STRESS_HISTORY, kinds::Sph, PointRule::None, Needs::Ist, "needs ist!", "ist exceeds range!",
     Offset::SphStress},
    {V7P_SPH_STRAIN_HISTORY, kinds::Sph, PointRule::None, Needs::Ist, "needs ist!", "ist exceeds range!",
     Offset::SphStrain},
    {V7P_SPH_STRAIN_RATE_HISTORY, kinds::Sph, PointRule::None, Needs::Ist, "needs ist!", "ist exceeds range!",
     Offset::SphStrainRate},
};

// Wide enough that no product of file words and a caller's ipt can overflow.
using Wide = __int128;

Wide WordOffset(Offset rule, Wide ipt, const ControlBlock& cb, const StateRecord& st, const SummaryCounters& c) {
    const Wide solidGroup =
        Wide(6) * cb[cw::SOLID_STRESS_FLAG] + cb[cw::SOLID_PLASTIC_STRAIN_FLAG] + st.solidHistoryWords;
    const Wide shellGroup = Wide(6) * st.shellOutputFlags[0] + st.shellOutputFlags[1] + st.shellHistoryWords;
    const Wide c0 = c.solidThermalStrainWords, c1 = c.solidPlasticStrainWords;
    const Wide points = cb[cw::SHELL_IPT_CODE];
    // SPH word counts of the variables in flag order; entry 8 is strain alone (6) or with its rate (12).
    Wide w[11] = {};
    for (int k = 0; k < 8; ++k) w[k] = c.sphFlags[k];
    if (c.sphFlags[8] == 12)
        w[8] = w[9] = 6;
    else if (c.sphFlags[8] == 6)
        w[8] = 6;
    w[10] = c.sphFlags[9];
    switch (rule) {
    case Offset::SolidStress: return ipt * solidGroup;
    case Offset::SolidStrain: return (ipt + 1) * solidGroup - c0 - c1 - 6;
    case Offset::SolidPlastic: return st.solidWords - c0 - 6;
    case Offset::SolidThermal: return st.solidWords - 6;
    case Offset::TshellStress: return ipt * shellGroup;
    // Thick shells keep their surface strains after the integration-point records, as shells do.
    case Offset::TshellStrain: return points * shellGroup + (ipt == 2 ? 6 : 0);
    case Offset::ShellStress: return ipt * shellGroup;
    case Offset::ShellStrain: {
        Wide o = points * shellGroup + Wide(8) * st.shellOutputFlags[2] + Wide(3) * st.shellOutputFlags[3];
        if (cb[cw::SHELL_THICKNESS_FLAG] == 0 && cb[cw::RELEASE] / 10000 < 5719) o -= 1;
        return o + (ipt == 2 ? 6 : 0);
    }
    case Offset::ShellPlastic: {
        const int k = ipt == 0 ? 1 : ipt == 1 ? 0 : 2;
        return st.shellWords - c0 - Wide(6) * (3 - k) - 1;
    }
    case Offset::ShellThermal: return st.shellWords - c0 - 1;
    case Offset::SphStress: return 1 + w[1] + w[2];
    case Offset::SphStrain: return 1 + w[1] + w[2] + w[3] + w[4] + w[5] + w[6] + w[7];
    case Offset::SphStrainRate: return 1 + w[1] + w[2] + w[3] + w[4] + w[5] + w[6] + w[7] + w[8];
    }
    return 0;
}

// Where the block of the row's class starts in state `where.ist`, and its bytes per element. The
// class block starts where it starts whatever the point; the raw reader asks for one.
void ClassBlock(V7plotReaderImp& r, const AddressRow& row, V7P_Parameter where, long long& start, long long& record) {
    where.ipt = std::max(where.ipt, 0);
    switch (row.cls) {
    case kinds::Solid: start = r.GetSolidStateAddress(where), record = r.GetSolidRecordLength(where); break;
    case kinds::Tshell: start = r.GetTshellStateAddress(where), record = r.GetTshellRecordLength(where); break;
    case kinds::Shell: start = r.GetShellStateAddress(where), record = r.GetShellRecordLength(where); break;
    case kinds::Sph: start = r.GetSphStateAddress(where), record = r.GetSphRecordLength(where); break;
    default: break;  // no row names another kind
    }
}

// The point the row reads for the parameter's ipt.
int PointOf(const AddressRow& row, const SummaryCounters& c, int ipt) {
    if (row.pointRule == PointRule::OnePointSolid && c.solidIntegrationPoints == 1) return 0;
    if (row.pointRule == PointRule::MinusOneIsZero && ipt == -1) return 0;
    return ipt;
}

// The item a history reads the words of.
V7P_DataType BaseOf(const AddressRow& row) { return zqreader::CatalogRow(row.type)->base; }

// The base item's words in state `param.ist`, refused as the item refuses them where the family
// does not store them, before a byte is read.
void RequireBaseStored(V7plotReaderImpRaw* raw, const AddressRow& row, const V7P_Parameter& param) {
    if (raw) zqextract::RequireStored(*raw, BaseOf(row), param);
}

V7plotReaderProcessedData::HistoryAddress Located(const AddressRow& row, const ControlBlock& cb,
                                                  const StateRecord& st, const SummaryCounters& c, int ipt,
                                                  long long start, long long record, int index) {
    const Wide offset = WordOffset(row.offset, ipt, cb, st, c);
    // A tensor the family stores lies in the element's record: control words that put it
    // elsewhere contradict one another.
    if (offset < 0 || 4 * (offset + 6) > Wide(record)) throw V7plotException("Unrecognized file format!", 6);
    const Wide address = Wide(start) + 4 * offset + Wide(record) * index;
    if (address < 0 || address > (Wide(1) << 62))
        throw V7plotException("ReadSpecialData: address outside the family!", 4);
    V7plotReaderProcessedData::HistoryAddress a;
    a.address = static_cast<long long>(address);
    a.length = 24;
    return a;
}

const AddressRow& RowOf(V7P_DataType type) {
    const AddressRow* row =
        std::find_if(std::begin(kRows), std::end(kRows), [&](const AddressRow& r) { return r.type == type; });
    if (row == std::end(kRows)) throw V7plotException("Type error!", 2);
    return *row;
}

}  // namespace

V7plotReaderProcessedData::HistoryAddress V7plotReaderProcessedData::GetHistoryAddress(V7P_DataType type,
                                                                                       V7P_Parameter param, int index) {
    const AddressRow* row = &RowOf(type);
    ControlBlock* cb = GetControlBlock();
    StateRecord* states = GetStateRecords();
    SummaryCounters c{};
    if (!cb || !GetSummaryCounters(&c)) throw V7plotException("No state layout to address!", 2);

    param.ipt = PointOf(*row, c, param.ipt);
    const bool missing = row->needs == Needs::IstNonNegative ? param.ist < 0
                         : row->needs == Needs::Ist          ? param.ist == -1
                                                             : param.ist == -1 || param.ipt < 0;
    if (missing) throw V7plotException(row->needsMessage, 3);
    if (param.ist > c.numStates - 1 || param.ist < -1 || !states) throw V7plotException(row->rangeMessage, 3);

    long long start = 0, record = 0;
    ClassBlock(*this, *row, param, start, record);
    if (row->pointMessage) {
        int points = row->cls == kinds::Solid ? c.solidIntegrationPoints : (*cb)[cw::SHELL_IPT_CODE];
        if (row->cls == kinds::Shell && raw_) points = zqextract::ShellRecordPoints(*raw_, states[param.ist]);
        if (param.ipt >= points) throw V7plotException(row->pointMessage, 3);
    }
    if (row->offset == Offset::ShellPlastic && (param.ipt < 0 || param.ipt > 2))
        throw V7plotException("V7P_SHELL_STRAIN needs ipt = 0, 1, 2\nipt = 0: mean\nipt = 1: lower \nipt = 2: upper",
                              3);
    RequireBaseStored(raw_, *row, param);
    // A quantity the particle flags leave out has no words: what follows its place is another's.
    RequireHeld(BaseOf(*row), param);
    const StateRecord& st = states[param.ist < 0 ? 0 : param.ist];
    return Located(*row, *cb, st, c, param.ipt, start, record, index);
}

void V7plotReaderProcessedData::GetHistoryAddresses(V7P_DataType type, V7P_Parameter param, int index, int count,
                                                    std::vector<HistoryAddress>& out) {
    out.clear();
    if (count <= 0) return;
    param.ist = 0;
    out.push_back(GetHistoryAddress(type, param, index));
    // What the first state passed holds for every state; only the blocks move.
    const AddressRow& row = RowOf(type);
    const ControlBlock* cb = GetControlBlock();
    const StateRecord* states = GetStateRecords();
    SummaryCounters c{};
    GetSummaryCounters(&c);
    const int ipt = PointOf(row, c, param.ipt);
    for (int s = 1; s < count; ++s) {
        if (s > c.numStates - 1) throw V7plotException(row.rangeMessage, 3);
        param.ist = s;
        RequireBaseStored(raw_, row, param);
        long long start = 0, record = 0;
        ClassBlock(*this, row, param, start, record);
        out.push_back(Located(row, *cb, states[s], c, ipt, start, record, index));
    }
}

bool V7plotReaderProcessedData::ReadSpecialData(int state, char* buf, const HistoryAddress& where) {
    // The raw reader reads at a position without moving a descriptor: the seek would cost a
    // system call of its own for every state of a history.
    if (raw_) {
        raw_->ReadAt(state, where.address, buf, where.length, "ReadSpecialData", "ReadSpecialData", false);
        return true;
    }
    const int fd = MySpecialSeek(state, where.address, "ReadSpecialData");
    MySpecialRead(state, fd, buf, where.length, "ReadSpecialData");
    return true;
}
