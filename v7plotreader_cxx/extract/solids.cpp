// Solid elements: count, connectivity with the extra nodes of ten-, twenty- and twenty-seven-node
// solids, and the results of a state picked per solid.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>

#include "v7plotreader_cxx/extract/connectivity_pieces.h"
#include "v7plotreader_cxx/extract/element_layouts.h"
#include "v7plotreader_cxx/extract/element_support.h"

namespace zqextract {
namespace {

// The record width and the history words come from the state, while the point count, the flags and
// the tensor word counts come from the reader, so a layout fits only the state it was built from.
// Build a new one for each state asked.
SolidLayout LayoutOf(const V7plotReaderImpRaw& r, const StateRecord& s) {
    SolidLayout L;
    L.width = s.solidWords;
    L.points = RawAccess::SolidPoints(r);
    L.stress = RawAccess::SolidStressFlag(r);
    L.plastic = RawAccess::SolidPlasticStrainFlag(r);
    L.history = s.solidHistoryWords;
    L.t2 = RawAccess::SolidPlasticStrainWords(r);
    L.t3 = RawAccess::SolidThermalStrainWords(r);
    return L;
}

template <class P>
void Connectivity(const ItemCall& c) {
    V7plotReaderImpRaw& r = c.reader;
    RequireElements(c, V7P_NUM_SOLID, "V7P_SOLID_CONNECTIVITY_MAT: no solid element in database!");
    // From here on everything is read from g, the state whose mesh applies to the state asked, and
    // not from param.ist itself.
    const int g = GeometryState(r, c.param.ist);
    const StateRecord& gs = RawAccess::State(r, g);
    const std::int64_t m = ElementsOfMesh(r, g, kSolidCount);
    // A stored record is nine words, eight nodes and the material, so the block to check is 9 * m
    // words. The answer's records are wider, at 11.
    CheckBlockSize(r, 9 * m);
    using I = typename P::Int;
    const bool tenNodes = ExtrasOf(r, g).tenNodeSolids;
    // The extra node pairs of the records asked, sized by this mesh's solids, not by the first mesh's.
    if (tenNodes) CheckBlockSize(r, 2 * m);
    // Declared outside the lambda so that its storage is reused from one piece to the next; each
    // piece resizes it to its own 2 * n ints.
    std::vector<I> tenNode;
    // Records of 11 ints of the precision's width: nodes 1..10, material (V7P_Solid in 4 bytes).
    ConnectivityInPieces<P>(c, g, m, ConnectivityStart(gs, MeshBlock::Solids), 9, 11, "ReadSolid",
                            "Solid element Connectivity", [&](const I* f, std::int64_t first, std::int64_t n, I* o) {
        if (tenNodes) {
            tenNode.resize(static_cast<std::size_t>(2 * n));
            // The pairs are stored in solid order, two 4-byte words each, so a piece that begins
            // at solid 100 starts 800 past geomExtraStart. The index i used below is therefore
            // relative to the piece, not to the mesh.
            ReadGeomInts<P>(r, g, gs.geomExtraStart + 8 * first, tenNode.data(), 2 * n, "ReadSolid",
                            "tet10 element, 2 extra nodes");
        }
        // The stored records and the answer's never share memory: the node words go as one block.
        I* const o0 = o;
        // The two pointers step by different strides, 9 words in and 11 out, because slots 8 and 9
        // are opened up for the extra nodes. The material moves from f[8] to o[10] to make room
        // for them.
        for (std::int64_t i = 0; i < n; ++i, f += 9, o += 11) {
            std::memcpy(o, f, 8 * sizeof(I));
            o[8] = o[9] = 0;
            o[10] = f[8];
            // A fifth node that is zero or negative marks the record as having no solid nodes
            // beyond the first four. Slots 4 to 9 become -1, which also replaces the zeros just
            // written to 8 and 9; the material in slot 10 stays.
            if (f[4] <= 0)
                for (int k = 4; k < 10; ++k) o[k] = -1;
        }
        if (!tenNodes) return;
        // The loop above has advanced o past the piece, so the second pass starts again from the
        // saved pointer. It must run after that loop: the pairs overwrite the 0 or -1 in slots 8
        // and 9, while slots 4 to 7 keep a -1 set there.
        o = o0;
        for (std::int64_t i = 0; i < n; ++i, o += 11) {
            o[8] = tenNode[static_cast<std::size_t>(2 * i)];
            o[9] = tenNode[static_cast<std::size_t>(2 * i + 1)];
        }
    }, !tenNodes);
}

// Higher-order records after the ten-node pairs and the 8-node shell records of the first mesh.
template <class P>
void HigherOrder(const ItemCall& c) {
    V7plotReaderImpRaw& r = c.reader;
    // One handler serves both item types. The twenty-node records hold 13 words and the
    // twenty-seven-node ones 20, and this flag picks the count, the messages, the start and the
    // record length together.
    const bool twenty = c.type == V7P_SOLID20_CONNECTIVITY_EXTRA;
    const std::int64_t n = twenty ? RawAccess::NumSolids20(r) : RawAccess::NumSolids27(r);
    if (n <= 0) Fail(twenty ? "No solid20 in database" : "No solid27 in database", 9);
    // Solids of this kind may be counted and still have no connectivity to read here, hence a code
    // of its own: 8 for missing data against 9 for missing elements.
    if (!twenty && (RawAccess::Cw(r, cw::NUM_EXTRA_WORDS) == 0 || RawAccess::HasHigherOrderPartBlock(r)))
        Fail("No solid27 extra connectivity in database", 8);
    // The mesh of state 0 is used whatever ist was asked, so the start, the ten-node pairs and the
    // shell records skipped must all come from that same mesh.
    const StateRecord& s0 = RawAccess::State(r, 0);
    const MeshExtras x = ExtrasOf(r, 0);
    // Skips two words per solid if the mesh has ten-node pairs, then five words per 8-node shell,
    // at 4 bytes a word. With 100 such solids and 10 shells the start moves by 800 + 200 = 1000.
    std::int64_t pos = s0.geomExtraStart + (x.tenNodeSolids ? 4 * 2LL * s0.numSolids : 0) + 4 * 5LL * x.shells8;
    // The twenty-seven-node records lie behind all the twenty-node ones: 5 of those add 4 * 13 * 5
    // = 260.
    if (!twenty) pos += 4 * 13LL * RawAccess::NumSolids20(r);
    const std::int64_t words = (twenty ? 13 : 20) * n;
    CheckBlockSize(r, words);
    using I = typename P::Int;
    FillBuffer<I>(c, words, [&](I* out) {
        ReadGeomInts<P>(r, 0, pos, out, words, "ReadSolid", "Solid midside node Connectivity");
    });
}

template <class P>
void NumHigherOrder(const ItemCall& c) {
    // No element check comes first, so a database without such solids answers its count instead of
    // failing.
    PutInt<P>(c, c.type == V7P_NUM_SOLID20 ? RawAccess::NumSolids20(c.reader) : RawAccess::NumSolids27(c.reader));
}

// The texts are, in order, the item's name, the message for no solids, the one for a missing
// parameter and the one for words not stored. The two flags go with ipt and ihv, as the third text
// names them.
const ElementItem kStress{"V7P_SOLID_STRESS",
                          "V7P_SOLID_STRESS: no solid element in database!",
                          "V7P_SOLID_STRESS needs ist, ipt!",
                          "V7P_SOLID_STRESS: no solid stress in database!",
                          true,
                          false};
const ElementItem kEps{"V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN",
                       "V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN: no solid element in database!",
                       "V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN needs ist, ipt!",
                       "V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN: no solid effective plastic strain in database!",
                       true,
                       false};
// Both flags are false although Strain does accept an ipt: an unset one means the first point, so
// it is not a required parameter.
const ElementItem kStrain{"V7P_SOLID_STRAIN",
                          "V7P_SOLID_STRAIN: no solid element in database!",
                          "V7P_SOLID_STRAIN needs ist!",
                          "No strain data in database!",
                          false,
                          false};
// The plastic and thermal tensors are picked once per solid and take no integration point at all.
const ElementItem kPlastic{"V7P_SOLID_PLASTIC_STRAIN",
                           "V7P_SOLID_PLASTIC_STRAIN: no solid element in database!",
                           "V7P_SOLID_PLASTIC_STRAIN needs ist!",
                           "No plastic strain in database!",
                           false,
                           false};
const ElementItem kThermal{"V7P_SOLID_THERMAL_STRAIN",
                           "V7P_SOLID_THERMAL_STRAIN: no solid element in database!",
                           "V7P_SOLID_THERMAL_STRAIN needs ist!",
                           "No thermal strain in database!",
                           false,
                           false};
// The one item here that needs both an integration point and a variable index.
const ElementItem kHistory{"V7P_SOLID_HISTORY_VAR",
                           "V7P_SOLID_HISTORY_VAR: no solid element in database!",
                           "V7P_SOLID_HISTORY_VAR needs ist, ipt, ihv!",
                           "V7P_SOLID_HISTORY_VAR: no solid history var in database!",
                           true,
                           true};

// Whether the solid records hold the words a solid result reads: the flags, digits and variable
// count say so themselves; the strain, which the shells' records announce, only where its words
// lie inside the record the file states.
Unstored StoredWords(V7plotReaderImpRaw& r, int type, const V7P_Parameter& p) {
    // This test goes first: if the records carry other quantities, the flags and digits below say
    // nothing about them, and that answer is passed on as it is.
    if (Unstored other = OtherQuantitiesInRecords(r, zqreader::kinds::Solid, p.ist)) return other;
    // If no state record comes back, the strain and digit tests below count as passed, which
    // leaves a bad ist to the parameter checks and their own message.
    const std::optional<StateRecord> s = RequestedState(r, p.ist);
    const auto digit = [&](int k) { return !s || GetDecimalDigit(s->nodalOutputDigits, k) != 0; };
    switch (type) {
    case V7P_SOLID_STRESS: return Held(RawAccess::SolidStressFlag(r) != 0, kStress);
    case V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN: return Held(RawAccess::SolidPlasticStrainFlag(r) != 0, kEps);
    // The item's own code for strain words the family does not write.
    case V7P_SOLID_STRAIN:
        // Announced strain is not enough: the window of the first point must also fit the record
        // width. HasStrainData is asked first, and the window is worked out only when it says yes.
        return Held(!s || (HasStrainData(r, p.ist) && InsideRecord(LayoutOf(r, *s).Strain(0))), kStrain, 2);
    case V7P_SOLID_PLASTIC_STRAIN: return Held(digit(2), kPlastic);
    case V7P_SOLID_THERMAL_STRAIN: return Held(digit(3), kThermal);
    // The default case is the history item, the last of the six types this function is registered
    // for. It asks for the same count that the host gets from V7P_SOLID_HISTORY_VAR_NUM.
    default: return Held(NestedInt(r, V7P_SOLID_HISTORY_VAR_NUM, p) != 0, kHistory);
    }
}

// Reads the state's solid block and copies `w` of every solid.
template <class P>
void PickSolids(const ItemCall& c, const RecordWindow& w) {
    using T = typename P::Real;
    V7plotReaderImpRaw& r = c.reader;
    const StateRecord& s = RawAccess::State(r, c.param.ist);
    // The count is the state's own, and it sizes both the block read and the answer. The block is
    // n records of solidWords each; with 1000 solids and a window of 6 words the answer is 6000
    // values.
    const std::int64_t n = s.numSolids;
    const auto block = LazyStateReals<P>(r, c.param.ist, s.solidOffset, n * s.solidWords, "ReadStateSolidStressData",
                                         "state solid data");
    FillBuffer<T>(c, n * w.words, [&](T* out) {
        CheckPick(
            PickCopy(ForAnswer(block.data(), c.request), static_cast<long long>(block.size()), n, w, nullptr, out));
    });
}

// With one integration point any ipt names it.
int PointOf(const V7plotReaderImpRaw& r, int ipt) { return RawAccess::SolidPoints(r) == 1 ? 0 : ipt; }

// Returns a copy of the record. Its callers run CheckElementParams first, since ist goes straight
// into the lookup.
StateRecord StateOf(const ItemCall& c) { return RawAccess::State(c.reader, c.param.ist); }

// Stress and effective plastic strain: a window of integration point ipt, when the flag says the
// records carry it.
template <class P>
void PointWindow(const ItemCall& c) {
    V7plotReaderImpRaw& r = c.reader;
    const bool stress = c.type == V7P_SOLID_STRESS;
    const ElementItem& m = stress ? kStress : kEps;
    RequireElements(c, V7P_NUM_SOLID, m.absent.c_str());
    // Runs before the parameters are checked, so a call that lacks both the data and a parameter
    // is told about the data. Strain and Tensor check in the other order.
    RequireStored(c);
    // Must come before both checks below: with a single point an ipt left at -1 becomes 0 and is
    // accepted.
    const int ipt = PointOf(r, c.param.ipt);
    CheckElementParams(c, m, ipt);
    CheckIndex(m, "ipt", ipt, RawAccess::SolidPoints(r));
    const SolidLayout L = LayoutOf(r, StateOf(c));
    PickSolids<P>(c, stress ? L.Stress(ipt) : L.EffectivePlastic(ipt));
}

template <class P>
void History(const ItemCall& c) {
    V7plotReaderImpRaw& r = c.reader;
    RequireElements(c, V7P_NUM_SOLID, kHistory.absent.c_str());
    // The variables are the count the host is told; the history words after them are the
    // strains, answered by their own items.
    const int variables = NestedInt(r, V7P_SOLID_HISTORY_VAR_NUM, c.param);
    RequireStored(c);
    const int ipt = PointOf(r, c.param.ipt);
    CheckElementParams(c, kHistory, ipt);
    const SolidLayout L = LayoutOf(r, StateOf(c));
    CheckIndex(kHistory, "ipt", ipt, RawAccess::SolidPoints(r));
    // The bound is the count told to the host, not the record's history words. If a record had 12
    // such words and the count were 6, indices 6 to 11 would be the strains and must not be served
    // as history.
    CheckIndex(kHistory, "ihv", c.param.ihv, variables);
    PickSolids<P>(c, L.History(ipt, c.param.ihv));
}

template <class P>
void Strain(const ItemCall& c) {
    V7plotReaderImpRaw& r = c.reader;
    RequireElements(c, V7P_NUM_SOLID, kStrain.absent.c_str());
    // The 0 stands in for ipt, which this item does not require; the real value is looked at
    // below.
    CheckElementParams(c, kStrain, 0);
    RequireStored(c);
    // Only -1 counts as unset and selects the first point. Any other negative value fails with
    // code 3 and the missing-parameter text.
    const int ipt = c.param.ipt == -1 ? 0 : c.param.ipt;
    if (ipt < 0) Fail(kStrain.missing, 3);
    CheckIndex(kStrain, "ipt", ipt, RawAccess::SolidPoints(r));
    PickSolids<P>(c, LayoutOf(r, StateOf(c)).Strain(ipt));
}

template <class P>
void Tensor(const ItemCall& c) {
    V7plotReaderImpRaw& r = c.reader;
    const bool plastic = c.type == V7P_SOLID_PLASTIC_STRAIN;
    const ElementItem& m = plastic ? kPlastic : kThermal;
    RequireElements(c, V7P_NUM_SOLID, m.absent.c_str());
    // A tensor has no integration point, so 0 is passed in place of ipt and a value set by the
    // caller has no effect.
    CheckElementParams(c, m, 0);
    RequireStored(c);
    const SolidLayout L = LayoutOf(r, StateOf(c));
    PickSolids<P>(c, plastic ? L.PlasticTensor() : L.ThermalTensor());
}

template <class P>
void MaxInt(const ItemCall& c) {
    RequireElements(c, V7P_NUM_SOLID, "V7P_SOLID_MAXINT: no solid element in database!");
    PutInt<P>(c, RawAccess::SolidPoints(c.reader));
}

template <class P>
void HistoryNum(const ItemCall& c) {
    RequireElements(c, V7P_NUM_SOLID, "V7P_SOLID_HISTORY_VAR_NUM: no solid element in database!");
    // The count is taken for the mesh state. StoredWords and History get it through NestedInt, so
    // a change here also moves the limit on ihv.
    const int g = GeometryState(c.reader, c.param.ist);
    PutInt<P>(c, GetSolidHistoryVarNum(c.reader, g));
}

}  // namespace

template <class P>
void RegisterSolidItems(ItemTable& t) {
    t.Set(V7P_NUM_SOLID, &MeshCountItem<P, kSolidCount>);
    t.Set(V7P_SOLID_CONNECTIVITY_MAT, &Connectivity<P>);
    // Handlers registered under two types tell them apart by c.type; a further type added to one
    // of them needs its own branch there.
    t.Set(V7P_SOLID_STRESS, &PointWindow<P>);
    t.Set(V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN, &PointWindow<P>);
    t.Set(V7P_SOLID_STRAIN, &Strain<P>);
    t.Set(V7P_SOLID_PLASTIC_STRAIN, &Tensor<P>);
    t.Set(V7P_SOLID_THERMAL_STRAIN, &Tensor<P>);
    t.Set(V7P_SOLID_HISTORY_VAR, &History<P>);
    t.Set(V7P_SOLID_MAXINT, &MaxInt<P>);
    t.Set(V7P_SOLID_HISTORY_VAR_NUM, &HistoryNum<P>);
    t.Set(V7P_NUM_SOLID20, &NumHigherOrder<P>);
    t.Set(V7P_NUM_SOLID27, &NumHigherOrder<P>);
    t.Set(V7P_SOLID20_CONNECTIVITY_EXTRA, &HigherOrder<P>);
    t.Set(V7P_SOLID27_CONNECTIVITY_EXTRA, &HigherOrder<P>);
    // Each type is registered as a range of one, so the six ids need not be consecutive.
    for (int type : {V7P_SOLID_STRESS, V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN, V7P_SOLID_STRAIN, V7P_SOLID_PLASTIC_STRAIN,
                     V7P_SOLID_THERMAL_STRAIN, V7P_SOLID_HISTORY_VAR})
        t.SetStored(type, type, &StoredWords);
}

// The template's body is in this source file, so both precisions are instantiated here for callers
// elsewhere to link against.
template void RegisterSolidItems<SinglePrecision>(ItemTable&);
template void RegisterSolidItems<DoublePrecision>(ItemTable&);

}  // namespace zqextract
