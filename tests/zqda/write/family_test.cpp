// File families on the writing side: member size limit, member names, deleting an old family,
// sizes reported while writing.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <zqreader/zqda.h>

#include "fixtures/temp_dir.h"
#include "fixtures/zqda_writer_fixture.h"
#include "platform/fs.h"
#include "zqda/zqda_model.h"

using zqtest::DescribeAll;
using zqtest::ParseWriterMember;
using zqtest::ReadFileBytes;
using zqtest::TempDir;
using zqtest::ZqdaWriter;
using Lines = std::vector<std::string>;

namespace {

// The three bytes "old" let a later size check tell a file that was rewritten from one left as it
// was.
void Touch(const std::string& path) { std::ofstream(path) << "old"; }

// The empty prefix matches every name in the directory, so stray files fail the comparison too.
// Expected lists are written in byte order, with capitals before small letters.
Lines Files(const TempDir& dir) { return zqplatform::ListFilesWithPrefix(dir.path(), ""); }

// Variables listed in a member's symbol tables, in table order.
Lines TableVariables(const std::string& path) {
    Lines names;
    // Command 4 is a VAR record of a symbol table. DATA records also carry a name but are skipped,
    // so a variable counts only once a table lists it.
    for (const auto& r : ParseWriterMember(ReadFileBytes(path)))
        if (r.cmd == 4) names.push_back(r.text);
    return names;
}

}  // namespace

// The limit decides when to move on and is no hard cap. With 35 opening bytes, 11 for CD "/d" and
// two records of 113, "run" holds 272 bytes of data. Two 28-byte VAR entries still to come take it
// past 300, so v2 opens the next member.
TEST(ZqdaWriteFamily, SmallLimitSplitsMembersBetweenRecords) {
    TempDir dir;
    ZqdaWriter w(dir.file("run"));
    w.SetMaxSize(300);
    w.Cd("/d");
    // The 113 bytes are 8 of length, one each for command, type and name length, 2 of name and 100
    // of values.
    const std::vector<std::int32_t> block(25, 7);  // a DATA record of 113 bytes
    for (int i = 0; i < 5; ++i) w.Write("v" + std::to_string(i), ZQDA_I4, block);
    EXPECT_EQ(zqda_filenum(w.handle()), 2);
    w.Close();

    EXPECT_EQ(Files(dir), (Lines{"run", "run%001", "run%002"}));
    EXPECT_EQ(TableVariables(dir.file("run")), (Lines{"v0", "v1"}));
    EXPECT_EQ(TableVariables(dir.file("run%001")), (Lines{"v2", "v3"}));
    EXPECT_EQ(TableVariables(dir.file("run%002")), (Lines{"v4"}));
    // A new member starts with its own CD "/" and then names the current directory again.
    const Lines second = DescribeAll(ParseWriterMember(ReadFileBytes(dir.file("run%001"))));
    // The checks below index up to the fourth record, so a shorter member has to stop the test
    // here.
    ASSERT_GE(second.size(), 4u);
    EXPECT_EQ(second[1], "CD /");
    EXPECT_EQ(second[2], "CD /d");
    EXPECT_EQ(second[3], "DATA v2 3 100");
    // The bound is the limit plus one record of overshoot, two VAR entries, 26 bytes of BEGIN and
    // END, and an 11-byte CD "/d". The last member is left out because it never reached the limit.
    for (const char* name : {"run", "run%001"})
        EXPECT_LE(ReadFileBytes(dir.file(name)).size(), 300u + 113u + 2u * 28u + 26u + 11u) << name;
}

// Numbering goes on from the number in the base's own name: "run" counts as 0, while "run%5"
// counts as 5 and is followed by "run%006". The old suffix is replaced, not extended, and new
// numbers are padded to three digits.
TEST(ZqdaWriteFamily, NextFileNamesMembers) {
    struct Case {
        const char* base;
        int first;
        const char* firstName;
        const char* secondName;
    };
    for (const Case& c : {Case{"run", 1, "run%001", "run%002"}, Case{"run%5", 6, "run%006", "run%007"}}) {
        TempDir dir;
        ZqdaWriter w(dir.file(c.base));
        EXPECT_EQ(zqda_filenum(w.handle()), c.first - 1 == 0 ? 0 : 5);
        EXPECT_EQ(w.NextFile(), c.first) << c.base;
        EXPECT_EQ(zqda_filenum(w.handle()), c.first);
        EXPECT_EQ(w.NextFile(), c.first + 1);
        w.Close();
        const Lines files = Files(dir);
        EXPECT_TRUE(std::count(files.begin(), files.end(), c.firstName)) << c.base;
        EXPECT_TRUE(std::count(files.begin(), files.end(), c.secondName)) << c.base;
        // An empty member is the 61-byte empty archive.
        EXPECT_EQ(ReadFileBytes(dir.file(c.firstName)).size(), 61u);
    }
}

// A family file is the base name, or the base name with a percent sign and digits after it. Any
// number of digits counts, even none, so "out%0007" and "out%" go. "out%x" stays for its letter
// and "OUT%002" for its case.
TEST(ZqdaWriteFamily, CreatingDeletesOnlyTheFamilysOwnFiles) {
    TempDir dir;
    for (const char* name : {"out", "out%001", "out%0007", "out%", "out%x", "outx", "other", "OUT%002"})
        Touch(dir.file(name));
    ZqdaWriter w(dir.file("out"));
    w.Close();
    EXPECT_EQ(Files(dir), (Lines{"OUT%002", "other", "out", "out%x", "outx"}));
    EXPECT_EQ(ReadFileBytes(dir.file("out")).size(), 61u);
}

// A request above the cap succeeds and is silently reduced to 3 GiB. The 100 integers bring the
// member to 35 + 12 + 400 = 447 bytes, so lowering the limit to 100 moves to a new member at once,
// without waiting for a write.
TEST(ZqdaWriteFamily, MaxSizeIsCappedAndLoweringItStartsAMember) {
    TempDir dir;
    ZqdaWriter w(dir.file("m"));
    ASSERT_EQ(zqda_setmaxsize(w.handle(), size_t{1} << 40), 1);
    EXPECT_EQ(zqda::OpenFile(w.handle())->maxSize, 0xC0000000ULL);
    w.Write<std::int32_t>("x", ZQDA_I4, std::vector<std::int32_t>(100, 1));
    EXPECT_EQ(zqda_filenum(w.handle()), 0);
    ASSERT_EQ(zqda_setmaxsize(w.handle(), 100), 1);
    EXPECT_EQ(zqda_filenum(w.handle()), 1);
    w.Close();
    EXPECT_EQ(TableVariables(dir.file("m")), (Lines{"x"}));
}

// The reported size adds the table's entries as they would stand now: 10 bytes for CD "/" and 27
// for the VAR of x. The 26 bytes of BEGIN and END are counted only after the flush, which is why
// 92 becomes 118.
TEST(ZqdaWriteFamily, FsizeCountsThePendingTable) {
    TempDir dir;
    ZqdaWriter w(dir.file("s"));
    *_zqda_errno() = 9;
    EXPECT_EQ(zqda_fsize(w.handle()), 35u + 10u);
    // A successful size query clears an error left by an earlier call.
    EXPECT_EQ(*_zqda_errno(), 0);
    w.Write<std::int32_t>("x", ZQDA_I4, {1, 2});
    EXPECT_EQ(zqda_fsize(w.handle()), 55u + 10u + 27u);
    w.Flush();
    EXPECT_EQ(zqda_fsize(w.handle()), 118u);
    w.Close();
}

TEST(ZqdaWriteFamily, FlushOverTheLimitStartsTheNextMember) {
    TempDir dir;
    ZqdaWriter w(dir.file("f"));
    w.SetMaxSize(120);
    w.Write<std::int32_t>("x", ZQDA_I4, std::vector<std::int32_t>(30, 3));
    // The write alone takes the member to 35 + 12 + 120 = 167 bytes, over the limit of 120, yet
    // the writer stays in it until the flush.
    EXPECT_EQ(zqda_filenum(w.handle()), 0);
    w.Flush();
    EXPECT_EQ(zqda_filenum(w.handle()), 1);
    w.Close();
    EXPECT_EQ(ReadFileBytes(dir.file("f%001")).size(), 61u);
}

TEST(ZqdaWriteFamily, AppendModeWithoutAFamilyCreatesOne) {
    TempDir dir;
    ZqdaWriter w(dir.file("new"), ZQDA_APPEND);
    // With nothing to append to, the writer becomes a plain mode 1 writer, so it also prunes as
    // one.
    EXPECT_EQ(zqda::OpenFile(w.handle())->mode, 1);
    w.Write<std::int32_t>("x", ZQDA_I4, {1, 2});
    w.Close();
    EXPECT_EQ(ReadFileBytes(dir.file("new")).size(), 118u);
}

// Pruning happens at the flush and concerns the tree in memory, not the file. In mode 1 the
// directory /a goes along with its only variable.
TEST(ZqdaWriteFamily, ModeOnePrunesWrittenVariablesModeThreeKeepsThem) {
    for (int mode : {ZQDA_WRITEONLY, ZQDA_WRITEREAD}) {
        TempDir dir;
        ZqdaWriter w(dir.file("p"), mode);
        w.Write<std::int32_t>("/a/x", ZQDA_I4, {1});
        w.Cd("/b/c");
        w.Write<std::int32_t>("y", ZQDA_I4, {2});
        w.Flush();
        ZQDAFile* f = zqda::OpenFile(w.handle());
        const bool kept = f->FindNode("/a/x", nullptr, false, false) != nullptr;
        EXPECT_EQ(kept, mode == ZQDA_WRITEREAD);
        EXPECT_EQ(f->FindNode("/a", nullptr, false, false) != nullptr, mode == ZQDA_WRITEREAD);
        EXPECT_EQ(f->FindNode("/b/c/y", nullptr, false, false) != nullptr, mode == ZQDA_WRITEREAD);
        EXPECT_EQ(f->CwdPath(), "/b/c");  // the current directory and the path to it stay
        w.Close();
    }
}

// A writer prunes every table it wrote; the names of later tables, of every length and written into
// room the pruned ones left, are listed and read back as written.
TEST(ZqdaWriteFamily, NamesAfterPruningAreTheirOwn) {
    TempDir dir;
    ZqdaWriter w(dir.file("n"), ZQDA_WRITEONLY);
    Lines written;
    for (int table = 0; table < 3; ++table) {
        w.Cd("/t" + std::to_string(table));
        // Lengths 1, 4, ... 61 give 21 names per table, all within the 63-byte limit on names. The
        // index arithmetic at the end of the test relies on that 21.
        for (int length = 1; length <= 63; length += 3) {
            std::string name(static_cast<std::size_t>(length), static_cast<char>('a' + table));
            name[0] = static_cast<char>('A' + length % 26);
            w.Write<std::int32_t>(name, ZQDA_I4, {table * 100 + length});
            written.push_back(name);
        }
        w.Flush();
    }
    w.Close();
    // Tables list names in byte order rather than in the order written, so both lists are sorted
    // before they are compared.
    Lines listed = TableVariables(dir.file("n")), expected = written;
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    const int h = zqda_open(dir.file("n").c_str(), ZQDA_READONLY);
    ASSERT_GE(h, 0);
    for (std::size_t i = 0; i < written.size(); ++i) {
        // Entry 25 lies in table 25 / 21 = 1 at position 4, so its length is 1 + 4 * 3 = 13 and
        // its value 113.
        const std::string path = "/t" + std::to_string(i / 21) + "/" + written[i];
        std::int32_t v = -1;
        EXPECT_EQ(zqda_read(h, ZQDA_I4, path.c_str(), 0, 1, &v), 1) << path;
        EXPECT_EQ(v, static_cast<int>(i / 21) * 100 + 1 + static_cast<int>(i % 21) * 3) << path;
    }
    zqda_close(h);
}
