#include <gtest/gtest.h>
#include <zqreader/zqreader.h>

#include <cstring>

TEST(Version, IsTheReleaseText) { EXPECT_STREQ(GetZQReaderVersion(), "0.1.86"); }
