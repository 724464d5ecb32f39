// The extraction items of the raw plot reader: one table of handlers over the data-type values
// 0..903, filled by one registration function per family of items.
#pragma once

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

    // Bytes [offset, offset + bytes) of the answer, claimed before they are written.
    char* Out(long long offset, long long bytes) const { return zqcommon::Claim(buffer, offset, bytes); }
    // The whole answer, `bytes` from its start, claimed before the first store: an answer shorter
    // than the length gives is refused before a byte is written.
    char* Whole(long long bytes) const { return zqcommon::ClaimWhole(buffer, bytes); }
    // The file holds nothing for this request, and the item answers so as its format says.
    void HoldsNothing() const {
        if (zqcommon::AnswerOutput* out = zqcommon::CurrentOutput()) out->HoldsNothing(buffer);
    }
};

using ItemFn = void (*)(const ItemCall&);

class ItemTable {
public:
    static constexpr int kSize = 904;
    void Set(int type, ItemFn fn);
    void SetRange(int first, int last, ItemFn fn);
    // Null outside 0..903 and for values without a body of their own.
    ItemFn Get(int type) const {
        return (static_cast<unsigned>(type) < static_cast<unsigned>(kSize)) ? fns_[type] : nullptr;
    }

private:
    ItemFn fns_[kSize] = {};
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
