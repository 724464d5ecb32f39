// Fatigue families: the five stored values per integration point of every class, the computed
// cycles, the beam arithmetic of these families and the refusals of each class.
#include "freq_test_support.h"

using namespace zqfreq;
using zqfix::Planted;

namespace {

// One row per element class. `first` is the code of the class's first fatigue item, and the tests
// reach the others by adding to it: 0 to 4 are the stored values, 5 the computed cycles. The item
// codes of a class must therefore stay consecutive and in the same order for all four classes.
struct ClassCase {
    int first, cls, count, group;  // group 0: beams, 5 words per point from the record's start
    int ipt;
};

const ClassCase kClasses[] = {
    {V7P_FTG_SOLID_CUMULATIVE_DAMAGE_RATIO, zqfix::kSolid, 2, 7, -1},  // one point: -1 reads point 0
    {V7P_FTG_TSHELL_CUMULATIVE_DAMAGE_RATIO, zqfix::kTshell, 1, 7, 2},
    {V7P_FTG_BEAM_CUMULATIVE_DAMAGE_RATIO, zqfix::kBeam, 2, 0, 1},
    {V7P_FTG_SHELL_CUMULATIVE_DAMAGE_RATIO, zqfix::kShell, 3, 7, 1},
};

// T has to match the family's word width, float for 4-byte words and double for 8-byte ones.
// Planted words are floats, so comparing both sides as doubles is exact in either case.
template <class T>
void CheckStored(Family& f) {
    for (const ClassCase& k : kClasses)
        for (int j = 0; j < 5; ++j) {
            const auto got = f.Get<T>(k.first + j, At(1, k.ipt), std::size_t(k.count));
            const int point = k.ipt < 0 ? 0 : k.ipt;
            // Thick shells at ipt 2 with j = 3 give word 2 * 7 + 3 = 17; beams at ipt 1 with j = 3
            // give 5 * 1 + 3 = 8, with no offset for the resultants.
            const int word = k.group ? point * k.group + j : 5 * point + j;
            for (int e = 0; e < k.count; ++e)
                EXPECT_EQ(double(got[e]), double(Planted(1, k.cls, e, word)))
                    << "type " << k.first + j << " elem " << e;
        }
}

TEST(Fatigue, StoredValuesSitAtPointTimesGroupPlusTheirIndex) {
    for (int bytes : {4, 8}) {
        zqfix::ElementFamilySpec spec = FrequencyModel(25, false);
        spec.format.wordBytes = bytes;
        Family f(spec);
        if (bytes == 4)
            CheckStored<float>(f);
        else
            CheckStored<double>(f);
    }
}

TEST(Fatigue, CyclesAreLifeTimesZeroCrossingFrequencyInTheSingleReaderOnly) {
    Family f(FrequencyModel(25, false));
    for (const ClassCase& k : kClasses) {
        // The -1 of the solid row becomes point 0, so all three requests below name the same state
        // and point.
        const V7P_Parameter p = At(2, k.ipt < 0 ? 0 : k.ipt);
        const auto life = f.Get<float>(k.first + 1, p, std::size_t(k.count));
        const auto freq = f.Get<float>(k.first + 2, p, std::size_t(k.count));
        const auto cycles = f.Get<float>(k.first + 5, p, std::size_t(k.count));
        // Compared without a tolerance: both factors come from the reader itself, so a factor
        // taken from another point or element shows up.
        for (int e = 0; e < k.count; ++e) EXPECT_EQ(cycles[e], life[e] * freq[e]) << k.first + 5;
    }
    zqfix::ElementFamilySpec spec = FrequencyModel(25, false);
    spec.format.wordBytes = 8;
    Family wide(spec);
    // State 1 and point 0 are valid for every class, which leaves the missing double-precision
    // item as the reason for the refusal.
    for (const ClassCase& k : kClasses) wide.ExpectError(k.first + 5, At(1, 0), "Type error!", 2);
}

TEST(Fatigue, BeamPointsFollowTheRecordLength) {
    zqfix::ElementFamilySpec spec = FrequencyModel(25, false);
    Family two(spec);
    // Element 1's third value: word 5 * 0 + 2 = 2 at point 0, and 5 * 1 + 2 = 7 at point 1 below.
    EXPECT_EQ(two.Get<float>(V7P_FTG_BEAM_ZERO_CROSSING_FREQUENCY, At(1, 0), 2)[1], Planted(1, zqfix::kBeam, 1, 2));
    EXPECT_EQ(two.Get<float>(V7P_FTG_BEAM_ZERO_CROSSING_FREQUENCY, At(1, 1), 2)[1], Planted(1, zqfix::kBeam, 1, 7));
    // With two points -1 is refused like 2; it does not fall back to point 0.
    for (int ipt : {2, -1})
        two.ExpectError(V7P_FTG_BEAM_CUMULATIVE_DAMAGE_RATIO, At(1, ipt), "V7P_FTG_BEAM: ipt exceeds range!", 3);

    // 11 words are six resultants and one group of five. With a single point the selector is
    // ignored, so ipt 5 still reads word 0.
    spec.beamWords = 11;  // one point
    Family one(spec);
    EXPECT_EQ(one.Get<float>(V7P_FTG_BEAM_CUMULATIVE_DAMAGE_RATIO, At(1, 5), 2)[0], Planted(1, zqfix::kBeam, 0, 0));

    spec.beamWords = 6;  // resultants only: the test word is 0
    Family none(spec);
    // Point 0 would be in range for the other records, but with no point words the answer is code
    // 8, not a range error.
    none.ExpectError(V7P_FTG_BEAM_EXPECTED_FATIGUE_LIFE, At(1, 0), "There is no beam data in v7ftg file!", 8);
}

TEST(Fatigue, RefusalsOfEachClassInTheirOrder) {
    Family f(FrequencyModel(25, false));
    // The model has states 0 to 2, so ist 3 is the first one out of range. Only -1 counts as a
    // selector left out: ist -2 gets the range message instead.
    const struct {
        int type;
        V7P_Parameter p;
        const char* message;
        int code;
    } cases[] = {
        {V7P_FTG_SOLID_EXPECTED_FATIGUE_LIFE, At(-1, 0), "V7P_FTG_SOLID data needs ist, ipt!", 3},
        {V7P_FTG_SOLID_EXPECTED_FATIGUE_LIFE, At(3, 0), "V7P_FTG_SOLID: ist exceeds range!", 3},
        {V7P_FTG_TSHELL_IRREGULARITY_FACTORS, At(1, -1), "V7P_FTG_TSHELL data needs ist, ipt!", 3},
        {V7P_FTG_TSHELL_IRREGULARITY_FACTORS, At(1, 3), "V7P_FTG_TSHELL: ipt exceeds range!", 3},
        {V7P_FTG_TSHELL_EXPECTED_FATIGUE_CYCLES, At(-2, 0), "V7P_FTG_TSHELL: ist exceeds range!", 3},
        {V7P_FTG_BEAM_CUMULATIVE_DAMAGE_RATIO, At(-1, 0), "V7P_FTG_BEAM data needs ist!", 3},
        {V7P_FTG_BEAM_CUMULATIVE_DAMAGE_RATIO, At(4, 0), "V7P_FTG_BEAM: ist exceeds range!", 3},
        {V7P_FTG_SHELL_PEAK_CROSSING_FREQUENCIES, At(1, 3), "V7P_FTG_SHELL: ipt exceeds range!", 3},
    };
    for (const auto& c : cases) f.ExpectError(c.type, c.p, c.message, c.code);

    Family frequency(FrequencyModel(21, true));
    const char* absent[] = {"V7P_FTG_SOLID data doesn't exist!", "V7P_FTG_TSHELL data doesn't exist!",
                            "V7P_FTG_BEAM data doesn't exist!", "V7P_FTG_SHELL data doesn't exist!"};
    // j runs to 5 so that the computed cycles are refused as absent data too, just like the five
    // stored values.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 6; ++j) frequency.ExpectError(kClasses[i].first + j, At(0, 0), absent[i], 8);

    zqfix::ElementFamilySpec noShells = FrequencyModel(25, false);
    noShells.numShells = 0;
    noShells.numStates = 1;
    Family n(noShells);
    // Without shells the two kinds of item differ: the computed cycles refuse with code 9, while a
    // stored value succeeds and writes nothing.
    n.ExpectError(V7P_FTG_SHELL_EXPECTED_FATIGUE_CYCLES, At(0, 0), "V7P_FTG_SHELL: no element in database!", 9);
    EXPECT_NO_THROW(n.Get<float>(V7P_FTG_SHELL_CUMULATIVE_DAMAGE_RATIO, At(0, 0), 0));
    // One state: ist -1 reads it.
    EXPECT_EQ(n.Get<float>(V7P_FTG_SOLID_CUMULATIVE_DAMAGE_RATIO, At(-1, 0), 2)[1], Planted(0, zqfix::kSolid, 1, 0));
}

}  // namespace
