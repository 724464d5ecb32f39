#pragma once

// The frame the branch-specific typed readers share: enter a branch from the root, probe its state
// names, and read a history that has no id.

#include <string>

#include "binout/binout_reader_imp.h"
#include "binout/typed_query.h"

namespace zqbinout {

inline bool EnterOwnBranch(BinoutReaderImp& r, const std::string& branch) {
    r.m_archive.Cd("/");
    if (!r.SetBranch(branch)) return false;
    r.DetectStateDigits();
    return true;
}

// A value read at position 0 of every state, whatever id is asked.
inline bool ReadGlobalHistory(BinoutReaderImp& r, int type, std::vector<double>& dst) {
    const char* component = BinoutComponentOf(type);
    if (!component) return false;
    r.SetIdIndex(0);
    r.SetComponent(component);
    return r.ReadChosenHistory(dst);
}

// The head roles (counts, times, ids, components) with `idName` as the id list.
inline bool ReadOwnHead(BinoutReaderImp& r, int type, const TypedTarget& dst, const std::string& idName,
                        bool& handled) {
    r.SetIdName(idName);
    return ReadHead(r, type, dst, idName, handled);
}

}  // namespace zqbinout
