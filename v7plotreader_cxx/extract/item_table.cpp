/*
 * Builds the dispatch tables that turn a data-type number into the handler answering it, and runs
 * requests through them. Each family's registration function fills the same table during
 * BuildItemTable, adding optional hooks that report an empty request, state a length or refuse
 * words the family does not store. RunItem finds the handler, applies the requested word width for
 * the duration of the call and passes the request on. PlotItemSource connects the raw readers to
 * this, with separate tables for single and double answers, while its length query and the twin
 * queries go to the single-precision table.
 */
#include "v7plotreader_cxx/extract/item_table.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include <zqreader/datatypes.h>

#include "v7plotreader_cxx/extract/item_support.h"
#include "v7plotreader_cxx/extract/precision.h"
#include "v7plotreader_cxx/raw/item_source.h"

namespace zqextract {


void ItemTable::Set(int type, ItemFn fn) {
    // The unsigned cast covers both bounds in one test, as -1 becomes a value far above 903. A
    // type outside the table is ignored silently, and a second Set for the same type replaces the
    // first.
    if (static_cast<unsigned>(type) < static_cast<unsigned>(kSize)) {
        fns_[type] = fn;
    }
}

void ItemTable::SetRange(int first, int last, ItemFn fn) {
    for (int t = first; t <= last; ++t) Set(t, fn);
}

void ItemTable::SetNothing(int first, int last, NothingFn fn) {
    // These slots are indexed directly, without Set's guard, so the loop itself is clamped: a
    // range of -5..1000 fills 0..903.
    for (int t = std::max(first, 0); t <= last && t < kSize; ++t) nothing_[t] = fn;
}

void ItemTable::SetLength(int first, int last, LengthFn fn) {
    for (int t = std::max(first, 0); t <= last && t < kSize; ++t) length_[t] = fn;
}

void ItemTable::SetStored(int first, int last, StoredFn fn) {
    for (int t = std::max(first, 0); t <= last && t < kSize; ++t) stored_[t] = fn;
}

long long OwnLength(const ItemTable& table, V7plotReaderImpRaw& reader, int type, const V7P_Parameter& param) {
    // Asked before the length function, so that one is not run for a request whose records are
    // absent.
    if (const NothingFn nothing = table.Nothing(type); nothing != nullptr && nothing(reader, type, param)) return 0;
    const LengthFn length = table.Length(type);
    return length != nullptr ? length(reader, type, param) : -1;
}

template <class P>
ItemTable BuildItemTable() {
    // Registration order matters only where two families set the same type, in which case the
    // later one wins.
    ItemTable t;
    RegisterHeaderItems<P>(t);
    RegisterAvailabilityItems<P>(t);
    RegisterStateItems<P>(t);
    RegisterIdItems<P>(t);
    RegisterNodeGeometryItems<P>(t);
    RegisterNodeVectorItems<P>(t);
    RegisterThermalItems<P>(t);
    RegisterRigidBodyItems<P>(t);
    RegisterPartTreeItems<P>(t);
    RegisterSolidItems<P>(t);
    RegisterThickShellItems<P>(t);
    RegisterBeamItems<P>(t);
    RegisterShellItems<P>(t);
    RegisterDeletionItems<P>(t);
    RegisterSphItems<P>(t);
    RegisterRawBlockItems<P>(t);
    RegisterElementFlagItems<P>(t);
    RegisterFrequencyItems<P>(t);
    RegisterFatigueItems<P>(t);
    RegisterTimeHistoryItems<P>(t);
    RegisterElementHistoryItems<P>(t);
    RegisterDesCpmBlockItems<P>(t);
    RegisterDesItems<P>(t);
    RegisterCpmItems<P>(t);
    RegisterRoadSurfaceItems<P>(t);
    RegisterAleItems<P>(t);
    RegisterAcousticItems<P>(t);
    RegisterInterfaceForceModelItems<P>(t);
    RegisterSegmentResultItems<P>(t);
    RegisterInterfaceForwarderItems<P>(t);
    RegisterMultisolverDomainItems<P>(t);
    RegisterMultisolverVariableItems<P>(t);
    return t;
}

// Each registration function called above needs an instantiation for both precisions in its own
// source file, or linking fails.
template ItemTable BuildItemTable<SinglePrecision>();
template ItemTable BuildItemTable<DoublePrecision>();

const ItemTable& SingleItems() {
    // Built on the first call, with the language guaranteeing a single construction even when
    // threads arrive together.
    static const ItemTable table = BuildItemTable<SinglePrecision>();
    return table;
}

// A twin of -1, as a failed view lookup gives, has no function and answers false. A NothingFn that
// forwards here must name another item, since naming its own would recurse without end.
bool NothingAs(V7plotReaderImpRaw& reader, int twin, const V7P_Parameter& param) {
    const NothingFn nothing = SingleItems().Nothing(twin);
    return nothing != nullptr && nothing(reader, twin, param);
}

Unstored UnstoredAs(V7plotReaderImpRaw& reader, int type, const V7P_Parameter& param) {
    const StoredFn stored = SingleItems().Stored(type);
    // The default Unstored has an empty text and so tests as false, meaning there is no refusal.
    return stored != nullptr ? stored(reader, type, param) : Unstored{};
}

void RequireStored(V7plotReaderImpRaw& reader, int type, const V7P_Parameter& param) {
    if (const Unstored u = UnstoredAs(reader, type, param)) Fail(u.text, u.code);
}

bool RunItem(const ItemTable& table, V7plotReaderImpRaw& reader, int type, char* buffer, const Request& request) {
    const ItemFn fn = table.Get(type);
    if (!fn) Fail("Type error!", 2);
    // The width the request asks holds for it alone; without one the reader's mode stands.
    std::optional<RawModeScope> width;
    // Declared outside the if so that the width lasts through the handler call below and ends with
    // this function, also on a throw. Any wordBytes other than 4 or 8 leaves the mode alone.
    if (request.wordBytes == 4 || request.wordBytes == 8) width.emplace(reader, request.wordBytes == 8);
    // The ItemCall is a temporary made of references, so a handler must not keep it after
    // returning.
    fn(ItemCall{reader, type, buffer, request.param, request});
    return true;
}

namespace {

// The two tables as the raw readers ask them.
class PlotItemSource final : public v7raw::ItemSource {
public:
    bool AnswerSingle(V7plotReaderImpRaw& reader, V7P_DataType type, char* buf, const Request& request) const override {
        return RunItem(SingleItems(), reader, type, buf, request);
    }
    bool AnswerDouble(V7plotReaderImpRaw& reader, V7P_DataType type, char* buf, const Request& request) const override {
        return RunItem(DoubleItems(), reader, type, buf, request);
    }
    long long OwnLength(V7plotReaderImpRaw& reader, V7P_DataType type, const V7P_Parameter& param) const override {
        // The qualifier is needed because the plain name would find this member function instead
        // of the free one.
        return zqextract::OwnLength(SingleItems(), reader, type, param);
    }
};

}  // namespace

const v7raw::ItemSource& PlotItems() {
    static const PlotItemSource items;
    return items;
}

}  // namespace zqextract
