#include "v7plotreader_cxx/extract/item_table.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "v7plotreader_cxx/extract/item_support.h"
#include "v7plotreader_cxx/extract/precision.h"
#include "v7plotreader_cxx/raw/item_dispatch.h"

namespace zqextract {

namespace {

// Items whose true answer the front cannot check for room left unwritten.
constexpr int kUnchecked[] = {-1};

bool Checked(int type) { return std::find(std::begin(kUnchecked), std::end(kUnchecked), type) == std::end(kUnchecked); }

}  // namespace

void ItemTable::Set(int type, ItemFn fn) {
    if (static_cast<unsigned>(type) < static_cast<unsigned>(kSize)) {
        fns_[type] = fn;
        claims_[type] = Checked(type);
    }
}

void ItemTable::SetRange(int first, int last, ItemFn fn) {
    for (int t = first; t <= last; ++t) Set(t, fn);
}

template <class P>
ItemTable BuildItemTable() {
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

template ItemTable BuildItemTable<SinglePrecision>();
template ItemTable BuildItemTable<DoublePrecision>();

const ItemTable& SingleItems() {
    static const ItemTable table = BuildItemTable<SinglePrecision>();
    return table;
}

bool RunItem(const ItemTable& table, V7plotReaderImpRaw& reader, int type, char* buffer, const Request& request) {
    const ItemFn fn = table.Get(type);
    if (!fn) Fail("Type error!", 2);
    // The width the request asks holds for it alone; without one the reader's mode stands.
    std::optional<RawModeScope> width;
    if (request.wordBytes == 4 || request.wordBytes == 8) width.emplace(reader, request.wordBytes == 8);
    if (zqcommon::AnswerOutput* out = zqcommon::CurrentOutput(); out && table.Claims(type)) out->Track(buffer);
    fn(ItemCall{reader, type, buffer, request.param, request});
    return true;
}

}  // namespace zqextract

// The raw readers' dispatch hook, answered from the two tables.
bool v7raw::DispatchSingleItem(V7plotReaderImpRaw& reader, V7P_DataType type, char* buf,
                               const zqextract::Request& request) {
    return zqextract::RunItem(zqextract::SingleItems(), reader, type, buf, request);
}

bool v7raw::DispatchDoubleItem(V7plotReaderImpRaw& reader, V7P_DataType type, char* buf,
                               const zqextract::Request& request) {
    return zqextract::RunItem(zqextract::DoubleItems(), reader, type, buf, request);
}
