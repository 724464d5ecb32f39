// Header blocks and per-class state blocks handed out as stored, for callers that copy a
// database without interpreting it.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>

#include "v7plotreader_cxx/extract/element_support.h"

namespace zqextract {
namespace {

// ---- header blocks ----

template <class P>
void HasProperty(const ItemCall& c) {
    AnswerFlag(c, RawAccess::DeckWritten(c.reader));
}

// GeometryState turns the requested state into a mesh index, so the answer follows the mesh of
// that state. The reference points into the reader's own storage; nothing is copied.
const std::vector<std::int32_t>& StoredControl(const ItemCall& c) {
    const int g = GeometryState(c.reader, c.param.ist);
    return RawAccess::StateControl(c.reader)[static_cast<std::size_t>(g)];
}

// A word past the stored ones reads as 0, so a short header acts as if padded with zeros. Only the
// upper end is checked: i must not be negative.
int StoredWord(const std::vector<std::int32_t>& words, int i) {
    return i < static_cast<int>(words.size()) ? words[static_cast<std::size_t>(i)] : 0;
}

template <class P>
void Control(const ItemCall& c) {
    std::int32_t out[64] = {};
    const auto& words = StoredControl(c);
    for (int i = 0; i < 64; ++i) out[i] = StoredWord(words, i);
    // The find covers the entire base path, directories included, and the change is made on the
    // local copy, so the reader's stored word 11 stays 22.
    if (out[11] == 22 && RawAccess::BasePath(c.reader).find("v7max") != std::string::npos) out[11] = 33;
    if (P::kBytes == 4) {
        c.Put(0, out, sizeof out);
        return;
    }
    // 64 slots of 8 bytes: the title's 40 bytes then zeros in slots 0..9, word 14 a real. The
    // whole block is claimed before the first store.
    c.Out(0, 64 * 8);
    PutText(c, out, 40, 80);
    // The title took the first 10 words, 10 * 4 = 40 bytes, so the numeric words begin at index 10
    // and keep their index as slot number.
    for (int i = 10; i < 64; ++i) {
        // Word 14 holds the bits of a float. Widening it as an integer would turn a stored 1.0
        // (0x3F800000) into 1065353216, so the bits are reread as a float first.
        if (i == 14) {
            float f;
            std::memcpy(&f, &out[i], 4);
            const double d = f;
            c.Put(8 * i, &d, 8);
        } else {
            const std::int64_t v = out[i];
            c.Put(8 * i, &v, 8);
        }
    }
}

template <class P>
void NumExtraControl(const ItemCall& c) {
    // Word 57 is the count that ExtraControl loops over too, so a caller can size its buffer from
    // this answer. Zero is a valid answer here, while ExtraControl fails on it.
    PutInt<P>(c, StoredWord(StoredControl(c), 57));
}

template <class P>
void ExtraControl(const ItemCall& c) {
    const int n = StoredWord(StoredControl(c), 57);
    if (n <= 0) Fail("No extra control in database!", 8);
    // Only the last mesh's extra words are kept: words that mesh lacks answer 0.
    const auto& extra = RawAccess::ExtraWords(c.reader);
    // With n = 10 and 6 words kept, slots 0 to 5 are copied and slots 6 to 9 become 0, so the
    // caller's n slots are filled either way.
    for (int i = 0; i < n; ++i) {
        const typename P::Int v = i < static_cast<int>(extra.size()) ? extra[static_cast<std::size_t>(i)] : 0;
        c.Put(sizeof v * i, &v, sizeof v);
    }
}

template <class P>
void HigherOrder(const ItemCall& c) {
    const V7plotReaderImpRaw& r = c.reader;
    if (!RawAccess::HasHigherOrderPartBlock(r)) Fail("No higher order element part information in database!", 8);
    if (c.type == V7P_HIGHER_ORDER_ELEMENT_PART_DATA) {
        // Each part takes 11 words, and the copy stops at whichever is shorter, the announced
        // parts or the words held: 3 parts with 40 words held give 33, with 20 held give 20. A
        // negative count gives 0.
        const std::size_t words =
            std::min(RawAccess::HigherOrderParts(r).size(),
                     11 * static_cast<std::size_t>(std::max(0, RawAccess::NumHigherOrderParts(r))));
        PutInts<P>(c.buffer, RawAccess::HigherOrderParts(r).data(), words);
        return;
    }
    PutInt<P>(c, c.type == V7P_HIGHER_ORDER_ELEMENT_PART_VERSION ? RawAccess::HigherOrderPartVersion(r)
                                                                 : RawAccess::NumHigherOrderParts(r));
}

template <class P>
void NumMaterialType(const ItemCall& c) {
    PutInt<P>(c, RawAccess::NumMaterialTypes(c.reader));
}

template <class P>
void MaterialType(const ItemCall& c) {
    const V7plotReaderImpRaw& r = c.reader;
    const int n = std::max(0, RawAccess::NumMaterialTypes(r));
    // Zeros go in first, so the answer is defined even without a material type block and for
    // materials beyond the stored entries.
    zqcommon::StoreZeros(reinterpret_cast<typename P::Int*>(c.buffer), static_cast<std::size_t>(n));
    if (!RawAccess::HasMaterialTypes(r)) return;
    // Entry 0 is the announced count, hence the - 1 here and the + 1 in the copy. With n = 5 and 4
    // entries held, 3 types are copied and the last two stay 0. An empty list gives -1 and copies
    // nothing.
    const int have = std::min<int>(n, static_cast<int>(RawAccess::MaterialTypes(r).size()) - 1);
    if (have > 0) PutInts<P>(c.buffer, RawAccess::MaterialTypes(r).data() + 1, static_cast<std::size_t>(have));
}

// ---- per-class state blocks ----

struct StateBlock {
    // The count item and the data item of one element class share a row, so both work from the
    // same extent and the same id range rules.
    int countItem;
    int dataItem;
    int rangeCount;  // count type of the id range; -1 without a range
    std::int64_t StateRecord::*first;
    IstMessages countIst;
    IstMessages dataIst;
    const char* caller;
    const char* array;
};

// A new class needs a row here, a case in Extent, and item numbers inside the range that
// RegisterRawBlockItems hands to StateBlockItem.
const StateBlock kBlocks[] = {
    {V7P_NUM_SOLID_STATE_DATA,
     V7P_SOLID_STATE_DATA,
     V7P_NUM_SOLID,
     &StateRecord::solidOffset,
     {"V7P_NUM_SOLID_STATE_DATA: needs ist!", "V7P_NUM_SOLID_STATE_DATA: ist exceeds range!"},
     {"V7P_SOLID_STATE_DATA: needs ist!", "V7P_SOLID_STATE_DATA: ist exceeds range!"},
     "ReadStateSolidStressData",
     "state solid data"},
    {V7P_NUM_SOLID_THERMAL_STATE_DATA,
     V7P_SOLID_THERMAL_STATE_DATA,
     -1,
     &StateRecord::solidNodalOffset,
     {"needs ist!", "ist exceeds range!"},
     {"needs ist!", "ist exceeds range!"},
     "ReadStateThermalElementData",
     "state solid thermal state data"},
    {V7P_NUM_TSHELL_STATE_DATA,
     V7P_TSHELL_STATE_DATA,
     V7P_NUM_TSHELL,
     &StateRecord::tshellOffset,
     {"V7P_NUM_TSHELL_STATE_DATA needs ist, ipt!", "V7P_NUM_TSHELL_STATE_DATA: ist exceeds range!"},
     {"V7P_TSHELL_STATE_DATA needs ist, ipt!", "V7P_TSHELL_STATE_DATA: ist exceeds range!"},
     "ReadStateTShellStressData",
     "state tshell data"},
    {V7P_NUM_BEAM_STATE_DATA,
     V7P_BEAM_STATE_DATA,
     V7P_NUM_BEAM,
     &StateRecord::beamOffset,
     {"V7P_NUM_BEAM_STATE_DATA need ist!", "V7P_NUM_BEAM_STATE_DATA: ist exceeds range!"},
     {"V7P_BEAM_STATE_DATA need ist!", "V7P_BEAM_STATE_DATA: ist exceeds range!"},
     "ReadStateBeamStressData",
     "state beam data"},
    {V7P_NUM_SHELL_STATE_DATA,
     V7P_SHELL_STATE_DATA,
     V7P_NUM_SHELL,
     &StateRecord::shellOffset,
     {"V7P_NUM_SHELL_STATE_DATA needs ist!", "V7P_NUM_SHELL_STATE_DATA: ist exceeds range!"},
     {"V7P_SHELL_STATE_DATA needs ist!", "V7P_SHELL_STATE_DATA: ist exceeds range!"},
     "ReadStateShellStressData",
     "state shell data"},
    {V7P_NUM_SPH_STATE_DATA,
     V7P_SPH_STATE_DATA,
     V7P_NUM_SPH,
     &StateRecord::sphOffset,
     {"V7P_NUM_SPH_STATE_DATA need ist!", "V7P_NUM_SPH_STATE_DATA: ist exceeds range!"},
     {"V7P_SPH_STATE_DATA need ist!", "V7P_SPH_STATE_DATA: ist exceeds range!"},
     "ReadStateSphStressData",
     "state SPH data"},
};

const StateBlock& BlockOf(int type) {
    for (const auto& b : kBlocks)
        if (b.countItem == type || b.dataItem == type) return b;
    return kBlocks[0];  // not reached: only registered types get here
}

// Elements of the whole block and words per element.
void Extent(const V7plotReaderImpRaw& r, const StateBlock& b, const StateRecord& s, std::int64_t* elements,
            std::int64_t* width) {
    // The switch is on the row's data item, not on the requested type, so a count request gets the
    // same extent as the data request it prepares.
    switch (b.dataItem) {
    case V7P_SOLID_STATE_DATA:
        *elements = s.numSolids;
        *width = s.solidWords;
        break;
    // There is one record per solid, but the width comes from an extra control word and not from
    // the state record.
    case V7P_SOLID_THERMAL_STATE_DATA:
        *elements = s.numSolids;
        *width = RawAccess::Extra(r, cw::extra::SOLID_THERMAL_WORDS);
        break;
    case V7P_TSHELL_STATE_DATA:
        *elements = s.numTshells;
        *width = s.tshellWords;
        break;
    case V7P_BEAM_STATE_DATA:
        *elements = s.numBeams;
        *width = s.beamWords;
        break;
    // Rigid shells have no record in the state: 1000 shells of which 40 are rigid leave 960 stored
    // records.
    case V7P_SHELL_STATE_DATA:
        *elements = static_cast<std::int64_t>(s.numShells) - s.rigidShells;
        *width = s.shellWords;
        break;
    default:
        *elements = s.numSph;
        *width = RawAccess::SphWordsPerParticle(r);
        break;
    }
}

// First element and element count of the request, in stored records.
struct Run {
    std::int64_t skip = 0;     // stored records before the run
    std::int64_t records = 0;  // stored records in the run
};

Run RunOf(const ItemCall& c, const StateBlock& b, std::int64_t elements) {
    Run run{0, elements};
    // A class without a range count ignores the id range and answers its whole block.
    if (b.rangeCount < 0) return run;
    const bool counting = c.type == b.countItem;
    // The callback counts the class's elements with idmin and idmax reset to -1, so the nested
    // count is not narrowed by the very range being checked.
    const IdRange range = CheckIdRange(c.param, counting ? RangeRole::Count : RangeRole::Data, [&] {
        V7P_Parameter whole(c.param);
        whole.idmin = whole.idmax = -1;
        return static_cast<std::int64_t>(NestedInt(c.reader, b.rangeCount, whole));
    });
    // Without a range the run stays at Extent's element count, which already leaves out the rigid
    // shells, so no skip list is needed.
    if (!range.given) return run;
    run.skip = range.first;
    run.records = range.count;
    if (b.dataItem == V7P_SHELL_STATE_DATA) {
        // Shells without a record take no words before or inside the run.
        const SkipList skip = RigidShellSkips(c, c.param.ist);
        // The range counts shells, but the file position counts stored records. For 50 shells from
        // index 100, with 4 unrecorded before them and 2 among them, skip becomes 96 and records
        // 48. The min calls keep the slices inside a list shorter than the range.
        if (!skip.empty()) {
            const SkipList before(skip.begin(), skip.begin() + std::min<std::int64_t>(range.first, skip.size()));
            run.skip = StoredRecords(range.first, &before);
            const SkipList inside(skip.begin() + std::min<std::int64_t>(range.first, skip.size()),
                                  skip.begin() + std::min<std::int64_t>(range.first + range.count, skip.size()));
            run.records = StoredRecords(range.count, &inside);
        }
    }
    return run;
}

template <class P>
void StateBlockItem(const ItemCall& c) {
    V7plotReaderImpRaw& r = c.reader;
    const StateBlock& b = BlockOf(c.type);
    const bool counting = c.type == b.countItem;
    CheckIst(r, c.param.ist, counting ? b.countIst : b.dataIst);
    // State returns a record by value; binding it to a const reference keeps that record alive to
    // the end of the function.
    const StateRecord& s = RawAccess::State(r, c.param.ist);
    // This comes before the counting branch, so a beam count request fails as well, where other
    // classes with no words answer 0.
    if (b.dataItem == V7P_BEAM_STATE_DATA && s.beamWords == 0) Fail("no beam state data in database!", 8);
    std::int64_t elements = 0, width = 0;
    Extent(r, b, s, &elements, &width);
    const Run run = RunOf(c, b, elements);
    const std::int64_t words = run.records * width;
    if (counting) {
        // The count goes out as 8 bytes in both precisions, unlike the PutInt answers, whose width
        // follows P.
        c.Put(0, &words, sizeof words);
        return;
    }
    if (words <= 0) return;
    // The size is checked before the read writes to the buffer. The position counts 4 bytes per
    // word in either precision and only the length uses P::kBytes: offset 500, width 7 and skip 96
    // give word 1172, 4688 bytes past the state start.
    CheckBlockSize(r, words);
    // Words as stored (in machine order in an 8-byte family).
    ReadState(r, c.param.ist, s.stateStart + 4 * (s.*b.first + width * run.skip), c.buffer, P::kBytes * words, b.caller,
              b.array);
}

template <class P>
void Globals(const ItemCall& c) {
    CheckIst(c.reader, c.param.ist, kPlainIst);
    const StateRecord& s = RawAccess::State(c.reader, c.param.ist);
    if (c.type == V7P_NUM_GLOBAL_STATE_DATA) {
        PutInt<P>(c, s.numGlobals);
        return;
    }
    // A state without globals leaves the buffer untouched and is no error.
    if (s.numGlobals <= 0) return;
    CheckBlockSize(c.reader, s.numGlobals);
    // The globals start one 4-byte position after the state start, so the first word of the state
    // is not part of the answer.
    ReadState(c.reader, c.param.ist, s.stateStart + 4, c.buffer, std::int64_t(P::kBytes) * s.numGlobals,
              "ReadStateGlobals", "globals");
}

}  // namespace

template <class P>
void RegisterRawBlockItems(ItemTable& t) {
    t.Set(V7P_HAS_PROPERTY, &HasProperty<P>);
    t.Set(V7P_CONTROL, &Control<P>);
    t.Set(V7P_NUM_EXTRA_CONTROL, &NumExtraControl<P>);
    t.Set(V7P_EXTRA_CONTROL, &ExtraControl<P>);
    t.SetRange(V7P_HIGHER_ORDER_ELEMENT_PART_VERSION, V7P_HIGHER_ORDER_ELEMENT_PART_DATA, &HigherOrder<P>);
    t.Set(V7P_NUM_MATERIAL_TYPE, &NumMaterialType<P>);
    t.Set(V7P_MATERIAL_TYPE, &MaterialType<P>);
    t.SetRange(V7P_NUM_GLOBAL_STATE_DATA, V7P_GLOBAL_STATE_DATA, &Globals<P>);
    // One handler serves the whole span of item numbers, so each number in it needs a row in
    // kBlocks; otherwise BlockOf falls back to the solid row.
    t.SetRange(V7P_NUM_SOLID_STATE_DATA, V7P_SPH_STATE_DATA, &StateBlockItem<P>);
}

// The template body is visible only in this source file, so both precisions are instantiated here
// for other units to link against.
template void RegisterRawBlockItems<SinglePrecision>(ItemTable&);
template void RegisterRawBlockItems<DoublePrecision>(ItemTable&);

}  // namespace zqextract
