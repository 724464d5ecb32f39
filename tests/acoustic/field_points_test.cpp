// Field points: the ATV kind finds them in the first global word of each state, the ACC kind in
// state 0's global words (control word 36 of them) with six words per field point in each shell
// record.
#include "acoustic_test_support.h"

#include <cstdint>

using namespace zqacoustic;
using zqfix::AcousticNodeValue;
using zqfix::AcousticShellValue;

namespace {

template <class Int>
std::vector<std::int64_t> Ids(Family& f, int type, std::size_t n) {
    const auto got = f.Get<Int>(type, At(0), n);
    return std::vector<std::int64_t>(got.begin(), got.end());
}

std::int64_t Count(Family& f, int type, int bytes) {
    return bytes == 4 ? Ids<std::int32_t>(f, type, 1)[0] : Ids<std::int64_t>(f, type, 1)[0];
}

std::vector<std::int64_t> List(Family& f, int type, int bytes, std::size_t n) {
    return bytes == 4 ? Ids<std::int32_t>(f, type, n) : Ids<std::int64_t>(f, type, n);
}

std::vector<double> Values(Family& f, int type, const V7P_Parameter& p, int bytes, std::size_t n) {
    if (bytes == 4) {
        const auto v = f.Get<float>(type, p, n);
        return std::vector<double>(v.begin(), v.end());
    }
    return f.Get<double>(type, p, n);
}

TEST(AtvFieldPoints, RunsOfStatesMakeFieldPoints) {
    for (int bytes : {4, 8}) {
        zqfix::AcousticFamilySpec spec = zqfix::AtvFamily({101, 101, 101, 205, 205, 205});
        spec.format.wordBytes = bytes;
        spec.format.bigEndian = bytes == 8;
        Family f(spec);
        EXPECT_EQ(Count(f, V7P_ATV_NUM_FIELD_POINT, bytes), 2);
        EXPECT_EQ(List(f, V7P_ATV_FIELD_POINTS, bytes, 2), (std::vector<std::int64_t>{101, 205}));
        // Field point 205 owns states 3..5: its step 1 is state 4.
        const auto got = Values(f, V7P_ATV_ACOUSTIC_PRESSURE_IMAGINARY, At(1).FieldPoint(205), bytes, 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(got[static_cast<std::size_t>(i)], AcousticNodeValue(4, zqfix::kVelocityBlock, i, 1));
        const auto spl = Values(f, V7P_ATV_SOUND_PRESSURE_LEVEL_dB, At(2).FieldPoint(101), bytes, 5);
        EXPECT_EQ(spl[3], AcousticNodeValue(2, zqfix::kVelocityBlock, 3, 2));
        f.ExpectError(V7P_ATV_ACOUSTIC_PRESSURE_IMAGINARY, At(3).FieldPoint(205), "V7P_ATV data: ist exceeds range!",
                      3);
        f.ExpectError(V7P_ATV_ACOUSTIC_PRESSURE_IMAGINARY, At(-2).FieldPoint(205), "V7P_ATV data: ist exceeds range!",
                      3);
        f.ExpectError(V7P_ATV_ACOUSTIC_PRESSURE_REAL, At(1).FieldPoint(1), "V7P_ATV data: ifieldpoint exceeds range!",
                      3);
        f.ExpectError(V7P_ATV_ACOUSTIC_PRESSURE_REAL, At(-1).FieldPoint(205), "V7P_ATV data needs ist, ifieldpoint!",
                      3);
        f.ExpectError(V7P_ATV_ACOUSTIC_PRESSURE_REAL, At(0).FieldPoint(-1), "V7P_ATV data needs ist, ifieldpoint!", 3);
    }
}

TEST(AtvFieldPoints, AlternatingZeroAndOneStateFamilies) {
    {
        Family f(zqfix::AtvFamily({101, 205, 101, 205}));
        EXPECT_EQ(Count(f, V7P_ATV_NUM_FIELD_POINT, 4), 4);
        EXPECT_EQ(List(f, V7P_ATV_FIELD_POINTS, 4, 4), (std::vector<std::int64_t>{101, 205, 101, 205}));
        // Each run owns one state; the first run of 205 is state 1.
        EXPECT_EQ(Values(f, V7P_ATV_ACOUSTIC_PRESSURE_REAL, At(0).FieldPoint(205), 4, 5)[2],
                  AcousticNodeValue(1, zqfix::kVelocityBlock, 2, 0));
        f.ExpectError(V7P_ATV_ACOUSTIC_PRESSURE_REAL, At(1).FieldPoint(205), "V7P_ATV data: ist exceeds range!", 3);
    }
    {
        Family f(zqfix::AtvFamily({0, 0, 0}));
        EXPECT_EQ(Count(f, V7P_ATV_NUM_FIELD_POINT, 4), 0);
        f.ExpectError(V7P_ATV_ACOUSTIC_PRESSURE_REAL, At(0).FieldPoint(0), "V7P_ATV data doesn't have field points!",
                      8);
    }
    {
        // A leading id 0 is not counted; 12.9 is the id 12.
        Family f(zqfix::AtvFamily({0, 12.9f, 12.2f, 7}));
        EXPECT_EQ(List(f, V7P_ATV_FIELD_POINTS, 4, 2), (std::vector<std::int64_t>{12, 7}));
    }
    for (int bytes : {4, 8}) {
        // One state: its field point is still read.
        zqfix::AcousticFamilySpec spec = zqfix::AtvFamily({77});
        spec.format.wordBytes = bytes;
        Family f(spec);
        EXPECT_EQ(Count(f, V7P_ATV_NUM_FIELD_POINT, bytes), 1);
        EXPECT_EQ(List(f, V7P_ATV_FIELD_POINTS, bytes, 1), (std::vector<std::int64_t>{77}));
        EXPECT_EQ(Values(f, V7P_ATV_ACOUSTIC_PRESSURE_REAL, At(0).FieldPoint(77), bytes, 5)[4],
                  AcousticNodeValue(0, zqfix::kVelocityBlock, 4, 0));
    }
}

TEST(AccFieldPoints, ContributionsPickTheFieldPointsWords) {
    for (int bytes : {4, 8})
        for (bool big : {false, true}) {
            zqfix::AcousticFamilySpec spec = zqfix::AccFamily({11, 12}, 3, 12);
            spec.format.wordBytes = bytes;
            spec.format.bigEndian = big;
            Family f(spec);
            EXPECT_EQ(Count(f, V7P_ACC_NUM_FIELD_POINT, bytes), 2);
            EXPECT_EQ(List(f, V7P_ACC_FIELD_POINTS, bytes, 2), (std::vector<std::int64_t>{11, 12}));
            struct Row {
                int type, fieldPoint, word;
            };
            const Row rows[] = {{V7P_ACC_SHELL_ACOUSTIC_PRESSURE_CONTRIBUTION_IMAGINARY, 12, 7},
                                {V7P_ACC_SHELL_ACOUSTIC_PRESSURE_CONTRIBUTION_REAL, 11, 0},
                                {V7P_ACC_SHELL_ACOUSTIC_PRESSURE_CONTRIBUTION_PERCENTAGE, 11, 2},
                                {V7P_ACC_SHELL_ACOUSTIC_PRESSURE_CONTRIBUTION_PERCENTAGE, 12, 8}};
            for (const Row& r : rows)
                for (int ist : {0, 1}) {
                    const auto got = Values(f, r.type, At(ist).FieldPoint(r.fieldPoint), bytes, 3);
                    for (int i = 0; i < 3; ++i)
                        EXPECT_EQ(got[static_cast<std::size_t>(i)], AcousticShellValue(ist, i, r.word))
                            << "type " << r.type << " field point " << r.fieldPoint << " shell " << i;
                }
            f.ExpectError(V7P_ACC_SHELL_ACOUSTIC_PRESSURE_CONTRIBUTION_IMAGINARY, At(0).FieldPoint(13),
                          "V7P_ACC_SHELL: ifieldpoint exceeds range!", 2);
            f.ExpectError(V7P_ACC_SHELL_ACOUSTIC_PRESSURE_CONTRIBUTION_REAL, At(-1).FieldPoint(11),
                          "V7P_ACC_SHELL needs ist, ifieldpoint!", 3);
            f.ExpectError(V7P_ACC_SHELL_ACOUSTIC_PRESSURE_CONTRIBUTION_REAL, At(0).FieldPoint(-1),
                          "V7P_ACC_SHELL needs ist, ifieldpoint!", 3);
            f.ExpectError(V7P_ACC_SHELL_ACOUSTIC_PRESSURE_CONTRIBUTION_REAL, At(2).FieldPoint(11),
                          "V7P_ACC_SHELL: ist exceeds range!", 3);
        }
}

TEST(AccFieldPoints, RigidShellsAnswerZeroAndTakeNoRecord) {
    for (int bytes : {4, 8}) {
        zqfix::AcousticFamilySpec spec = zqfix::AccFamily({11, 12}, 5, 12);
        spec.rigidOddShells = true;
        spec.format.wordBytes = bytes;
        Family f(spec);
        const auto got =
            Values(f, V7P_ACC_SHELL_ACOUSTIC_PRESSURE_CONTRIBUTION_PERCENTAGE, At(1).FieldPoint(12), bytes, 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(got[static_cast<std::size_t>(i)], i % 2 ? 0.0 : double(AcousticShellValue(1, i, 8)))
                << "shell " << i;
    }
}

TEST(AccFieldPoints, OneStateFamilyKeepsItsIds) {
    zqfix::AcousticFamilySpec spec = zqfix::AccFamily({21, 22, 23}, 2, 18);
    spec.numStates = 1;
    Family f(spec);
    EXPECT_EQ(List(f, V7P_ACC_FIELD_POINTS, 4, 3), (std::vector<std::int64_t>{21, 22, 23}));
    EXPECT_EQ(Values(f, V7P_ACC_SHELL_ACOUSTIC_PRESSURE_CONTRIBUTION_REAL, At(0).FieldPoint(23), 4, 2)[1],
              AcousticShellValue(0, 1, 12));
}

TEST(AccFieldPoints, DamagedLayoutsEndInCodeSix) {
    {
        // Control word 36 announces more field points than state 0 has global words.
        zqfix::AcousticFamilySpec spec = zqfix::AccFamily({11, 12}, 3, 12);
        spec.controlWord36 = 5;
        Family f(spec);
        EXPECT_EQ(Count(f, V7P_ACC_NUM_FIELD_POINT, 4), 5);
        f.ExpectError(V7P_ACC_FIELD_POINTS, At(0), "Unrecognized file format!", 6);
        f.ExpectError(V7P_ACC_SHELL_ACOUSTIC_PRESSURE_CONTRIBUTION_REAL, At(0).FieldPoint(11),
                      "Unrecognized file format!", 6);
    }
    {
        // Records of 8 words: the second field point's words 6..8 leave the record.
        Family f(zqfix::AccFamily({11, 12}, 3, 8));
        f.ExpectError(V7P_ACC_SHELL_ACOUSTIC_PRESSURE_CONTRIBUTION_REAL, At(0).FieldPoint(12),
                      "Unrecognized file format!", 6);
        EXPECT_EQ(Values(f, V7P_ACC_SHELL_ACOUSTIC_PRESSURE_CONTRIBUTION_IMAGINARY, At(1).FieldPoint(11), 4, 3)[2],
                  AcousticShellValue(1, 2, 1));
    }
    {
        // Records of 9 words still hold the second field point's three words (6, 7, 8).
        Family f(zqfix::AccFamily({11, 12}, 3, 9));
        EXPECT_EQ(Values(f, V7P_ACC_SHELL_ACOUSTIC_PRESSURE_CONTRIBUTION_PERCENTAGE, At(1).FieldPoint(12), 4, 3)[2],
                  AcousticShellValue(1, 2, 8));
    }
    {
        // Huge and non-finite ids truncate without overflowing.
        Family f(zqfix::AccFamily({3.0e38f, -3.0e38f}, 1, 12));
        EXPECT_EQ(List(f, V7P_ACC_FIELD_POINTS, 4, 2), (std::vector<std::int64_t>{INT32_MAX, INT32_MIN}));
    }
}

}  // namespace
