// Typed readers of the airbag branches: gas-chamber statistics, particle and gas airbags.

#include "binout/typed_own_frame.h"

namespace zqbinout {
namespace {

// pg_stat: the group a value addresses.
const char* PgStatGroup(int type) {
    if (type == 159 || type == 160 || type == 165 || type == 166 || (type >= 169 && type <= 176)) return "pid";
    // The last test is open-ended: each type from 187 up addresses a chamber, while 177 to 186
    // fall through to "ids".
    if (type == 161 || type == 162 || type == 167 || type == 168 || type >= 187) return "chamber_uid";
    return "ids";
}

// abstat_cpm: the id_kinds a history serves.
bool CpmServes(int type, int kind) {
    if (type == 94) return kind == 52 || kind == 53 || kind == 55;
    if (type == 104 || type == 105) return kind == 52;
    if (type >= 106 && type <= 117) return kind == 53;
    if (type == 118) return kind == 54;
    if (type == 119 || type == 120) return kind == 55;
    return kind == 52 || kind == 55;  // 93, 95-103
}

}  // namespace

bool ReadPgStat(BinoutReaderImp& r, int type, const TypedTarget& dst, const BINOUT_Parameter& param) {
    if (!EnterOwnBranch(r, "pg_stat")) return false;
    const char* group = PgStatGroup(type);
    bool handled = false;
    const bool head = ReadOwnHead(r, type, dst, group, handled);
    // handled tells a failed list or count from a type that is no such value, so a false head ends
    // the read here instead of going on to the histories.
    if (handled) return head;
    r.SetIdName(group);
    return ReadTableHistory(r, type, *dst.Doubles(), param);
}

bool ReadAbstatCpm(BinoutReaderImp& r, int type, const TypedTarget& dst, const BINOUT_Parameter& param) {
    r.m_archive.Cd("/");
    if (!r.SetBranch("abstat_cpm")) return false;
    const int kind = param.id_kind;
    // Kinds 52 to 55 become 5 to 8, so 54 gives 7. Another kind falls back to 5, which lets counts
    // and lists be read without a valid id_kind.
    r.m_dataSub = (kind >= 52 && kind <= 55) ? kind - 47 : 5;
    r.DetectStateDigits();
    bool handled = false;
    const bool head = ReadHead(r, type, dst, "ids", handled);
    if (handled) return head;
    // Checked after the head values, so only histories are refused for a kind that does not serve
    // them; a kind outside 52 to 55 fails for every history.
    if (!CpmServes(type, kind)) return false;
    if (type == BINOUT_ABSTAT_CPM_PRESSURE) r.m_partId = param.part_id;
    return ReadTableHistory(r, type, *dst.Doubles(), param);
}

bool ReadAbstatCpg(BinoutReaderImp& r, int type, const TypedTarget& dst, const BINOUT_Parameter& param) {
    r.m_archive.Cd("/");
    if (!r.SetBranch("abstat_cpg")) return false;
    r.m_dataSub = param.id_kind == 65 ? 10 : 9;
    r.DetectStateDigits();
    bool handled = false;
    const bool head = ReadHead(r, type, dst, "ids", handled);
    if (handled) return head;
    const bool partValue = type >= BINOUT_ABSTAT_CPG_PART_AREAS;
    // Part values need kind 65 and the histories before them kind 64. The choice of m_dataSub
    // above is looser, taking 9 for anything but 65, because it also serves the head values.
    if (param.id_kind != (partValue ? 65 : 64)) return false;
    if (partValue) r.m_partId = param.part_id;
    return ReadTableHistory(r, type, *dst.Doubles(), param);
}

}  // namespace zqbinout
