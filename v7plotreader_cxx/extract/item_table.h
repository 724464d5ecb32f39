// The extraction items of the raw plot reader: one table of handlers over the data-type values
// 0..903, filled by one registration function per family of items.
#pragma once

#include <string>

#include <zqreader/records.h>

#include "common/answer_output.h"
#include "v7plotreader_cxx/extract/core_names.h"
#include "v7plotreader_cxx/raw/item_source.h"

class V7plotReaderImpRaw;

namespace zqextract {

struct ItemCall {
    V7plotReaderImpRaw& reader;
    int type;
    char* buffer;
    const V7P_Parameter& param;
    // The request being answered: what it brings applies to the pick that writes its answer
    // (ForAnswer), never to the item's own inner reads.
    const Request& request;

    // Bytes [offset, offset + bytes) of the answer, claimed: a span the item fills at once.
    char* Out(long long offset, long long bytes) const { return zqcommon::Claim(buffer, offset, bytes); }
    // `bytes` bytes of `src` stored at `offset` of the answer, or zeros: checked and counted by the
    // answer object as they are written.
    void Put(long long offset, const void* src, long long bytes) const { zqcommon::Put(buffer, offset, src, bytes); }
    void Zero(long long offset, long long bytes) const { zqcommon::Zero(buffer, offset, bytes); }
    // The whole answer, `bytes` from its start, claimed before one bulk store of exactly those
    // bytes: an answer shorter than the length gives is refused before a byte is written.
    char* Whole(long long bytes) const { return zqcommon::ClaimWhole(buffer, bytes); }
};

using ItemFn = void (*)(const ItemCall&);

// Whether the file holds nothing for a request of an item, as its format says (no such block, no
// list): the item then writes nothing, and the request's length is 0. The item and the length ask
// the same function, so that they cannot disagree.
using NothingFn = bool (*)(V7plotReaderImpRaw& reader, int type, const V7P_Parameter& param);
// The length of a request of an item whose records no count item counts alone, computed as the
// item finds its records; -1: the catalog's count.
using LengthFn = long long (*)(V7plotReaderImpRaw& reader, int type, const V7P_Parameter& param);

// What a request of an item reads that the family may not store (a flag's block, words past the
// record the file states): the refusal the item gives where it is not stored, before a byte is
// read; an empty text where it is. The item, a history of it and the sweeps ask the same function.
struct Unstored {
    std::string text;
    int code = 8;
    explicit operator bool() const { return !text.empty(); }
};
// Asked with any parameters (the part filters and the flags ask before the item's own checks): a
// request it cannot place (no such state) gets an empty answer, left to the item's checks.
using StoredFn = Unstored (*)(V7plotReaderImpRaw& reader, int type, const V7P_Parameter& param);

class ItemTable {
public:
    static constexpr int kSize = 904;
    void Set(int type, ItemFn fn);
    void SetRange(int first, int last, ItemFn fn);
    // The NothingFn of the items first..last.
    void SetNothing(int first, int last, NothingFn fn);
    // The LengthFn of the items first..last.
    void SetLength(int first, int last, LengthFn fn);
    // The StoredFn of the items first..last.
    void SetStored(int first, int last, StoredFn fn);
    // Null outside 0..903 and for values without a body of their own.
    ItemFn Get(int type) const {
        return (static_cast<unsigned>(type) < static_cast<unsigned>(kSize)) ? fns_[type] : nullptr;
    }

    // Null where the file holds something for every request of the item.
    NothingFn Nothing(int type) const {
        return (static_cast<unsigned>(type) < static_cast<unsigned>(kSize)) ? nothing_[type] : nullptr;
    }
    // Null where the catalog's count is the item's length.
    LengthFn Length(int type) const {
        return (static_cast<unsigned>(type) < static_cast<unsigned>(kSize)) ? length_[type] : nullptr;
    }
    // Null where the item reads nothing a family may lack.
    StoredFn Stored(int type) const {
        return (static_cast<unsigned>(type) < static_cast<unsigned>(kSize)) ? stored_[type] : nullptr;
    }

private:
    ItemFn fns_[kSize] = {};
    NothingFn nothing_[kSize] = {};
    LengthFn length_[kSize] = {};
    StoredFn stored_[kSize] = {};
};

// One registration per family file. A family that serves both readers is written as a
// template over the precision trait and instantiated for both.
template <class P>
void RegisterHeaderItems(ItemTable& t);
template <class P>
void RegisterAvailabilityItems(ItemTable& t);
template <class P>
void RegisterStateItems(ItemTable& t);
template <class P>
void RegisterIdItems(ItemTable& t);
template <class P>
void RegisterNodeGeometryItems(ItemTable& t);
template <class P>
void RegisterNodeVectorItems(ItemTable& t);
template <class P>
void RegisterThermalItems(ItemTable& t);
template <class P>
void RegisterRigidBodyItems(ItemTable& t);
template <class P>
void RegisterPartTreeItems(ItemTable& t);
template <class P>
void RegisterSolidItems(ItemTable& t);
template <class P>
void RegisterThickShellItems(ItemTable& t);
template <class P>
void RegisterBeamItems(ItemTable& t);
template <class P>
void RegisterShellItems(ItemTable& t);
template <class P>
void RegisterDeletionItems(ItemTable& t);
template <class P>
void RegisterSphItems(ItemTable& t);
template <class P>
void RegisterRawBlockItems(ItemTable& t);
template <class P>
void RegisterElementFlagItems(ItemTable& t);
template <class P>
void RegisterFrequencyItems(ItemTable& t);
template <class P>
void RegisterFatigueItems(ItemTable& t);
template <class P>
void RegisterTimeHistoryItems(ItemTable& t);
template <class P>
void RegisterElementHistoryItems(ItemTable& t);
// The plot item a time-history item repeats (the type itself when it repeats none): same records.
int TimeHistoryRepeatTwin(int type);
// The raw discrete-element and CPM blocks (875..888).
template <class P>
void RegisterDesCpmBlockItems(ItemTable& t);
template <class P>
void RegisterDesItems(ItemTable& t);
template <class P>
void RegisterCpmItems(ItemTable& t);
template <class P>
void RegisterRoadSurfaceItems(ItemTable& t);
template <class P>
void RegisterAleItems(ItemTable& t);
template <class P>
void RegisterAcousticItems(ItemTable& t);
// Interface-force databases: the model (582..599), the segment results with the fluid-structure
// and blast words, and the three views' geometry items that forward to the model's.
template <class P>
void RegisterInterfaceForceModelItems(ItemTable& t);
template <class P>
void RegisterSegmentResultItems(ItemTable& t);
template <class P>
void RegisterInterfaceForwarderItems(ItemTable& t);
template <class P>
void RegisterMultisolverDomainItems(ItemTable& t);
template <class P>
void RegisterMultisolverVariableItems(ItemTable& t);

// The length the item of `type` states itself for the request (0 where the file holds nothing
// for it); -1: the catalog's count.
long long OwnLength(const ItemTable& table, V7plotReaderImpRaw& reader, int type, const V7P_Parameter& param);

// Whether the file holds nothing for a request of `twin`, the item another one repeats (a view's,
// a history's, an eigenvector's twin): the NothingFn of the twin, asked as the twin.
bool NothingAs(V7plotReaderImpRaw& reader, int twin, const V7P_Parameter& param);

// The refusal of a request of `type` whose words the family does not store (its StoredFn);
// empty where it stores them or the item declares none.
Unstored UnstoredAs(V7plotReaderImpRaw& reader, int type, const V7P_Parameter& param);
// Node block `block` (1 velocities, 2 accelerations) of a kind that keeps other quantities there.
Unstored AcousticNodeBlock(const V7plotReaderImpRaw& reader, int block);
// Throws that refusal.
void RequireStored(V7plotReaderImpRaw& reader, int type, const V7P_Parameter& param);
inline void RequireStored(const ItemCall& c) { RequireStored(c.reader, c.type, c.param); }

// The table of every registered family for precision P. The double-precision reader starts
// from BuildItemTable<DoublePrecision>() and replaces the few entries that differ.
template <class P>
ItemTable BuildItemTable();

// The shared table of the single-precision reader, built once.
const ItemTable& SingleItems();
// The table of the double-precision reader, built once.
const ItemTable& DoubleItems();

// Both tables, as the raw readers are handed them when the chain is built.
const v7raw::ItemSource& PlotItems();

// Runs the item of `type` from `table`; values without a body report "Type error!" (code 2).
bool RunItem(const ItemTable& table, V7plotReaderImpRaw& reader, int type, char* buffer, const Request& request);

}  // namespace zqextract
