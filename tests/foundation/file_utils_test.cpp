/*
 * Tests the directory iterator and the small file helpers on real files in a temporary directory.
 * WriteFile creates the files and Drain collects what an iterator still has to give, so a test can
 * compare whole listings and then go on with the same iterator. Narrow and wide string forms are
 * both exercised.
 */
#include <gtest/gtest.h>

#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/file_utils.h"

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
    // Binary mode keeps the byte count exact, and the stream closes on return, so the file is
    // complete before a test lists or measures it.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

template <class String>
std::vector<String> Drain(DirFileIterator& it) {
    // String appears only in the return type, so callers must name it, as in Drain<std::string>.
    std::vector<String> names;
    String name;
    while (it.NextFile(name)) names.push_back(name);
    return names;
}

}  // namespace

TEST(DirFileIterator, ListsMatchingPlainFilesAndStartsOverAfterClose) {
    zqtest::TempDir dir;
    for (const char* name : {"base", "base01", "base.txt", "other"}) WriteFile(dir.file(name), "1");
    // The directory matches the prefix but must not be listed.
    ASSERT_EQ(mkdir(dir.file("base_dir").c_str(), 0755), 0);

    DirFileIterator it(dir.path(), "base");
    // The order is by character code: the dot sorts before the digit 0, so base.txt precedes
    // base01.
    const std::vector<std::string> expected{"base", "base.txt", "base01"};
    EXPECT_EQ(Drain<std::string>(it), expected);
    std::string name;
    // A finished listing stays finished until Close; only then does the next call start again.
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
    // The bytes C3 A9 are the UTF-8 form of U+00E9, which the wide prefix below uses.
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
    // Widening byte by byte is right only for an ASCII path.
    const std::wstring wfile(file.begin(), file.end());
    EXPECT_EQ(GetFileLength(dir.file("seven")), 7);
    EXPECT_EQ(GetFileLength(wfile), 7);
    // A missing file gives -1, which keeps it apart from an empty one of length 0.
    EXPECT_EQ(GetFileLength(dir.file("missing")), -1);
    EXPECT_TRUE(IsDirectory(dir.path()));
    EXPECT_TRUE(IsDirectory(std::wstring(dir.path().begin(), dir.path().end())));
    EXPECT_FALSE(IsDirectory(dir.file("seven")));
    EXPECT_FALSE(IsDirectory(wfile));
    EXPECT_FALSE(IsDirectory(dir.file("missing")));
    EXPECT_FALSE(GetCurrentDir().empty());
    EXPECT_EQ(GetCurrentDirW().size(), GetCurrentDir().size());  // an ASCII test folder
}
