/*
 * Checks that bounded reads refuse a request the file cannot satisfy before the position moves. A
 * table of cases places the descriptor a set distance before the end, in both word widths, runs
 * one cursor operation and compares refusal, position and remaining bytes. The bare bound check is
 * then run on plain numbers, and two control-block steps go through a cursor, first with one word
 * too many and then with exactly what is left. Failures come back as values, so a test can still
 * inspect the state a refusal leaves behind.
 */
#include "plotcore_test_util.h"

#include "v7plotreader_cxx/raw/control_block.h"
#include "v7plotreader_cxx/raw/member_cursor.h"
#include "fixtures/failure.h"

#include <climits>
#include <functional>

using namespace plotcore_test;
using v7raw::MemberCursor;

namespace {

enum class Op { Require, Read, ReadInts, Skip, ReadUpTo };

struct CursorCase {
    const char* name;
    Op op;
    int64_t fromEnd;  // view bytes between the cursor and the member's end
    int64_t bytes;    // asked for (ReadInts: bytes / 4 words)
    bool refused;
};

// Acceptance depends on bytes against fromEnd: 64 of 64 passes and 68 of 64 is refused. ReadUpTo
// is the exception, since asking for 16 with 8 left returns the 8. INT64_MIN is there because
// arithmetic on so large a negative count can overflow.
const CursorCase kCases[] = {
    {"nothing at the end", Op::Require, 0, 0, false},
    {"all that is left", Op::Require, 64, 64, false},
    {"one word past the end", Op::Require, 64, 68, true},
    {"a negative count", Op::Require, 64, -4, true},
    {"a count that wraps", Op::Require, 64, INT64_MIN, true},
    {"a read of all that is left", Op::Read, 64, 64, false},
    {"a read past the end", Op::Read, 8, 12, true},
    {"integers past the end", Op::ReadInts, 8, 12, true},
    {"a skip to the end", Op::Skip, 64, 64, false},
    {"a skip past the end", Op::Skip, 64, 72, true},
    {"a negative skip", Op::Skip, 64, -8, true},
    {"a short read that may stop early", Op::ReadUpTo, 8, 16, false},
};

}  // namespace

class Cursor : public InTempDir {};

// Every read of the cursor asks the one check first: what the member does not hold is refused
// (code 6) before anything moves, in either word width.
TEST_F(Cursor, RefusesWhatTheMemberDoesNotHold) {
    for (int wordBytes : {4, 8}) {
        zqtest::PlotFamilySpec spec;
        spec.format.wordBytes = wordBytes;
        Write(spec);
        V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
        const int fd = r.OpenFile(Base(), 1);
        ASSERT_GT(fd, 0);
        const int64_t fileBytes = V7plotReaderImpRaw::SeekFile(fd, 0, 2);
        const int wf = wordBytes / 4;
        for (const CursorCase& c : kCases) {
            SCOPED_TRACE(std::string(c.name) + (wordBytes == 8 ? ", 8-byte" : ", 4-byte"));
            // fromEnd is in 4-byte-word terms while SeekFile works in file bytes, so the distance
            // is scaled by wf: 64 becomes 128 file bytes when words are 8 bytes wide.
            const int64_t start = fileBytes - c.fromEnd * wf;
            ASSERT_EQ(V7plotReaderImpRaw::SeekFile(fd, start, 0), start);
            MemberCursor cursor(r, fd);
            // Remaining answers in view bytes, so the same number is expected in both widths,
            // whereas Position is compared with the file offset start.
            EXPECT_EQ(cursor.Remaining(), c.fromEnd);
            std::vector<int32_t> buf(64, 0);
            // Starts at -1 so that a call which sets no count cannot pass for one that returned 0.
            int64_t got = -1;
            const auto refusal = zqtest::FailureOf([&] {
                switch (c.op) {
                case Op::Require: cursor.Require(c.bytes); break;
                case Op::Read: got = cursor.Read(buf.data(), c.bytes); break;
                // The count here is in words: 12 bytes ask for 3 integers where 8 bytes hold 2.
                case Op::ReadInts: cursor.ReadInts(buf.data(), c.bytes / 4); break;
                case Op::Skip: cursor.Skip(c.bytes); break;
                case Op::ReadUpTo: got = cursor.ReadUpTo(buf.data(), c.bytes); break;
                }
            });
            EXPECT_EQ(refusal.has_value(), c.refused);
            if (refusal) {
                EXPECT_EQ(refusal->code, 6) << refusal->text;
                EXPECT_EQ(cursor.Position(), start);  // a refusal moves nothing
                continue;
            }
            if (c.op == Op::Read) {
                EXPECT_EQ(got, c.bytes);
            }
            if (c.op == Op::ReadUpTo) {
                EXPECT_EQ(got, c.fromEnd);
            }
            if (c.op == Op::Skip || c.op == Op::Read) {
                EXPECT_EQ(cursor.Remaining(), c.fromEnd - c.bytes);
            }
        }
        V7plotReaderImpRaw::CloseFile(fd);

        // A descriptor that tells nothing holds nothing.
        MemberCursor closed(r, 0);
        EXPECT_EQ(closed.Remaining(), 0);
        // Zero bytes fit a holding of zero, but a single word does not.
        EXPECT_EQ(zqtest::FailureOf([&] { closed.Require(0); }), std::nullopt);
        EXPECT_TRUE(zqtest::FailsWith([&] { closed.Require(4); }, 6));
    }
}

// Tests the bound without a file. Equality passes, even at INT64_MAX. The row -1 of -1 is refused
// although count and bound are equal, so comparing the two is not enough: the sign of the count
// has to be tested as well.
TEST(CursorBound, RefusesNegativeCountsAndCountsPastWhatIsHeld) {
    struct Row {
        int64_t bytes, held;
        bool refused;
    };
    const Row rows[] = {{0, 0, false},       {10, 10, false}, {11, 10, true},
                        {-1, 10, true},      {-1, -1, true},  {INT64_MAX, INT64_MAX, false},
                        {INT64_MIN, 0, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.bytes) + " of " + std::to_string(row.held));
        const auto require = [&] { v7raw::RequireHeld(row.bytes, row.held); };
        if (row.refused)
            EXPECT_TRUE(zqtest::FailsWith(require, 6));
        else
            EXPECT_EQ(zqtest::FailureOf(require), std::nullopt);
    }
}

// The control-block steps read through the cursor alone: a list the member does not hold is
// refused before anything is kept, one it holds is read whole.
TEST_F(Cursor, ControlBlockStepsReadThroughIt) {
    zqtest::PlotFamilySpec spec;
    Write(spec);
    V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
    const int fd = r.OpenFile(Base(), 1);
    ASSERT_GT(fd, 0);
    const int64_t end = V7plotReaderImpRaw::SeekFile(fd, 0, 2);
    std::vector<int32_t> expected(4);
    // Fetch the last four words by explicit offset first, so the lists kept later are compared
    // with the file's own contents.
    ASSERT_EQ(r.ReadWords(fd, expected.data(), 16, end - 16), 16);
    int32_t w[86] = {};
    struct Step {
        const char* name;
        std::function<void(MemberCursor&, int32_t)> run;
        // A reference to the reader's own list, so it shows what run has stored; the reader must
        // outlive the steps.
        const std::vector<int32_t>& kept;
    };
    const Step steps[] = {
        {"extra control words", [&](MemberCursor& c, int32_t n) { v7raw::ReadExtraControlWords(r, c, n); },
         r.extraControlWords},
        {"ALE material ids",
         [&](MemberCursor& c, int32_t n) {
             // This step takes its count from the control words instead of an argument; the other
             // words stay zero.
             w[cw::NUM_ALE_MATS] = n;
             v7raw::ReadAleMaterialIds(r, c, w);
         },
         r.aleMaterialIds},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        V7plotReaderImpRaw::SeekFile(fd, end - 16, 0);
        MemberCursor c(r, fd);
        // Five words need 20 bytes and 16 are left. The same cursor is then used for four words,
        // which works because the refusal did not move it.
        EXPECT_TRUE(zqtest::FailsWith([&] { step.run(c, 5); }, 6));
        EXPECT_EQ(c.Position(), end - 16);
        EXPECT_TRUE(step.kept.empty());
        EXPECT_EQ(zqtest::FailureOf([&] { step.run(c, 4); }), std::nullopt);
        EXPECT_EQ(step.kept, expected);
        EXPECT_EQ(c.Remaining(), 0);
    }
    V7plotReaderImpRaw::CloseFile(fd);
}
