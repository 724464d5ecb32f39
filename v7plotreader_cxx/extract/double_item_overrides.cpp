// The table of the double-precision reader: every family registered for DoublePrecision, then
// the few values where its answers differ from the single-precision reader's (never a flag's: a
// flag answers alike in both precisions).
#include <zqreader/datatypes.h>

#include "v7plotreader_cxx/extract/item_support.h"
#include "v7plotreader_cxx/extract/item_table.h"
#include "v7plotreader_cxx/extract/precision.h"

namespace zqextract {
namespace {

// Values this reader leaves without a body: answered "Type error!" (code 2). The derived
// values are computed by the single-precision chain only.
constexpr int kNoBody[][2] = {{5, 5},     {31, 32},   {180, 184}, {186, 190}, {209, 209}, {227, 227}, {229, 229},
                              {235, 235}, {237, 237}, {241, 246}, {249, 254}, {259, 259}, {261, 261}, {266, 269},
                              {271, 271}, {275, 280}, {283, 288}, {291, 291}, {293, 297}, {299, 299}, {314, 314},
                              {316, 316}, {318, 318}, {320, 320}, {324, 329}, {332, 337}, {354, 354}, {356, 360},
                              {368, 368}, {381, 392}, {459, 459}, {516, 581}, {596, 600}, {638, 685}, {719, 719},
                              {725, 725}, {731, 731}, {737, 737}, {798, 798}, {814, 814}, {823, 823}, {902, 903}};

// The `_DOUBLE` node items answer exactly what their plain twins answer in this reader.
template <int Twin>
void SameAsTwin(const ItemCall& c) {
    Nested(c.reader, Twin, c.buffer, c.param);
}

ItemTable BuildDoubleItems() {
    ItemTable t = BuildItemTable<DoublePrecision>();
    for (const auto& range : kNoBody) t.SetRange(range[0], range[1], nullptr);
    t.Set(V7P_NODE_INITIAL_COORDINATES_DOUBLE, &SameAsTwin<V7P_NODE_INITIAL_COORDINATES>);
    t.Set(V7P_NODE_COORDINATES_DOUBLE, &SameAsTwin<V7P_NODE_COORDINATES>);
    t.Set(V7P_NODE_VELOCITIES_DOUBLE, &SameAsTwin<V7P_NODE_VELOCITIES>);
    t.Set(V7P_NODE_ACCELERATIONS_DOUBLE, &SameAsTwin<V7P_NODE_ACCELERATIONS>);
    return t;
}

}  // namespace

const ItemTable& DoubleItems() {
    static const ItemTable table = BuildDoubleItems();
    return table;
}

}  // namespace zqextract
