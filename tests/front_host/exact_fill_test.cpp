// A true answer is whole only when every byte of it was claimed, whatever order the stores came
// in: the output tells a gap from a fill (not just how far the claims reached), and the front's
// check refuses an answer with a gap with the reader's damage code.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>

#include <string>
#include <utility>
#include <vector>

#include "common/answer_output.h"
#include "v7plotreader_cxx/answer_room.h"
#include "fixtures/failure.h"

namespace {

using Claims = std::vector<std::pair<long long, long long>>;  // offset, bytes

struct FillCase {
    const char* what;
    Claims claims;
    long long answer;
    long long claimed;  // bytes of the answer claimed
};

// Ascending, descending, strided in passes, overlapping and gapped claims.
std::vector<FillCase> Cases() {
    Claims strided, stridedGap, descending, ascending;
    for (long long pass = 0; pass < 3; ++pass)
        for (long long r = 0; r < 200; ++r) {
            strided.emplace_back(12 * r + 4 * pass, 4);
            if (!(pass == 1 && r == 137)) stridedGap.emplace_back(12 * r + 4 * pass, 4);
        }
    for (long long i = 99; i >= 0; --i) descending.emplace_back(8 * i, 8);
    for (long long i = 0; i < 100; ++i) ascending.emplace_back(8 * i, 8);
    return {
        {"nothing", {}, 100, 0},
        {"one whole claim", {{0, 100}}, 100, 100},
        {"values by index", ascending, 800, 800},
        {"values from the last", descending, 800, 800},
        {"three passes over 12-byte records", strided, 2400, 2400},
        {"one field of one record missed", stridedGap, 2400, 2396},
        {"both ends, nothing between", {{0, 4}, {96, 4}}, 100, 8},
        {"overlapping, out of order", {{50, 50}, {0, 30}, {20, 40}}, 100, 100},
        {"a gap of one byte", {{0, 49}, {50, 50}}, 100, 99},
        {"claims past the answer do not fill it", {{10, 200}}, 100, 90},
        {"empty claims", {{0, 0}, {5, 0}, {0, 5}}, 5, 5},
    };
}

TEST(ExactFill, OutputKnowsWhichBytesWereClaimed) {
    for (const FillCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        std::vector<char> buffer(4096);
        zqcommon::AnswerOutput out(buffer.data(), static_cast<long long>(buffer.size()), 6);
        long long highest = 0;
        for (const auto& [offset, bytes] : c.claims) {
            out.Claim(buffer.data(), offset, bytes);
            if (bytes > 0) highest = std::max(highest, offset + bytes);
        }
        EXPECT_EQ(out.Fills(c.answer), c.claimed == c.answer);
        EXPECT_EQ(out.ClaimedOf(c.answer), c.claimed);
        EXPECT_EQ(out.Extent(), highest);
        // Asking again (after the kept claims were merged) answers the same.
        EXPECT_EQ(out.Fills(c.answer), c.claimed == c.answer);
    }
}

// The caller's buffer is known by its base alone. A reader's scratch block the allocator put right
// after the buffer (here the second half of one array) is not the answer: its stores pass
// unchecked and uncounted, though they start where the room ends; a place inside the buffer is no
// base either. The answer's own stores name its base and write at offsets from it.
TEST(ExactFill, TheBufferIsKnownByItsBaseNotByAnAddressRange) {
    std::vector<char> block(128);
    char* const answer = block.data();
    char* const scratch = block.data() + 64;
    zqcommon::AnswerOutput out(answer, 64, 6, 64);
    EXPECT_FALSE(zqtest::FailureOf([&] { out.Claim(scratch, 0, 64); }).has_value()) << "the scratch was taken for the answer";
    EXPECT_EQ(out.Claim(scratch, 8, 4), scratch + 8);
    out.Claim(answer + 32, 0, 32);
    EXPECT_EQ(out.ClaimedOf(64), 0);
    EXPECT_EQ(out.Extent(), 0);
    out.Claim(answer, 32, 32);
    out.Claim(answer, 0, 32);
    EXPECT_TRUE(out.Exactly(64));
    EXPECT_TRUE(zqtest::FailsWith([&] { out.Claim(answer, 60, 8); }, 6)) << "a store past the room was let through";
}

// The front's check holds every true answer to exactly its bytes: one with a gap, one that wrote
// nothing, one that claimed past its answer are refused with the output's code; one whose every
// byte was claimed passes.
TEST(ExactFill, CheckRefusesAnAnswerThatIsNotExactlyItsLength) {
    std::vector<char> buffer(100);
    {
        zqcommon::AnswerOutput out(buffer.data(), 100, 6, 100);
        out.Claim(buffer.data(), 0, 4);
        out.Claim(buffer.data(), 96, 4);
        EXPECT_TRUE(zqtest::FailsWith([&] { zqreader::CheckFilled(out, V7P_NODE_IDS, 100, V7P_MESSAGE_NONE); }, 6))
            << "an answer with a gap was not refused";
        out.Claim(buffer.data(), 4, 92);
        EXPECT_NO_THROW(zqreader::CheckFilled(out, V7P_NODE_IDS, 100, V7P_MESSAGE_NONE));
    }
    {
        zqcommon::AnswerOutput out(buffer.data(), 100, 10, 100);
        EXPECT_TRUE(zqtest::FailsWith([&] { zqreader::CheckFilled(out, V7P_NODE_IDS, 100, V7P_MESSAGE_NONE); }, 10))
            << "a true answer that wrote nothing was not refused";
    }
    {
        zqcommon::AnswerOutput out(buffer.data(), 100, 6, 60);
        out.Claim(buffer.data(), 0, 64);
        EXPECT_TRUE(zqtest::FailsWith([&] { zqreader::CheckFilled(out, V7P_NODE_IDS, 60, V7P_MESSAGE_NONE); }, 6))
            << "an answer past its length was not refused";
    }
}

}  // namespace
