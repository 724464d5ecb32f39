/*
 * Opens a family written from an unchanged PlotFamilySpec and checks state count, state size and
 * one time as a quick first test.
 */
#include "plotcore_test_util.h"

using namespace plotcore_test;

class Smoke : public InTempDir {};

TEST_F(Smoke, OpensDefaultFamily) {
    zqtest::PlotFamilySpec spec;
    Write(spec);
    V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
    EXPECT_EQ(r.numStates, 3);
    EXPECT_EQ(r.stateSize, 4 * zqtest::StateWordCount(spec.mesh));
    EXPECT_FLOAT_EQ(r.stateRecords[1].time, zqtest::StateTime(1));
}
