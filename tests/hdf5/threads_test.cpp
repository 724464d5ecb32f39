// Separate "v7hdf5" readers on several threads: each request holds the one library turn, so the
// answers are those of the same readers in series.
#include "hdf5_test_util.h"

#include <thread>
#include <vector>

#include "fixtures/hdf5_file_builder.h"
#include "fixtures/temp_dir.h"

namespace {

// Everything one reader answers for the work: the bytes of each answer, in request order.
std::vector<std::vector<float>> Work(const std::string& path, int states) {
    V7plotReader reader(path.c_str(), "v7hdf5");
    std::vector<std::vector<float>> answers;
    for (int round = 0; round < 5; ++round)
        for (int ist = 0; ist < states; ++ist) {
            V7P_Parameter p;
            p.ist = ist;
            for (const V7P_Vector& v : reader.GetDataVectorArray(V7P_NODE_COORDINATES, p))
                answers.push_back({v.components[0], v.components[1], v.components[2]});
            answers.push_back(reader.GetDataFloatArray(V7P_SHELL_THICKNESS, p));
            answers.push_back({static_cast<float>(reader.GetDataInt(V7P_NUM_SHELL, p))});
            p.ipt = 0;
            for (const V7P_Tensor& t : reader.GetDataTensorArray(V7P_SOLID_STRESS, p))
                answers.push_back(std::vector<float>(t.components, t.components + 6));
        }
    return answers;
}

}  // namespace

TEST(Hdf5Threads, FourReadersOnFourThreadsAnswerAsInSeries) {
    zqtest::TempDir dir("hdf5_threads");
    zqtest::PlotFamilySpec spec;
    spec.mesh.numNodes = 200;
    spec.mesh.numSolids = 150;
    spec.mesh.numShells = 150;
    spec.mesh.numStates = 4;
    const std::string path = zqtest::ExportPlotFamily(spec, dir.path(), false, false, 0.0f);
    const std::vector<std::vector<float>> expected = Work(path, spec.mesh.numStates);
    ASSERT_FALSE(expected.empty());
    std::vector<std::vector<std::vector<float>>> got(4);
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k) threads.emplace_back([&, k] { got[k] = Work(path, spec.mesh.numStates); });
    for (std::thread& t : threads) t.join();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k], expected) << "thread " << k;
}
