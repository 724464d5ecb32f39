// The tables of one request on three readers (doc/readers.md, doc/parts.md), for the rows a host meets with part
// selections, remesh flags and histories: each reader's answer or refusal as the table gives it.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <string>
#include <vector>

#include "front_host_family.h"
#include "fixtures/failure.h"

namespace {

using fronthost::At;

// Shell stress of state 1, point 0, with the part fields of `p`.
std::vector<V7P_Tensor> ShellStress(V7plotReader& r, V7P_Parameter p) {
    p.ist = 1;
    p.ipt = 0;
    return r.GetDataTensorArray(V7P_SHELL_STRESS, p);
}

std::vector<char> Bytes(const std::vector<V7P_Tensor>& v) {
    const char* b = reinterpret_cast<const char*>(v.data());
    return std::vector<char>(b, b + v.size() * sizeof(V7P_Tensor));
}

TEST(ReaderTable, NewGeometryIsZeroAtEveryStateOfOneMesh) {
    fronthost::ThreeReaders three;
    for (V7plotReader* r : {three.plot.get(), three.zqda.get(), three.hdf5.get()})
        for (int ist = 0; ist < 4; ++ist) EXPECT_EQ(r->GetDataInt(V7P_NEW_GEOM, At(ist)), 0) << ist;
}

TEST(ReaderTable, PartFieldsBelowTheirRange) {
    fronthost::ThreeReaders three;
    V7P_Parameter below;
    below.ipart = -2;
    V7P_Parameter userZero;
    userZero.ipart_user = 0;
    for (V7plotReader* r : {three.plot.get(), three.zqda.get(), three.hdf5.get()}) {
        const std::vector<char> whole = Bytes(ShellStress(*r, V7P_Parameter()));
        ASSERT_EQ(whole.size(), 7 * sizeof(V7P_Tensor));
        EXPECT_EQ(Bytes(ShellStress(*r, below)), whole);
        if (r != three.plot.get()) EXPECT_EQ(Bytes(ShellStress(*r, userZero)), whole);
    }
    three.plot->SetMessageLevel(V7P_MESSAGE_NORMAL);
    EXPECT_TRUE(zqtest::FailsWith([&] { ShellStress(*three.plot, userZero); }, 3,
                                  "V7P_PART_INTERNAL_ID failed: Part ID is wrong!\n"))
        << "ipart_user 0 answered on v7plot";
}

TEST(ReaderTable, APartSetOnTheArchiveIsRefused) {
    fronthost::ThreeReaders three;
    V7P_Parameter set;
    set.ipart_set = {10};
    EXPECT_TRUE(zqtest::FailsWith(
        [&] { ShellStress(*three.zqda, set); }, 10,
        "v7zqda format reader only support ipart, ist, ipt, ihv, ipart_user, iuser and icomp in parameter now;"))
        << "answered";
}

TEST(ReaderTable, Histories) {
    fronthost::ThreeReaders three;
    V7P_Parameter node;
    node.ist = -1;
    node.iuser = 1001;
    const std::vector<float> energies = three.plot->GetDataFloatArray(V7P_GLOBAL_KINETIC_ENERGY_HISTORY, V7P_Parameter());
    ASSERT_EQ(energies.size(), 4u);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(energies[s], three.plot->GetDataFloat(V7P_GLOBAL_KINETIC_ENERGY, At(s))) << s;
    std::vector<float> xyz(12, -7.0f);
    EXPECT_TRUE(three.plot->GetData(V7P_NODE_COORDINATES_HISTORY, reinterpret_cast<char*>(xyz.data()), node, false));
    EXPECT_EQ(xyz[3], three.plot->GetDataVectorArray(V7P_NODE_COORDINATES, At(1))[1].GetX());

    for (V7P_DataType type : {V7P_GLOBAL_KINETIC_ENERGY_HISTORY, V7P_NODE_COORDINATES_HISTORY}) {
        std::vector<float> room(12, -7.0f);
        EXPECT_FALSE(three.hdf5->GetData(type, reinterpret_cast<char*>(room.data()), node, false)) << type;
        EXPECT_EQ(room, std::vector<float>(12, -7.0f)) << type;
        EXPECT_TRUE(
            zqtest::FailsWith([&] { three.zqda->GetData(type, reinterpret_cast<char*>(room.data()), node, false); }, 10,
                              "this item " + std::to_string(type) + " have not been supported for v7zqda format;"))
            << type << " answered on v7zqda";
    }
}

// An adaptive family: a second mesh from state 2 on.
TEST(ReaderTable, NewGeometryOnAnAdaptiveFamily) {
    zqtest::PlotFamilySpec spec = zqtest::WriterFamilySpec();
    zqtest::MeshModel second = spec.mesh;
    second.numStates = 2;
    spec.mesh.numStates = 2;
    spec.adaptiveMeshes.push_back(second);
    fronthost::ThreeReaders three(spec);
    // "v7plot": 1 at each mesh's first state; "v7zqda": 0 at state 0; "v7hdf5": as "v7plot" (the
    // export stores a mesh's counts per state).
    const int plot[] = {1, 0, 1, 0}, zqda[] = {0, 0, 1, 0}, hdf5[] = {1, 0, 1, 0};
    for (int ist = 0; ist < 4; ++ist) {
        EXPECT_EQ(three.plot->GetDataInt(V7P_NEW_GEOM, At(ist)), plot[ist]) << ist;
        EXPECT_EQ(three.zqda->GetDataInt(V7P_NEW_GEOM, At(ist)), zqda[ist]) << ist;
        EXPECT_EQ(three.hdf5->GetDataInt(V7P_NEW_GEOM, At(ist)), hdf5[ist]) << ist;
    }
}

}  // namespace
