/*
 * Checks what the reader takes from the trailer of a plot family: part titles, the header title
 * and a keyword deck, which it writes out as v7prop_ascii.k in the current directory. Each family
 * test plants the records through spec.trailer, opens the family and looks at both the reader's
 * fields and the file on disk. Since the deck's name is fixed, a deck from an earlier open would
 * be mistaken for a new one unless it is removed. The last test runs the line trimming by itself.
 */
#include "plotcore_test_util.h"

#include <cstring>
#include <fstream>
#include <sstream>

using namespace plotcore_test;

namespace {

// Returns an empty string for a file that can't be opened as well as for an empty one, so a test
// for an empty file has to ask Exists too.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace

class Trailer : public InTempDir {};

TEST_F(Trailer, TitlesPartTitlesAndDeck) {
    for (bool eightByte : {false, true}) {
        SCOPED_TRACE(eightByte ? "8-byte" : "4-byte");
        // Clears the deck of the 4-byte pass, so that the 8-byte pass is compared with what its
        // own open wrote.
        std::remove("v7prop_ascii.k");
        zqtest::PlotFamilySpec spec;
        spec.format.wordBytes = eightByte ? 8 : 4;
        spec.format.bigEndian = eightByte;
        spec.trailer.present = true;
        spec.trailer.partTitleCode = 90001;
        spec.trailer.partTitles = {{101, "Body part"}, {202, std::string("Bad\x07name")}, {303, "Wheel"}};
        spec.trailer.hasHeaderTitle = true;
        spec.trailer.headerTitle = "The header title";
        spec.trailer.hasKeywordDeck = true;
        // The second line loses its blanks, quotes and carriage return, and the line of blanks
        // stays as an empty line. The *END in the expected text isn't planted here; the reader
        // adds it.
        spec.trailer.keywordDeck = {"*KEYWORD", "*PART  ''' \r", "$ comment", "   ", "*NODE"};
        Write(spec, eightByte ? "e8" : "e4");
        V7plotReaderImpRaw r(Base(eightByte ? "e8" : "e4"), zqextract::PlotItems());
        EXPECT_EQ(r.numStates, 3);
        EXPECT_EQ(r.hasPartTitles, 1);
        ASSERT_EQ(r.numPartTitles, 3);
        EXPECT_EQ(r.partTitles[0].id, 101);
        EXPECT_EQ(std::string(r.partTitles[0].name).substr(0, 9), "Body part");
        EXPECT_EQ(std::strlen(r.partTitles[0].name), 72u);  // the 72 characters as stored
        EXPECT_EQ(r.partTitles[1].id, 202);
        EXPECT_STREQ(r.partTitles[1].name, "");  // a non-printable byte empties the name
        EXPECT_EQ(r.partTitles[2].id, 303);
        EXPECT_EQ(r.hasHeaderTitle, 1);
        EXPECT_EQ(std::string(r.headerTitle).substr(0, 16), "The header title");
        EXPECT_EQ(r.deckWritten, 1);
        EXPECT_EQ(Slurp("v7prop_ascii.k"), "*KEYWORD\n*PART\n$ comment\n\n*NODE\n*END\n");
    }
}

TEST_F(Trailer, HeaderTitleAloneAndUnknownCode) {
    zqtest::PlotFamilySpec spec;
    spec.trailer.present = true;
    spec.trailer.hasHeaderTitle = true;
    spec.trailer.headerTitle = "ONLY";
    Write(spec);
    {
        // The inner block destroys this reader before the same family is written again below.
        V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
        EXPECT_EQ(r.hasHeaderTitle, 1);
        EXPECT_EQ(r.hasPartTitles, 0);
        EXPECT_TRUE(r.partTitles.empty());
        EXPECT_EQ(r.deckWritten, 0);
        EXPECT_FALSE(Exists("v7prop_ascii.k"));
    }
    spec.trailer.hasHeaderTitle = false;
    spec.trailer.partTitles = {{1, "A"}};
    spec.trailer.partTitleCode = 90050;  // no known record
    Write(spec);
    V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
    EXPECT_EQ(r.hasPartTitles, 0);
    EXPECT_EQ(r.hasHeaderTitle, 0);
    EXPECT_EQ(r.numStates, 3);
}

TEST_F(Trailer, EmptyDeckLeavesAnEmptyFile) {
    zqtest::PlotFamilySpec spec;
    spec.trailer.present = true;
    spec.trailer.hasKeywordDeck = true;
    Write(spec);
    V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
    // With no deck lines the file is still created, but it gets no *END and deckWritten stays 0.
    EXPECT_EQ(r.deckWritten, 0);
    EXPECT_TRUE(Exists("v7prop_ascii.k"));
    EXPECT_EQ(Slurp("v7prop_ascii.k"), "");
}

TEST_F(Trailer, UnwritableDeckDoesNotFailTheOpen) {
    zqtest::PlotFamilySpec spec;
    spec.trailer.present = true;
    spec.trailer.hasKeywordDeck = true;
    spec.trailer.keywordDeck = {"*KEYWORD"};
    Write(spec);
    // The directory takes the deck's name, so opening it for writing fails; the states must be
    // read all the same.
    ASSERT_EQ(mkdir("v7prop_ascii.k", 0700), 0);  // a directory in the way
    V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
    EXPECT_EQ(r.deckWritten, 0);
    EXPECT_EQ(r.numStates, 3);
}

TEST(TrimDeckLine, DropsTrailingBlanksQuotesAndControls) {
    struct Case {
        const char* in;
        // Only the end of a line is trimmed: the blank inside "a b" stays. Bytes of 0x80 and above
        // go like control characters, while 0x7f is kept.
        const char* out;
    } cases[] = {{"abc  ''\r\n", "abc"}, {"   ", ""}, {"a b", "a b"}, {"x\x7f", "x\x7f"}, {"x\x80\x01", "x"}, {"", ""}};
    for (const Case& c : cases) {
        char buf[32];
        // The trimming takes a writable char pointer, so the literal is copied first. A new case
        // must fit in 32 bytes with its terminator.
        std::strcpy(buf, c.in);
        EXPECT_STREQ(V7plotReaderImpRaw::TrimDeckLine(buf), c.out) << c.in;
    }
}
