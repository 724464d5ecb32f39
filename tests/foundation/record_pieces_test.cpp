// The consumer sink: where a pick writes each piece, what the consumer is handed, and what becomes
// of a consumer that throws part-way through a pick.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "v7plotreader_cxx/core/piece_sink.h"

namespace {

// What a consumer was handed: first, count, the records' bytes.
using Handed = std::vector<std::tuple<long long, long long, std::string>>;
using Pieces = std::vector<std::pair<long long, long long>>;

// Plays a pick of 2-byte records (element e's: 'a' + e, 'A' + e): each piece written where the
// sink places it, then handed over.
template <class Sink>
void Pick(Sink& sink, const Pieces& pieces) {
    for (const auto& [first, n] : pieces) {
        char* at = static_cast<char*>(sink.Place(first, n));
        for (long long i = 0; i < n; ++i) {
            at[2 * i] = static_cast<char>('a' + first + i);
            at[2 * i + 1] = static_cast<char>('A' + first + i);
        }
        sink.Done(first, n);
    }
}

char* Unchecked(char* base, long long offset, long long) { return base + offset; }

TEST(RecordPieces, HandsEachPieceFromWhereItWasWritten) {
    enum Where { kOwnRoom, kKeptRoom, kInPlace };
    for (Where where : {kOwnRoom, kKeptRoom, kInPlace}) {
        SCOPED_TRACE(where);
        std::vector<char> kept;
        std::string out(20, '.');
        Handed handed;
        zqreader::RecordPieces sink(10, 2, [&](const char* records, long long first, long long n) {
            handed.emplace_back(first, n, std::string(records, static_cast<std::size_t>(2 * n)));
        });
        EXPECT_FALSE(sink.Taken());
        if (where == kKeptRoom) sink.UseRoom(kept);
        if (where == kInPlace) sink.PlaceInto(&out[0], Unchecked);
        EXPECT_FALSE(sink.TakesRecords());
        Pick(sink, {{0, 3}, {5, 2}, {9, 1}});
        EXPECT_EQ(handed, (Handed{{0, 3, "aAbBcC"}, {5, 2, "fFgG"}, {9, 1, "jJ"}}));
        EXPECT_EQ(sink.covered(), 6);
        EXPECT_TRUE(sink.Taken());
        EXPECT_NO_THROW(sink.Rethrow());
        EXPECT_EQ(kept.size() >= 6, where == kKeptRoom);
        EXPECT_EQ(out, where == kInPlace ? "aAbBcC....fFgG....jJ" : std::string(20, '.'));
    }
}

// A consumer that throws is handed no later piece; the pick goes on to its end and counts every
// piece, and the consumer's failure is thrown once the pick is done, as it was thrown.
TEST(RecordPieces, AConsumerThatThrowsIsHandedNothingMoreAndItsFailureWaitsForTheEnd) {
    for (int failing : {1, 2, 3}) {
        SCOPED_TRACE(failing);
        Handed handed;
        int calls = 0;
        zqreader::RecordPieces sink(10, 2, [&](const char* records, long long first, long long n) {
            if (++calls == failing) throw std::runtime_error("consumer " + std::to_string(failing));
            handed.emplace_back(first, n, std::string(records, static_cast<std::size_t>(2 * n)));
        });
        const Pieces pieces = {{0, 3}, {5, 2}, {9, 1}};
        EXPECT_NO_THROW(Pick(sink, pieces));
        EXPECT_EQ(calls, failing);
        const Handed before = {{0, 3, "aAbBcC"}, {5, 2, "fFgG"}};
        EXPECT_EQ(handed, Handed(before.begin(), before.begin() + (failing - 1)));
        EXPECT_EQ(sink.covered(), 6);
        try {
            sink.Rethrow();
            ADD_FAILURE() << "the consumer's failure was lost";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "consumer " + std::to_string(failing));
        }
    }
}

// A consumer that takes records in place reads a plain copy's records where the block holds them,
// and a piece written in its room with the records' own stride.
TEST(RecordPieces, TakesAPlainCopysRecordsWhereTheBlockHoldsThem) {
    std::vector<std::tuple<long long, long long, std::size_t, std::vector<int>>> handed;
    zqreader::RecordPieces sink(4, 2 * sizeof(int),
                                [&](const char* records, std::size_t strideBytes, long long first, long long n) {
                                    std::vector<int> words;
                                    for (long long i = 0; i < n; ++i) {
                                        const auto* record = reinterpret_cast<const int*>(records + i * strideBytes);
                                        words.insert(words.end(), record, record + 2);
                                    }
                                    handed.emplace_back(first, n, strideBytes, words);
                                });
    sink.TakeInPlace(sizeof(int));
    EXPECT_TRUE(sink.TakesRecords());
    const int block[] = {1, 2, 99, 3, 4, 99};
    sink.Records(block, 3, 0, 2);
    int* room = static_cast<int*>(sink.Place(2, 2));
    for (int i = 0; i < 4; ++i) room[i] = 5 + i;
    sink.Done(2, 2);
    EXPECT_EQ(handed, (decltype(handed){{0, 2, 12, {1, 2, 3, 4}}, {2, 2, 8, {5, 6, 7, 8}}}));
    EXPECT_EQ(sink.covered(), 4);
    EXPECT_TRUE(sink.Taken());
}

}  // namespace
