// Byte layouts of written members: the format's own examples byte for byte, and record sequences
// for directory changes, appends and symbol-table order.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <zqreader/zqda.h>

#include "fixtures/temp_dir.h"
#include "zqda/zqda_model.h"
#include "fixtures/zqda_writer_fixture.h"

using zqtest::DescribeAll;
using zqtest::ParseWriterMember;
using zqtest::ReadFileBytes;
using zqtest::TempDir;
using zqtest::ZqdaWriter;
using Lines = std::vector<std::string>;

namespace {

// Spaces, newlines and commas only separate fields for the eye. Each byte must be exactly two
// digits, because two characters are taken at a time.
std::vector<std::uint8_t> Hex(const char* text) {
    std::vector<std::uint8_t> out;
    for (const char* p = text; *p;) {
        while (*p == ' ' || *p == '\n' || *p == ',') ++p;
        // Separators at the end of the text lead here. Without this stop, std::stoi would get an
        // empty string and throw.
        if (!*p) break;
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return out;
}

Lines Records(const std::string& path) { return DescribeAll(ParseWriterMember(ReadFileBytes(path))); }

}  // namespace

// The STO record at offset 8 points to the first table at 0x23 = 35, after the 8-byte header, 17
// bytes of STO and 10 of CD "/". The length in BEGIN covers the whole table, here 9 + 17 = 26
// bytes with END. A zero pointer in END closes the chain.
TEST(ZqdaWriteGolden, EmptyArchiveIs61Bytes) {
    TempDir dir;
    ZqdaWriter w(dir.file("empty"));
    w.Close();
    const auto expected =
        Hex("08 08 08 01 01 01 00 00"
            " 11 00 00 00 00 00 00 00 07 23 00 00 00 00 00 00 00"
            " 0a 00 00 00 00 00 00 00 02 2f"
            " 1a 00 00 00 00 00 00 00 05"
            " 11 00 00 00 00 00 00 00 06 00 00 00 00 00 00 00 00");
    EXPECT_EQ(ReadFileBytes(dir.file("empty")), expected);
}

// The DATA record takes 20 bytes from offset 35, so the table starts at 0x37 = 55. The VAR entry
// holds 0x23, the start of the DATA record and not of its values, followed by the element count 2.
// The table's length is 9 + 10 + 27 + 17 = 63, or 0x3f.
TEST(ZqdaWriteGolden, OneIntegerVariableIs118Bytes) {
    TempDir dir;
    ZqdaWriter w(dir.file("one"));
    w.Write<std::int32_t>("x", ZQDA_I4, {1, 2});
    w.Close();
    const auto expected =
        Hex("08 08 08 01 01 01 00 00"
            " 11 00 00 00 00 00 00 00, 07, 37 00 00 00 00 00 00 00"
            " 0a 00 00 00 00 00 00 00, 02, 2f"
            " 14 00 00 00 00 00 00 00, 03, 03, 01, 78, 01 00 00 00, 02 00 00 00"
            " 3f 00 00 00 00 00 00 00, 05"
            " 0a 00 00 00 00 00 00 00, 02, 2f"
            " 1b 00 00 00 00 00 00 00, 04, 78, 03, 23 00 00 00 00 00 00 00, 02 00 00 00 00 00 00 00"
            " 11 00 00 00 00 00 00 00, 06, 00 00 00 00 00 00 00 00");
    EXPECT_EQ(ReadFileBytes(dir.file("one")), expected);
}

// The explicit change to the root is recorded even though the member already opened there. Its 10
// bytes push the DATA record from 35 to 45.
TEST(ZqdaWriteGolden, CdToRootBeforeFirstWriteRepeatsRootCd) {
    TempDir dir;
    ZqdaWriter w(dir.file("a"));
    w.Cd("/");
    w.Write<std::int32_t>("x", ZQDA_I4, {7});
    w.Close();
    EXPECT_EQ(Records(dir.file("a")),
              (Lines{"STO ->61", "CD /", "CD /", "DATA x 3 4", "BEGIN 63", "CD /", "VAR x 3 @45 n1", "END ->0"}));
}

// A path in the name moves only the position in the record stream, not the writer's current
// directory. The stream is then at /a/b, so writing y needs a CD "/" first.
TEST(ZqdaWriteGolden, NameWithDirectoryWritesFromRoot) {
    TempDir dir;
    ZqdaWriter w(dir.file("a"));
    w.Write<std::int32_t>("a/b/x", ZQDA_I4, {1});
    EXPECT_EQ(zqda::OpenFile(w.handle())->CwdPath(), "/");
    w.Write<std::int32_t>("y", ZQDA_I4, {2});
    w.Close();
    const Lines got = Records(dir.file("a"));
    const Lines head(got.begin(), got.begin() + 7);
    EXPECT_EQ(head, (Lines{"STO ->90", "CD /", "CD /a/b", "DATA x 3 4", "CD /", "DATA y 3 4", "BEGIN 103"}));
    // The table lists the root's variable first, then the subdirectories.
    const Lines table(got.begin() + 7, got.end());
    EXPECT_EQ(table, (Lines{"CD /", "VAR y 3 @74 n1", "CD /a/b", "VAR x 3 @48 n1", "END ->0"}));
}

// Byte order puts "B" before "a". The directory /s holds no variables and gets no CD of its own. A
// relative path is used where it is shorter, as "../b" is against "/s/2/b"; "/s/2" stays absolute
// because "../2" saves nothing.
TEST(ZqdaWriteGolden, SymbolTableOrderAndPathCompression) {
    TempDir dir;
    ZqdaWriter w(dir.file("t"), ZQDA_WRITEREAD);
    const std::int32_t v = 5;
    // Written out of order: the table sorts variables before subdirectories, each by byte order.
    for (const char* name : {"/s/2/b/v", "/s/1/v", "/s/2/a/v", "/s/1/w", "/B", "/a", "/s/2/v"})
        w.WriteRaw(name, ZQDA_I4, &v, 1);
    w.Flush();
    w.Close();
    Lines table;
    bool inTable = false;
    for (const std::string& r : Records(dir.file("t"))) {
        if (r.rfind("BEGIN", 0) == 0) inTable = true;
        // Cutting at " @" drops offsets and counts, leaving just the order, names and types to
        // compare.
        if (inTable && r.rfind("BEGIN", 0) != 0) table.push_back(r.substr(0, r.find(" @")));
    }
    EXPECT_EQ(table, (Lines{"CD /", "VAR B 3", "VAR a 3", "CD /s/1", "VAR v 3", "VAR w 3", "CD /s/2", "VAR v 3", "CD a",
                            "VAR v 3", "CD ../b", "VAR v 3", "END ->0"}));
}

// An empty name with type 0 continues the variable written last. The new values join its DATA
// record, so the length written earlier has to grow to 11 + 1 + 20 = 32 bytes.
TEST(ZqdaWriteGolden, AppendPatchesRecordLengthAndCount) {
    TempDir dir;
    ZqdaWriter w(dir.file("ap"));
    w.Write<std::int32_t>("x", ZQDA_I4, {1, 2, 3});
    const std::int32_t more[2] = {4, 5};
    EXPECT_EQ(zqda_write(w.handle(), 0, "", 2, more), 2);
    w.Flush();
    w.Close();
    const auto recs = ParseWriterMember(ReadFileBytes(dir.file("ap")));
    ASSERT_GE(recs.size(), 5u);
    EXPECT_EQ(recs[2].cmd, 3);
    EXPECT_EQ(recs[2].rlen, 11u + 1u + 5u * 4u);
    std::vector<std::int32_t> values(5);
    std::memcpy(values.data(), recs[2].data.data(), 20);
    EXPECT_EQ(values, (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(recs[5].cmd, 4);
    EXPECT_EQ(recs[5].count, 5u);
}

// Zero elements need no data pointer and still leave a record and a table entry. Writing v again
// adds a second DATA record at 63, after the one at 47, and the table lists v once, at the newer
// offset.
TEST(ZqdaWriteGolden, ZeroElementsAndRetypedAlias) {
    TempDir dir;
    ZqdaWriter w(dir.file("z"), ZQDA_WRITEREAD);
    EXPECT_EQ(zqda_write(w.handle(), ZQDA_R4, "e", 0, nullptr), 0);
    const float f = 1.5f;
    w.WriteRaw("v", ZQDA_FLOAT, &f, 1);
    w.WriteRaw("v", ZQDA_R4, &f, 1);  // the same variable: aliases are stored as their base type
    w.Close();
    EXPECT_EQ(Records(dir.file("z")), (Lines{"STO ->79", "CD /", "DATA e 9 0", "DATA v 9 4", "DATA v 9 4", "BEGIN 90",
                                             "CD /", "VAR e 9 @35 n0", "VAR v 9 @63 n1", "END ->0"}));
}

// Both writes end up under the same 63-byte name and so are one variable. Each leaves its own DATA
// record, but the table has a single VAR.
TEST(ZqdaWriteGolden, LongNamesAreCutTo63Bytes) {
    TempDir dir;
    ZqdaWriter w(dir.file("n"), ZQDA_WRITEREAD);
    const std::string longName(70, 'q');
    const std::int32_t v = 1;
    w.WriteRaw(longName, ZQDA_I4, &v, 1);
    w.WriteRaw(longName.substr(0, 63), ZQDA_I4, &v, 1);
    w.Close();
    const auto recs = ParseWriterMember(ReadFileBytes(dir.file("n")));
    int vars = 0;
    for (const auto& r : recs) {
        if (r.cmd == 3) {
            EXPECT_EQ(r.text.size(), 63u);
        }
        if (r.cmd == 4) {
            ++vars;
            EXPECT_EQ(r.text, longName.substr(0, 63));
        }
    }
    EXPECT_EQ(vars, 1);
}

// Each flush with something pending adds a table of its own. STO leads to the first BEGIN and the
// END of each table to the next BEGIN, so a reader finds every variable by following the pointers.
TEST(ZqdaWriteGolden, FlushesChainTablesAndListOnlyNewVariables) {
    TempDir dir;
    ZqdaWriter w(dir.file("c"));
    w.Write<std::int32_t>("a", ZQDA_I4, {1});
    w.Flush();
    w.Flush();  // nothing pending: no empty table
    w.Write<std::int32_t>("b", ZQDA_I4, {2});
    w.Close();
    const auto recs = ParseWriterMember(ReadFileBytes(dir.file("c")));
    std::vector<std::uint64_t> begins;
    Lines vars;
    for (const auto& r : recs) {
        if (r.cmd == 5) begins.push_back(r.offset);
        if (r.cmd == 4) vars.push_back(r.text);
    }
    ASSERT_EQ(begins.size(), 2u);
    EXPECT_EQ(recs[0].pointer, begins[0]);
    std::uint64_t firstEndPointer = 0;
    // Of the two END records, the one that lies before the second BEGIN belongs to the first
    // table.
    for (const auto& r : recs)
        if (r.cmd == 6 && r.offset < begins[1]) firstEndPointer = r.pointer;
    EXPECT_EQ(firstEndPointer, begins[1]);
    // Listing "a" once shows that the second table does not repeat what the first already holds.
    EXPECT_EQ(vars, (Lines{"a", "b"}));
}
