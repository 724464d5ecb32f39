// Beam elements: count, connectivity and the results of a state. A beam record has no flags of
// its own; its integration points follow from the record length and two extra control words.
#include <cstring>
#include <optional>
#include <vector>

#include <zqreader/datatypes.h>

#include "v7plotreader_cxx/extract/connectivity_pieces.h"
#include "v7plotreader_cxx/extract/element_layouts.h"
#include "v7plotreader_cxx/extract/element_support.h"

namespace zqextract {
namespace {

// Answers beam requests: each result handler runs the shared checks in Front, turns the item and
// its parameters into a window of words through a layout, and lets Pick copy that window out of
// the beam records. The layout is rebuilt for each request from the record width and the reader's
// control words, so nothing is cached here. StoredWords builds the same layout to tell whether the
// wanted words exist, and registration ties it to the result items. Connectivity, MaxInt and
// HistoryNum bypass Front and call RequireElements themselves.
BeamLayout LayoutOf(const V7plotReaderImpRaw& r, long long width) {
    // The control word acts as a switch, not a count: a value of 3 still adds one energy word to
    // the layout.
    const int energy = RawAccess::Extra(r, cw::extra::BEAM_ENERGY_WORD) != 0 ? 1 : 0;
    return BeamLayout{width, RawAccess::BeamHistoryPerGroup(r), energy};
}

template <class P>
void Connectivity(const ItemCall& c) {
    V7plotReaderImpRaw& r = c.reader;
    RequireElements(c, V7P_NUM_BEAM, "V7P_BEAM_CONNECTIVITY_THIRD_MAT: no beam element in database!");
    // The mesh may belong to another state than ist, so the count and the block start below must
    // both come from g.
    const int g = GeometryState(r, c.param.ist);
    const StateRecord& gs = RawAccess::State(r, g);
    const std::int64_t n = ElementsOfMesh(r, g, kBeamCount);
    CheckBlockSize(r, 6 * n);
    // The stored records are the answer's.
    ConnectivityInPieces<P>(c, g, n, ConnectivityStart(gs, MeshBlock::Beams), 6, 6, "ReadBeam",
                            "Beam element Connectivity", SameRecords{6});
}

// The two flags say which indices a request must bring, ipt first and then ihv, in step with the
// texts beside them.
const ElementItem kResultant{"", "no beam element in database!", "need ist!", "", false, false, "ist exceeds range!"};
const ElementItem kPoint{"", "no beam element in database!", "need ist, ipt!", "", true, false, "ist exceeds range!"};
const ElementItem kHistory{"V7P_BEAM_HISTORY_VAR",
                           "V7P_BEAM_HISTORY_VAR: no beam element in database!",
                           "V7P_BEAM_HISTORY_VAR needs ist, ipt, ihv!",
                           "",
                           true,
                           true};
// Energy uses neither ipt nor ihv, so both flags stay off.
const ElementItem kEnergy{"V7P_BEAM_INTERNAL_ENERGY_DENSITY",
                          "V7P_BEAM_INTERNAL_ENERGY_DENSITY: no beam element in database!",
                          "V7P_BEAM_INTERNAL_ENERGY_DENSITY needs ist, ipt, ihv!",
                          "",
                          false,
                          false};

// Shared by StoredWords and Front, so a zero record width gives the same text and code 8 from
// either.
const char* const kNoStateData = "no beam state data in database!";

// Whether the beam records of the request's state hold the words an item reads: a record at all,
// the history and energy words the extra words announce; the point words, which no word
// announces, only where the record's length leaves room for them.
Unstored StoredWords(V7plotReaderImpRaw& r, int type, const V7P_Parameter& p) {
    // Comes first because the layout below means nothing for records that hold another kind's
    // quantities.
    if (Unstored other = OtherQuantitiesInRecords(r, zqreader::kinds::Beam, p.ist)) return other;
    const std::optional<StateRecord> s = RequestedState(r, p.ist);
    // Without a state there is no record to judge, so nothing is reported as unstored; Front
    // checks ist before it asks.
    if (!s) return {};
    if (s->beamWords == 0) return {kNoStateData, 8};
    const BeamLayout L = LayoutOf(r, s->beamWords);
    switch (type) {
    case V7P_BEAM_HISTORY_VAR:
        return Held(RawAccess::Cw(r, cw::NUM_EXTRA_WORDS) != 0 && L.h != 0,
                    "There is no history variables in v7plot file!");
    case V7P_BEAM_INTERNAL_ENERGY_DENSITY:
        return Held(L.e != 0, "There is no V7P_BEAM_INTERNAL_ENERGY_DENSITY in v7plot file!");
    default: break;
    }
    // History and energy have returned above, so types from here up are point values and lower
    // ones are resultants. Only point 0 is tested; the handler checks the requested ipt against
    // the point count.
    if (type >= V7P_BEAM_AXIAL_STRESS)
        return Held(L.HasPointWords() && InsideRecord(L.PointValue(0, type - V7P_BEAM_AXIAL_STRESS)),
                    "There is no beam stresses in v7plot file!", 2);
    return {};
}

// Count, parameters, range and stored words; the state record of ist.
StateRecord Front(const ItemCall& c, const ElementItem& m) {
    // The order matters: ist has to be checked before it indexes the states, and the width must be
    // nonzero before a layout is used.
    RequireElements(c, V7P_NUM_BEAM, m.absent.c_str());
    CheckElementParams(c, m, c.param.ipt);
    const StateRecord& s = RawAccess::State(c.reader, c.param.ist);
    if (s.beamWords == 0) Fail(kNoStateData, 8);
    RequireStored(c);
    return s;
}

// The window must come from a layout built with s.beamWords, since its width is the stride through
// the block: 10 beams of 6 words make a block of 60. No skip list is passed, so each beam has a
// record.
template <class P>
void Pick(const ItemCall& c, const StateRecord& s, const RecordWindow& w) {
    using T = typename P::Real;
    const std::int64_t n = s.numBeams;
    const auto block = LazyStateReals<P>(c.reader, c.param.ist, s.beamOffset, n * s.beamWords,
                                         "ReadStateBeamStressData", "state beam data");
    FillBuffer<T>(c, n, [&](T* out) {
        CheckPick(
            PickCopy(ForAnswer(block.data(), c.request), static_cast<long long>(block.size()), n, w, nullptr, out));
    });
}

template <class P>
void Resultant(const ItemCall& c) {
    const StateRecord& s = Front(c, kResultant);
    // The offset from the first resultant selects the component, so these item numbers must stay
    // contiguous and in record order.
    Pick<P>(c, s, LayoutOf(c.reader, s.beamWords).Resultant(c.type - V7P_BEAM_AXIAL_FORCE));
}

template <class P>
void PointValue(const ItemCall& c) {
    const StateRecord& s = Front(c, kPoint);
    const BeamLayout L = LayoutOf(c.reader, s.beamWords);
    // The index is checked before the window is built, as ipt decides where in the record the
    // window starts.
    CheckIndex(kPoint, "ipt", c.param.ipt, L.Points());
    Pick<P>(c, s, L.PointValue(c.param.ipt, c.type - V7P_BEAM_AXIAL_STRESS));
}

template <class P>
void History(const ItemCall& c) {
    // Front returns a copy; binding it to a const reference keeps it alive until the handler ends.
    const StateRecord& s = Front(c, kHistory);
    const BeamLayout L = LayoutOf(c.reader, s.beamWords);
    CheckIndex(kHistory, "ipt", c.param.ipt, L.Points());
    CheckIndex(kHistory, "ihv", c.param.ihv, L.h);
    Pick<P>(c, s, L.History(c.param.ipt, c.param.ihv));
}

template <class P>
void Energy(const ItemCall& c) {
    const StateRecord& s = Front(c, kEnergy);
    const BeamLayout L = LayoutOf(c.reader, s.beamWords);
    Pick<P>(c, s, L.Energy());
}

template <class P>
void MaxInt(const ItemCall& c) {
    V7plotReaderImpRaw& r = c.reader;
    RequireElements(c, V7P_NUM_BEAM, "V7P_BEAM_MAXINT: no beam element in database!");
    // The record words of the state's own mesh, as the results read them.
    long long b = RawAccess::MeshCw(r, cw::BEAM_WORDS, c.param.ist);
    // Complex databases count twice the words a result record has here: a control word of 12 gives
    // a width of 6.
    if (IsComplexV7ssd(r)) b /= 2;
    // The energy word is not subtracted here.
    PutInt<P>(c, BeamLayout{b, RawAccess::BeamHistoryPerGroup(r), 0}.Points());
}

template <class P>
void HistoryNum(const ItemCall& c) {
    RequireElements(c, V7P_NUM_BEAM, "V7P_BEAM_HISTORY_VAR_NUM: no beam element in database!");
    // A count of 0 is a valid answer here, whereas asking for a history value then fails.
    PutInt<P>(c, RawAccess::BeamHistoryPerGroup(c.reader));
}

}  // namespace

template <class P>
void RegisterBeamItems(ItemTable& t) {
    t.Set(V7P_NUM_BEAM, &MeshCountItem<P, kBeamCount>);
    t.Set(V7P_BEAM_CONNECTIVITY_THIRD_MAT, &Connectivity<P>);
    t.SetRange(V7P_BEAM_AXIAL_FORCE, V7P_BEAM_TORSIONAL_RESULTANT, &Resultant<P>);
    t.SetRange(V7P_BEAM_AXIAL_STRESS, V7P_BEAM_AXIAL_STRAIN, &PointValue<P>);
    t.Set(V7P_BEAM_HISTORY_VAR, &History<P>);
    t.Set(V7P_BEAM_INTERNAL_ENERGY_DENSITY, &Energy<P>);
    t.Set(V7P_BEAM_MAXINT, &MaxInt<P>);
    t.Set(V7P_BEAM_HISTORY_VAR_NUM, &HistoryNum<P>);
    // Spans the four result registrations above. A new item numbered inside this span also reaches
    // StoredWords, which treats it as a point value if it lies above the resultants and has no
    // case of its own.
    t.SetStored(V7P_BEAM_AXIAL_FORCE, V7P_BEAM_INTERNAL_ENERGY_DENSITY, &StoredWords);
}

// The template body is visible only in this source file, so both precisions must be instantiated
// here for callers elsewhere to link.
template void RegisterBeamItems<SinglePrecision>(ItemTable&);
template void RegisterBeamItems<DoublePrecision>(ItemTable&);

}  // namespace zqextract
