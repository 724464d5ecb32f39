// Plot families converted with WriteZqdaFile and read as "v7zqda": counts of a class that one mesh of
// an adaptive family lacks.

#include <zqreader/exceptions.h>

#include "fixtures/failure.h"
#include "tests/v7zqdareader/archive_harness.h"
#include "tests/v7zqdawriter/writer_harness.h"

using namespace zqdareadertest;

// The writer leaves out the class directory of a mesh without such elements: its counts are 0,
// whole model and by part, as the plot family answers, never an untouched buffer; the counts of
// its points and history variables are refused as the family refuses them (code 9).
TEST(ZqdaConvertedFamily, ClassAbsentFromTheLastMeshCountsZero) {
    zqtest::PlotFamilySpec spec = zqtest::WriterFamilyWithNextMesh([](zqtest::MeshModel& m) {
        m.numNodes = 24;
        m.numSolids = 0;  // its parts stay, without solids
    });
    zqtest::ConvertedFamily family(spec);
    family.Config(zqtest::AllOnConfig());
    ASSERT_TRUE(family.Convert());
    auto archive = family.Converted();
    ASSERT_EQ(archive->GetDataInt(V7P_NUM_STATES, V7P_Parameter()), 4);
    const int parts = archive->GetDataInt(V7P_NUM_PARTS, V7P_Parameter());
    ASSERT_GT(parts, 0);

    struct Count {
        V7P_DataType type;
        int ipart;
    };
    const Count counts[] = {{V7P_NUM_SOLID, -1}, {V7P_NUM_SOLID, 0}, {V7P_NUM_SOLID, parts - 1}, {V7P_NUM_TSHELL, -1}};
    for (int ist = 2; ist < 4; ++ist) {
        for (const Count& c : counts) {
            SCOPED_TRACE("type " + std::to_string(c.type) + " ipart " + std::to_string(c.ipart) + " ist " +
                         std::to_string(ist));
            int n = -77;
            EXPECT_TRUE(archive->GetData(c.type, reinterpret_cast<char*>(&n), At(ist, -1).Part(c.ipart), false));
            EXPECT_EQ(n, 0);
        }
        for (V7P_DataType type : {V7P_SOLID_MAXINT, V7P_SOLID_HISTORY_VAR_NUM, V7P_TSHELL_MAXINT}) {
            SCOPED_TRACE("type " + std::to_string(type) + " ist " + std::to_string(ist));
            int n = -77;
            const auto refused = zqtest::FailureOf<V7plotException, ZQDAWriterException>(
                [&] { archive->GetData(type, reinterpret_cast<char*>(&n), At(ist), false); });
            ASSERT_TRUE(refused);
            EXPECT_EQ(refused->code, 9);
            EXPECT_NE(refused->text.find(": no "), std::string::npos) << refused->text;
            EXPECT_EQ(n, -77);
            EXPECT_TRUE(zqtest::FailureOf([&] { family.plot->GetData(type, reinterpret_cast<char*>(&n), At(ist), false); }))
                << "the family refuses it too";
        }
    }
    // The first mesh keeps its solids; the last its shells.
    EXPECT_EQ(archive->GetDataInt(V7P_NUM_SOLID, At(1)), spec.mesh.numSolids);
    EXPECT_EQ(archive->GetDataInt(V7P_NUM_SHELL, At(3)), spec.adaptiveMeshes.back().numShells);
    EXPECT_EQ(family.plot->GetDataInt(V7P_NUM_SOLID, At(3)), 0);
}
