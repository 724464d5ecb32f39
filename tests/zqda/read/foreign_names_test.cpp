// Names that other writers put in VARIABLE records: longer than a node's name or holding a path.
// Their elements come from where the record says, or the record is refused (code 4): never other
// bytes. A refused record costs only what comes after it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/temp_dir.h"
#include "fixtures/zqda_bytes_builder.h"
#include "read_helpers.h"

namespace {

using zqreadtest::ClearErr;
using zqreadtest::Err;
using zqreadtest::Reader;
using zqtest::TempDir;
using zqtest::ZqdaBytesBuilder;
using zqtest::ZqdaHandVar;
using zqtest::ZqdaWidths;
using Ints = std::vector<std::int32_t>;

std::vector<ZqdaWidths> Layouts() {
    ZqdaWidths be4;
    be4.L = be4.O = 4;
    be4.order = 0;
    return {ZqdaWidths(), be4};
}

TEST(ZqdaForeignNames, LongAndPathNamesReadTheirOwnElements) {
    const std::string long70(70, 'n');
    for (const ZqdaWidths& w : Layouts()) {
        TempDir dir;
        ASSERT_TRUE(
            zqtest::BuildHandMember(
                w, {ZqdaHandVar::Of("/d", long70, 3, Ints{1, 2, 3}), ZqdaHandVar::Of("/d", "sub/v", 3, Ints{4, 5}),
                    ZqdaHandVar::Of("/d", "../up", 3, Ints{6}), ZqdaHandVar::Of("/d", "plain", 3, Ints{7, 8})})
                .save(dir.file("hand")));
        ClearErr();
        Reader r(dir.file("hand"));
        ASSERT_GE(r.h(), 0);
        EXPECT_EQ(Err(), 0);
        // Looked up under its first 63 bytes, as any long name; located from all 70.
        EXPECT_EQ(r.Read<std::int32_t>("/d/" + long70, ZQDA_I4), (Ints{1, 2, 3})) << w.L;
        EXPECT_EQ(r.Read<std::int32_t>("/d/" + long70.substr(0, 63), ZQDA_I4), (Ints{1, 2, 3})) << w.L;
        EXPECT_EQ(r.Read<std::int32_t>("/d/sub/v", ZQDA_I4), (Ints{4, 5})) << w.L;
        EXPECT_EQ(r.Read<std::int32_t>("/up", ZQDA_I4), (Ints{6})) << w.L;
        EXPECT_EQ(r.Read<std::int32_t>("/d/plain", ZQDA_I4), (Ints{7, 8})) << w.L;
        // Slices start from the stored length too.
        EXPECT_EQ(r.Read<std::int32_t>("/d/" + long70, ZQDA_I4, 2, 5), (Ints{3})) << w.L;
        EXPECT_EQ(r.Read<std::int16_t>("/d/sub/v", ZQDA_I2, 1, 5), (std::vector<std::int16_t>{5})) << w.L;
        EXPECT_EQ(Err(), 0);
    }
}

// A member whose first table lists "ok" and whose second lists `name`, pointing at a DATA record
// with that name (its length byte wraps past 255).
ZqdaBytesBuilder TwoTables(const ZqdaWidths& w, const std::string& name, const std::string& dir = "/") {
    ZqdaBytesBuilder b(w);
    b.header();
    const std::size_t link = b.symbolTableOffset();
    b.cd("/");
    const std::size_t ok = b.data(3, "ok", Ints{7});
    b.beginTable();
    b.cd("/");
    b.variable("ok", 3, ok, 1);
    const std::size_t next = b.endTable(link);
    const std::size_t bad = b.data(3, name, Ints{9, 9});
    b.beginTable();
    b.cd(dir);
    b.variable(name, 3, bad, 2);
    b.variable("after", 3, ok, 1);
    b.endTable(next);
    return b;
}

// Opens read-only with the library's diagnostics on: the handle and what it printed.
std::pair<int, std::string> OpenReporting(const std::string& path) {
    ClearErr();
    zqda_setreportlevel(1);
    testing::internal::CaptureStderr();
    const int h = zqda_open(path.c_str(), ZQDA_READONLY);
    std::string diag = testing::internal::GetCapturedStderr();
    zqda_setreportlevel(0);
    return {h, diag};
}

TEST(ZqdaForeignNames, NamesNoNodeCanHoldAreRefusedWithCode4) {
    const std::vector<std::string> names = {"", ".", "..", "a/..", std::string(256, 'n'), std::string("a\0b", 3)};
    for (const ZqdaWidths& w : Layouts()) {
        for (const std::string& name : names) {
            TempDir dir;
            ASSERT_TRUE(TwoTables(w, name).save(dir.file("hand")));
            const auto [h, diag] = OpenReporting(dir.file("hand"));
            Reader r(h);
            ASSERT_GE(h, 0) << name.size();
            EXPECT_NE(diag.find("zqda_readsymboltable: error 4 "), std::string::npos) << diag;
            // The sound first table survives; nothing of the refused record answers.
            EXPECT_EQ(r.Read<std::int32_t>("ok", ZQDA_I4), (Ints{7})) << name.size();
            EXPECT_EQ(r.Query("after").first, -1) << name.size();
            EXPECT_EQ(r.Query(std::string(256, 'n').substr(0, 63)).first, -1);
        }
    }
}

// A directory path would be looked up cut at its NUL, under another directory.
TEST(ZqdaForeignNames, DirectoryPathsWithANulAreRefusedWithCode4) {
    for (const ZqdaWidths& w : Layouts()) {
        TempDir dir;
        ASSERT_TRUE(TwoTables(w, "v", std::string("/d\0\0\0\004", 7)).save(dir.file("hand")));
        const auto [h, diag] = OpenReporting(dir.file("hand"));
        Reader r(h);
        ASSERT_GE(h, 0);
        EXPECT_NE(diag.find("zqda_readsymboltable: error 4 "), std::string::npos) << diag;
        EXPECT_EQ(r.Read<std::int32_t>("ok", ZQDA_I4), (Ints{7}));
        EXPECT_EQ(r.Query("/d/v").first, -1);
        EXPECT_EQ(r.Query("/d").first, -1);
    }
}

}  // namespace
