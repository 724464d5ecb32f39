// Element responses of frequency-domain families: the window of each item in either half of a
// complex record, the computed von Mises value, surface strains, beams and rigid shells.
#include <cmath>

#include "common/stored_items.h"
#include "fixtures/failure.h"
#include "freq_test_support.h"

using namespace zqfreq;
using zqfix::Planted;

namespace {

// Where an item's words lie in one element's record. `first` counts from the start of the real
// half, and `words` are read in sequence for each of the `count` elements. A row with `mean` set
// covers twelve words, because each result averages a word and the one six further on.
struct Window {
    int type, ipt;
    int cls, count;
    int first, words;
    bool mean = false;  // the mean of two tensors `words` apart
};

// In the real half of FrequencyModel's records (G 7 everywhere, beams of two points).
const Window kWindows[] = {
    {V7P_FREQUENCY_SOLID_STRESS, 0, zqfix::kSolid, 2, 0, 6},
    {V7P_FREQUENCY_SOLID_STRESS, 5, zqfix::kSolid, 2, 0, 6},  // one point: ipt ignored
    {V7P_FREQUENCY_SOLID_STRAIN, -1, zqfix::kSolid, 2, 1, 6},
    {V7P_FREQUENCY_TSHELL_STRESS, 2, zqfix::kTshell, 1, 14, 6},
    {V7P_FREQUENCY_TSHELL_STRAIN, 1, zqfix::kTshell, 1, 21, 6},
    {V7P_FREQUENCY_TSHELL_STRAIN, 2, zqfix::kTshell, 1, 27, 6},
    {V7P_FREQUENCY_TSHELL_STRAIN, 0, zqfix::kTshell, 1, 21, 6, true},
    {V7P_FREQUENCY_BEAM_AXIAL_FORCE, -1, zqfix::kBeam, 2, 0, 1},
    {V7P_FREQUENCY_BEAM_TORSIONAL_RESULTANT, -1, zqfix::kBeam, 2, 5, 1},
    {V7P_FREQUENCY_BEAM_AXIAL_STRESS, 1, zqfix::kBeam, 2, 11, 1},
    {V7P_FREQUENCY_BEAM_AXIAL_STRAIN, 1, zqfix::kBeam, 2, 15, 1},
    {V7P_FREQUENCY_SHELL_STRESS, 1, zqfix::kShell, 3, 7, 6},
    {V7P_FREQUENCY_SHELL_STRAIN, 2, zqfix::kShell, 3, 27, 6},
    {V7P_FREQUENCY_SHELL_STRAIN, 0, zqfix::kShell, 3, 21, 6, true},
};

// The von Mises value follows the six stresses of its 7-word group: word 6 for the solid, 1 * 7 +
// 6 = 13 for thick shell point 1 and 2 * 7 + 6 = 20 for shell point 2. These rows hold only for
// families that are not complex.
const Window kStoredVonMises[] = {
    {V7P_FREQUENCY_SOLID_VON_MISES_STRESS, 0, zqfix::kSolid, 2, 6, 1},
    {V7P_FREQUENCY_TSHELL_VON_MISES_STRESS, 1, zqfix::kTshell, 1, 13, 1},
    {V7P_FREQUENCY_SHELL_VON_MISES_STRESS, 2, zqfix::kShell, 3, 20, 1},
};

// Compares one answer, laid out element after element, with the planted words. `shift` moves the
// window into the imaginary half and is 0 for the real one; the caller has to work it out, since
// it depends on the class.
template <class T>
void CheckWindow(Family& f, const Window& w, int ist, int option, int shift, const char* what) {
    const auto got = f.Get<T>(w.type, At(ist, w.ipt).Option(option), std::size_t(w.count) * w.words);
    for (int e = 0; e < w.count; ++e)
        for (int k = 0; k < w.words; ++k) {
            const int word = w.first + shift + k;
            // The mean is formed in T so that it rounds as a result of the family's width does.
            // For the thick shell mean, k = 0 averages words 21 and 27, or 54 and 60 with a shift
            // of 33.
            const double expected =
                w.mean ? double(T(0.5) * (T(Planted(ist, w.cls, e, word)) + T(Planted(ist, w.cls, e, word + 6))))
                       : double(Planted(ist, w.cls, e, word));
            EXPECT_EQ(double(got[std::size_t(e) * w.words + k]), expected)
                << what << " type " << w.type << " ipt " << w.ipt << " option " << option << " elem " << e << " word "
                << k;
        }
}

TEST(FrequencyElements, EachItemPicksItsWordsInEitherHalf) {
    for (int bytes : {4, 8}) {
        for (bool complex : {true, false}) {
            // The two kinds differ in file type as well as layout: 21 with two halves per record,
            // 22 with one.
            zqfix::ElementFamilySpec spec = FrequencyModel(complex ? 21 : 22, complex);
            spec.format.wordBytes = bytes;
            Family f(spec);
            const char* what = bytes == 4 ? "single" : "double";
            for (const Window& w : kWindows)
                for (int option : {0, 1, 2}) {
                    // Only option 2 on a complex family reads the second half. Options 0 and 1
                    // both expect the real half, and without a second half all three options must
                    // give the same words. The 33 serves here merely as a nonzero mark; the shift
                    // itself is chosen by class below.
                    const int half = complex && option == 2 ? 33 : 0;
                    // Half-record shift of each class: solids 7, beams 16, thick shells and shells 33.
                    const int shift = !half ? 0 : w.cls == zqfix::kSolid ? 7 : w.cls == zqfix::kBeam ? 16 : 33;
                    if (bytes == 4)
                        CheckWindow<float>(f, w, 1, option, shift, what);
                    else
                        CheckWindow<double>(f, w, 1, option, shift, what);
                }
            // A complex family is left out because its von Mises value is computed from the
            // stresses instead of read from word 6; the next test covers that.
            if (!complex)
                for (const Window& w : kStoredVonMises) {
                    if (bytes == 4)
                        CheckWindow<float>(f, w, 2, 0, 0, what);
                    else
                        CheckWindow<double>(f, w, 2, 0, 0, what);
                }
        }
    }
}

// Every solid gets the same words, and the von Mises words 6 and 13 are planted as zero. Reading a
// stored value in place of computing one would thus give 0 in either half.
TEST(FrequencyElements, ComplexKindComputesVonMisesFromTheChosenHalf) {
    zqfix::ElementFamilySpec spec = FrequencyModel(21, true);
    // Uniaxial 100 in the real half, pure shear 10 in the imaginary half.
    spec.stateWord = [](int ist, int cls, int elem, int word) {
        if (cls != zqfix::kSolid) return Planted(ist, cls, elem, word);
        // A solid's half is 7 words long, so word 10 is component 3 of the imaginary tensor, a
        // shear. Word 0 is the first normal stress of the real one.
        return word == 0 ? 100.0f : word == 10 ? 10.0f : 0.0f;
    };
    for (int bytes : {4, 8}) {
        spec.format.wordBytes = bytes;
        Family f(spec);
        // The real half is checked on the second solid and the imaginary half on the first, so
        // both record positions are used.
        const double real = bytes == 4
                                ? double(f.Get<float>(V7P_FREQUENCY_SOLID_VON_MISES_STRESS, At(1, 0).Option(0), 2)[1])
                                : f.Get<double>(V7P_FREQUENCY_SOLID_VON_MISES_STRESS, At(1, 0).Option(0), 2)[1];
        const double imag = bytes == 4
                                ? double(f.Get<float>(V7P_FREQUENCY_SOLID_VON_MISES_STRESS, At(1, 0).Option(2), 2)[0])
                                : f.Get<double>(V7P_FREQUENCY_SOLID_VON_MISES_STRESS, At(1, 0).Option(2), 2)[0];
        EXPECT_NEAR(real, 100.0, 1e-4);
        // Pure shear of 10 gives 10 * sqrt(3), about 17.32. The tolerance leaves room for
        // single-precision rounding.
        EXPECT_NEAR(imag, 10.0 * std::sqrt(3.0), 1e-4);
    }
}

TEST(FrequencyElements, RigidShellsAnswerZeroAndTakeNoRecord) {
    zqfix::ElementFamilySpec spec = FrequencyModel(21, true);
    // The second shell uses material 2, whose type 20 makes it rigid; the shells on either side
    // use material 1.
    spec.materialTypes = {1, 20};
    spec.shellMats = {1, 2, 1};
    Family f(spec);
    const auto got = f.Get<float>(V7P_FREQUENCY_SHELL_STRESS, At(1, 0).Option(2), 18);
    // The answer keeps a slot for the rigid shell, filled with zeros, though the states hold no
    // record for it. The third shell must still answer its own words: counting a record for the
    // rigid one would read past it. Option 2 puts point 0's stress at words 33 to 38.
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(got[k], Planted(1, zqfix::kShell, 0, 33 + k));
        EXPECT_EQ(got[6 + k], 0.0f);
        EXPECT_EQ(got[12 + k], Planted(1, zqfix::kShell, 2, 33 + k));
    }
}

TEST(FrequencyElements, RefusalsInTheirOrder) {
    Family f(FrequencyModel(21, true));
    const std::string ts = "V7P_FREQUENCY_TSHELL_STRAIN";
    // States 0 to 2, points 0 to 2 and options 0 to 2 are valid for shell stress, so 3 is the
    // first value refused for each. Selectors are not treated alike across items: solid strain
    // refuses ipt 1, while solid stress ignores ipt 5 in the windows above. Beam resultants need
    // the state alone, but beam point values need ipt as well.
    const struct {
        int type;
        V7P_Parameter p;
        std::string message;
        int code;
    } cases[] = {
        {V7P_FREQUENCY_SHELL_STRESS, At(-1, 0), "V7P_FREQUENCY_SHELL_STRESS needs ist, ipt!", 3},
        {V7P_FREQUENCY_SHELL_STRESS, At(1, -1), "V7P_FREQUENCY_SHELL_STRESS needs ist, ipt!", 3},
        {V7P_FREQUENCY_SHELL_STRESS, At(3, 0), "V7P_FREQUENCY_SHELL_STRESS: ist exceeds range!", 3},
        {V7P_FREQUENCY_SHELL_STRESS, At(1, 3), "V7P_FREQUENCY_SHELL_STRESS: ipt exceeds range!", 3},
        {V7P_FREQUENCY_SHELL_STRESS, At(1, 0).Option(3), "V7P_FREQUENCY_SHELL_STRESS: option exceeds range!", 3},
        {V7P_FREQUENCY_SOLID_STRAIN, At(-1, 0), "V7P_FREQUENCY_SOLID_STRAIN needs ist!", 3},
        {V7P_FREQUENCY_SOLID_STRAIN, At(1, 1), "V7P_FREQUENCY_SOLID_STRAIN: ipt exceeds range!", 3},
        {V7P_FREQUENCY_TSHELL_STRAIN, At(1, 3),
         ts + " needs ipt = 0,1,2\nipt = 0: mean strain\nipt = 1: inner surface strain\nipt = 2: outer surface strain",
         3},
        {V7P_FREQUENCY_SHELL_STRAIN, At(1, 3),
         "V7P_FREQUENCY_SHELL_STRAIN needs ipt = 0, 1, 2\nipt = 0: mean\nipt = 1: inner surface strain\n"
         "ipt = 2: outer surface strain",
         3},
        {V7P_FREQUENCY_BEAM_TORSIONAL_RESULTANT, At(-1), "Frequency domain beam stress data needs ist!", 3},
        {V7P_FREQUENCY_BEAM_AXIAL_STRESS, At(1, -1), "Frequency domain beam data needs ipt!", 3},
        {V7P_FREQUENCY_BEAM_AXIAL_STRESS, At(1, 2), "Frequency domain beam data: ipt exceeds range!", 3},
        {V7P_FREQUENCY_BEAM_AXIAL_STRESS, At(1, 0).Option(-1), "Frequency domain beam data: option exceeds range!", 3},
    };
    for (const auto& c : cases) f.ExpectError(c.type, c.p, c.message, c.code);

    // A fatigue family holds none of these items, yet the code depends on the item: 8 for solid
    // stress and beam forces, 2 for solid strain and 3 for shell strain. Callers that branch on
    // the code see these differences.
    Family fatigue(FrequencyModel(25, false));
    fatigue.ExpectError(V7P_FREQUENCY_SOLID_STRESS, At(0, 0), "V7P_FREQUENCY_SOLID_STRESS doesn't exist!", 8);
    fatigue.ExpectError(V7P_FREQUENCY_SOLID_STRAIN, At(0, 0), "V7P_FREQUENCY_SOLID_STRAIN doesn't exist!", 2);
    fatigue.ExpectError(V7P_FREQUENCY_SHELL_STRAIN, At(0, 0), "V7P_FREQUENCY_SHELL_STRAIN doesn't exist!", 3);
    fatigue.ExpectError(V7P_FREQUENCY_BEAM_AXIAL_FORCE, At(0), "Frequency domain beam stress data doesn't exist!", 8);

    // Records of the six resultants alone: no point values; the resultants still answer.
    zqfix::ElementFamilySpec bare = FrequencyModel(22, false);
    bare.beamWords = 6;
    Family b(bare);
    b.ExpectError(V7P_FREQUENCY_BEAM_AXIAL_STRESS, At(1, 0), "There is no beam stresses in this file!", 8);
    EXPECT_EQ(b.Get<float>(V7P_FREQUENCY_BEAM_AXIAL_FORCE, At(1), 2)[1], Planted(1, zqfix::kBeam, 1, 0));

    // Without strain words the strain items refuse first, before the kind is looked at.
    zqfix::ElementFamilySpec noStrain = FrequencyModel(25, false);
    // 21 words are three points of seven, with no room for the twelve strain words. The solid
    // strain item then refuses with code 8, where the fatigue family above gave code 2; that
    // difference shows which check runs first.
    noStrain.shellWords = 21;
    Family n(noStrain);
    n.ExpectError(V7P_FREQUENCY_SOLID_STRAIN, At(0), "No strain data in database!", 8);
}

// With elements present, ipt 3 is refused with code 3. With no thick shells the same request
// succeeds and writes nothing, so the selector must not be checked before the element count.
TEST(FrequencyElements, StrainSelectorWithoutElementsIsNoError) {
    zqfix::ElementFamilySpec spec = FrequencyModel(22, false);
    spec.numTshells = 0;
    Family f(spec);
    EXPECT_NO_THROW(f.Get<float>(V7P_FREQUENCY_TSHELL_STRAIN, At(1, 3), 0));
}

TEST(FrequencyElements, ControlWordsPlacingAWindowPastTheHalfAreRefused) {
    zqfix::ElementFamilySpec spec = FrequencyModel(21, true);
    // Point 2's stress takes words 14 to 19 of a half. That would fit in the whole 20-word record
    // but not in a half ending at word 9, so the window has to be checked against the half.
    spec.tshellWords = 20;  // half of 10 words: no room for point 2's stress
    Family f(spec);
    f.ExpectError(V7P_FREQUENCY_TSHELL_STRESS, At(1, 2).Option(2), "Unrecognized file format!", 6);
}

// The ordinary element results (solid stress, shell strain, beam forces, ...) read these records as a
// plot database's, where a complex record holds two halves and word 6 of a group may be a von Mises
// value: the family's own flags say they are not stored, and the items refuse them (code 8) as they
// refuse any result a family does not hold, in both precisions. The frequency items still answer.
TEST(FrequencyElements, OrdinaryElementResultsAreNotStoredAsTheirFlagsSay) {
    // Type 21 appears both with and without a second half, so the refusal cannot depend on the
    // complex layout alone.
    struct Kind {
        int fileType;
        bool complex;
    };
    for (int bytes : {4, 8})
        for (const Kind& k : {Kind{21, true}, Kind{21, false}, Kind{22, false}, Kind{24, false}, Kind{32, false}}) {
            zqfix::ElementFamilySpec spec = FrequencyModel(k.fileType, k.complex);
            spec.format.wordBytes = bytes;
            zqtest::TempDir dir("freq_ordinary");
            const std::string base = zqfix::WriteElementFamily(dir.path(), spec);
            V7plotReader r(base.c_str(), "v7plot");
            for (const zqstore::ElementItem& row : zqstore::kElementItems) {
                SCOPED_TRACE("type " + std::to_string(row.type) + ", file type " + std::to_string(k.fileType) + ", " +
                             std::to_string(bytes) + "-byte words");
                EXPECT_FALSE(r.GetDataBool(row.flag, At(1)));
                // Items that take a point or a history variable get 0 and the others -1, so a
                // refusal cannot stem from a selector that was left out.
                const V7P_Parameter p = At(1, row.perPoint() ? 0 : -1, row.perHistory() ? 0 : -1);
                for (bool wantDouble : {false, true}) {
                    // The fill pattern has to survive the call, which shows that the refusal comes
                    // before anything is written to the caller's buffer.
                    std::vector<unsigned char> buf(64, 0xA5);
                    const auto failure = zqtest::FailureOf([&] {
                        r.GetData(row.type, reinterpret_cast<char*>(buf.data()), p, wantDouble);
                    });
                    // Stops the test here if the call succeeded, since the next line reads the
                    // failure's code.
                    ASSERT_TRUE(failure.has_value());
                    EXPECT_EQ(failure->code, 8);
                    EXPECT_EQ(buf, std::vector<unsigned char>(64, 0xA5));
                }
            }
            // Six stresses for each of three shells, plus one sentinel that must stay -7 to show
            // that nothing is written past them. Floats are asked for at both word sizes, so the
            // 8-byte families have to narrow their values here.
            std::vector<float> stress(3 * 6 + 1, -7.0f);
            ASSERT_TRUE(r.GetData(V7P_FREQUENCY_SHELL_STRESS, reinterpret_cast<char*>(stress.data()), At(0, 0), false));
            EXPECT_EQ(stress[0], Planted(0, zqfix::kShell, 0, 0));
            EXPECT_EQ(stress[18], -7.0f);
        }
}

}  // namespace
