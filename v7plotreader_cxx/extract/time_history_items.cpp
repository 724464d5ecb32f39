// Time-history families: the model items repeated under their time-history names, the plot
// subsets of nodes and element classes (sizes and user ids in plot order), and node histories
// of one plotted node by user id over every state.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>

#include "v7plotreader_cxx/extract/element_support.h"
#include "v7plotreader_cxx/extract/time_history_support.h"

namespace zqextract {

// ---- plot subsets ----

std::vector<::IdRange> PlotRanges(const V7plotReaderImpRaw& r, ElementKind cls) {
    // Without plot ranges the control words below are not read as range counts at all.
    if (!RawAccess::HasPlotRanges(r)) return {};
    const int32_t* w = RawAccess::ControlWords(r);
    const ::IdRange* list = nullptr;
    long long n = 0;
    switch (cls) {
    case kinds::Node:
        // The core read control word 25 ranges; word 59 says how many of them count.
        list = RawAccess::NodeRanges(r);
        // The smaller number wins, so the copy never runs past the ranges that were read: a format
        // word of 1004 with a count of 6 gives 4 ranges, with a count of 3 it gives 3.
        n = std::min<long long>(static_cast<long long>(w[cw::RANGE_FORMAT]) - 1000, w[cw::NUM_NODE_RANGES]);
        break;
    case kinds::Solid:
        list = RawAccess::SolidRanges(r);
        n = w[cw::NUM_SOLID_RANGES];
        break;
    case kinds::Beam:
        list = RawAccess::BeamRanges(r);
        n = w[cw::NUM_BEAM_RANGES];
        break;
    case kinds::Shell:
        list = RawAccess::ShellRanges(r);
        n = w[cw::NUM_SHELL_RANGES];
        break;
    default: break;  // no plot subsets
    }
    // Zero and negative counts must stop here, since the pointer pair below would otherwise run
    // backwards. The result is a copy, so callers do not hold on to the reader's list.
    if (!list || n <= 0) return {};
    return std::vector<::IdRange>(list, list + n);
}

// Widened to 64 bits before the subtraction, so that extreme bounds cannot overflow. A range 5 to
// 9 counts 5 and a reversed range 7 to 3 counts 0, which matches the loop in PlottedIds that adds
// nothing for it.
std::int64_t PlotCount(const V7plotReaderImpRaw& r, ElementKind cls) {
    std::int64_t n = 0;
    for (const ::IdRange& g : PlotRanges(r, cls)) n += std::max<std::int64_t>(0, std::int64_t(g.last) - g.first + 1);
    return n;
}

namespace {

// Ties together the names one class goes by: the element kind, the lookup code, the two plot
// subset items and the two items that answer for the whole class.
struct ClassItems {
    ElementKind cls;
    int plotCode;            // the lookup's name of the class
    int countPlot, idsPlot;  // the subset items
    int count, ids;          // the class's count and id items
};

// Nodes must stay first, because ItemsOf and ItemsOfType fall back to the first row. The plot
// codes are not row numbers and have to be matched by search.
const ClassItems kClasses[] = {
    {kinds::Node, 0, V7T_NUM_NODES_PLOT, V7T_NODE_IDS_PLOT, V7T_NUM_NODES, V7T_NODE_IDS},
    {kinds::Solid, 2, V7T_NUM_SOLID_PLOT, V7T_SOLID_IDS_PLOT, V7T_NUM_SOLID, V7T_SOLID_IDS},
    {kinds::Shell, 1, V7T_NUM_SHELL_PLOT, V7T_SHELL_IDS_PLOT, V7T_NUM_SHELL, V7T_SHELL_IDS},
    {kinds::Beam, 4, V7T_NUM_BEAM_PLOT, V7T_BEAM_IDS_PLOT, V7T_NUM_BEAM, V7T_BEAM_IDS},
};

// A kind without a row gets the node row. In PlottedIds this does not show, since such a kind has
// no ranges and its list stays empty.
const ClassItems& ItemsOf(ElementKind cls) {
    for (const ClassItems& k : kClasses)
        if (k.cls == cls) return k;
    return kClasses[0];
}

// The row a lookup code names; null for any other code.
const ClassItems* ItemsOfCode(int code) {
    for (const ClassItems& k : kClasses)
        if (k.plotCode == code) return &k;
    return nullptr;
}

// Used by the two plot handlers, which are registered only for types found in the rows.
const ClassItems& ItemsOfType(int type) {
    for (const ClassItems& k : kClasses)
        if (type == k.countPlot || type == k.idsPlot) return k;
    return kClasses[0];
}

template <class P>
void CountPlot(const ItemCall& c) {
    PutInt<P>(c, PlotCount(c.reader, ItemsOfType(c.type).cls));
}

// The ids are gathered first because their number sizes the answer. They are 64-bit while being
// looked up and are narrowed to the precision's integer on output.
template <class P>
void IdsPlot(const ItemCall& c) {
    using I = typename P::Int;
    const std::vector<std::int64_t> ids = PlottedIds<P>(c.reader, ItemsOfType(c.type).cls, c.param);
    FillBuffer<I>(c, static_cast<std::int64_t>(ids.size()), [&](I* out) {
        for (std::size_t i = 0; i < ids.size(); ++i) out[i] = static_cast<I>(ids[i]);
    });
}

// ---- repeated items ----

const int kRepeats[][2] = {
    {V7T_NUM_STATES, V7P_NUM_STATES},
    {V7T_TIMES, V7P_TIMES},
    {V7T_GLOBAL_KINETIC_ENERGY, V7P_GLOBAL_KINETIC_ENERGY},
    {V7T_GLOBAL_INTERNAL_ENERGY, V7P_GLOBAL_INTERNAL_ENERGY},
    {V7T_GLOBAL_TOTAL_ENERGY, V7P_GLOBAL_TOTAL_ENERGY},
    {V7T_GLOBAL_VELOCITY, V7P_GLOBAL_VELOCITY},
    {V7T_NUM_PARTS, V7P_NUM_PARTS},
    {V7T_PART_IDS, V7P_PART_IDS},
    {V7T_NUM_PART_NAME, V7P_NUM_PART_NAME},
    {V7T_PART_NAME, V7P_PART_NAME},
    {V7T_PART_NAME_STRUCT, V7P_PART_NAME_STRUCT},
    {V7T_PART_INTERNAL_ENERGY, V7P_PART_INTERNAL_ENERGY},
    {V7T_PART_KINETIC_ENERGY, V7P_PART_KINETIC_ENERGY},
    {V7T_PART_VELOCITY, V7P_PART_VELOCITY},
    {V7T_PART_MASS, V7P_PART_MASS},
    {V7T_PART_HOURGLASS, V7P_PART_HOURGLASS},
    {V7T_NUM_NODES, V7P_NUM_NODES},
    {V7T_NODE_IDS, V7P_NODE_IDS},
    {V7T_NODE_INITIAL_COORDINATES, V7P_NODE_INITIAL_COORDINATES},
    {V7T_NUM_SOLID, V7P_NUM_SOLID},
    {V7T_SOLID_CONNECTIVITY_MAT, V7P_SOLID_CONNECTIVITY_MAT},
    {V7T_SOLID_IDS, V7P_SOLID_IDS},
    {V7T_NUM_BEAM, V7P_NUM_BEAM},
    {V7T_BEAM_CONNECTIVITY_THIRD_MAT, V7P_BEAM_CONNECTIVITY_THIRD_MAT},
    {V7T_BEAM_IDS, V7P_BEAM_IDS},
};

// Hands the request on under its model name, so a repeated item has no code of its own. It is
// registered for the left column of kRepeats only, so a pair is always found.
void Repeat(const ItemCall& c) {
    for (const auto& pair : kRepeats)
        if (pair[0] == c.type) return AnswerAs(c, pair[1]);
}

}  // namespace

int PlotCodeOf(ElementKind kind) {
    for (const ClassItems& k : kClasses)
        if (k.cls == kind) return k.plotCode;
    return -1;
}

// Returns a type that is not repeated unchanged, so a caller may pass any type without testing it
// first.
int TimeHistoryRepeatTwin(int type) {
    for (const auto& pair : kRepeats)
        if (pair[0] == type) return pair[1];
    return type;
}

namespace {

// ---- node histories ----

template <class P>
void NodeHistory(const ItemCall& c) {
    V7plotReaderImpRaw& r = c.reader;
    const V7P_Parameter p(c.param);
    if (p.iuser < 0) Fail("needs iuser!", 3);
    const int32_t* w = RawAccess::ControlWords(r);
    const int temperature = TimeHistoryTemperatureWords(w);
    if (c.type == V7T_NODE_TEMPERATURE_HISTORY && temperature == 0) Fail("No temperature in database!", 8);
    bool found = false;
    // The result is the position among the plotted nodes, which is how the state records are
    // ordered, and not the node's number in the model. Position 0 is valid, so only the found flag
    // tells a miss.
    const std::int64_t q = GetPlotIdIndex<P>(r, p.iuser, PlotCodeOf(kinds::Node), p, &found);
    if (!found) Fail("iuser exceeds range!", 3);
    // A node's record holds temperatures, coordinates, velocities and accelerations in that order,
    // each present only if its flag is set. With one temperature word and all flags set, the
    // coordinates start at word 1, velocities at 4 and accelerations at 7.
    long long offset = c.type == V7T_NODE_TEMPERATURE_HISTORY ? 0 : temperature;
    if (c.type == V7T_NODE_VELOCITIES_HISTORY) offset += w[cw::COORD_FLAG] ? 3 : 0;
    if (c.type == V7T_NODE_ACCELERATIONS_HISTORY)
        offset += (w[cw::COORD_FLAG] ? 3 : 0) + (w[cw::VELOCITY_FLAG] ? 3 : 0);
    const int k = c.type == V7T_NODE_TEMPERATURE_HISTORY ? 1 : 3;
    const std::int64_t R = TimeHistoryNodeWords(w);
    // Catches quantities the file does not store, which would otherwise be read from the next
    // node's record. With accelerations missing the record has 7 words, and 7 + 3 exceeds it.
    if (offset + k > R) ThrowMalformed();
    const std::int64_t states = NestedCount(r, V7T_NUM_STATES, p);
    if (states <= 0) return;
    CheckBlockSize(r, states);
    std::vector<std::int64_t> at(static_cast<std::size_t>(states));
    for (std::int64_t s = 0; s < states; ++s) {
        const StateRecord st = RawAccess::State(r, static_cast<int>(s));
        // Skips q whole records of R words and then the offset within the record. For q = 2, R =
        // 10 and offset 4 this is 1 + 20 + 4 = 25 words, or 100 bytes, behind the coordinate
        // offset.
        at[static_cast<std::size_t>(s)] = st.stateStart + 4 * (st.coordOffset + 1 + q * R + offset);
    }
    ReadHistoryRecords<P>(r, at, k, c.buffer);
}

}  // namespace

template <class P>
std::vector<std::int64_t> PlottedIds(V7plotReaderImpRaw& r, ElementKind cls, const V7P_Parameter& param) {
    const std::int64_t total = PlotCount(r, cls);
    // The total comes from the file's ranges, so it is checked before memory is reserved for it.
    CheckBlockSize(r, total);
    std::vector<std::int64_t> out;
    out.reserve(static_cast<std::size_t>(total));
    // Collects internal numbers first, both ends included. The 64-bit counter can step past the
    // largest 32-bit end, so the loop ends there too.
    for (const ::IdRange& g : PlotRanges(r, cls))
        for (std::int64_t k = g.first; k <= g.last; ++k) out.push_back(k);
    // An ordinary family has no subsets to name.
    if (!RawAccess::HasPlotRanges(r)) return out;
    // Asked for the whole class: a sub-range of the caller does not apply to the lookup.
    V7P_Parameter whole(param);
    whole.idmin = whole.idmax = -1;
    const ClassItems& items = ItemsOf(cls);
    const std::int64_t n = NestedCount(r, items.count, whole);
    const std::vector<std::int64_t> ids = n > 0 ? NestedInts(r, items.ids, n, whole) : std::vector<std::int64_t>();
    // Internal numbers count from 1, so number 1 takes ids[0]. With n = 50, number 51 becomes 0
    // but keeps its place, because the positions must go on matching the stored records. With n =
    // 0 all become 0.
    for (std::int64_t& k : out) k = (k >= 1 && k <= n) ? ids[static_cast<std::size_t>(k - 1)] : 0;
    return out;
}

template <class P>
std::int64_t GetPlotIdIndex(V7plotReaderImpRaw& r, std::int64_t id, int kind, const V7P_Parameter& param, bool* found) {
    // Cleared before anything else, so that an unknown code and a missing id both leave it false.
    if (found) *found = false;
    const ClassItems* items = ItemsOfCode(kind);
    if (!items) return 0;
    // The full id list is built anew on each call and searched from the front, so a loop over many
    // ids should fetch PlottedIds once instead.
    const std::vector<std::int64_t> ids = PlottedIds<P>(r, items->cls, param);
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id) {
            if (found) *found = true;
            return static_cast<std::int64_t>(i);
        }
    return 0;
}

// Each state's record is read on its own and stored at its offset of the answer: a place inside the
// answer is no buffer of a read.
template <class P>
void ReadHistoryRecords(V7plotReaderImpRaw& r, const std::vector<std::int64_t>& at, int k, char* out) {
    const long long bytes = k * static_cast<long long>(sizeof(typename P::Real));
    // Room for all states is claimed before the first read, so an answer too large for the buffer
    // is found early.
    zqcommon::Reserve(out, 0, static_cast<long long>(at.size()) * bytes);
    std::vector<typename P::Real> record(static_cast<std::size_t>(k));
    for (std::size_t s = 0; s < at.size(); ++s) {
        ReadStateReals<P>(r, static_cast<int>(s), at[s], record.data(), k, "ReadShellStateData",
                          "Shell Element State Data");
        // Record s goes to s * bytes: with three 4-byte values per state, state 3 is stored at
        // byte 36. The vector's index is also the state number, so it needs one entry per state
        // from 0 on.
        zqcommon::Put(out, static_cast<long long>(s) * bytes, record.data(), bytes);
    }
}

template <class P>
void RegisterTimeHistoryItems(ItemTable& t) {
    for (const auto& pair : kRepeats) {
        t.Set(pair[0], &Repeat);
        // The test for an empty answer has to follow the same translation as Repeat, or the two
        // names of an item could differ.
        t.SetNothing(pair[0], pair[0], [](V7plotReaderImpRaw& r, int type, const V7P_Parameter& param) {
            return NothingAs(r, TimeHistoryRepeatTwin(type), param);
        });
    }
    for (const ClassItems& k : kClasses) {
        t.Set(k.countPlot, &CountPlot<P>);
        t.Set(k.idsPlot, &IdsPlot<P>);
    }
    // Covers every code from the first to the last history item, and NodeHistory tells them apart
    // by type. A code added between them would be treated as a three-word quantity.
    t.SetRange(V7T_NODE_TEMPERATURE_HISTORY, V7T_NODE_ACCELERATIONS_HISTORY, &NodeHistory<P>);
}

template std::vector<std::int64_t> PlottedIds<SinglePrecision>(V7plotReaderImpRaw&, ElementKind, const V7P_Parameter&);
template std::vector<std::int64_t> PlottedIds<DoublePrecision>(V7plotReaderImpRaw&, ElementKind, const V7P_Parameter&);
template std::int64_t GetPlotIdIndex<SinglePrecision>(V7plotReaderImpRaw&, std::int64_t, int, const V7P_Parameter&,
                                                      bool*);
template std::int64_t GetPlotIdIndex<DoublePrecision>(V7plotReaderImpRaw&, std::int64_t, int, const V7P_Parameter&,
                                                      bool*);
template void ReadHistoryRecords<SinglePrecision>(V7plotReaderImpRaw&, const std::vector<std::int64_t>&, int, char*);
template void ReadHistoryRecords<DoublePrecision>(V7plotReaderImpRaw&, const std::vector<std::int64_t>&, int, char*);
template void RegisterTimeHistoryItems<SinglePrecision>(ItemTable&);
template void RegisterTimeHistoryItems<DoublePrecision>(ItemTable&);

}  // namespace zqextract
