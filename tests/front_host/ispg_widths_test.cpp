// An ISPG archive stores its values in 4 or 8 bytes: the getters convert by the type the archive
// stores, whatever the getter's width, but answer ints only as ints and reals only as reals.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <functional>
#include <string>
#include <vector>

#include "fixtures/ispg_archive_builder.h"
#include "fixtures/temp_dir.h"
#include "front_host_family.h"
#include "fixtures/failure.h"

namespace {

using fronthost::At;

// Each pass writes one archive into a fresh folder, reads it back and compares the answers with
// the fixture's own functions. The streamed flag tells which width a failure belongs to.
TEST(IspgWidths, GettersConvertByTheStoredType) {
    for (bool eight : {false, true}) {
        zqtest::TempDir dir{"front_host"};
        zqtest::IspgArchiveSpec spec;
        // Only the width differs between the two passes, so one set of expected values serves
        // both.
        spec.eightByteValues = eight;
        zqtest::WriteIspgArchive(dir.file("model.ispg"), spec);
        V7plotReader reader(dir.file("model.ispg").c_str(), "v7ispg");
        // The same number goes into the request and into the fixture's functions. Being other than
        // 0, it also catches an answer taken from the first state: the cycle must be 200.
        const int s = 2;

        EXPECT_EQ(reader.GetDataInt(V7P_ISPG_NUM_NODES, At(s)), spec.nodes) << eight;
        EXPECT_EQ(reader.GetDataInt(V7P_ISPG_CYCLE, At(s)), 100 * s) << eight;
        // The time is stored in 8 bytes in both archives.
        EXPECT_EQ(reader.GetDataFloat(V7P_ISPG_TIME, At(s)), static_cast<float>(zqtest::IspgTime(s))) << eight;
        // Asked without a state. 42.5 is exact in 4 bytes, so plain equality holds at either
        // width.
        EXPECT_EQ(reader.GetDataFloat(V7P_ISPG_RUN_TIME, V7P_Parameter()), 42.5f) << eight;

        const std::vector<float> coords = reader.GetDataFloatArray(V7P_ISPG_NODE_COORD, At(s));
        // Stops the test here, as the indexing below would run past the end of a shorter array.
        ASSERT_EQ(coords.size(), 3u * spec.nodes) << eight;
        // Component k of node n lies at 3 * n + k, so the z of node 4 is coords[14], the value
        // vectors[4] must give below.
        for (int n = 0; n < spec.nodes; ++n)
            for (int k = 0; k < 3; ++k) EXPECT_EQ(coords[3 * n + k], zqtest::IspgNodeValue(s, 0, n, k)) << eight;
        const std::vector<V7P_Vector> vectors = reader.GetDataVectorArray(V7P_ISPG_NODE_COORD, At(s));
        ASSERT_EQ(vectors.size(), static_cast<std::size_t>(spec.nodes)) << eight;
        EXPECT_EQ(vectors[4].GetZ(), zqtest::IspgNodeValue(s, 0, 4, 2)) << eight;

        // Records of another width than the item's unit are refused, not filled across units.
        for (int level : {V7P_MESSAGE_NONE, V7P_MESSAGE_NORMAL}) {
            reader.SetMessageLevel(static_cast<V7P_MessageType>(level));
            EXPECT_THROW(reader.GetDataTensorArray(V7P_ISPG_NODE_COORD, At(s)), V7plotException) << eight;
            // Pressure has one value a node, so a vector would take its three components from
            // three different nodes.
            EXPECT_THROW(reader.GetDataVectorArray(V7P_ISPG_NODE_PRESSURE, At(s)), V7plotException) << eight;
            EXPECT_THROW(reader.GetDataVectorArray(V7P_ISPG_NODE_STRESSES, At(s)), V7plotException) << eight;
            const auto failure = zqtest::FailureOf([&] { reader.GetDataTensorArray(V7P_ISPG_NODE_VELOCITY, At(s)); });
            // The text must be empty at V7P_MESSAGE_NONE and present at V7P_MESSAGE_NORMAL, while
            // the code is 2 at both.
            EXPECT_TRUE(failure && failure->code == 2 && failure->text.empty() == (level == V7P_MESSAGE_NONE))
                << testing::PrintToString(failure);
        }
        // Ints are not answered as reals, nor reals truncated to ints.
        const struct {
            const char* what;
            std::function<void()> ask;
        } otherKinds[] = {
            {"GetDataInt(V7P_ISPG_TIME)", [&] { reader.GetDataInt(V7P_ISPG_TIME, At(s)); }},
            {"GetDataBool(V7P_ISPG_RUN_TIME)", [&] { reader.GetDataBool(V7P_ISPG_RUN_TIME, At(s)); }},
            {"GetDataFloat(V7P_ISPG_CYCLE)", [&] { reader.GetDataFloat(V7P_ISPG_CYCLE, At(s)); }},
            {"GetDataIntArray(V7P_ISPG_NODE_COORD)", [&] { reader.GetDataIntArray(V7P_ISPG_NODE_COORD, At(s)); }},
            {"GetDataLongLongArray(V7P_ISPG_NODE_PRESSURE)",
             [&] { reader.GetDataLongLongArray(V7P_ISPG_NODE_PRESSURE, At(s)); }},
            {"GetDataFloatArray(V7P_ISPG_ELEMENT_CONNECTIVITY)",
             [&] { reader.GetDataFloatArray(V7P_ISPG_ELEMENT_CONNECTIVITY, At(s)); }},
            {"GetDataDoubleArray(V7P_ISPG_NODE_USER_ID)",
             [&] { reader.GetDataDoubleArray(V7P_ISPG_NODE_USER_ID, At(s)); }},
        };
        // The level loop leaves the reader at V7P_MESSAGE_NORMAL, so these requests are refused at
        // that level.
        for (const auto& other : otherKinds) {
            EXPECT_TRUE(zqtest::FailsWith([&] { other.ask(); }, 2)) << other.what;
        }
        reader.SetMessageLevel(V7P_MESSAGE_NONE);
        // No state holds velocities: their length is 0, never a vector of zeros in their place.
        EXPECT_EQ(reader.GetDataLength(V7P_ISPG_NODE_VELOCITY, At(s)), 0) << eight;
        // The failure is dropped on purpose: a refusal passes as well as an empty array, and only
        // a filled one fails.
        zqtest::FailureOf(
            [&] { EXPECT_TRUE(reader.GetDataVectorDoubleArray(V7P_ISPG_NODE_VELOCITY, At(s)).empty()) << eight; });

        const std::vector<double> pressure = reader.GetDataDoubleArray(V7P_ISPG_NODE_PRESSURE, At(s));
        ASSERT_EQ(pressure.size(), static_cast<std::size_t>(spec.nodes)) << eight;
        // The comparison is exact, so the expected value must survive storage in 4 bytes
        // unrounded.
        EXPECT_EQ(pressure[7], zqtest::IspgNodeValue(s, 1, 7, 0)) << eight;

        const std::vector<int> conn = reader.GetDataIntArray(V7P_ISPG_ELEMENT_CONNECTIVITY, At(s));
        ASSERT_EQ(conn.size(), 8u * spec.elements) << eight;
        // Eight entries an element: entry 5 of element 9 is conn[77], which needs at least ten
        // elements in the spec.
        EXPECT_EQ(conn[8 * 9 + 5], zqtest::IspgConnectivity(s, 9, 5)) << eight;
        const std::vector<long long> ids = reader.GetDataLongLongArray(V7P_ISPG_NODE_USER_ID, At(s));
        ASSERT_EQ(ids.size(), static_cast<std::size_t>(spec.nodes)) << eight;
        EXPECT_EQ(ids[3], zqtest::IspgNodeUserId(s, 3)) << eight;
    }
}

}  // namespace
