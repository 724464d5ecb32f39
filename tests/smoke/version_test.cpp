/*
 * Compares by text the library's reported version with the build's ZQREADER_PROJECT_VERSION.
 */
#include <gtest/gtest.h>
#include <zqreader/zqreader.h>

TEST(Version, IsTheProjectVersion) { EXPECT_STREQ(GetZQReaderVersion(), ZQREADER_PROJECT_VERSION); }
