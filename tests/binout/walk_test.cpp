// Every public call, failing ones included, leaves the archive in the branch directory.

#include <gtest/gtest.h>

#include "fixtures/binout_walk.h"
#include "tests/binout/binout_test_util.h"

using namespace zqtest;
using namespace binouttest;

TEST(BinoutWalk, EveryCallEndsInTheBranchDirectory) {
    BinoutBuilder b;
    AddBinoutSampleBranches(b, 3);
    OpenFamily f(b);
    const BinoutWalkResult w = WalkBinout(f.r());
    // The message part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(w.directoryFaults.empty()) << w.directoryFaults.front();
    // Lower bounds on what the walk has visited: a walk that stopped early would also end with an
    // empty directoryFaults.
    EXPECT_GE(w.branches, 15u);
    EXPECT_GT(w.ids, 20u);
    EXPECT_GT(w.components, 20u);
    EXPECT_GT(w.values, 50u);
}

TEST(BinoutWalk, SampleHistoriesOnEachStateNameForm) {
    BinoutBuilder b;
    AddBinoutSampleBranches(b, 4);
    OpenFamily f(b);
    for (const char* br : {"/nodout", "/demflow", "/rcforc"}) {
        ASSERT_TRUE(f.r().SetBranch(br));
        // The index counts from 0, so 2 picks the third id, and the values expected below are
        // those planted at position 2 of states 1 to 4.
        ASSERT_TRUE(f.r().SetIdIndex(2)) << br;
        BinoutStringArray names;
        ASSERT_TRUE(f.r().GetComponent(names));
        ASSERT_GE(names.size(), 1u) << br;
        f.r().SetComponent(names[0]);
        std::vector<double> y;
        ASSERT_TRUE(f.r().GetYArray(y)) << br;
        EXPECT_EQ(y, (std::vector<double>{BinoutPlanted(1, 2, 0), BinoutPlanted(2, 2, 0), BinoutPlanted(3, 2, 0),
                                          BinoutPlanted(4, 2, 0)}))
            << br;
    }
}
