// Typed readers of the contact-interface forces (ncforc) and the rigid-wall forces (rwforc).

#include <algorithm>
#include <cstdio>

#include "binout/typed_own_frame.h"

namespace zqbinout {
namespace {

// The interface number of an ncforc entry: the decimal number after its last "_"; -1 for none.
long long InterfaceNumber(const std::string& name) {
    const std::size_t cut = name.rfind('_');
    if (cut == std::string::npos || cut + 1 >= name.size()) return -1;
    long long n = 0;
    for (std::size_t i = cut + 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9' || n > 1000000000LL) return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

// The ids of an interface directory below the current branch.
void InterfaceIds(BinoutReaderImp& r, const std::string& entry, std::vector<unsigned int>& ids) {
    ScopedCd in(r.m_archive, entry);
    if (!in.entered()) return;
    r.SetIdName("ids");
    r.GetId(ids);
}

bool ReadNcforcLists(BinoutReaderImp& r, int type, const TypedTarget& dst, const std::vector<std::string>& entries,
                     const BINOUT_Parameter& param) {
    std::vector<unsigned int> collected;
    const char side = (type == 606 || type == 607) ? 's' : (type == 608 || type == 609) ? 'm' : 0;
    for (const std::string& e : entries) {
        if (InterfaceNumber(e) != param.interface_id || (side && e[0] != side)) continue;
        std::vector<unsigned int> ids;
        InterfaceIds(r, e, ids);
        collected.insert(collected.end(), ids.begin(), ids.end());
        if (side) break;  // one side: its first directory only
    }
    return dst.AnswerUints(true, collected);
}

}  // namespace

bool ReadNcforc(BinoutReaderImp& r, int type, const TypedTarget& dst, const BINOUT_Parameter& param) {
    if (!EnterOwnBranch(r, "ncforc")) return false;
    if (type == BINOUT_NCFORC_BRANCH_NUM || type == BINOUT_NCFORC_BRANCHES) {
        bool handled = false;
        return ReadHead(r, type, dst, r.m_idName, handled);
    }
    if (param.interface_id <= 0) return false;
    if (type >= BINOUT_NCFORC_X_FORCE && param.id == -1) return false;
    std::vector<std::string> entries;
    r.m_archive.List(".", entries);
    if (type <= BINOUT_NCFORC_M_IDS) return ReadNcforcLists(r, type, dst, entries, param);
    // The interface directory whose values are read: the first match, or for a history the first
    // match that holds the id.
    std::string target;
    for (const std::string& e : entries) {
        if (InterfaceNumber(e) != param.interface_id) continue;
        if (type >= BINOUT_NCFORC_X_FORCE) {
            std::vector<unsigned int> ids;
            InterfaceIds(r, e, ids);
            if (std::find(ids.begin(), ids.end(), static_cast<unsigned int>(param.id)) == ids.end()) continue;
        }
        target = "ncforc/" + e;
        break;
    }
    if (target.empty()) return false;  // no interface of that number (holding that id)
    return ReadBranchData(r, target, type, dst, param, "ids");
}

bool ReadRwforc(BinoutReaderImp& r, int type, const TypedTarget& dst, const BINOUT_Parameter& param) {
    const int kind = param.id_kind;
    std::string branch;
    if (kind == 39)
        branch = "rwforc/forces";
    else if (kind == 40)
        branch = "rwforc/transducer";
    else if (kind == 41) {
        char wall[32];
        std::snprintf(wall, sizeof wall, "rwforc/wall%3.3d", param.wall_no);
        branch = wall;
    } else {
        return false;
    }
    if (!EnterOwnBranch(r, branch)) return false;
    if (kind == 41) r.m_history = &BinoutReaderImp::ReadPlainHistory;  // a wall's own directory
    const char* idName = kind == 39 ? "setid" : "ids";
    if (type == BINOUT_RWFORC_NODESET_NUM || type == BINOUT_RWFORC_NODESETS) {
        if (kind != 40) return false;
        std::vector<unsigned int> sets;
        if (param.id < 1) {
            r.GetTransducerNodeSets(sets);
        } else {
            // Each transducer's id and node set by stored position.
            std::vector<unsigned int> ids;
            std::vector<int> stored;
            r.SetIdName(idName);
            r.GetId(ids);
            r.GetMetadataInts(stored, "nodeset");
            for (std::size_t i = 0; i < ids.size() && i < stored.size(); ++i)
                if (ids[i] == static_cast<unsigned int>(param.id)) sets.push_back(static_cast<unsigned int>(stored[i]));
        }
        return dst.AnswerUints(true, sets);
    }
    bool handled = false;
    const bool head = ReadOwnHead(r, type, dst, idName, handled);
    if (handled) return head;
    if (type == BINOUT_RWFORC_NORMAL_FORCE && kind != 39) return false;
    if (kind == 40) {
        if (param.rigidwall_id < 0) return false;
        r.SetIdName(idName);
        r.SetNodeSetId(param.rigidwall_id);
    } else {
        r.SetIdName(idName);
    }
    return ReadTableHistory(r, type, *dst.Doubles(), param);
}

}  // namespace zqbinout
