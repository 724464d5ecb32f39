#include "v7plotreader_cxx/extract/item_table.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include <zqreader/datatypes.h>

#include "v7plotreader_cxx/extract/item_support.h"
#include "v7plotreader_cxx/extract/precision.h"
#include "v7plotreader_cxx/raw/item_source.h"

namespace zqextract {

namespace {

// The items whose true answer the front does not check for room left unwritten (first, last).
constexpr int kUnchecked[][2] = {
    // True with nothing written where the file holds no such block or list, as the format answers
    // (the items say so, ItemCall::HoldsNothing): the node vectors and their views' twins, the
    // deletion words, the frequency list and count, a part name without titles. Checked once the
    // front lists them among the answers for what a file does not hold.
    {V7P_NODE_COORDINATES, V7P_NODE_ACCELERATIONS_DOUBLE},
    {V7P_ALL_DELETION, V7P_BEAM_DELETION},
    {INF_NODE_COORDINATES, INF_NODE_ACCELERATIONS_DOUBLE},
    {FSIFOR_NODE_COORDINATES, FSIFOR_NODE_ACCELERATIONS_DOUBLE},
    {BLSTFOR_NODE_COORDINATES, BLSTFOR_NODE_ACCELERATIONS_DOUBLE},
    {FSIFOR2_NODE_COORDINATES, FSIFOR2_NODE_ACCELERATIONS_DOUBLE},
    {V7P_NUM_FREQUENCY, V7P_FREQUENCIES},
    {V7P_EIGV_NODE_COORDINATES, V7P_EIGV_NODE_ACCELERATIONS_DOUBLE},
    {V7T_PART_NAME, V7T_PART_NAME},
    // Writes 8 of the 16 words its length gives in a family of the first discrete-element kind,
    // and none in a family of neither kind.
    {V7P_DES_EXTENDED_CONTROL, V7P_DES_EXTENDED_CONTROL},
    // A structure surface's nodes that no element names keep the buffer; the solid and shell
    // connectivity of a domain answer their class's records of a length that counts every element.
    {V7P_MS_DOMAIN_NODE_COORDINATES, V7P_MS_DOMAIN_NODE_COORDINATES},
    {V7P_MS_SOLID_CONNECTIVITY_MAT, V7P_MS_SHELL_CONNECTIVITY_MAT},
    // A domain variable's values in a state: fewer than its length where the state holds fewer.
    {V7P_MS_DOMAIN_DATA_IN_STATE, V7P_MS_DOMAIN_DATA_IN_STATE},
    // The catalog states an int where the format writes a flag byte, and nothing.
    {V7P_MS_DOMAIN_IS_TSHELL, V7P_MS_DOMAIN_IS_TSHELL},
    {V7P_MS_NUMBER_OF_ENERGY_GROUPS, V7P_MS_NUMBER_OF_ENERGY_GROUPS},
};

// The answer an unchecked item is writing: what it asks of other items into the same buffer is not
// checked either.
thread_local const char* uncheckedAnswer = nullptr;

bool Checked(int type) {
    return std::none_of(std::begin(kUnchecked), std::end(kUnchecked),
                        [type](const int(&r)[2]) { return type >= r[0] && type <= r[1]; });
}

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
    const bool checked = table.Claims(type) && buffer != uncheckedAnswer;
    if (zqcommon::AnswerOutput* out = zqcommon::CurrentOutput(); out && checked) out->Track(buffer);
    struct Restore {
        const char* saved;
        ~Restore() { uncheckedAnswer = saved; }
    } restore{uncheckedAnswer};
    if (!checked) uncheckedAnswer = buffer;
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
};

}  // namespace

const v7raw::ItemSource& PlotItems() {
    static const PlotItemSource items;
    return items;
}

}  // namespace zqextract
