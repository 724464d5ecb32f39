// A request that answers false gives no values from the array getters, a getter whose values are
// plainly not the item's records is refused, and every failure of a getter leaves it as the
// library's own exception, as GetData's do.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <vector>

#include "fixtures/ispg_archive_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/failure.h"
#include "front_host_family.h"

namespace {

using fronthost::At;

TEST(FalseAnswers, ArrayGettersGiveNothingForAFalseAnswer) {
    fronthost::ThreeReaders three;
    // The HDF5 export holds no von Mises stress of shells: the request answers false.
    std::vector<float> room(1000, 0.0f);
    ASSERT_FALSE(
        three.hdf5->GetData(V7P_SHELL_VON_MISES_STRESS, reinterpret_cast<char*>(room.data()), At(1, 0), false));
    EXPECT_TRUE(three.hdf5->GetDataFloatArray(V7P_SHELL_VON_MISES_STRESS, At(1, 0)).empty());
    EXPECT_FALSE(three.plot->GetDataFloatArray(V7P_SHELL_VON_MISES_STRESS, At(1, 0)).empty());
}

TEST(FalseAnswers, GetterOfAnotherKindThanTheRecordIsRefused) {
    fronthost::ThreeReaders three;
    for (V7plotReader* r : {three.plot.get(), three.zqda.get(), three.hdf5.get()}) {
        r->SetMessageLevel(V7P_MESSAGE_NORMAL);
        EXPECT_TRUE(
            zqtest::FailsContaining([&] { r->GetDataVectorArray(V7P_NODE_IDS, V7P_Parameter()); }, 2, "V7P_NODE_IDS"))
            << "node ids answered as vectors";
        // The values of the record's own kind still answer, narrow or whole.
        EXPECT_EQ(r->GetDataIntArray(V7P_NODE_IDS, V7P_Parameter()).size(), 30u);
        EXPECT_EQ(r->GetDataFloatArray(V7P_NODE_COORDINATES, At(1)).size(), 90u);
    }
}

// The ISPG reader's length lets its own exception pass (as GetDataLength does); a getter reports
// it as GetData does.
TEST(FalseAnswers, GettersThrowWhatGetDataThrows) {
    zqtest::TempDir dir{"front_host"};
    zqtest::WriteIspgArchive(dir.file("model.ispg"));
    V7plotReader reader(dir.file("model.ispg").c_str(), "v7ispg");
    for (int level : {V7P_MESSAGE_NONE, V7P_MESSAGE_NORMAL}) {
        reader.SetMessageLevel(static_cast<V7P_MessageType>(level));
        std::vector<float> room(1000);
        const auto data = zqtest::FailureOf(
            [&] { reader.GetData(V7P_ISPG_NODE_COORD, reinterpret_cast<char*>(room.data()), At(7), false); });
        EXPECT_TRUE(data && data->code == 10) << "state 7 answered: " << testing::PrintToString(data);
        // The getter's refusal is the same, of the same kind.
        EXPECT_TRUE(zqtest::FailsWith([&] { reader.GetDataFloatArray(V7P_ISPG_NODE_COORD, At(7)); }, 10,
                                      data ? data->text : std::string()))
            << "state 7 answered";
    }
}

}  // namespace
