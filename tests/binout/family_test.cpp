// Opening a family, the member order, the reader's lifetime and the text output.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "binout/family_files.h"
#include "binout/read_buffer.h"
#include "tests/binout/binout_test_util.h"
#include "fixtures/failure.h"

using namespace zqtest;
using namespace binouttest;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A member that holds one marker dataset "/m/<tag>".
void WriteMember(const std::string& path, const std::string& tag) {
    BinoutBuilder b;
    b.Ints("/m/metadata/" + tag, {1});
    const std::size_t slash = path.rfind('/');
    b.Write(path.substr(0, slash), {path.substr(slash + 1)});
}

std::vector<std::string> FileNames(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const std::string& p : paths) out.push_back(p.substr(p.rfind('/') + 1));
    return out;
}

}  // namespace

TEST(BinoutFamily, BaseAndNaturalOrder) {
    EXPECT_EQ(zqbinout::GetFamilyBase("/a/binout0017"), "binout");
    EXPECT_EQ(zqbinout::GetFamilyBase("binout"), "binout");
    EXPECT_EQ(zqbinout::GetFamilyBase("binout00001"), "binout00001");
    EXPECT_EQ(zqbinout::GetFamilyBase("binout12"), "binout12");
    EXPECT_EQ(zqbinout::GetFamilyBase("a\\b\\run0001"), "run");
    EXPECT_EQ(zqbinout::GetFamilyBase("0001"), "0001");  // the first character never counts
    EXPECT_EQ(zqbinout::GetPathDirectory("a\\b/c"), "a\\b");
    EXPECT_EQ(zqbinout::GetPathDirectory("/binout"), "/");
    EXPECT_EQ(zqbinout::GetPathDirectory("\\binout"), "/");
    EXPECT_EQ(zqbinout::GetPathDirectory("binout"), "binout");  // no folder: the path itself
    EXPECT_TRUE(zqbinout::NaturalNameLess("binout0002", "binout0010"));
    EXPECT_FALSE(zqbinout::NaturalNameLess("binout0010", "binout0002"));
    // Equal natural keys: the whole name decides, so the order is fixed.
    EXPECT_TRUE(zqbinout::NaturalNameLess("binout", "binout0000"));
    EXPECT_FALSE(zqbinout::NaturalNameLess("binout0000", "binout"));
}

TEST(BinoutFamily, MembersAreTheBaseAndFourDigitNames) {
    TempDir dir("binout");
    for (const char* n : {"binout0002", "binout0010", "binout0001", "binout"}) WriteMember(dir.file(n), n);
    for (const char* n : {"binout00001", "binout12", "binout.txt", "binout0001%001", "other0001"})
        WriteFile(dir.file(n), "x");
    ASSERT_EQ(0, system(("mkdir " + dir.file("binout0005")).c_str()));
    const zqbinout::FamilyFiles family = zqbinout::FindFamilyFiles(dir.file("binout0003"));
    const std::vector<std::string>& members = family.members;
    EXPECT_EQ(FileNames(members), (std::vector<std::string>{"binout", "binout0001", "binout0002", "binout0010"}));
    std::uintmax_t bytes = std::filesystem::file_size(dir.file("binout0001%001"));  // a member's continuation
    for (const auto& m : members) {
        EXPECT_EQ(m.rfind(dir.path() + "/", 0), 0u);
        bytes += std::filesystem::file_size(m);
    }
    EXPECT_EQ(family.bytes, bytes);

    BinoutReader r(dir.file("binout0001").c_str());
    BinoutStringArray names;
    ASSERT_TRUE(r.SetBranch("/m/metadata"));
    ASSERT_TRUE(r.GetBranch(names));
    EXPECT_EQ(TextList(names), (std::vector<std::string>{"binout", "binout0001", "binout0002", "binout0010"}));
}

// A link at the path leads to the family: its members are found beside the file it leads to,
// under that file's base, never beside the link.
TEST(BinoutFamily, AFamilyReachedThroughALinkIsFoundWhereItLeads) {
    TempDir dir("binout_link");
    ASSERT_TRUE(std::filesystem::create_directory(dir.file("other")));
    for (const char* n : {"binout0000", "binout0001"}) WriteMember(dir.file(std::string("other/") + n), n);
    WriteFile(dir.file("run%001"), "x");  // beside the link: no member of the family
    ASSERT_EQ(symlink("other/binout0000", dir.file("run").c_str()), 0);
    const zqbinout::FamilyFiles family = zqbinout::FindFamilyFiles(dir.file("run"));
    EXPECT_EQ(FileNames(family.members), (std::vector<std::string>{"binout0000", "binout0001"}));
    for (const auto& m : family.members) EXPECT_EQ(m.rfind(dir.file("other/"), 0), 0u) << m;
    BinoutReader r(dir.file("run").c_str());
    BinoutStringArray names;
    ASSERT_TRUE(r.SetBranch("/m/metadata"));
    ASSERT_TRUE(r.GetBranch(names));
    EXPECT_EQ(TextList(names), (std::vector<std::string>{"binout0000", "binout0001"}));
}

// Members of the link's own name beside it are the family, as the format lays one out: the link
// is read through as the first, the target's members are not taken.
TEST(BinoutFamily, MembersBesideALinkAreItsFamily) {
    TempDir dir("binout_link");
    ASSERT_TRUE(std::filesystem::create_directory(dir.file("other")));
    for (const char* n : {"binout0000", "binout0001"}) WriteMember(dir.file(std::string("other/") + n), n);
    ASSERT_EQ(symlink("other/binout0000", dir.file("run0000").c_str()), 0);
    WriteMember(dir.file("run0001"), "run0001");
    const zqbinout::FamilyFiles family = zqbinout::FindFamilyFiles(dir.file("run0000"));
    EXPECT_EQ(family.members, (std::vector<std::string>{dir.file("run0000"), dir.file("run0001")}));
    BinoutReader r(dir.file("run0000").c_str());
    BinoutStringArray names;
    ASSERT_TRUE(r.SetBranch("/m/metadata"));
    ASSERT_TRUE(r.GetBranch(names));
    EXPECT_EQ(TextList(names), (std::vector<std::string>{"binout0000", "run0001"}));
}

TEST(BinoutFamily, OpeningFailures) {
    TempDir dir("binout");
    // The binout reader's failures carry no code: the capture answers -1.
    auto opening = [](const std::string& path) { return [path] { BinoutReader r(path.c_str()); }; };
    const std::string missing = " cannot be opened because the path is not found";
    EXPECT_TRUE(zqtest::FailsWith<BinoutException>(opening(dir.file("binout")), -1,
                                                   "Filename Not Found! " + dir.file("binout") + missing));
    EXPECT_TRUE(zqtest::FailsWith<BinoutException>(opening(dir.file("missing/binout")), -1,
                                                   "Filename Not Found! " + dir.file("missing/binout") + missing));
    WriteFile(dir.file("binout"), "this is no archive at all");
    EXPECT_TRUE(zqtest::FailsWith<BinoutException>(
        opening(dir.file("binout")), -1, "File Open Failure! " + dir.file("binout") + " is not a binout file"));
    EXPECT_FALSE(BinoutReader::IsValid(dir.file("binout").c_str()));
    // A sound member beside it still opens.
    WriteMember(dir.file("binout0001"), "one");
    EXPECT_EQ(zqtest::FailureOf<BinoutException>(opening(dir.file("binout"))), std::nullopt);
    EXPECT_TRUE(BinoutReader::IsValid(dir.file("binout0001").c_str()));
}

TEST(BinoutFamily, RelativePathAndContinuationFiles) {
    TempDir dir("binout");
    BinoutBuilder b;
    BinoutBranchSpec spec;
    spec.states = 40;
    AddBinoutBranch(b, spec);
    const auto paths = b.Write(dir.path(), {"binout0000"}, 2048);
    std::ifstream cont(dir.file("binout0000%001"));
    ASSERT_TRUE(cont.good()) << "the builder should have continued the member";
    char* old = getcwd(nullptr, 0);
    ASSERT_EQ(0, chdir(dir.path().c_str()));
    BinoutReader r("binout0000");
    ASSERT_EQ(0, chdir(old));
    free(old);
    EXPECT_EQ(BinoutTestAccess::Imp(r).m_path, dir.file("binout0000"));
    ASSERT_TRUE(r.SetBranch("/nodout"));
    std::vector<double> x;
    ASSERT_TRUE(r.GetXArray(x));
    ASSERT_EQ(x.size(), 40u);
    EXPECT_EQ(x.back(), BinoutPlantedTime(40));
}

TEST(BinoutFamily, WriteTwoColumns) {
    TempDir dir("binout");
    const std::string path = dir.file("hist.txt");
    ASSERT_TRUE(BinoutReader::Write(path.c_str(), {0.0, 0.5, 1.0}, {1.5, -2.25, 3e10, 4.0, 5.0}));
    EXPECT_EQ(ReadAll(path),
              "         3\n"
              "        0.000000e+00        1.500000e+00\n"
              "        5.000000e-01       -2.250000e+00\n"
              "        1.000000e+00        3.000000e+10\n");
    EXPECT_FALSE(BinoutReader::Write(dir.file("no/such/dir/h.txt").c_str(), {1.0}, {1.0}));
    EXPECT_FALSE(BinoutReader::Write("/dev/full", {1.0}, {1.0}));
}

// A history is never written onto a file of a family that a reader of the process reads (a member,
// a continuation file of one, a link to one): refused before anything beside it is made, the file
// as it was. A name beside the family is written, and so is a member once its reader is closed.
TEST(BinoutFamily, WriteNeverReplacesAFileOfAFamilyBeingRead) {
    BinoutBuilder b;
    BinoutBranchSpec spec;
    spec.continueAt = 2;
    AddBinoutBranch(b, spec);
    ASSERT_EQ(b.members(), 2);
    OpenFamily f(b, {"binout0000", "binout0001"});
    const std::string continuation = f.members.back() + "%001";
    {
        std::ifstream in(f.members.back(), std::ios::binary);
        std::ofstream(continuation, std::ios::binary) << in.rdbuf();
    }
    const std::string link = f.dir.file("history.txt");
    ASSERT_EQ(symlink("binout0001", link.c_str()), 0);
    std::map<std::string, std::string> before;
    auto files = [&] {
        std::map<std::string, std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(f.dir.path()))
            out[e.path().filename().string()] = ReadAll(e.path().string());
        return out;
    };
    before = files();
    for (const std::string& target : {f.members.front(), f.members.back(), continuation, link}) {
        SCOPED_TRACE(target);
        EXPECT_FALSE(BinoutReader::Write(target.c_str(), {1.0}, {2.0}));
        EXPECT_TRUE(files() == before);
    }
    EXPECT_TRUE(f.r().SetBranch("/nodout"));
    EXPECT_TRUE(BinoutReader::Write(f.dir.file("beside.txt").c_str(), {1.0}, {2.0}));
    f.r().Close();
    EXPECT_TRUE(BinoutReader::Write(continuation.c_str(), {1.0}, {2.0}));
}

// A name the family finder would take into the family being read (a new member number, the base
// name, a continuation of either, however the path spells the folder or a link leads there) is
// refused as a member is, before anything is made: written, it would join the family, and a new
// reader of it would answer nothing. Names of the rule's neighbours are written.
TEST(BinoutFamily, WriteRefusesANewNameThatWouldJoinTheFamily) {
    BinoutBuilder b;
    AddBinoutBranch(b, BinoutBranchSpec());
    OpenFamily f(b, {"binout0001"});
    const std::string dangling = f.dir.file("next.txt");
    ASSERT_EQ(symlink("binout0005", dangling.c_str()), 0);
    const auto names = [&] {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(f.dir.path())) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::string> before = names();
    for (const std::string& target :
         {f.dir.file("binout0002"), f.dir.file("binout"), f.dir.file("binout0002%001"), f.dir.file("binout%001"),
          f.dir.path() + "/./binout0003", f.dir.path() + "//binout9999", dangling}) {
        SCOPED_TRACE(target);
        EXPECT_FALSE(BinoutReader::Write(target.c_str(), {1.0}, {2.0}));
        EXPECT_EQ(names(), before);
    }
    // A new reader of the family still reads it whole.
    {
        BinoutReader again(f.dir.file("binout").c_str());
        std::vector<double> x;
        ASSERT_TRUE(again.SetBranch("/nodout"));
        EXPECT_TRUE(again.GetXArray(x));
        EXPECT_FALSE(x.empty());
    }
    for (const char* other : {"binout00002", "binout12", "binout.txt", "binouts0002"})
        EXPECT_TRUE(BinoutReader::Write(f.dir.file(other).c_str(), {1.0}, {2.0})) << other;
    // A family nobody reads takes new members.
    f.r().Close();
    EXPECT_TRUE(BinoutReader::Write(f.dir.file("binout0002").c_str(), {1.0}, {2.0}));
}

TEST(BinoutFamily, ReserveGrowsInBlocksAndNarrows) {
    zqbinout::ReadBuffer buf;
    int type = ZQDA_I4;
    ASSERT_NE(buf.Reserve(type, 128), nullptr);
    EXPECT_EQ(buf.capacity(), 1024u);
    ASSERT_NE(buf.Reserve(type, 10), nullptr);
    EXPECT_EQ(buf.capacity(), 1024u);
    type = ZQDA_R8;
    ASSERT_NE(buf.Reserve(type, 300), nullptr);
    EXPECT_EQ(type, ZQDA_R4);
    EXPECT_EQ(buf.capacity(), 1536u);
    type = 0;
    ASSERT_NE(buf.Reserve(type, 5), nullptr);  // a directory needs nothing more than a block
    EXPECT_EQ(buf.capacity(), 1536u);
    for (int t : {ZQDA_I1, ZQDA_U2, ZQDA_U4, ZQDA_I8, ZQDA_U8}) EXPECT_EQ(zqbinout::NarrowType(t), ZQDA_I4) << t;
    type = ZQDA_I4;
    EXPECT_EQ(buf.Reserve(type, static_cast<std::size_t>(-1) / 2), nullptr);
}

TEST(BinoutFamily, CopiesShareAndCloseOnce) {
    BinoutBuilder b;
    AddBinoutBranch(b, BinoutBranchSpec{});
    OpenFamily f(b);
    {
        BinoutReader copy(f.r());
        BinoutReader other(f.members.front().c_str());
        other = copy;  // the reader other held is released here, once
        ASSERT_TRUE(other.SetBranch("/nodout"));
        EXPECT_EQ(f.imp().m_branch, "/nodout");  // one set of selections
    }
    BinoutStringArray a;
    BinoutStringArray shared(a);
    ASSERT_TRUE(f.r().GetBranch(shared));
    EXPECT_EQ(a.size(), 4u);  // metadata and three states
    EXPECT_STREQ(a[99], "");

    f.r().Close();
    f.r().Close();
    std::vector<double> x;
    std::vector<unsigned int> ids{7};
    BinoutStringArray names;
    EXPECT_FALSE(f.r().SetBranch("/nodout"));
    EXPECT_FALSE(f.r().GetXArray(x));
    EXPECT_FALSE(f.r().GetId(ids));
    EXPECT_FALSE(f.r().GetBranch(names));
    EXPECT_EQ(ids, std::vector<unsigned int>{7});
    EXPECT_EQ(names.size(), 0u);
    EXPECT_EQ(f.r().GetLegendNum(), 0u);
}

TEST(BinoutFamily, HostReadsPlantedHistoryOfThreeMembers) {
    BinoutBuilder b;
    BinoutBranchSpec spec;
    spec.states = 6;
    spec.continueAt = 3;
    AddBinoutBranch(b, spec);
    b.NextMember();
    BinoutBranchSpec glstat;
    glstat.path = "/glstat";
    glstat.ids = {};
    glstat.components = {"kinetic_energy"};
    AddBinoutBranch(b, glstat);
    ASSERT_EQ(b.members(), 3);
    OpenFamily f(b, {"binout0000", "binout0001", "binout0002"});
    BinoutStringArray top;
    ASSERT_TRUE(f.r().GetBranch(top));
    EXPECT_EQ(TextList(top), (std::vector<std::string>{"glstat", "nodout"}));
    ASSERT_TRUE(f.r().SetBranch("/nodout"));
    ASSERT_TRUE(f.r().SetId(103u));
    ASSERT_TRUE(f.r().SetComponent("y_displacement"));
    std::vector<double> x, y;
    ASSERT_TRUE(f.r().GetXArray(x));
    ASSERT_TRUE(f.r().GetYArray(y));
    const std::string out = f.dir.file("nodout_103.txt");
    ASSERT_TRUE(BinoutReader::Write(out.c_str(), x, y));
    std::string expected = "         6\n";
    for (int s = 1; s <= 6; ++s) {
        char line[64];
        std::snprintf(line, sizeof line, "%20.6e%20.6e\n", BinoutPlantedTime(s), BinoutPlanted(s, 2, 1));
        expected += line;
    }
    EXPECT_EQ(ReadAll(out), expected);
}
