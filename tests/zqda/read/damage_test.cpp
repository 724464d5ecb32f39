// Damaged archives opened through the interface: every outcome is an answer and an error code,
// never a crash, a hang or a read outside what the file holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"
#include "fixtures/zqda_archive_walk.h"
#include "fixtures/zqda_bytes_builder.h"
#include "fixtures/zqda_writer_fixture.h"
#include "read_helpers.h"

namespace {

using zqreadtest::ClearErr;
using zqreadtest::Err;
using zqtest::TempDir;
using zqtest::ZqdaBytesBuilder;
using zqtest::ZqdaWriter;

void Save(const std::string& path, const std::vector<std::uint8_t>& b) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Every read of the walk writes exactly the elements it answers, or nothing.
bool OpenAndWalk(const std::string& path) {
    int faults = 0;
    const bool opened = zqtest::OpenAndWalkArchive(path, &faults);
    EXPECT_EQ(faults, 0);
    return opened;
}

std::vector<std::uint8_t> WriterMember(TempDir& dir) {
    ZqdaWriter w(dir.file("src"));
    w.Write("a/x", ZQDA_I4, std::vector<std::int32_t>{1, 2, 3});
    w.Flush();
    w.Write("b/y", ZQDA_R8, std::vector<double>{0.5});
    w.WriteLink("b/l", "/a/x");
    w.Close();
    return zqtest::ReadFileBytes(dir.file("src"));
}

TEST(ZqdaDamage, TruncationAtEveryByteAndFlippedBytes) {
    TempDir dir;
    const std::vector<std::uint8_t> good = WriterMember(dir);
    const std::string path = dir.file("bad");
    std::uint64_t firstTableEnd = 0;
    for (const zqtest::ZqdaRecord& r : zqtest::ParseWriterMember(good))
        if (r.cmd == 6 && !firstTableEnd) firstTableEnd = r.offset + r.rlen;
    ASSERT_GT(firstTableEnd, 0u);
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        Save(path, std::vector<std::uint8_t>(good.begin(), good.begin() + cut));
        ClearErr();
        if (cut < firstTableEnd) {
            // No table is whole: nothing of the member can be trusted.
            EXPECT_FALSE(OpenAndWalk(path)) << cut;
            EXPECT_EQ(Err(), 8) << cut;
            continue;
        }
        // The first table is sound: what it lists survives the loss of the second.
        zqreadtest::Reader r(path);
        ASSERT_GE(r.h(), 0) << cut;
        EXPECT_EQ(r.Read<std::int32_t>("/a/x", ZQDA_I4), (std::vector<std::int32_t>{1, 2, 3})) << cut;
        EXPECT_EQ(zqda_read(r.h(), ZQDA_R8, "/b/y", 0, 1, nullptr), -1) << cut;
        EXPECT_EQ(Err(), 14) << cut;
        int faults = 0;
        zqtest::WalkOpenArchive(r.h(), &faults);
        EXPECT_EQ(faults, 0) << cut;
    }
    for (std::size_t at = 0; at < good.size(); ++at) {
        for (std::uint8_t v : {0x00, 0x01, 0x7f, 0x80, 0xff}) {
            std::vector<std::uint8_t> bad = good;
            bad[at] = v;
            Save(path, bad);
            OpenAndWalk(path);
        }
    }
}

TEST(ZqdaDamage, VariablesThatClaimMoreThanTheFileHolds) {
    TempDir dir;
    ZqdaBytesBuilder b;
    b.header();
    const std::size_t link = b.symbolTableOffset();
    b.cd("/");
    const std::size_t data = b.data(3, "v", std::vector<std::int32_t>{5, 6});
    b.beginTable();
    b.cd("/");
    b.variable("v", 3, data, 1ull << 61);       // count far past the record
    b.variable("w", 3, 1ull << 62, 4);          // record offset past the file
    b.variable("z", 10, data, UINT64_MAX / 2);  // count whose byte size overflows
    b.endTable(link);
    ASSERT_TRUE(b.save(dir.file("claims")));
    const int h = zqda_open(dir.file("claims").c_str(), ZQDA_READONLY);
    ASSERT_GE(h, 0);
    std::vector<std::int32_t> buf(1000);
    ClearErr();
    // Only what lies in the file is read: the two elements and the bytes behind them.
    const long long n = zqda_read(h, ZQDA_I4, "v", 0, buf.size(), buf.data());
    EXPECT_EQ(buf[0], 5);
    EXPECT_EQ(buf[1], 6);
    EXPECT_EQ(n, static_cast<long long>((b.size() - data - 8 - 1 - 1 - 1 - 1) / 4));
    EXPECT_EQ(Err(), 4);
    ClearErr();
    EXPECT_EQ(zqda_read(h, ZQDA_I4, "w", 0, 4, buf.data()), 0);
    EXPECT_EQ(Err(), 4);
    EXPECT_EQ(zqda_read(h, ZQDA_I4, "v", (1ull << 61) - 1, 4, buf.data()), 0);
    double d[2];
    EXPECT_LE(zqda_read(h, ZQDA_R8, "z", UINT64_MAX / 4, 2, d), 0);
    zqda_close(h);
}

TEST(ZqdaDamage, CircularChainAndDeepDirectoriesEnd) {
    TempDir dir;
    // The only table points back at itself: the member is passed over.
    ZqdaBytesBuilder c;
    c.header();
    const std::size_t link = c.symbolTableOffset();
    c.cd("/");
    const std::size_t t = c.beginTable();
    c.cd("/");
    const std::size_t end = c.endTable(link);
    c.patchInt(end, static_cast<std::int64_t>(t), 8);
    ASSERT_TRUE(c.save(dir.file("circle")));
    ClearErr();
    EXPECT_EQ(zqda_open(dir.file("circle").c_str(), ZQDA_READONLY), -1);
    EXPECT_EQ(Err(), 8);
    EXPECT_EQ(zqda_test(dir.file("circle").c_str()), 1);  // five sound tables are all it checks

    // Thousands of relative CD records, each one level deeper: bounded, no recursion.
    ZqdaBytesBuilder deep;
    deep.header();
    const std::size_t dl = deep.symbolTableOffset();
    deep.cd("/");
    deep.beginTable();
    for (int i = 0; i < 5000; ++i) deep.cd("d");
    deep.endTable(dl);
    ASSERT_TRUE(deep.save(dir.file("deep")));
    EXPECT_EQ(zqda_open(dir.file("deep").c_str(), ZQDA_READONLY), -1);

    // One CD record of 200 KB naming 100,000 levels: refused in time proportional to its length.
    ZqdaBytesBuilder one;
    one.header();
    const std::size_t ol = one.symbolTableOffset();
    one.cd("/");
    one.beginTable();
    std::string path;
    for (int i = 0; i < 100000; ++i) path += "/d";
    one.cd(path);
    one.endTable(ol);
    ASSERT_TRUE(one.save(dir.file("onedeep")));
    ClearErr();
    EXPECT_EQ(zqda_open(dir.file("onedeep").c_str(), ZQDA_READONLY), -1);
    EXPECT_EQ(Err(), 8);
}

TEST(ZqdaDamage, LaterDefinitionOfAnotherKindReplacesTheEarlier) {
    TempDir dir;
    {
        // In mode 1 pruning lets the writer reuse a name for another kind in a later table.
        ZqdaWriter w(dir.file("reuse"));
        w.Write("v", ZQDA_I4, std::vector<std::int32_t>{1});
        w.Flush();
        w.Write("v", ZQDA_R8, std::vector<double>{2.5});
        w.Flush();
        w.Write("v/inner", ZQDA_I2, std::vector<std::int16_t>{3});
        w.Close();
    }
    const int h = zqda_open(dir.file("reuse").c_str(), ZQDA_READONLY);
    ASSERT_GE(h, 0);
    std::int16_t s = 0;
    EXPECT_EQ(zqda_read(h, ZQDA_I2, "v/inner", 0, 1, &s), 1);
    EXPECT_EQ(s, 3);
    zqda_close(h);
}

}  // namespace
