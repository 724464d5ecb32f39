// Finding the members of a converted archive family beside a path.

#include <algorithm>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include "fixtures/converted_archive_builder.h"
#include "fixtures/temp_dir.h"
#include "v7zqdareader_cxx/zqda_family_finder.h"
#include "fixtures/failure.h"

// Checks how a path splits into the base name that its family shares and the directory to search.
// The split works on the text alone, since none of these paths has to exist.
TEST(ZqdaFamilyFinder, BaseNames) {
    struct Case {
        const char* path;
        const char* base;
    };
    // "case0002" loses its four final digits as a member number, while "case12345" and "ab123"
    // keep all of theirs. The bare "12345" gives "1", so four digits come off but a base of at
    // least one character stays. Letter case is kept: "Model" is not "model".
    const Case cases[] = {{"/run/model.out%001", "model"}, {"/run/model.out", "model"}, {"case0002", "case"},
                          {"dir\\case12345", "case12345"}, {"ab123", "ab123"},          {"12345", "1"},
                          {"/a/Model.out%002", "Model"},   {"model2.out", "model2"}};
    for (const Case& c : cases) EXPECT_EQ(ZQDAv7File::GetBaseName(c.path), c.base) << c.path;
    EXPECT_EQ(ZQDAv7File::GetDirectory("/run/model.out"), "/run");
    EXPECT_EQ(ZQDAv7File::GetDirectory("C:\\run\\model.out"), "C:\\run");
    // A bare name yields "." rather than an empty string, so the result can still be opened as a
    // directory.
    EXPECT_EQ(ZQDAv7File::GetDirectory("model.out"), ".");
    EXPECT_EQ(ZQDAv7File::GetDirectory("/model.out"), "/");
    EXPECT_EQ(ZQDAv7File::GetDirectory("\\model.out"), "\\");  // the root keeps its separator
}

TEST(ZqdaFamilyFinder, ExclusionsByLastExtension) {
    // The match ignores letter case, takes digits after v7plot, and also excludes the bare name
    // "quelbox", which has no dot.
    for (const char* name : {"model.k", "model.K", "model.v7plot", "model.v7plot01", "quelbox", "model.QUELBOX"})
        EXPECT_TRUE(ZQDAv7File::IsExcluded(name)) << name;
    // "model.kk" stays in because the extension has to match as a whole, not by its first letter.
    for (const char* name : {"model.out", "model.out%001", "case0002", "model.kk"})
        EXPECT_FALSE(ZQDAv7File::IsExcluded(name)) << name;
}

// Surrounds a split archive with near misses: excluded extensions, a name differing only in case,
// another base name and a directory. None may be listed as a member.
TEST(ZqdaFamilyFinder, OpensExactlyTheFamily) {
    zqtest::TempDir dir{"finder"};
    zqtest::ConvertedArchiveSpec spec;
    // The small limit makes the writer split the archive; without a second member the checks on
    // numbered names below would have nothing to test.
    spec.maxMemberSize = 20000;
    zqtest::WriteConvertedArchive(dir.file("model.out"), spec);
    for (const char* other : {"model.k", "model.K", "model.v7plot", "Model.out%002", "model2.out"})
        std::ofstream(dir.file(other)) << "not an archive";
    ::mkdir(dir.file("model.dir").c_str(), 0700);
    const std::vector<std::string> found = ZQDAv7File::FindFiles(dir.file("model.out"));
    ASSERT_GT(found.size(), 1u);
    EXPECT_EQ(found[0], "model.out");
    // rfind with position 0 can match only at the start, so this is a prefix test.
    for (std::size_t k = 1; k < found.size(); ++k) EXPECT_EQ(found[k].rfind("model.out%", 0), 0u) << found[k];
    // Reads through every member.
    V7plotReader reader(dir.file("model.out").c_str(), "v7zqda");
    std::vector<float> shells(5);
    V7P_Parameter p;
    p.ist = 4;
    p.ipt = 1;
    ASSERT_TRUE(reader.GetData(V7P_SHELL_EFFECTIVE_PLASTIC_STRAIN, reinterpret_cast<char*>(shells.data()), p, false));
    EXPECT_EQ(shells[4], zqtest::Planted(4, zqtest::kArchiveShell, 1, 4, 1, 0));
    // A wide path reaches the same family.
    const std::string narrow = dir.file("model.out");
    // Widening char by char spells the same path only while the temporary path is plain ASCII.
    const std::wstring wide(narrow.begin(), narrow.end());
    V7plotReader wreader(wide.c_str(), "v7zqda");
    EXPECT_EQ(wreader.GetDataInt(V7P_NUM_STATES, V7P_Parameter()), 5);
}

// The working directory belongs to the whole process, so the test saves it and puts it back before
// judging the result.
TEST(ZqdaFamilyFinder, BareNamesMeanTheCurrentDirectory) {
    zqtest::TempDir dir{"finder"};
    zqtest::WriteConvertedArchive(dir.file("case0001"));
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    int states = 0;
    // An exception must not skip the second chdir, or later tests would run inside the temporary
    // directory. It is swallowed here and shows up as states staying 0.
    try {
        V7plotReader reader("case0001", "v7zqda");
        states = reader.GetDataInt(V7P_NUM_STATES, V7P_Parameter());
    } catch (...) {}
    ASSERT_EQ(::chdir(previous), 0);
    EXPECT_EQ(states, 5);
}

TEST(ZqdaFamilyFinder, NothingToOpenIsFilesNotFound) {
    zqtest::TempDir dir{"finder"};
    std::ofstream(dir.file("junk.out")) << "no archive here";
    // Opens with the quote that closes the path, as each expected text puts this straight after
    // the file name.
    const std::string missing = "\" cannot be opened because the path is not found;";
    const struct {
        std::string path, text;
    } cases[] = {
        {dir.file("missing.out"), "files not found; \"" + dir.file("missing.out") + missing},
        {dir.path() + "/nodir/model.out", "files not found; \"" + dir.path() + "/nodir/model.out" + missing},
        {dir.file("junk.out"), "files not found; \"" + dir.file("junk.out") + "\" is not an archive file;"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(
            zqtest::FailsWith<ZQDAWriterException>([&] { V7plotReader reader(c.path.c_str(), "v7zqda"); }, 10, c.text))
            << c.path;
    // A wide path that no UTF-8 text spells says so, rather than naming a file it never looked for.
    const std::wstring wide = std::wstring(dir.path().begin(), dir.path().end()) + L"/" + std::wstring(1, 0x110000);
    // 0x110000 is one past the last Unicode code point, so the path cannot be converted to UTF-8
    // and the message cannot quote it.
    EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>([&] { V7plotReader reader(wide.c_str(), "v7zqda"); }, 10,
                                                       "files not found; the wide path holds a value above U+10FFFF;"));
}

// The family of a path is the file it names and that file's members: a path naming no file finds
// nothing, though another family of its base name lies beside it; numbered names keep their
// siblings.
TEST(ZqdaFamilyFinder, OnlyThePathsOwnFamily) {
    zqtest::TempDir dir{"finder"};
    zqtest::ConvertedArchiveSpec spec;
    spec.maxMemberSize = 20000;
    zqtest::WriteConvertedArchive(dir.file("x.zqda"), spec);
    // Each of these shares the base name "x" with the archive, and "x.zqd" is even a prefix of its
    // name, yet no such file exists.
    for (const char* path : {"x.txt", "x", "x.h5", "x.zqd"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(ZQDAv7File::FindFiles(dir.file(path)).empty());
        EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>(
            [&] { V7plotReader reader(dir.file(path).c_str(), "v7zqda"); }, 10,
            "files not found; \"" + dir.file(path) + "\" cannot be opened because the path is not found;"))
            << "opened";
    }
    const std::vector<std::string> members = ZQDAv7File::FindFiles(dir.file("x.zqda"));
    ASSERT_GT(members.size(), 1u);
    EXPECT_EQ(members[1], "x.zqda%001");
    // Naming a numbered member leads to the same list, with the unnumbered file still first.
    EXPECT_EQ(ZQDAv7File::FindFiles(dir.file("x.zqda%001")), members);
    // The files are empty, so the search goes by name alone. Only "case0001" and "case0002" fit:
    // the others add a suffix or an extension, or have five or two digits instead of four.
    for (const char* name : {"case0001", "case0002", "case0002%001", "case.log", "case00021", "case12", "case0002.x"})
        std::ofstream(dir.file(name)) << "";
    EXPECT_EQ(ZQDAv7File::FindFiles(dir.file("case0001")), (std::vector<std::string>{"case0001", "case0002"}));
    // The candidate comes first and the path asked for second.
    EXPECT_TRUE(ZQDAv7File::IsOwnMember("case0002", "case0001"));
    EXPECT_FALSE(ZQDAv7File::IsOwnMember("case.log", "case0001"));
    EXPECT_FALSE(ZQDAv7File::IsOwnMember("x.zqda", "x.txt"));
}
