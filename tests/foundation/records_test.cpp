/*
 * Pins the memory layout of the public records at compile time, then checks at run time how the
 * request parameter and the record accessors behave. A changed size or offset stops the build
 * before a test can run. The parameter tests turn on one split: ipart_set belongs to each
 * V7P_Parameter, while var_name is a bare pointer to text that the caller must keep alive.
 */
#include <gtest/gtest.h>
#include <zqreader/zqreader.h>

#include <cstddef>
#include <type_traits>
#include <utility>

// Hosts compile against these layouts: sizes and offsets are part of the interface.
static_assert(sizeof(V7P_Vector) == 12);
static_assert(sizeof(V7P_VectorDouble) == 24);
static_assert(sizeof(V7P_Tensor) == 24);
// Eleven 4-byte slots with mat in the last one: 40 + 4 = 44.
static_assert(sizeof(V7P_Solid) == 44 && offsetof(V7P_Solid, mat) == 40);
static_assert(sizeof(V7P_Tshell) == 44 && offsetof(V7P_Tshell, mat) == 40);
static_assert(sizeof(V7P_Shell) == 36 && offsetof(V7P_Shell, mat) == 32);
static_assert(sizeof(V7P_Beam) == 24 && offsetof(V7P_Beam, third_node) == 8 && offsetof(V7P_Beam, extra) == 12 &&
              offsetof(V7P_Beam, mat) == 20);
static_assert(sizeof(V7P_Sph) == 8 && offsetof(V7P_Sph, mat) == 4);
static_assert(sizeof(V7P_VAR) == 20 && offsetof(V7P_VAR, name) == 4);
static_assert(sizeof(V7P_DES) == 20 && offsetof(V7P_DES, radius) == 8 && offsetof(V7P_DES, inertia) == 16);
static_assert(sizeof(V7P_SegmentOfRoadSurf) == 16);
// These are 24 floats: rotation takes the nine between bytes 12 and 48, and the last vector ends
// at 84 + 12 = 96. The double form doubles both ends, to 168 and 192.
static_assert(sizeof(V7P_RBodyMotion) == 96 && offsetof(V7P_RBodyMotion, rotation) == 12 &&
              offsetof(V7P_RBodyMotion, velocity) == 48 && offsetof(V7P_RBodyMotion, angular_acceleration) == 84);
static_assert(sizeof(V7P_RBodyMotionDouble) == 192 && offsetof(V7P_RBodyMotionDouble, angular_acceleration) == 168);
static_assert(sizeof(V7DAT_DATA) == 528 && offsetof(V7DAT_DATA, type) == 512 && offsetof(V7DAT_DATA, length) == 520);
static_assert(sizeof(V7P_DataType) == sizeof(int) && sizeof(V7P_MessageType) == sizeof(int));
// Copying raw bytes into a record with memcpy is defined only while the type stays trivially
// copyable.
static_assert(std::is_trivially_copyable_v<V7P_Solid> && std::is_trivially_copyable_v<V7DAT_DATA>);
static_assert(V7P_MESSAGE_NONE == 0 && V7P_MESSAGE_NORMAL == 1 && V7P_MESSAGE_VERBOSE == 2);

TEST(Parameter, DefaultsMeanNotGiven) {
    const V7P_Parameter p;
    EXPECT_EQ(p.ist, 0);
    EXPECT_EQ(p.ireserved0, 0);
    // Unset is -1 here and not 0, so 0 stays usable as an index.
    for (int field : {p.ipt, p.ipart, p.ipart_user, p.i_rigid_wall, p.ides, p.ihv, p.index_multisolver,
                      p.id_var_multisolver, p.iuser, p.ifieldpoint, p.id_fluid_group, p.icomp, p.isurface,
                      p.i_rigid_body, p.idmin, p.idmax, p.index_var_inf, p.ireserved3})
        EXPECT_EQ(field, -1);
    EXPECT_STREQ(p.var_name, "");
    EXPECT_FALSE(p.HasVarName());
    EXPECT_TRUE(p.ipart_set.empty());
}

TEST(Parameter, CopySharesTheNameTextButNotThePartSet) {
    char name[8] = "abc";
    V7P_Parameter a;
    a.ist = 4;
    a.idmax = 9;
    a.var_name = name;
    a.ipart_set = {1, 2};
    V7P_Parameter b = a;
    b.ipart_set.push_back(3);
    // Changed after the copy, so b reads "xbc" only if it holds the same pointer as a.
    name[0] = 'x';
    EXPECT_STREQ(b.var_name, "xbc");
    EXPECT_EQ(a.ipart_set.size(), 2u);
    EXPECT_EQ(b.ist, 4);
    EXPECT_EQ(b.idmax, 9);

    V7P_Parameter c;
    c = a;
    EXPECT_EQ(c.ipart_set, a.ipart_set);
    // Compares the two addresses, not the characters.
    EXPECT_EQ(c.var_name, a.var_name);
}

TEST(Parameter, MoveEmptiesOnlyThePartSet) {
    static const char name[] = "v";
    V7P_Parameter a;
    a.ipt = 2;
    a.ireserved3 = 7;
    a.var_name = name;
    a.ipart_set = {5, 6};
    V7P_Parameter b(std::move(a));
    EXPECT_EQ(b.ipart_set, (std::vector<int>{5, 6}));
    EXPECT_EQ(b.ipt, 2);
    EXPECT_EQ(b.ireserved3, 7);
    // Reading the moved-from object is intended: its set must be empty, while its numbers and name
    // pointer keep their values.
    EXPECT_TRUE(a.ipart_set.empty());
    EXPECT_EQ(a.ipt, 2);
    EXPECT_EQ(a.var_name, name);

    V7P_Parameter c;
    c = std::move(b);
    EXPECT_EQ(c.ipart_set, (std::vector<int>{5, 6}));
    EXPECT_TRUE(b.ipart_set.empty());
    EXPECT_EQ(b.ireserved3, 7);
}

// The array has an address of its own, so HasVarName has to look at the first character, and has
// to test for null before it does.
TEST(Parameter, EmptyNameOfTheCallersOwnCountsAsNotGiven) {
    const char own[1] = {'\0'};
    V7P_Parameter p;
    p.var_name = own;
    EXPECT_FALSE(p.HasVarName());
    p.var_name = nullptr;
    EXPECT_FALSE(p.HasVarName());
}

TEST(Records, AccessorsReadTheirSlots) {
    const V7P_Vector v{{1.f, 2.f, 3.f}};
    EXPECT_EQ(v.GetX(), 1.f);
    EXPECT_EQ(v.GetZ(), 3.f);
    const V7P_Tensor t{{1, 2, 3, 4, 5, 6}};
    EXPECT_EQ(t.GetXX(), 1.f);
    EXPECT_EQ(t.GetXY(), 4.f);
    EXPECT_EQ(t.GetZX(), 6.f);
    // The braces follow the layout: two nodes, third_node 13, the extra pair, then mat 16.
    const V7P_Beam b{{11, 12}, 13, {14, 15}, 16};
    EXPECT_EQ(b.GetNode(1), 12);
    EXPECT_EQ(b.GetMat(), 16);
    const V7P_Sph s{7, 8};
    EXPECT_EQ(s.GetNode(), 7);
    EXPECT_EQ(s.GetMat(), 8);
}
