// Histories of the detailed element output: every value of every element of a state in one
// dataset per component, positioned by the state's "nip", "npl" and "nqt" counts.


#include "binout/element_state.h"

using namespace zqbinout;

namespace {

// Gathers the reader's current selection in one value, so that the position functions work without
// the reader. Only the element differs from state to state.
DetailSelection Selection(const BinoutReaderImp& r, int kind, std::size_t element) {
    DetailSelection sel;
    sel.kind = kind;
    sel.dataSub = r.m_dataSub;
    sel.element = element;
    sel.ipt = r.m_iptIndex;
    sel.layer = r.m_nplIndex;
    sel.nqt = r.m_nqtIndex;
    return sel;
}

}  // namespace

bool BinoutReaderImp::ReadEloutdetHistory(std::vector<double>& y) {
    DetailFlags flags;
    {
        // The block ends the visit to "metadata" before the state paths below are asked, since
        // those are relative to the branch.
        ScopedCd metadata(m_archive, "metadata");
        if (!metadata.entered()) return false;
        flags.intsts = m_archive.ReadInt("intsts");
        flags.nodsts = m_archive.ReadInt("nodsts");
        flags.intstn = m_archive.ReadInt("intstn");
        flags.nodstn = m_archive.ReadInt("nodstn");
    }
    if (m_archive.Query("d000001/ids").type < 0) return false;
    HistorySpec spec = ElementSpec(m_component);
    spec.pick = [this, flags](HistoryState& st) {
        const std::vector<int>* ids = nullptr;
        std::size_t e = 0;
        if (!FindElement(st, ids, e)) return StatePick::Stop();
        const DetailSelection sel = Selection(*this, m_elemKind, e);
        // Which count lists matter depends on the selection. Only those are loaded, and the others
        // go to DetailPosition as null.
        const DetailNeeds needs = DetailListsNeeded(sel);
        const long long p =
            DetailPosition(sel, flags, needs.nip ? st.Ints(6, "nip") : nullptr, needs.npl ? st.Ints(6, "npl") : nullptr,
                           needs.nqt ? st.Ints(6, "nqt") : nullptr, ids->size());
        // Checked before the dataset is asked for: a count list too short for the element stops
        // the history, while a missing component dataset fails it.
        if (p == kListShort) return StatePick::Stop();
        if (!st.Query(6, m_component).IsVariable()) return StatePick::Fail();
        return PickAt(p);
    };
    return RunHistory(*this, spec, y);
}
