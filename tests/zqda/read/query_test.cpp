// Queries and listings on the tree: what a name is, listing order and restart, listings that
// outlive their directory, the current directory, sizes and modes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"
#include "fixtures/zqda_writer_fixture.h"
#include "read_helpers.h"

namespace {

using zqreadtest::ClearErr;
using zqreadtest::Err;
using zqreadtest::Reader;
using zqtest::TempDir;
using zqtest::ZqdaWriter;

// One listing record as zqda_readdir reports it. Equality compares all four fields, so a single
// EXPECT_EQ checks name, type, length and file number together.
struct Entry {
    std::string name;
    int type;
    std::size_t length;
    int filenum;
    bool operator==(const Entry& o) const {
        return name == o.name && type == o.type && length == o.length && filenum == o.filenum;
    }
};

// Lets a failed comparison print the record's fields instead of its raw bytes.
std::ostream& operator<<(std::ostream& os, const Entry& e) {
    return os << e.name << " " << e.type << " " << e.length << " " << e.filenum;
}

// Takes one step of a listing. The name starts as "garbage" and the numbers start unset, so a
// comparison with kEnd holds when zqda_readdir itself writes every output at the end too. The
// buffer takes 63 bytes and a NUL.
Entry Next(ZQDADir* d) {
    char name[64] = "garbage";
    Entry e;
    zqda_readdir(d, name, &e.type, &e.length, &e.filenum);
    e.name = name;
    return e;
}

// What a listing reports past its last entry, and also for a null listing or one whose tree has
// gone.
const Entry kEnd{"", -1, static_cast<std::size_t>(-1), -1};

// Writes /part out of byte order on purpose, so a sorted listing can't be mistaken for writing
// order. /part ends with four entries (three variables and the directory d000002), and the root
// with three: ids, lnk and part. /a/b and /empty are entered but get no variable.
std::string WriteListed(TempDir& dir) {
    const std::string base = dir.file("q");
    ZqdaWriter w(base);
    w.Cd("/part");
    for (const char* n : {"metadata", "d000010", "A"}) w.Write(n, ZQDA_I4, std::vector<std::int32_t>{1, 2, 3});
    w.Write("d000002/x", ZQDA_R8, std::vector<double>{1.5});
    w.Cd("/");
    w.Write("ids", ZQDA_I8, std::vector<std::int64_t>(4, 9));
    w.Cd("/a/b");
    w.Cd("/empty");
    w.WriteLink("/lnk", "/part/A");
    w.Close();
    return base;
}

TEST(ZqdaQuery, NamesDirectoriesAndMissingEntries) {
    TempDir dir;
    Reader r(WriteListed(dir));
    ASSERT_GE(r.h(), 0);
    EXPECT_EQ(r.Query("ids"), std::make_pair(4, std::size_t{4}));
    // A directory answers type 0, with its number of entries as the length.
    EXPECT_EQ(r.Query("/part"), std::make_pair(0, std::size_t{4}));
    // The query follows the link, so this is the type and length of /part/A, not of the link's
    // text.
    EXPECT_EQ(r.Query("lnk"), std::make_pair(3, std::size_t{3}));
    ASSERT_EQ(zqda_cd(r.h(), "/part"), 1);
    EXPECT_STREQ(zqda_getpwd(r.h()), "/part");
    EXPECT_EQ(r.Query("."), std::make_pair(0, std::size_t{4}));
    // The parent of /part is the root; its three entries leave out /a and /empty.
    EXPECT_EQ(r.Query(".."), std::make_pair(0, std::size_t{3}));
    *_zqda_errno() = 42;
    // Asking for a missing name is no error: the planted 42 must survive the call.
    EXPECT_EQ(r.Query("absent"), std::make_pair(-1, std::size_t{0}));
    EXPECT_EQ(Err(), 42);
    int t = 0, num = 0;
    std::size_t n = 0;
    zqda_queryvar(r.h(), "d000002", &t, &n, &num);
    EXPECT_EQ(t, 0);
    // A directory belongs to no single file of the family, hence file number -1.
    EXPECT_EQ(num, -1);
    zqda_queryvar(-1, "A", &t, &n, &num);
    EXPECT_EQ(t, -1);
    EXPECT_EQ(num, -1);
    EXPECT_EQ(Err(), 2);
    ClearErr();
    EXPECT_STREQ(zqda_getpwd(-1), "");
    EXPECT_EQ(Err(), 2);
    EXPECT_EQ(zqda_cd(r.h(), "/"), 1);
    EXPECT_STREQ(zqda_getpwd(r.h()), "/");
    EXPECT_EQ(zqda_getmode(r.h()), 0);
    EXPECT_EQ(zqda_getmode(12345), -1);
    // Three 3-element I*4, one R*8, four I*8 and the link's 7 bytes of text.
    EXPECT_EQ(zqda_totalmemory(r.h()), 3u * 12 + 8 + 32 + 7);
    EXPECT_EQ(zqda_totalmemory(-3), 0u);
}

TEST(ZqdaQuery, ListingIsInByteOrderAndRestarts) {
    TempDir dir;
    Reader r(WriteListed(dir));
    ZQDADir* d = zqda_opendir(r.h(), "/part");
    ASSERT_NE(d, nullptr);
    // Byte order puts the capital A before the lower-case names, and d000002 before d000010.
    const std::vector<Entry> want = {
        {"A", 3, 3, 0}, {"d000002", 0, 1, -1}, {"d000010", 3, 3, 0}, {"metadata", 3, 3, 0}};
    // The second round needs no reopening: once the end has been reported, the next call starts
    // again at the first entry.
    for (int round = 0; round < 2; ++round) {
        for (const Entry& e : want) EXPECT_EQ(Next(d), e);
        EXPECT_EQ(Next(d), kEnd);
    }
    // Two listings of one directory do not disturb each other.
    ZQDADir* d2 = zqda_opendir(r.h(), "/lnk/../part/.");
    // The ".." steps back from where the link stands, the root. Taken from its target /part/A it
    // would lead to /part/part, which does not exist.
    ASSERT_NE(d2, nullptr);
    EXPECT_EQ(Next(d).name, "A");
    EXPECT_EQ(Next(d2).name, "A");
    EXPECT_EQ(Next(d).name, "d000002");
    zqda_closedir(d2);
    zqda_closedir(d);
    zqda_closedir(nullptr);
    EXPECT_EQ(Next(nullptr), kEnd);

    // Directories that never held a variable leave no trace in the file.
    EXPECT_EQ(r.Query("/empty").first, -1);
    ClearErr();
    EXPECT_EQ(zqda_opendir(r.h(), "ids"), nullptr);
    EXPECT_EQ(Err(), 16);
    EXPECT_EQ(zqda_opendir(r.h(), "nowhere"), nullptr);
    EXPECT_EQ(zqda_opendir(-1, "/"), nullptr);
    EXPECT_EQ(Err(), 2);
}

TEST(ZqdaQuery, ListingsEndWhenTheirTreeGoes) {
    TempDir dir;
    const std::string base = WriteListed(dir);
    // Closed archive, and its slot reused by another archive.
    int h = zqda_open(base.c_str(), ZQDA_READONLY);
    ASSERT_GE(h, 0);
    ZQDADir* d = zqda_opendir(h, "/part");
    EXPECT_EQ(Next(d).name, "A");
    zqda_close(h);
    // Entries were still unread when the archive closed, yet the listing ends. It outlives the
    // archive and still has to be closed by its holder.
    EXPECT_EQ(Next(d), kEnd);
    Reader again(base);
    // The new archive must get the same handle number, or the next check would prove nothing: the
    // old listing has to stay ended even though its handle is valid again.
    EXPECT_EQ(again.h(), h);
    EXPECT_EQ(Next(d), kEnd);
    zqda_closedir(d);

    // Pruning after a symbol table in mode 1.
    ZqdaWriter w(dir.file("w"));
    w.Write("gone/x", ZQDA_I4, std::vector<std::int32_t>{1});
    w.Cd("/empty");
    // While writing, a directory without variables can still be opened; it is the symbol table
    // written by Flush that prunes it.
    ZQDADir* empty = zqda_opendir(w.handle(), ".");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(Next(empty), kEnd);
    zqda_closedir(empty);
    w.Cd("/");
    ZQDADir* g = zqda_opendir(w.handle(), "/gone");
    ASSERT_NE(g, nullptr);
    w.Flush();
    EXPECT_EQ(Next(g), kEnd);
    zqda_closedir(g);
}

TEST(ZqdaQuery, TypeSizesAndNarrowing) {
    // Indexed by type id, 0 to 22. Id 0 and ids outside the table have size 0.
    const int sizes[23] = {0, 1, 2, 4, 8, 1, 2, 4, 8, 4, 8, 1, 4, 2, 4, 4, 2, 4, 4, 8, 4, 4, 8};
    for (int id = 0; id <= 22; ++id) EXPECT_EQ(zqda_type_size(id), sizes[id]) << id;
    EXPECT_EQ(zqda_type_size(23), 0);
    EXPECT_EQ(zqda_type_size(-1), 0);
    // Each pair is an id and its narrowed id. 14 and 17 change although both sides take 4 bytes in
    // the table above; ids with nothing narrower, and the unknown 99, come back as they are.
    const std::pair<int, int> narrow[] = {{4, 3},   {8, 7},   {10, 9}, {14, 12}, {17, 15}, {19, 18},
                                          {22, 21}, {13, 13}, {3, 3},  {11, 11}, {99, 99}, {0, 0}};
    for (const auto& p : narrow) EXPECT_EQ(zqda_type_narrow(p.first), p.second) << p.first;
}

TEST(ZqdaQuery, ModeOfAnAppendedArchiveIsWrite) {
    TempDir dir;
    const std::string base = WriteListed(dir);
    Reader a(base, ZQDA_APPEND);
    ASSERT_GE(a.h(), 0);
    EXPECT_EQ(zqda_getmode(a.h()), 1);
}

}  // namespace
