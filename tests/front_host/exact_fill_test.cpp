// A true answer is whole only when every byte of it was written, whatever order the stores came
// in: the output tells a gap from a fill (not just how far the stores reached), counts a store only
// once it is made through the caller's buffer itself, and the front's check refuses an answer with
// a gap with the reader's damage code.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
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
        EXPECT_EQ(out.Claimed().Fills(c.answer), c.claimed == c.answer);
        EXPECT_EQ(out.Claimed().ClaimedOf(c.answer), c.claimed);
        EXPECT_EQ(out.Claimed().Extent(), highest);
        // Asking again (after the kept claims were merged) answers the same.
        EXPECT_EQ(out.Claimed().Fills(c.answer), c.claimed == c.answer);
    }
}

// The unclaimed stretches of many small spans asked one after another (a part's runs settled one
// by one), with claims made between the questions: claims kept aside and merged once are found
// again, and a prefix that grows up to them takes them in.
TEST(ExactFill, UnclaimedStretchesAskedInTurnFollowEveryClaim) {
    std::vector<char> buffer(1000);
    zqcommon::AnswerOutput out(buffer.data(), 1000, 6);
    for (long long at : {100, 300, 500, 700}) out.Claim(buffer.data(), at, 100);
    const auto gaps = [&](long long from, long long to) {
        Claims found;
        out.Claimed().ForEachUnclaimed(from, to, [&](long long a, long long b) { found.emplace_back(a, b); });
        return found;
    };
    EXPECT_EQ(gaps(0, 1000), (Claims{{0, 100}, {200, 300}, {400, 500}, {600, 700}, {800, 1000}}));
    // Runs asked in turn, each seeing only its own stretch.
    EXPECT_EQ(gaps(150, 250), (Claims{{200, 250}}));
    EXPECT_EQ(gaps(320, 380), Claims{});
    EXPECT_EQ(gaps(450, 650), (Claims{{450, 500}, {600, 650}}));
    EXPECT_EQ(gaps(950, 1000), (Claims{{950, 1000}}));
    // The prefix grows up to the first claim kept aside: it takes it in.
    out.Claim(buffer.data(), 0, 100);
    EXPECT_TRUE(out.Claimed().Fills(200));
    EXPECT_FALSE(out.Claimed().Fills(201));
    EXPECT_EQ(gaps(0, 1000), (Claims{{200, 300}, {400, 500}, {600, 700}, {800, 1000}}));
    out.Claim(buffer.data(), 200, 100);
    EXPECT_TRUE(out.Claimed().Fills(400));
    EXPECT_EQ(out.Claimed().ClaimedOf(1000), 600);
    // A claim among the merged ones, made after they were asked.
    out.Claim(buffer.data(), 620, 30);
    EXPECT_EQ(gaps(400, 1000), (Claims{{400, 500}, {600, 620}, {650, 700}, {800, 1000}}));
    EXPECT_EQ(out.Claimed().ClaimedOf(1000), 630);
}

// Thousands of runs claimed and then asked about, as a part's request does, in the orders a walk
// meets: each answer is the one a map of every byte gives. Claims in order keep no sort; one that
// goes back (or a joined claim that reaches back over the one before it) must still be sorted in;
// questions asked in turn resume where the last stopped, and one that goes back or leaps ahead
// must not be answered from there.
TEST(ExactFill, ManyRunsAskedInAnyOrderFindTheGapsAByteMapFinds) {
    constexpr long long kBytes = 60000;
    struct Pattern {
        const char* what;
        Claims claims;
    };
    Claims inOrder, oneBack, joinedBack;
    for (long long at = 100; at + 7 <= kBytes; at += 12) inOrder.emplace_back(at, 7);
    oneBack = inOrder;
    oneBack.emplace_back(50, 20);  // before every run: sorted in at the merge
    joinedBack = inOrder;
    joinedBack.emplace_back(kBytes - 40, 38);  // joined to the last run, and reaching over the one before it
    std::vector<Pattern> patterns{{"runs in order", inOrder}, {"one claim going back", oneBack},
                                  {"a joined claim reaching back", joinedBack}};
    using Questions = std::vector<std::pair<long long, long long>>;  // [from, to)
    Questions inTurn, backwards, leaps;
    for (long long at = 0; at < kBytes; at += 30) inTurn.emplace_back(at, std::min(kBytes, at + 25));
    backwards.assign(inTurn.rbegin(), inTurn.rend());
    for (long long at = 0; at < kBytes; at += 7919) leaps.emplace_back(at, at + 40);
    leaps.emplace_back(1000, 1300);  // back after leaping
    const struct {
        const char* what;
        Questions questions;
    } orders[] = {{"in turn", inTurn}, {"backwards", backwards}, {"leaping ahead and back", leaps}};

    for (const Pattern& p : patterns) {
        SCOPED_TRACE(p.what);
        std::vector<char> buffer(kBytes);
        zqcommon::AnswerOutput out(buffer.data(), kBytes, 6);
        std::vector<bool> map(kBytes, false);
        for (const auto& [offset, bytes] : p.claims) {
            out.Claim(buffer.data(), offset, bytes);
            std::fill(map.begin() + offset, map.begin() + offset + bytes, true);
        }
        EXPECT_EQ(out.Claimed().ClaimedOf(kBytes), std::count(map.begin(), map.end(), true));
        for (const auto& order : orders) {
            SCOPED_TRACE(order.what);
            for (const auto& [from, to] : order.questions) {
                Claims found, expected;
                out.Claimed().ForEachUnclaimed(from, to, [&](long long a, long long b) { found.emplace_back(a, b); });
                for (long long b = from; b < to; ++b) {
                    if (map[static_cast<size_t>(b)]) continue;
                    if (!expected.empty() && expected.back().second == b)
                        ++expected.back().second;
                    else
                        expected.emplace_back(b, b + 1);
                }
                ASSERT_EQ(found, expected) << "asked [" << from << ", " << to << ")";
            }
        }
    }
}

// The caller's buffer is known by its base alone. A reader's scratch block the allocator put right
// after the buffer (here the second half of one array) is not the answer: its stores pass
// unchecked and uncounted, though they start where the room ends. A place inside the room is the
// answer's memory and no base of any other block: a store that names it as its base would be
// neither checked nor counted, so it is refused before a byte is written, whichever store it is.
TEST(ExactFill, TheBufferIsKnownByItsBaseAndAPlaceInsideItIsNoBase) {
    std::vector<char> block(128, 'u');
    char* const answer = block.data();
    char* const scratch = block.data() + 64;
    zqcommon::AnswerOutput out(answer, 64, 6, 64);
    EXPECT_FALSE(zqtest::FailureOf([&] { out.Claim(scratch, 0, 64); }).has_value()) << "the scratch was taken for the answer";
    EXPECT_EQ(out.Claim(scratch, 8, 4), scratch + 8);
    const char four[4] = {'a', 'b', 'c', 'd'};
    out.Put(scratch, 0, four, 4);
    EXPECT_EQ(out.Claimed().Extent(), 0);
    const struct {
        const char* what;
        std::function<void()> store;
    } inside[] = {
        {"claim", [&] { out.Claim(answer + 32, 0, 32); }},
        {"put", [&] { out.Put(answer + 4, 0, four, 4); }},
        {"zeros", [&] { out.Zero(answer + 63, 0, 1); }},
        {"read",
         [&] {
             out.Read(answer + 8, 0, 4, [&](char* at) {
                 std::memcpy(at, four, 4);
                 return 4LL;
             });
         }},
    };
    for (const auto& store : inside) {
        EXPECT_TRUE(zqtest::FailsWith(store.store, 6)) << store.what << " through a place inside the answer";
    }
    EXPECT_TRUE(std::all_of(block.begin(), block.begin() + 64, [](char c) { return c == 'u'; }));
    EXPECT_EQ(out.Claimed().ClaimedOf(64), 0);
    out.Claim(answer, 32, 32);
    out.Put(answer, 0, std::vector<char>(32, 'x').data(), 32);
    EXPECT_TRUE(out.Claimed().Exactly(64));
    EXPECT_TRUE(zqtest::FailsWith([&] { out.Claim(answer, 60, 8); }, 6)) << "a store past the room was let through";
}

// A store the answer object makes is counted once it is written: bytes put or zeroed count, a read
// counts the bytes it delivered and none when it fails, a store past the room is refused before a
// byte of it is written. A reservation checks the room and counts nothing.
TEST(ExactFill, StoresCountWhatTheyWrote) {
    std::vector<char> buffer(64, 'u');
    zqcommon::AnswerOutput out(buffer.data(), 48, 6, 48);
    const std::vector<char> bytes(48, 'x');
    out.Reserve(buffer.data(), 0, 48);
    EXPECT_EQ(out.Claimed().ClaimedOf(48), 0) << "a reservation was counted as written";
    EXPECT_TRUE(zqtest::FailsWith([&] { out.Reserve(buffer.data(), 40, 16); }, 6));
    out.Put(buffer.data(), 0, bytes.data(), 8);
    out.Zero(buffer.data(), 8, 8);
    EXPECT_EQ(out.Read(buffer.data(), 16, 16,
                       [&](char* at) {
                           std::memcpy(at, bytes.data(), 10);
                           return 10LL;
                       }),
              10);
    EXPECT_EQ(out.Claimed().ClaimedOf(48), 26) << "a short read counted bytes it did not deliver";
    EXPECT_TRUE(zqtest::FailsWith(
        [&] { out.Read(buffer.data(), 26, 6, [](char*) -> long long { throw V7plotException("short", 4); }); }, 4));
    EXPECT_EQ(out.Claimed().ClaimedOf(48), 26) << "a failed read was counted";
    EXPECT_TRUE(zqtest::FailsWith([&] { out.Put(buffer.data(), 40, bytes.data(), 16); }, 6));
    EXPECT_TRUE(std::all_of(buffer.begin() + 40, buffer.end(), [](char c) { return c == 'u'; }))
        << "a store past the room wrote part of itself";
    EXPECT_FALSE(out.Claimed().Exactly(48));
}

// A request whose length was refused has no room: its first store meets the length's own refusal
// (its text and code), not the room's, and nothing is written.
TEST(ExactFill, NoRoomRefusesAStoreWithTheLengthsRefusal) {
    std::vector<char> buffer(16, 'u');
    const std::exception_ptr refused = std::make_exception_ptr(V7plotException("ist exceeds range!", 3));
    zqcommon::AnswerOutput out(buffer.data(), 0, 6, 0, refused);
    const int value = 7;
    EXPECT_TRUE(zqtest::FailsWith([&] { out.Put(buffer.data(), 0, &value, 4); }, 3, "ist exceeds range!"));
    EXPECT_TRUE(zqtest::FailsWith([&] { out.Claim(buffer.data(), 0, 4); }, 3, "ist exceeds range!"));
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](char c) { return c == 'u'; }));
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

// A scratch buffer recorded in the middle of a request: its stores are recorded (and bounded by
// its size) without counting toward the answer; stores into the answer go on to the answer and are
// held to it (its room, and its whole length where it is claimed whole); any other buffer passes.
TEST(ExactFill, ScratchRecordKeepsItsStoresApartFromTheAnswer) {
    // Each buffer larger than what its owner is told: the room and the record's size bound the
    // stores, not the memory behind them.
    std::vector<char> answer(24, 'u'), scratch(40, 'u'), other(8, 'u');
    zqcommon::AnswerOutput out(answer.data(), 16, 6, 16);
    zqcommon::ScratchRecord record(scratch.data(), 32, &out);
    const zqcommon::OutputScope scope(&record);
    const int value = 7;
    zqcommon::Put(scratch.data(), 8, &value, 4);
    zqcommon::Put(answer.data(), 0, &value, 4);
    zqcommon::Put(other.data(), 0, &value, 4);
    EXPECT_EQ(record.Claimed().ClaimedOf(32), 4);
    EXPECT_EQ(out.Claimed().ClaimedOf(16), 4);
    std::vector<std::pair<long long, long long>> unclaimed;
    record.Claimed().ForEachUnclaimed(0, 32, [&](long long a, long long b) { unclaimed.emplace_back(a, b); });
    EXPECT_EQ(unclaimed, (std::vector<std::pair<long long, long long>>{{0, 8}, {12, 32}}));
    EXPECT_TRUE(zqtest::FailsWith([&] { zqcommon::Put(scratch.data(), 30, &value, 4); }, 6))
        << "a store past the scratch buffer passed";
    EXPECT_TRUE(zqtest::FailsWith([&] { zqcommon::Put(answer.data(), 14, &value, 4); }, 6))
        << "a store past the answer's room passed through the record";
    EXPECT_TRUE(zqtest::FailsWith([&] { zqcommon::ClaimWhole(answer.data(), 12); }, 6))
        << "a whole answer short of its length passed through the record";
    EXPECT_EQ(zqcommon::ClaimWhole(scratch.data(), 12), scratch.data()) << "a scratch buffer has no length to fill";
    EXPECT_EQ(out.Claimed().ClaimedOf(16), 4);
}

}  // namespace
