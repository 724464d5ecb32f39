// Typed readers of the boundary and constraint forces.

#include <algorithm>
#include <cmath>

#include "binout/typed_own_frame.h"

namespace zqbinout {
namespace {

// The sub-directory index of id_kind, counted from firstKind; -1 outside the six.
int BoundaryKind(int idKind, int firstKind) {
    return (idKind >= firstKind && idKind <= firstKind + 5) ? idKind - firstKind : -1;
}

const char* const kBoundaryDirs[] = {"discrete/nodes", "discrete/rigidbodies", "pressure",
                                     "velocity/nodes", "velocity/rigidbodies", "orientation/rigidbodies"};

// bndout and nbndout share one layout; `offset` is the type's distance from its range's first
// value, `firstKind` the id_kind of the range's first sub-directory.
bool ReadBoundary(BinoutReaderImp& r, const char* root, int firstKind, int type, int offset, const TypedTarget& dst,
                  const BINOUT_Parameter& param) {
    const int kind = BoundaryKind(param.id_kind, firstKind);
    if (kind < 0) return false;
    if (!EnterOwnBranch(r, std::string(root) + "/" + kBoundaryDirs[kind])) return false;
    bool handled = false;
    const bool head = ReadOwnHead(r, type, dst, "ids", handled);
    if (handled) return head;
    // Offsets past the resultant of bndout: energy and moments by id, then the totals.
    const bool global = (firstKind == 22) ? offset >= 14 : offset >= 13;
    if (global) return ReadGlobalHistory(r, type, *dst.Doubles());
    return ReadTableHistory(r, type, *dst.Doubles(), param);
}

bool ReadResultant(BinoutReaderImp& r, const TypedTarget& dst, const BINOUT_Parameter& param) {
    std::vector<double> x, y, z;
    ReadTableHistory(r, BINOUT_BNDOUT_X_FORCE, x, param);
    ReadTableHistory(r, BINOUT_BNDOUT_Y_FORCE, y, param);
    const bool answer = ReadTableHistory(r, BINOUT_BNDOUT_Z_FORCE, z, param);
    if (x.size() != y.size() || y.size() != z.size()) return answer;
    std::vector<double>& out = *dst.Doubles();
    out.clear();
    for (std::size_t i = 0; i < x.size(); ++i) out.push_back(std::sqrt(x[i] * x[i] + y[i] * y[i] + z[i] * z[i]));
    return answer;
}

// Distinct constraint sets of the force or moment records, ascending.
bool ConstraintSets(BinoutReaderImp& r, const char* idName, std::vector<unsigned int>& sets) {
    r.SetIdName(idName);
    std::vector<unsigned int> list;
    // A refusal leaves the caller's list as it was.
    if (!r.GetId(list)) return false;
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    sets.swap(list);
    return true;
}

}  // namespace

bool ReadBndout(BinoutReaderImp& r, int type, const TypedTarget& dst, const BINOUT_Parameter& param) {
    if (type == BINOUT_BNDOUT_RESULTANT) {
        const int kind = BoundaryKind(param.id_kind, 22);
        if (kind < 0) return false;
        if (!EnterOwnBranch(r, std::string("bndout/") + kBoundaryDirs[kind])) return false;
        return ReadResultant(r, dst, param);
    }
    return ReadBoundary(r, "bndout", 22, type, type - 786, dst, param);
}

bool ReadNbndout(BinoutReaderImp& r, int type, const TypedTarget& dst, const BINOUT_Parameter& param) {
    return ReadBoundary(r, "nbndout", 28, type, type - 804, dst, param);
}

bool ReadSpcforc(BinoutReaderImp& r, int type, const TypedTarget& dst, const BINOUT_Parameter& param) {
    if (!EnterOwnBranch(r, "spcforc")) return false;
    switch (type) {
    case BINOUT_SPCFORC_SPC_IDS_NUM:
    case BINOUT_SPCFORC_SPC_MIDS_NUM: {
        std::vector<unsigned int> sets;
        const bool answer = ConstraintSets(r, type == BINOUT_SPCFORC_SPC_IDS_NUM ? "spc_ids" : "spc_mids", sets);
        return dst.AnswerCount(answer, sets.size());
    }
    case BINOUT_SPCFORC_SPC_IDS:
    case BINOUT_SPCFORC_SPC_MIDS:
        return ConstraintSets(r, type == BINOUT_SPCFORC_SPC_IDS ? "spc_ids" : "spc_mids", *dst.Uints());
    default: break;
    }
    const bool moments = type >= BINOUT_SPCFORC_MOMENT_IDS_NUM;
    bool handled = false;
    const bool head = ReadOwnHead(r, type, dst, moments ? "moment_ids" : "force_ids", handled);
    if (handled) return head;
    if (type >= BINOUT_SPCFORC_X_RESULTANT) return ReadGlobalHistory(r, type, *dst.Doubles());
    if (param.id_kind == 37) {
        // The sum over every record of the constraint set `id`.
        const char* component = BinoutComponentOf(type);
        if (!component) return false;
        r.SetComponent(component);
        return r.ReadSpcHistory(*dst.Doubles(), param.id);
    }
    // One record by its id.
    if (param.id_kind != 38) return false;
    r.SetIdName(moments ? "moment_ids" : "force_ids");
    return ReadTableHistory(r, type, *dst.Doubles(), param);
}

}  // namespace zqbinout
