#pragma once

// What the element-output readers share: the selected element found again in each state's own
// "ids" list (six-digit state names), and the pick a computed position becomes.

#include <cstddef>
#include <vector>

#include "binout/binout_reader_imp.h"
#include "binout/element_positions.h"
#include "binout/history_engine.h"

namespace zqbinout {

// Position of m_id in the state's "ids" (m_idIndex follows it); false when absent.
inline bool FindElement(HistoryState& st, const std::vector<int>*& ids, std::size_t& e) {
    ids = st.FindId("ids", e);
    return ids != nullptr;
}

// A per-element count list of the state: present and covering every element.
inline const std::vector<int>* CountsFor(HistoryState& st, const char* name, std::size_t elements) {
    const std::vector<int>* c = st.Ints(6, name);
    return c && c->size() >= elements ? c : nullptr;
}

inline StatePick PickAt(long long position) {
    return position >= 0 ? StatePick::At(static_cast<std::size_t>(position)) : StatePick::Skip();
}

// The history settings of the element readers: six-digit states, the selected element's position
// kept, a position past what the state holds gives no value.
inline HistorySpec ElementSpec(const std::string& dataset) {
    HistorySpec spec;
    spec.dataset = dataset;
    spec.width = StateWidth::kSix;
    spec.keepIndex = true;
    spec.whenShort = StatePick::kSkip;
    return spec;
}

}  // namespace zqbinout
