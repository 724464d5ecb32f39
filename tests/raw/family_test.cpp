/*
 * Checks how the members of a plot family are named, ordered and found, first on suffix strings
 * alone and then on real directories. A suffix becomes a fixed-width sort key, the listing returns
 * the suffixes in reading order, and the reader builds its file table and state numbering on that
 * order. The directory tests create the files first, since the reader takes in the family when it
 * is constructed.
 */
#include "plotcore_test_util.h"
#include "v7plotreader_cxx/raw/family.h"

#include <algorithm>

using namespace plotcore_test;
using namespace v7raw;

TEST(FamilyNaming, SortKeysAndBack) {
    struct Case {
        const char* suffix;
        const char* key;
    } cases[] = {
        {"", "000000"},      {"01", "000001"},    {"aa", "aa0000"},     {"100", "000100"},
        {"aab", "aab000"},   {"aa01", "aa0001"},  {"1000", "001000"},   {"aa100", "aa0100"},
        {"aab01", "aab001"}, {"10000", "010000"}, {"ab1234", "ab1234"},
    };
    // Keys have six characters: the letters stay in front and the digits are padded on the left,
    // so "aa100" gives "aa" and "0100". The way back drops the padding but keeps at least two
    // digits, as "000001" gives "01".
    for (const Case& c : cases) {
        std::string key;
        ASSERT_TRUE(MakeSortKey(c.suffix, key)) << c.suffix;
        EXPECT_EQ(key, c.key) << c.suffix;
        if (*c.suffix) {
            EXPECT_EQ(SuffixFromKey(key), c.suffix);
        }
    }
    // Refused are a single digit, more than five digits, a sign, digits or letters out of place,
    // and too many letters.
    for (const char* bad : {"1", "123456", "1234567", "-1", "a1b2", "abcdefg", "ab12c"}) {
        std::string key;
        EXPECT_FALSE(MakeSortKey(bad, key)) << bad;
    }
}

TEST(FamilyNaming, AdaptiveSuffixes) {
    EXPECT_TRUE(IsAdaptiveSuffix("aa"));
    EXPECT_TRUE(IsAdaptiveSuffix("aab"));
    EXPECT_FALSE(IsAdaptiveSuffix("aa01"));
    EXPECT_FALSE(IsAdaptiveSuffix("01"));
    EXPECT_FALSE(IsAdaptiveSuffix(""));
}

class FamilyListing : public InTempDir {
protected:
    void Touch(const std::string& name) { zqtest::WriteBytes(dir_.file(name), std::vector<uint8_t>(8, 1)); }
};

TEST_F(FamilyListing, NumericThenTwoLetterThenThreeLetterGroups) {
    std::vector<std::string> names = {"v7plot",   "v7plotaab", "v7plot100", "v7plotab",  "v7plotaa01",
                                      "v7plotaa", "v7plot02",  "v7plot01",  "v7plot1000"};
    for (int i = 3; i <= 99; ++i) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "v7plot%02d", i);
        names.push_back(buf);
    }
    // Not members: other names, a dot, one character, six digits, another case, a directory.
    for (const char* other : {"v7plot.bak", "v7plot1", "v7plot123456", "V7PLOT01", "v7plotter1"})
        names.push_back(other);
    for (const std::string& n : names) Touch(n);
    ASSERT_EQ(mkdir(dir_.file("v7plot03x").c_str(), 0700), 0);

    std::vector<std::string> suffixes;
    int n = ListFamilyMembers(dir_.path(), "v7plot", suffixes);
    // Nine names from the first list and the 97 from 03 to 99; none of the others may count.
    ASSERT_EQ(n, 106);
    EXPECT_EQ(suffixes[0], "");
    EXPECT_EQ(suffixes[1], "01");
    EXPECT_EQ(suffixes[99], "99");
    EXPECT_EQ(suffixes[100], "100");  // after 99, not in name order
    EXPECT_EQ(suffixes[101], "1000");
    // Comparing keys as plain strings would put "aab000" before "ab0000"; the listing must still
    // place three-letter groups after all two-letter ones.
    EXPECT_EQ((std::vector<std::string>(suffixes.begin() + 102, suffixes.end())),
              (std::vector<std::string>{"aa", "aa01", "ab", "aab"}));
    // "aab01" sorts after "aab".
    Touch("v7plotaab01");
    EXPECT_EQ(ListFamilyMembers(dir_.path(), "v7plot", suffixes), 107);
    EXPECT_EQ(suffixes.back(), "aab01");

    // A path that cannot be listed as a directory gives -1, while a directory without a match
    // gives 0.
    EXPECT_EQ(ListFamilyMembers(dir_.file("v7plot"), "v7plot", suffixes), -1);
    EXPECT_EQ(ListFamilyMembers(dir_.path(), "nothing", suffixes), 0);
}

TEST_F(FamilyListing, RelativePathIsMadeAbsoluteOnce) {
    zqtest::PlotFamilySpec spec;
    spec.statesPerMember = 1;
    ASSERT_EQ(mkdir(dir_.file("sub").c_str(), 0700), 0);
    zqtest::WritePlotFamily(spec, dir_.file("sub/v7plot"));
    V7plotReaderImpRaw r(std::string("sub/v7plot"), zqextract::PlotItems());
    EXPECT_EQ(r.pathName, dir_.file("sub/v7plot"));
    EXPECT_EQ(r.numFamilyFiles, 3);
    // A host that changes its directory later still reads the same files.
    ASSERT_EQ(chdir("/"), 0);
    float time = 0;
    // With one state a member, state 2 begins at byte 0 of its own file, so the first word there
    // is its time.
    int fd = r.MySpecialSeek(2, 0, "test");
    EXPECT_EQ(r.MySpecialRead(2, fd, &time, 4, "time"), 4);
    EXPECT_FLOAT_EQ(time, zqtest::StateTime(2));
}

// The empty member takes no entry, and the member after it is marked: what the empty one held is
// not known (a writer leaves no empty member between two others), so the states end before it
// rather than numbering the states after it as if it held none.
TEST_F(FamilyListing, EmptyMemberLeavesNoGap) {
    zqtest::PlotFamilySpec spec;
    spec.statesPerMember = 1;
    Write(spec);  // v7plot, 01, 02
    ASSERT_EQ(rename(Base("v7plot02").c_str(), Base("v7plot03").c_str()), 0);
    zqtest::WriteBytes(Base("v7plot02"), {});
    V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
    ASSERT_EQ(r.numFamilyFiles, 3);
    EXPECT_STREQ(r.familyFiles[1].suffix, "01");
    EXPECT_EQ(r.familyFiles[1].afterEmpty, 0);
    EXPECT_STREQ(r.familyFiles[2].suffix, "03");
    EXPECT_EQ(r.familyFiles[2].afterEmpty, 1);
    // States 0 and 1 come from the base and 01. Member 03 stays in the file table, but its state
    // is not counted.
    EXPECT_EQ(r.numStates, 2);
    EXPECT_FLOAT_EQ(r.stateRecords[1].time, zqtest::StateTime(1));
}

TEST_F(FamilyListing, WidePathOpensTheSameFamily) {
    zqtest::PlotFamilySpec spec;
    Write(spec);
    std::string base = Base();
    // Widening char by char gives the same path only for plain ASCII names.
    V7plotReaderImpRaw r(std::wstring(base.begin(), base.end()), zqextract::PlotItems());
    EXPECT_EQ(r.numStates, 3);
    EXPECT_EQ(r.familyFiles[0].isWide, 1);
}
