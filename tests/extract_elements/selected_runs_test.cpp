// A selection's runs (element_selection.h) are read in a few reads that join runs close together,
// and each run's records go to their places: in the pick's own answer, or through the sink that
// places a part's runs one after another in its answer. Whatever the runs (out of order, at the
// ends of the class, past it, far apart or a record apart), the pieces (a run cut by a piece's end,
// records strided in the piece) or the elements without a record, the records answered are the
// whole pick's at their places.

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "v7plotreader_cxx/core/runs_in_answer.h"
#include "v7plotreader_cxx/extract/reads_of_runs.h"
#include "v7plotreader_cxx/extract/record_picker.h"

using namespace zqextract;

namespace {

using Runs = SelectedRuns;

struct Read {
    long long first, last;
    std::size_t run, runEnd;
    bool operator==(const Read& o) const {
        return first == o.first && last == o.last && run == o.run && runEnd == o.runEnd;
    }
};

std::vector<Read> Reads(const Runs& runs, long long n, long long most, long long gap) {
    std::vector<Read> out;
    for (const RunsRead& r : ReadsOfRuns(runs, n, most, gap)) out.push_back({r.first, r.last, r.run, r.runEnd});
    return out;
}

TEST(SelectedRuns, ReadsJoinRunsInOrderAndReadAnyOtherRunAsItStands) {
    const struct {
        const char* what;
        Runs runs;
        long long most, gap;
        std::vector<Read> reads;
    } cases[] = {
        {"close runs share a read", {{0, 2}, {5, 6}, {40, 41}}, 10, 3, {{0, 6, 0, 2}, {40, 41, 2, 3}}},
        {"a read holds at most `most`", {{0, 2}, {4, 5}, {7, 9}}, 6, 5, {{0, 5, 0, 2}, {7, 9, 2, 3}}},
        {"a long run in reads of its own", {{3, 4}, {6, 26}, {28, 28}}, 10, 5,
         {{3, 4, 0, 1}, {6, 15, 1, 2}, {16, 25, 1, 2}, {26, 26, 1, 2}, {28, 28, 2, 3}}},
        {"runs out of order: each alone", {{10, 12}, {0, 1}}, 10, 50, {{10, 12, 0, 1}, {0, 1, 1, 2}}},
        {"runs that overlap: each alone", {{0, 5}, {3, 8}}, 10, 50, {{0, 5, 0, 1}, {3, 8, 1, 2}}},
        {"a run past the class: each alone, as it stands", {{0, 1}, {48, 55}}, 10, 50, {{0, 1, 0, 1}, {48, 55, 1, 2}}},
        {"the class's ends", {{0, 0}, {49, 49}}, 100, 100, {{0, 49, 0, 2}}},
        {"an empty run reads nothing", {{5, 3}}, 10, 5, {}},
        {"no runs", {}, 10, 5, {}},
    };
    for (const auto& c : cases) EXPECT_TRUE(Reads(c.runs, 50, c.most, c.gap) == c.reads) << c.what;

    // The records of each run a read holds, cut to the class.
    const Runs runs{{-2, 1}, {48, 55}};
    std::vector<std::pair<long long, long long>> handed;
    for (const RunsRead& read : ReadsOfRuns(runs, 50, 100, 100))
        EachRunOf(read, runs, 50, [&](long long a, long long m, std::size_t) { handed.emplace_back(a, m); });
    EXPECT_EQ(handed, (std::vector<std::pair<long long, long long>>{{0, 2}, {48, 2}}));
}

// `n` records of `words` floats, word j of record i holding i * 100 + j.
std::vector<float> Records(long long n, int words) {
    std::vector<float> b(static_cast<std::size_t>(n * words));
    for (long long i = 0; i < n; ++i)
        for (int j = 0; j < words; ++j) b[static_cast<std::size_t>(i * words + j)] = float(i * 100 + j);
    return b;
}

// The records of `runs` out of `whole` (records of `per` floats), one run after another.
std::vector<float> RunsOf(const std::vector<float>& whole, const Runs& runs, int per) {
    std::vector<float> out;
    for (const auto& run : runs)
        out.insert(out.end(), whole.begin() + run.first * per, whole.begin() + (run.second + 1) * per);
    return out;
}

using Sink = zqreader::RunsInAnswer<std::pair<long long, long long>>;

// Hands records [0, n) of a block of `width` floats a record to the sink in pieces of `piece`
// records: a window of `per` floats from word `at` of each record, where the pick read them or
// copied into the sink's room first.
void Hand(Sink& sink, const std::vector<float>& block, long long n, int width, int per, int at, long long piece,
          bool records) {
    for (long long first = 0; first < n; first += piece) {
        const long long m = std::min(piece, n - first);
        if (records) {
            // A piece of its own, so that a read past it is a read past the block.
            std::vector<float> read(block.begin() + first * width, block.begin() + (first + m) * width);
            sink.Records(read.data() + at, width, first, m);
            continue;
        }
        float* room = static_cast<float*>(sink.Place(first, m));
        for (long long i = 0; i < m; ++i)
            std::memcpy(room + i * per, block.data() + (first + i) * width + at, sizeof(float) * per);
        sink.Done(first, m);
    }
}

TEST(SelectedRuns, TheSinkPlacesEveryRunWhereverThePiecesEnd) {
    constexpr long long kRecords = 40;
    const Runs shapes[] = {
        {{0, 0}, {2, 4}, {7, 7}, {9, 20}, {39, 39}},  // the class's ends, runs a record apart, a long run
        {{0, 39}},
        {{5, 5}},
    };
    for (const Runs& runs : shapes) {
        for (int width : {3, 7}) {  // records one after another in the piece, or a window of each
            const int per = width == 3 ? 3 : 6, at = width - per;
            const std::vector<float> block = Records(kRecords, width);
            std::vector<float> window;
            for (long long i = 0; i < kRecords; ++i)
                window.insert(window.end(), block.begin() + i * width + at, block.begin() + i * width + at + per);
            const std::vector<float> expected = RunsOf(window, runs, per);
            for (long long piece : {1LL, 3LL, 8LL, kRecords}) {
                for (bool records : {true, false}) {
                    SCOPED_TRACE(testing::Message() << "runs " << runs.size() << " width " << width << " piece "
                                                    << piece << (records ? " records" : " placed"));
                    std::vector<float> answer(expected.size() + 1, -7.0f);
                    std::vector<char> room;
                    Sink sink(runs, kRecords, sizeof(float) * per, reinterpret_cast<char*>(answer.data()), true, room,
                              sizeof(float));
                    Hand(sink, block, kRecords, width, per, at, piece, records);
                    EXPECT_EQ(sink.PlacedOrSpoiled(), static_cast<long long>(expected.size()) / per);
                    EXPECT_EQ(std::vector<float>(answer.begin(), answer.end() - 1), expected);
                    EXPECT_EQ(answer.back(), -7.0f);
                }
            }
        }
    }
    // A piece that goes back spoils the count; records strided closer than a record are refused.
    const std::vector<float> block = Records(kRecords, 4);
    std::vector<float> answer(3 * kRecords);
    std::vector<char> room;
    Sink back(shapes[0], kRecords, 12, reinterpret_cast<char*>(answer.data()), true, room, 4);
    back.Records(block.data(), 4, 10, 5);
    back.Records(block.data(), 4, 0, 5);
    EXPECT_EQ(back.PlacedOrSpoiled(), -1);
    Sink close(shapes[0], kRecords, 12, reinterpret_cast<char*>(answer.data()), true, room, 4);
    close.Records(block.data(), 2, 0, 5);
    EXPECT_EQ(close.PlacedOrSpoiled(), -1);
    // Without the words' width it takes no records where the pick read them.
    EXPECT_FALSE(Sink(shapes[0], kRecords, 12, reinterpret_cast<char*>(answer.data()), true, room).TakesRecords());
}

// A block held in memory, read in pieces of `pieceWords` words, each copied into a buffer of its
// own: a pick that reads past a piece reads past that buffer.
class MemoryBlock final : public PieceReader<float> {
public:
    MemoryBlock(std::vector<float> words, long long pieceWords) : words_(std::move(words)), pieceWords_(pieceWords) {}
    BlockKey Key() const override { return {this, 0, 0, static_cast<std::int64_t>(words_.size()), sizeof(float)}; }
    bool Streams() const override { return true; }
    const float* Piece(long long first, long long words) const override {
        EXPECT_GE(first, 0);
        EXPECT_LE(first + words, static_cast<long long>(words_.size()));
        piece_.assign(words_.begin() + first, words_.begin() + first + words);
        return piece_.data();
    }
    long long PieceWords() const override { return pieceWords_; }
    const float* Whole() const override { return words_.data(); }

private:
    std::vector<float> words_;
    long long pieceWords_;
    mutable std::vector<float> piece_;
};

TEST(SelectedRuns, APickOfASelectionAnswersTheWholePicksRecordsAtTheirPlaces) {
    constexpr long long kElements = 60;
    constexpr int kWidth = 7;
    const RecordWindow w{kWidth, 2, 3};
    SkipList none;
    SkipList deleted(kElements, 0);  // elements without a record: every fifth, and the first and last
    for (long long e = 0; e < kElements; e += 5) deleted[static_cast<std::size_t>(e)] = 1;
    deleted.back() = 1;
    const struct {
        const char* what;
        Runs runs;
        Runs sinkRuns;  // the runs the answer holds, where a sink takes the pick (none: no sink)
    } cases[] = {
        {"runs in order, at the class's ends", {{0, 1}, {4, 11}, {30, 30}, {58, 59}}, {{0, 1}, {4, 11}, {30, 30}, {58, 59}}},
        {"runs joined across others the answer leaves out", {{0, 30}, {50, 59}}, {{0, 2}, {9, 9}, {28, 30}, {50, 59}}},
        {"runs out of order", {{40, 45}, {3, 5}}, {}},
        {"runs that pass the class", {{-3, 2}, {57, 70}}, {}},
        {"every element", {{0, 59}}, {{0, 59}}},
    };
    for (const SkipList* skip : {&none, &deleted}) {
        const long long stored = StoredRecords(kElements, skip);
        const std::vector<float> block = Records(stored, kWidth);
        std::vector<float> whole(static_cast<std::size_t>(3 * kElements), -7.0f);
        ASSERT_EQ(PickCopy(block.data(), static_cast<long long>(block.size()), kElements, w, skip, whole.data()),
                  PickStatus::ok);
        for (const auto& c : cases) {
            for (long long pieceWords : {kWidth * 3LL, kWidth * 100LL}) {  // pieces that cut runs, or hold them all
                SCOPED_TRACE(testing::Message() << c.what << (skip == &deleted ? ", deleted elements" : "")
                                                << ", pieces of " << pieceWords / kWidth);
                MemoryBlock memory(block, pieceWords);
                zqreader::ElementSelection selection;
                selection.elements = kElements;
                selection.runs = c.runs;
                V7P_Parameter param;
                zqreader::Request request(param);
                request.selection = &selection;
                const std::vector<float> expected = RunsOf(whole, c.sinkRuns, 3);
                std::vector<float> answer(expected.size(), -9.0f);
                std::vector<char> room;
                Sink sink(c.sinkRuns, kElements, 12, reinterpret_cast<char*>(answer.data()), true, room, 4);
                if (!c.sinkRuns.empty()) request.sink = &sink;
                std::vector<float> out(static_cast<std::size_t>(3 * kElements), -7.0f);
                ASSERT_EQ(PickCopy(ForAnswer(BlockSource<float>{&memory}, request), static_cast<long long>(block.size()),
                                   kElements, w, skip, out.data()),
                          PickStatus::ok);
                if (request.sink != nullptr && sink.PlacedOrSpoiled() != 0) {
                    // The sink took the pick: every record of its runs, at its place in the answer.
                    EXPECT_EQ(sink.PlacedOrSpoiled(), static_cast<long long>(expected.size()) / 3);
                    EXPECT_EQ(answer, expected);
                    continue;
                }
                // The pick's own answer: the selected elements' records at their places; those of
                // runs in order alone.
                const bool inOrder = c.runs.front().first < c.runs.back().first;
                for (long long e = 0; e < kElements; ++e) {
                    bool selected = false;
                    for (const auto& run : c.runs) selected = selected || (e >= run.first && e <= run.second);
                    for (int k = 0; k < 3; ++k) {
                        const std::size_t at = static_cast<std::size_t>(3 * e + k);
                        if (selected || !inOrder)
                            EXPECT_EQ(out[at], whole[at]) << "element " << e;
                        else
                            EXPECT_EQ(out[at], -7.0f) << "element " << e;
                    }
                }
            }
        }
    }
}

}  // namespace
