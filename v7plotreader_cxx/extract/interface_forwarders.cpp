// The geometry items of the fluid-structure, blast and second fluid-structure views: each is the
// interface-force item in the same position, asked with the caller's buffer and parameter.
#include <zqreader/datatypes.h>

#include "v7plotreader_cxx/extract/item_support.h"
#include "v7plotreader_cxx/extract/precision.h"

namespace zqextract {
namespace {

// First and last forwarder of each view; the n-th forwards to INF_NUM_STATES + n.
constexpr int kViews[][2] = {
    {FSIFOR_NUM_STATES, FSIFOR_SEGMENT_IDS},
    {BLSTFOR_NUM_STATES, BLSTFOR_SEGMENT_IDS},
    {FSIFOR2_NUM_STATES, FSIFOR2_SEGMENT_IDS},
};

int InterfaceItemOf(int type) {
    for (const auto& v : kViews)
        if (type >= v[0] && type <= v[1]) return INF_NUM_STATES + (type - v[0]);
    return -1;
}

void Forward(const ItemCall& c) { AnswerAs(c, InterfaceItemOf(c.type)); }

}  // namespace

template <class P>
void RegisterInterfaceForwarderItems(ItemTable& t) {
    for (const auto& v : kViews) {
        static_assert(INF_SEGMENT_IDS - INF_NUM_STATES == FSIFOR_SEGMENT_IDS - FSIFOR_NUM_STATES, "14 items per view");
        t.SetRange(v[0], v[1], &Forward);
        t.SetNothing(v[0], v[1], [](V7plotReaderImpRaw& r, int type, const V7P_Parameter& param) {
            return NothingAs(r, InterfaceItemOf(type), param);
        });
        t.SetStored(v[0], v[1], [](V7plotReaderImpRaw& r, int type, const V7P_Parameter& param) {
            return UnstoredAs(r, InterfaceItemOf(type), param);
        });
    }
}

template void RegisterInterfaceForwarderItems<SinglePrecision>(ItemTable&);
template void RegisterInterfaceForwarderItems<DoublePrecision>(ItemTable&);

}  // namespace zqextract
