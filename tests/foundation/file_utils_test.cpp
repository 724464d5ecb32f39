#include <gtest/gtest.h>

#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/file_utils.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

template <class String>
std::vector<String> Drain(DirFileIterator& it) {
    std::vector<String> names;
    String name;
    while (it.NextFile(name)) names.push_back(name);
    return names;
}

std::string Bytes(const char* data, std::size_t n) { return std::string(data, n); }

}  // namespace

TEST(DirFileIterator, ListsMatchingPlainFilesAndStartsOverAfterClose) {
    zqtest::TempDir dir;
    for (const char* name : {"base", "base01", "base.txt", "other"}) WriteFile(dir.file(name), "1");
    ASSERT_EQ(mkdir(dir.file("base_dir").c_str(), 0755), 0);

    DirFileIterator it(dir.path(), "base");
    const std::vector<std::string> expected{"base", "base.txt", "base01"};
    EXPECT_EQ(Drain<std::string>(it), expected);
    std::string name;
    EXPECT_FALSE(it.NextFile(name));
    it.Close();
    EXPECT_EQ(Drain<std::string>(it), expected);

    DirFileIterator none(dir.path(), "zz");
    EXPECT_FALSE(none.NextFile(name));
    EXPECT_FALSE(none.NextFile(name));
    // No listing was open: a file appearing later is found by the next call.
    WriteFile(dir.file("zz1"), "1");
    EXPECT_TRUE(none.NextFile(name));
    EXPECT_EQ(name, "zz1");

    DirFileIterator missing(dir.file("nowhere"), "base");
    EXPECT_FALSE(missing.NextFile(name));
}

TEST(DirFileIterator, WideFormListsNonAsciiNames) {
    zqtest::TempDir dir;
    WriteFile(dir.file("r\xC3\xA9sultat01"), "1");
    WriteFile(dir.file("r\xC3\xA9sultat02"), "1");
    WriteFile(dir.file("resultat"), "1");
    const std::wstring wdir(dir.path().begin(), dir.path().end());
    DirFileIterator it(wdir, L"r\u00e9sultat");
    EXPECT_EQ(Drain<std::wstring>(it), (std::vector<std::wstring>{L"r\u00e9sultat01", L"r\u00e9sultat02"}));
}

TEST(FileUtils, LengthDirectoryAndCurrentDirectory) {
    zqtest::TempDir dir;
    WriteFile(dir.file("seven"), "1234567");
    const std::string file = dir.file("seven");
    const std::wstring wfile(file.begin(), file.end());
    EXPECT_EQ(GetFileLength(dir.file("seven")), 7);
    EXPECT_EQ(GetFileLength(wfile), 7);
    EXPECT_EQ(GetFileLength(dir.file("missing")), -1);
    EXPECT_TRUE(IsDirectory(dir.path()));
    EXPECT_TRUE(IsDirectory(std::wstring(dir.path().begin(), dir.path().end())));
    EXPECT_FALSE(IsDirectory(dir.file("seven")));
    EXPECT_FALSE(IsDirectory(wfile));
    EXPECT_FALSE(IsDirectory(dir.file("missing")));
    EXPECT_FALSE(GetCurrentDir().empty());
    EXPECT_EQ(GetCurrentDirW().size(), GetCurrentDir().size());  // an ASCII test folder
}

TEST(WideConversion, NulTerminatedText) {
    const wchar_t text[] = {0x41, 0xE9, 0x20AC, 0};
    char out[8];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(Utf16ToUtf8(nullptr, text, 0), 6);
    EXPECT_EQ(Utf16ToUtf8(out, text, sizeof out), 6);
    EXPECT_EQ(Bytes(out, 7), Bytes("\x41\xC3\xA9\xE2\x82\xAC\0", 7));

    // Exactly the room for the text: no terminator. Less: only whole characters.
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(Utf16ToUtf8(out, text, 6), 6);
    EXPECT_EQ(out[6], '#');
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(Utf16ToUtf8(out, text, 4), 6);
    EXPECT_EQ(Bytes(out, 4), Bytes("\x41\xC3\xA9\0", 4));

    // One code point outside the basic plane is one four-byte character here.
    const wchar_t emoji[] = {0x1F600, 0};
    EXPECT_EQ(Utf16ToUtf8(out, emoji, sizeof out), 4);
    EXPECT_EQ(Bytes(out, 5), Bytes("\xF0\x9F\x98\x80\0", 5));

    const wchar_t invalid[] = {0x41, 0x110000, 0};
    EXPECT_EQ(Utf16ToUtf8(nullptr, invalid, 0), -1);
}

TEST(WideConversion, CountedTextKeepsEmbeddedNuls) {
    const wchar_t pieces[] = {L'a', 0, L'b', 0};
    char out[8];
    EXPECT_EQ(Utf16ToUtf8Counted(out, sizeof out, pieces, 4), 4);
    EXPECT_EQ(Bytes(out, 4), Bytes("a\0b\0", 4));
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(Utf16ToUtf8Counted(out, sizeof out, pieces, 3), 3);
    EXPECT_EQ(Bytes(out, 4), Bytes("a\0b#", 4));
    const wchar_t ab[] = {L'a', L'b', 0};
    EXPECT_EQ(Utf16ToUtf8Counted(out, sizeof out, ab, static_cast<std::size_t>(-1)), 3);
    EXPECT_EQ(Bytes(out, 3), Bytes("ab\0", 3));
    EXPECT_EQ(Utf16ToUtf8Counted(nullptr, 0, ab, 0), 0);
    // Too little room: nothing, and -1.
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(Utf16ToUtf8Counted(out, 2, ab, static_cast<std::size_t>(-1)), -1);
    EXPECT_EQ(out[0], '#');
}

TEST(WideConversion, AllocKeepsAFittingBufferAndReplacesOthers) {
    const wchar_t ascii[] = L"/data/run/v7plot";
    const std::size_t units = std::wcslen(ascii);
    char* buf = static_cast<char*>(std::calloc(units + 1, 1));
    char* const original = buf;
    EXPECT_EQ(WideToUtf8Alloc(&buf, units, ascii), static_cast<long long>(units));
    EXPECT_EQ(buf, original);
    EXPECT_STREQ(buf, "/data/run/v7plot");
    std::free(buf);

    const wchar_t accented[] = L"/d\u00e9j\u00e0";
    buf = static_cast<char*>(std::calloc(std::wcslen(accented) + 1, 1));
    EXPECT_EQ(WideToUtf8Alloc(&buf, std::wcslen(accented), accented), 7);
    EXPECT_STREQ(buf, "/d\xC3\xA9j\xC3\xA0");
    std::free(buf);

    buf = nullptr;
    EXPECT_EQ(WideToUtf8Alloc(&buf, 0, L"x"), 1);
    EXPECT_STREQ(buf, "x");
    std::free(buf);

    const wchar_t invalid[] = {L'a', 0x7FFFFFFF, 0};
    char* kept = static_cast<char*>(std::calloc(3, 1));
    buf = kept;
    EXPECT_EQ(WideToUtf8Alloc(&buf, 2, invalid), -1);
    EXPECT_EQ(buf, kept);
    std::free(buf);
}
