// Histories of the element-output branches "/elout/..." and their "_hist" companions: each state
// carries its own element list and per-element counts, so the element is found again in every
// state and its value's position computed from that state's counts.

#include <string>

#include "binout/element_state.h"

using namespace zqbinout;

namespace {

bool Has(const std::string& name, const char* part) { return name.find(part) != std::string::npos; }

// Only the first state is asked, so a branch without an id list there is turned away before a
// history starts.
bool FirstIdsExist(const BinoutReaderImp& r) { return r.m_archive.Query("d000001/ids").type >= 0; }

}  // namespace

// ResolveHistComponent turns the component name into a column and a kind, and the kind picks the
// dataset: 1 reads "data", 2 reads "hist", any other value reads "strain". The element is then
// looked up afresh in each state, because its place in "ids" and the counts of the elements may
// change from state to state.
bool BinoutReaderImp::ReadHistBranchHistory(std::vector<double>& y) {
    int comptype = 0;
    const int column = ResolveHistComponent(m_component, comptype);
    if (!FirstIdsExist(*this)) return false;
    HistorySpec spec = ElementSpec(comptype == 1 ? "data" : comptype == 2 ? "hist" : "strain");
    spec.firstRequired = false;  // a state without "hist" or "strain" just has no value
    spec.pick = [this, comptype, column](HistoryState& st) {
        const std::vector<int>* ids = nullptr;
        std::size_t e = 0;
        if (!FindElement(st, ids, e)) return StatePick::Stop();
        const std::vector<int>* nhv = st.Ints(6, "nhv");
        const std::vector<int>* ndata = CountsFor(st, "ndata", ids->size());
        // "nhv" only has to be present and non-empty; its values are not used here. Both lists are
        // demanded for every kind, "strain" included, although the strain position below does not
        // use "ndata".
        if (!nhv || nhv->empty() || !ndata) return StatePick::Stop();
        if (comptype == 1) return PickAt(HistStressPosition(*ndata, e, m_iptIndex, column));
        if (comptype == 2) {
            // Asked before "nhist", so a state that simply has no "hist" is skipped and never
            // reaches the Stop for a missing count list.
            if (!st.Query(6, "hist").IsVariable()) return StatePick::Skip();
            const std::vector<int>* nhist = CountsFor(st, "nhist", ids->size());
            if (!nhist) return StatePick::Stop();
            return PickAt(HistVariablePosition(*ndata, *nhist, e, m_iptIndex, column));
        }
        const VarInfo strain = st.Query(6, "strain");
        if (!strain.IsVariable()) return StatePick::Skip();
        // The strain position follows from the length of the dataset and the number of elements,
        // not from the per-element counts.
        return PickAt(HistStrainPosition(strain.length, ids->size(), e, column));
    };
    return RunHistory(*this, spec, y);
}

// Solids and beams have layouts of their own and leave first. For the remaining branches the first
// state decides the layout for the whole history: "opt" there hands over to ReadEloutOptHistory,
// otherwise "npl" there turns on the layered positions.
bool BinoutReaderImp::ReadEloutHistory(std::vector<double>& y) {
    if (m_branch == "/elout/solid") return ReadComponentHistory(y, "", true);
    if (m_branch == "/elout/beam") return ReadEloutBeamHistory(y);
    if (m_archive.Query("d000001/opt").type >= 0) return ReadEloutOptHistory(y);
    const bool layers = m_archive.Query("d000001/npl").IsVariable();
    if (!FirstIdsExist(*this)) return false;
    HistorySpec spec = ElementSpec(m_component);
    const std::string& name = m_component;
    const bool surface = Has(name, "lower_eps") || Has(name, "upper_eps");
    // Besides the names listed in full, any component with "sig" in its name counts as a value per
    // integration point.
    const bool atPoint = Has(name, "sig") || name == "plastic_strain" || name == "genoa_damage" || name == "yield";
    const bool strain = Has(name, "eps");
    spec.pick = [=](HistoryState& st) {
        const std::vector<int>* ids = nullptr;
        std::size_t e = 0;
        if (!FindElement(st, ids, e)) return StatePick::Stop();
        const std::vector<int>* nip = CountsFor(st, "nip", ids->size());
        const std::vector<int>* npl = layers ? CountsFor(st, "npl", ids->size()) : nullptr;
        // "npl" is demanded only where the first state had it; from then on a state without it
        // fails.
        if (!nip || (layers && !npl)) return StatePick::Fail();
        // In the layered layout the lower and upper surface strains are stored once per element,
        // so the element index is the position. Everything else is found through the point and
        // layer counts.
        if (layers) return surface ? StatePick::At(e) : PickAt(LayerPosition(*nip, *npl, e, m_iptIndex, m_nplIndex));
        if (atPoint) return PickAt(PointPosition(*nip, e, m_iptIndex));
        // Strains stand once per element. A component that is neither a strain nor a point value
        // is read at entry 0 whichever element is selected.
        return StatePick::At(strain ? e : 0);
    };
    return RunHistory(*this, spec, y);
}

// Used where states carry "opt", a per-element option that may differ between states, so the way
// to compute the position is chosen again in each one. "nip", "opt" and "npl" must all be there,
// even for components that need only the element index.
bool BinoutReaderImp::ReadEloutOptHistory(std::vector<double>& y) {
    if (!FirstIdsExist(*this)) return false;
    HistorySpec spec = ElementSpec(m_component);
    const std::string& name = m_component;
    const bool atPoint = Has(name, "sig") || name == "plastic_strain" || name == "genoa_damage";
    const bool strain = Has(name, "eps");
    long long carried = 0;  // option 3 keeps the previous state's position
    // `carried` is captured by reference because it has to survive from one state to the next;
    // RunHistory finishes before this function returns, so the reference stays valid.
    spec.pick = [&, atPoint, strain](HistoryState& st) {
        const std::vector<int>* ids = nullptr;
        std::size_t e = 0;
        if (!FindElement(st, ids, e)) return StatePick::Stop();
        const std::vector<int>* nip = CountsFor(st, "nip", ids->size());
        const std::vector<int>* opt = CountsFor(st, "opt", ids->size());
        const std::vector<int>* npl = CountsFor(st, "npl", ids->size());
        if (!nip || !opt || !npl) return StatePick::Fail();
        if (atPoint) {
            // Option 4 counts by layer, 3 leaves `carried` alone, and any other value counts by
            // integration point. If state 1 has option 4 and gives position 12, a state 2 with
            // option 3 reads position 12 again; an option 3 in the very first state reads position
            // 0.
            const int option = (*opt)[e];
            if (option == 4)
                carried = LayerPosition(*nip, *npl, e, m_iptIndex, m_nplIndex);
            else if (option != 3)
                carried = PointPosition(*nip, e, m_iptIndex);
        } else if (strain) {
            carried = static_cast<long long>(e);
        }
        return PickAt(carried);
    };
    return RunHistory(*this, spec, y);
}

bool BinoutReaderImp::ReadEloutBeamHistory(std::vector<double>& y) {
    if (!FirstIdsExist(*this)) return false;
    HistorySpec spec = ElementSpec(m_component);
    const std::string& name = m_component;
    // Only these exact names have a value per integration point; every other beam component is
    // read as one value per element, at the element's index.
    const bool atPoint = name == "plastic_eps" || name == "sigma_11" || name == "sigma_12" || name == "sigma_31";
    spec.pick = [=](HistoryState& st) {
        const std::vector<int>* ids = nullptr;
        std::size_t e = 0;
        if (!FindElement(st, ids, e)) return StatePick::Stop();
        const std::vector<int>* nip = CountsFor(st, "nip", ids->size());
        if (!nip) return StatePick::Fail();
        return atPoint ? PickAt(PointPosition(*nip, e, m_iptIndex)) : StatePick::At(e);
    };
    return RunHistory(*this, spec, y);
}
