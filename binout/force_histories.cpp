// Histories whose value position is not simply the selected id's: per-state id lists, joints with
// their per-state flags, rigid-wall transducers, and constraint-force sums over repeated ids.

#include "binout/binout_reader_imp.h"
#include "binout/history_engine.h"

using namespace zqbinout;

namespace {

HistorySpec SixDigitSpec(const std::string& dataset) {
    HistorySpec spec;
    spec.dataset = dataset;
    spec.width = StateWidth::kSix;
    return spec;
}

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

}  // namespace

// The selected id is searched in each state's own list, so it may move between states, and a state
// that does not list it contributes zero. If the first state has no such list, no pick is set and
// RunHistory keeps its default.
bool BinoutReaderImp::ReadIdListHistory(std::vector<double>& y) {
    HistorySpec spec = SixDigitSpec(m_component);
    if (m_archive.Query("d000001/" + m_idName).IsVariable()) {
        const std::string idName = m_idName;
        spec.pick = [idName](HistoryState& st) {
            std::size_t at = 0;
            return st.FindId(idName, at) ? StatePick::At(at) : StatePick::Zero();
        };
    }
    return RunHistory(*this, spec, y);
}

bool BinoutReaderImp::ReadJointHistory(std::vector<double>& y) {
    HistorySpec spec = SixDigitSpec(m_component);
    if (m_queryType >= 854 && m_queryType <= 869) {
        // These typed queries read a joint whose two extra entries add up to -8 as absent.
        spec.pick = [](HistoryState& st) {
            const std::size_t j = st.reader().m_idIndex;
            if (!st.Query(6, "joint_extra1").IsVariable()) return StatePick::Zero();
            const std::vector<float>* e1 = st.Reals(6, "joint_extra1");
            const std::vector<float>* e2 = st.Reals(6, "joint_extra2");
            // Both lists must reach joint j for the test to count; otherwise the value is read as
            // usual. Extras of -3 and -5 add up to -8, so that state gives zero.
            if (e1 && e2 && j < e1->size() && j < e2->size() &&
                static_cast<double>((*e1)[j]) + static_cast<double>((*e2)[j]) == -8.0)
                return StatePick::Zero();
            return StatePick::At(j);
        };
    }
    return RunHistory(*this, spec, y);
}

bool BinoutReaderImp::ReadRwforcHistory(std::vector<double>& y) {
    if (m_branch == "/rwforc/transducer") {
        // Transducers pair their id and node set by stored position.
        std::vector<int> ids, sets;
        GetMetadataInts(ids, "ids");
        GetMetadataInts(sets, "nodeset");
        // The two lists are read as pairs, so unequal lengths cannot be matched.
        if (ids.size() != sets.size()) return false;
        // Stays 0 when no pair matches, which selects the first transducer. The first match wins
        // if a pair is repeated.
        std::size_t k = 0;
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (static_cast<unsigned int>(ids[i]) == m_id && sets[i] == m_nodeSetId) {
                k = i;
                break;
            }
        SetIdIndex(static_cast<unsigned int>(k));
    }
    return ReadComponentHistory(y, "", false);
}

// Sums the component over all positions that carry `id`. With ids 7, 9, 7 and values 1.5, 4, 2,
// asking for 7 gives 3.5. A component whose name has neither "force" nor "moment" leaves the list
// empty and returns false. The id name set here stays set on the reader afterwards.
bool BinoutReaderImp::ReadSpcHistory(std::vector<double>& y, int id) {
    std::vector<unsigned int> list;
    if (Contains(m_component, "force")) {
        SetIdName("spc_ids");
        GetId(list);
    } else if (Contains(m_component, "moment")) {
        SetIdName("spc_mids");
        GetId(list);
    }
    std::vector<std::size_t> at;  // the same id may stand at several positions
    for (std::size_t k = 0; k < list.size(); ++k)
        if (list[k] == static_cast<unsigned int>(id)) at.push_back(k);
    if (at.empty()) return false;
    // Cleared only once the id is known to exist, so a failed lookup leaves the caller's values
    // untouched.
    y.clear();
    HistorySpec spec = SixDigitSpec(m_component);
    spec.keepIndex = true;
    spec.pick = [&at, this](HistoryState& st) {
        const std::vector<float>* values = st.Reals(6, m_component);
        double sum = 0.0;
        // A state without the dataset gives 0.0, and positions past its end add nothing.
        if (values)
            for (std::size_t k : at)
                if (k < values->size()) sum += static_cast<double>((*values)[k]);
        return StatePick::Direct(sum);
    };
    return RunHistory(*this, spec, y);
}
