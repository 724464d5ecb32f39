// Per-segment results of an interface-force state: the interface quantities picked by the
// output flags, the whole segment block and its size, a word by its variable index, and the
// fluid-structure and blast words. Every pick is one read of the block and one pass over it.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include <zqreader/datatypes.h>

#include "v7plotreader_cxx/core/datatype_names.h"
#include "v7plotreader_cxx/extract/element_support.h"
#include "v7plotreader_cxx/extract/segment_layout.h"

namespace zqextract {
namespace {

using RA = RawAccess;

// Whether the family holds interface segments: an interface-force database's shells are its
// segments; any other family's shell words are no interface results.
bool HoldsSegments(V7plotReaderImpRaw& r, const V7P_Parameter& p) {
    return RA::IsInfDatabase(r) != 0 && NestedCount(r, V7P_NUM_SHELL, p) != 0;
}

// The text the interface quantities put before their messages.
std::string PrefixOf(int type) {
    return type >= INF_INTERFACE_PRESSURE && type <= INF_SURFACE_ENERGY_DENSITY
               ? std::string(zqreader::DataTypeName(type)) + ": "
               : std::string();
}

// The segments, then the state index, each refused with the item's prefix in front; then what the
// records store of the item's words.
void SegmentFront(const ItemCall& c) {
    const std::string prefix = PrefixOf(c.type);
    if (!HoldsSegments(c.reader, c.param)) Fail(prefix + "no segment in database!", 8);
    CheckIst(c.reader, c.param.ist, IstMessages{prefix + "needs ist!", prefix + "ist exceeds range!"});
    RequireStored(c);
}

// Segments of state ist; a negative count is a damaged state table.
std::int64_t StateSegments(const StateRecord& s) {
    if (s.numShells < 0) ThrowMalformed();
    return s.numShells;
}

std::int64_t SegmentBlockPos(const StateRecord& s) { return RA::StateStart(s) + 4 * s.shellOffset; }

// Copies window `w` of every segment record of state ist into the caller's buffer.
template <class P>
void PickSegments(const ItemCall& c, const RecordWindow& w) {
    using T = typename P::Real;
    const StateRecord s = RA::State(c.reader, c.param.ist);
    const std::int64_t n = StateSegments(s);
    if (n == 0) return;
    if (w.width <= 0) ThrowMalformed();
    const auto block = LazyStateReals<P>(c.reader, c.param.ist, s.shellOffset, n * w.width, "ReadStateSegmentData",
                                         "state segment data");
    FillBuffer<T>(c, n * w.words, [&](T* out) {
        CheckPick(
            PickCopy(ForAnswer(block.data(), c.request), static_cast<long long>(block.size()), n, w, nullptr, out));
    });
}

// Words per segment record from the control block; a negative width describes no record.
long long ControlWidth(const V7plotReaderImpRaw& r) {
    const long long w = RA::Cw(r, cw::SHELL_WORDS);
    if (w < 0) ThrowMalformed();
    return w;
}

// ---- one interface quantity per segment ----

struct Quantity {
    SegmentGroup group;
    int k;  // shear 0..2, force node 0..3, gap node 0..3, 4 for the energy
    const char* notStored;
};

const Quantity& QuantityOf(int type) {
    static const Quantity kTable[] = {
        {SegmentGroup::Pressure, 0, "no interface pressure in database!"},
        {SegmentGroup::Shears, 0, "no shears in database!"},
        {SegmentGroup::Shears, 1, "no shears in database!"},
        {SegmentGroup::Shears, 2, "no shears in database!"},
        {SegmentGroup::Forces, 0, "no forces in database!"},
        {SegmentGroup::Forces, 1, "no forces in database!"},
        {SegmentGroup::Forces, 2, "no forces in database!"},
        {SegmentGroup::Forces, 3, "no forces in database!"},
        {SegmentGroup::Gaps, 0, "No contact gap in database!"},
        {SegmentGroup::Gaps, 1, "No contact gap in database!"},
        {SegmentGroup::Gaps, 2, "No contact gap in database!"},
        {SegmentGroup::Gaps, 3, "No contact gap in database!"},
        {SegmentGroup::Gaps, 4, "No surface energy density in database!"},
    };
    return kTable[type - INF_INTERFACE_PRESSURE];
}

RecordWindow WindowOf(const SegmentLayout& L, const Quantity& q) {
    switch (q.group) {
    case SegmentGroup::Pressure: return L.Pressure();
    case SegmentGroup::Shears: return L.Shear(q.k);
    case SegmentGroup::Forces: return L.Force(q.k);
    default: return q.k == 4 ? L.Energy() : L.Gap(q.k);
    }
}

// The record layout of state ist's segments, by the output flags.
SegmentLayout LayoutOf(const V7plotReaderImpRaw& r, const StateRecord& s) {
    const int flags[4] = {RA::Cw(r, cw::INTERFACE_OUTPUT_FLAGS), RA::Cw(r, cw::INTERFACE_OUTPUT_FLAGS + 1),
                          RA::Cw(r, cw::INTERFACE_OUTPUT_FLAGS + 2), RA::Cw(r, cw::INTERFACE_OUTPUT_FLAGS + 3)};
    return SegmentLayout::FromFlags(s.shellWords, flags);
}

template <class P>
void InterfaceQuantity(const ItemCall& c) {
    using T = typename P::Real;
    V7plotReaderImpRaw& r = c.reader;
    SegmentFront(c);
    const Quantity& q = QuantityOf(c.type);
    const StateRecord s = RA::State(r, c.param.ist);
    const SegmentLayout L = LayoutOf(r, s);
    // Flags that announce more words than a record holds describe no record of this family.
    if (L.flagged && L.AnnouncedWords() > L.width) ThrowMalformed();
    const RecordWindow w = WindowOf(L, q);
    if (q.k == 4 && StateSegments(s) > 0) {
        T first = 0;
        ReadStateWords<T>(r, c.param.ist, SegmentBlockPos(s) + 4 * w.first, &first, 1, "ReadStateSegmentData",
                          "state segment data");
        if (first == T(-1.0)) Fail("INF_SURFACE_ENERGY_DENSITY: no surface energy density data", 8);
    }
    PickSegments<P>(c, w);
}

// ---- the block, its size and a word by index ----

template <class P>
void BlockSize(const ItemCall& c) {
    SegmentFront(c);
    const StateRecord s = RA::State(c.reader, c.param.ist);
    const std::int64_t v = StateSegments(s) * ControlWidth(c.reader);
    c.Put(0, &v, sizeof v);
}

template <class P>
void Block(const ItemCall& c) {
    SegmentFront(c);
    const StateRecord s = RA::State(c.reader, c.param.ist);
    const long long width = ControlWidth(c.reader);
    const std::int64_t words = StateSegments(s) * width;
    if (words == 0) return;
    CheckBlockSize(c.reader, words);
    ReadStateReals<P>(c.reader, c.param.ist, SegmentBlockPos(s), c.buffer, words, "ReadStateSegmentStressData",
                      "state data");
}

template <class P>
void VarValue(const ItemCall& c) {
    SegmentFront(c);
    const int index = c.param.index_var_inf;
    if (index < 0) Fail(" needs index_var_inf!", 3);
    const long long width = ControlWidth(c.reader);
    if (index >= width) Fail(" index_var_inf error!", 3);
    PickSegments<P>(c, RecordWindow{width, index, 1});
}

// ---- fluid-structure, blast and second fluid-structure words ----

// The first item of each family's result words: component k is the value minus it.
constexpr int kWordBases[][2] = {
    {FSIFOR_NORMAL_INTERFACE_PRESSURE, FSIFOR_Z_INTERFACE_VELOCITY},
    {BLSTFOR_EFFECTIVE_PRESSURE, BLSTFOR_Z_VELOCITY_OF_BLAST_WIND},
    {FSIFOR2_PRESSURE, FSIFOR2_VZ_P},
};

int ComponentOf(int type) {
    for (const auto& b : kWordBases)
        if (type >= b[0] && type <= b[1]) return type - b[0];
    return -1;
}

template <class P>
void FamilyWord(const ItemCall& c) {
    SegmentFront(c);
    PickSegments<P>(c, RecordWindow{ControlWidth(c.reader), ComponentOf(c.type), 1});
}

// What the records of the request's state store of an item's words: segments at all, the
// quantity's group and its window, or the family word within the record.
Unstored StoredWords(V7plotReaderImpRaw& r, int type, const V7P_Parameter& p) {
    const std::string prefix = PrefixOf(type);
    if (!HoldsSegments(r, p)) return {prefix + "no segment in database!", 8};
    const int k = ComponentOf(type);
    if (k >= 0)
        return Held(k < RA::Cw(r, cw::SHELL_WORDS), std::string(zqreader::DataTypeName(type)) + " doesn't exist!");
    const std::optional<StateRecord> s = RequestedState(r, p.ist);
    if (!s || prefix.empty()) return {};
    const SegmentLayout L = LayoutOf(r, *s);
    const Quantity& q = QuantityOf(type);
    if (!L.Has(q.group)) return {prefix + q.notStored, 8};
    // Flags that announce more words than a record holds are the file's contradiction, refused by
    // the item; a record too short for the full layout stores no word there.
    return Held(L.flagged || InsideRecord(WindowOf(L, q)), prefix + q.notStored);
}

}  // namespace

template <class P>
void RegisterSegmentResultItems(ItemTable& t) {
    t.Set(INF_VAR_VALUE, &VarValue<P>);
    t.SetRange(INF_INTERFACE_PRESSURE, INF_SURFACE_ENERGY_DENSITY, &InterfaceQuantity<P>);
    t.Set(INF_NUM_SEGMENT_STATE_DATA, &BlockSize<P>);
    t.Set(INF_SEGMENT_STATE_DATA, &Block<P>);
    for (const auto& b : kWordBases) t.SetRange(b[0], b[1], &FamilyWord<P>);
    t.SetStored(INF_VAR_VALUE, INF_SEGMENT_STATE_DATA, &StoredWords);
    for (const auto& b : kWordBases) t.SetStored(b[0], b[1], &StoredWords);
}

template void RegisterSegmentResultItems<SinglePrecision>(ItemTable&);
template void RegisterSegmentResultItems<DoublePrecision>(ItemTable&);

}  // namespace zqextract
