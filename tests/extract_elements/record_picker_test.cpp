#include "v7plotreader_cxx/extract/element_layouts.h"
#include "v7plotreader_cxx/extract/record_picker.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zqextract;

namespace {

// Block of `n` records of `width` words, word j of record i holding i * 100 + j.
std::vector<float> Block(int n, int width) {
    std::vector<float> b(static_cast<size_t>(n * width));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < width; ++j) b[static_cast<size_t>(i * width + j)] = float(i * 100 + j);
    return b;
}

}  // namespace

TEST(RecordPicker, CopiesWindowOfEveryRecord) {
    auto b = Block(3, 7);
    std::vector<float> out(3 * 2, -1.f);
    ASSERT_EQ(PickCopy(b.data(), long(b.size()), 3, RecordWindow{7, 5, 2}, nullptr, out.data()), PickStatus::ok);
    EXPECT_EQ(out, (std::vector<float>{5, 6, 105, 106, 205, 206}));
}

TEST(RecordPicker, SkippedElementsAnswerZeroAndTakeNoRecord) {
    auto b = Block(2, 4);  // two stored records for three elements
    SkipList skip{0, 1, 0};
    std::vector<float> out(3, -1.f);
    ASSERT_EQ(PickCopy(b.data(), long(b.size()), 3, RecordWindow{4, 3, 1}, &skip, out.data()), PickStatus::ok);
    EXPECT_EQ(out, (std::vector<float>{3, 0, 103}));
}

TEST(RecordPicker, RefusesBeforeWritingAnything) {
    auto b = Block(2, 4);
    struct Case {
        RecordWindow w;
        long long elements;
        PickStatus want;
    } cases[] = {
        {{4, -1, 1}, 2, PickStatus::windowOutsideRecord},  // offset before the record
        {{4, 3, 2}, 2, PickStatus::windowOutsideRecord},   // runs into the next record
        {{4, 0, 1}, 3, PickStatus::blockTooShort},         // more elements than stored records
        {{0, 0, 1}, 2, PickStatus::windowOutsideRecord},   // zero-width records
    };
    for (const auto& c : cases) {
        std::vector<float> out(8, -1.f);
        EXPECT_EQ(PickCopy(b.data(), long(b.size()), c.elements, c.w, nullptr, out.data()), c.want);
        EXPECT_EQ(out, std::vector<float>(8, -1.f));
    }
}

TEST(RecordPicker, SurfaceMeanIsTakenInTheValueType) {
    std::vector<float> b(12);
    for (int j = 0; j < 12; ++j) b[size_t(j)] = float(j);
    b[0] = 1e-8f;
    b[6] = 1.0f;
    std::vector<float> out(6);
    ASSERT_EQ(PickSurfaceMean(b.data(), 12, 1, RecordWindow{12, 0, 12}, nullptr, out.data()), PickStatus::ok);
    EXPECT_EQ(out[0], 0.5f * (1e-8f + 1.0f));
    EXPECT_EQ(out[5], 0.5f * (5 + 11));
}

TEST(ElementLayouts, SolidOffsets) {
    SolidLayout L;
    L.width = 2 * (6 + 1 + 19);
    L.points = 2;
    L.history = 19;  // 1 history word, 6 strain words and both tensors inside the group
    L.t2 = 6;
    L.t3 = 6;
    EXPECT_EQ(L.Stress(1).first, 26);
    EXPECT_EQ(L.EffectivePlastic(1).first, 32);
    EXPECT_EQ(L.History(0, 0).first, 7);
    EXPECT_EQ(L.Strain(0).first, 26 - 12 - 6);
    EXPECT_EQ(L.PlasticTensor().first, 52 - 12);
    EXPECT_EQ(L.ThermalTensor().first, 46);
}

TEST(ElementLayouts, ShellStrainStartAndOlderRule) {
    ShellLayout L;
    L.width = 40;
    L.points = 2;
    L.H = 1;  // G = 8
    L.R = 1;
    EXPECT_EQ(L.Strain().first, 16 + 8);
    L.oldStrainRule = true;
    EXPECT_EQ(L.Strain().first, 23);
    // Nothing before the strain: the older rule must not step before the record.
    ShellLayout E;
    E.width = 12;
    E.points = 3;
    E.S = 0;
    E.P = 0;
    E.oldStrainRule = true;
    EXPECT_EQ(E.Strain().first, 0);
}

TEST(ElementLayouts, BeamPointsAndHistory) {
    BeamLayout B{27, 0, 1};
    EXPECT_EQ(B.Points(), 4);
    EXPECT_EQ(B.PointValue(3, 4).first, 25);
    EXPECT_EQ(B.Energy().first, 26);
    BeamLayout H{6 + 15 + 12, 2, 0};  // p = 3, six history groups of 2
    EXPECT_EQ(H.Points(), 3);
    EXPECT_EQ(H.History(0, 1).first, 28);
    BeamLayout R{6, 0, 0};
    EXPECT_FALSE(R.HasPointWords());
}

TEST(ElementLayouts, SphQuantitiesFollowTheFlags) {
    const long long flags[11] = {10, 1, 1, 6, 1, 1, 1, 1, 12, 1, 0};
    SphLayout L = SphLayout::FromFlags(26, flags);
    EXPECT_EQ(L.Quantity(1).first, 1);
    EXPECT_EQ(L.Quantity(3).first, 3);
    EXPECT_EQ(L.Quantity(7).first, 12);
    EXPECT_EQ(L.Quantity(8).first, 13);
    EXPECT_EQ(L.Quantity(9).first, 19);
    EXPECT_EQ(L.Quantity(10).first, 25);
    const long long strainOnly[11] = {10, 1, 1, 6, 1, 1, 1, 1, 6, 1, 0};
    EXPECT_EQ(SphLayout::FromFlags(20, strainOnly).Quantity(9).words, 0);
}

namespace {

// A block read in pieces of a few records, so that a selection's runs span several reads.
class PiecedBlock final : public PieceReader<float> {
public:
    explicit PiecedBlock(std::vector<float> words) : words_(std::move(words)) {}
    BlockKey Key() const override { return {this, 0, 0, static_cast<std::int64_t>(words_.size()), sizeof(float)}; }
    bool Streams() const override { return true; }
    const float* Piece(long long first, long long) const override { return words_.data() + first; }
    long long PieceWords() const override { return 3 * 24; }
    const float* Whole() const override { return words_.data(); }

private:
    std::vector<float> words_;
};

}  // namespace

// A part's selection with a sink: every pick, a plain copy or not, hands the sink the runs'
// records alone, in order, and writes nothing into the answer buffer, which for a part is a
// scratch of the whole class's size.
TEST(RecordPicker, SelectedRunsGoToTheSinkForEveryPick) {
    const int n = 40, width = 24;
    const PiecedBlock block(Block(n, width));
    const zqreader::ElementSelection selection{n, {{1, 3}, {7, 7}, {20, 33}}};
    struct Case {
        const char* name;
        bool mean;  // the surface mean of words 0..11, else a copy of words 6..11
    } cases[] = {{"surface mean", true}, {"plain copy", false}};
    for (const Case& c : cases) {
        V7P_Parameter param;
        zqreader::Request request(param);
        request.selection = &selection;
        std::vector<std::pair<long long, std::vector<float>>> handed;
        zqreader::RecordPieces sink(n, 6 * sizeof(float), [&](const char* records, long long first, long long count) {
            const auto* v = reinterpret_cast<const float*>(records);
            for (long long i = 0; i < count; ++i)
                handed.push_back({first + i, std::vector<float>(v + 6 * i, v + 6 * i + 6)});
        });
        request.sink = &sink;
        std::vector<float> out(6 * n, -1.f);
        const BlockSource<float> source = ForAnswer(BlockSource<float>{&block}, request);
        const PickStatus st =
            c.mean ? PickSurfaceMean(source, n * width, n, RecordWindow{width, 0, 12}, nullptr, out.data())
                   : PickCopy(source, n * width, n, RecordWindow{width, 6, 6}, nullptr, out.data());
        ASSERT_EQ(st, PickStatus::ok) << c.name;
        sink.Rethrow();
        EXPECT_EQ(out, std::vector<float>(6 * n, -1.f)) << c.name;
        std::vector<long long> elements;
        for (const auto& run : selection.runs)
            for (long long e = run.first; e <= run.second; ++e) elements.push_back(e);
        ASSERT_EQ(handed.size(), elements.size()) << c.name;
        for (size_t k = 0; k < elements.size(); ++k) {
            const long long e = elements[k];
            EXPECT_EQ(handed[k].first, e) << c.name;
            for (int j = 0; j < 6; ++j) {
                const float want =
                    c.mean ? 0.5f * (float(e * 100 + j) + float(e * 100 + j + 6)) : float(e * 100 + 6 + j);
                EXPECT_EQ(handed[k].second[size_t(j)], want) << c.name << " element " << e << " word " << j;
            }
        }
    }
}
