// Time-history element items: solid, shell and beam histories by user id and the first mesh's
// shell geometry, in 4- and 8-byte families through both raw readers, with their refusals.
#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "freq_test_support.h"
#include "history_planting.h"
#include "fixtures/failure.h"

using zqhist::Planted;
using zqtest::At;

namespace {

std::vector<int> Run(int first, int n) {
    std::vector<int> w;
    for (int i = 0; i < n; ++i) w.push_back(first + i);
    return w;
}

// One history: the words of plot position q of class cls it answers per state.
struct ValueCase {
    int type;
    int iuser;
    int ipt;
    int cls;
    int q;
    std::vector<int> words;
};

std::vector<ValueCase> ValueCases() {
    using namespace zqhist;
    std::vector<ValueCase> v = {
        {V7T_SOLID_STRESS_HISTORY, 2002, -1, kSolid, 1, Run(0, 6)},
        {V7T_SOLID_EFFECTIVE_PLASTIC_STRAIN_HISTORY, 2002, -1, kSolid, 1, {6}},
        {V7T_SOLID_STRAIN_HISTORY, 2001, -1, kSolid, 0, Run(7, 6)},
        {V7T_SHELL_STRESS_HISTORY, 4000, 1, kShell, 1, Run(7, 6)},
        // ipt equal to the point count reads the words after the last point: the resultants.
        {V7T_SHELL_STRESS_HISTORY, 4002, 2, kShell, 0, Run(14, 6)},
        {V7T_SHELL_EFFECTIVE_PLASTIC_STRAIN_HISTORY, 4000, 1, kShell, 1, {13}},
        {V7T_SHELL_STRAIN_HISTORY, 4002, 1, kShell, 0, Run(25, 6)},
        {V7T_SHELL_STRAIN_HISTORY, 4000, 2, kShell, 1, Run(31, 6)},
        {V7T_BEAM_AXIAL_STRAIN_HISTORY, 3000, 1, kBeam, 0, {6 + 5 + 4}},
    };
    for (int k = 0; k < 8; ++k) v.push_back({V7T_SHELL_MX_HISTORY + k, 4000, -1, kShell, 1, {14 + k}});
    for (int k = 0; k < 6; ++k) v.push_back({V7T_BEAM_AXIAL_FORCE_HISTORY + k, 3001, -1, kBeam, 1, {k}});
    for (int k = 0; k < 5; ++k) v.push_back({V7T_BEAM_AXIAL_STRESS_HISTORY + k, 3001, 1, kBeam, 1, {6 + 5 + k}});
    return v;
}

template <class R>
void CheckValues(zqfreq::Family& f) {
    for (const ValueCase& c : ValueCases()) {
        const std::size_t k = c.words.size();
        const auto got = f.Get<R>(c.type, At(0, c.ipt).User(c.iuser), 3 * k);
        for (int s = 0; s < 3; ++s)
            for (std::size_t j = 0; j < k; ++j)
                EXPECT_EQ(double(got[s * k + j]), double(Planted(s, c.cls, c.q, c.words[j])))
                    << "item " << c.type << " state " << s << " word " << j;
    }
    // ipt 0: the mean of the inner and the outer surface.
    const auto mean = f.Get<R>(V7T_SHELL_STRAIN_HISTORY, At(0, 0).User(4000), 18);
    for (int s = 0; s < 3; ++s)
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(mean[6 * s + j], R(R(0.5) * (R(Planted(s, zqhist::kShell, 1, 25 + j)) +
                                                   R(Planted(s, zqhist::kShell, 1, 31 + j)))));
}

// n reals of the family's width, as doubles.
std::vector<double> Values(zqfreq::Family& f, int bytes, int type, const V7P_Parameter& p, std::size_t n) {
    if (bytes == 8) return f.Get<double>(type, p, n);
    const auto v = f.Get<float>(type, p, n);
    return std::vector<double>(v.begin(), v.end());
}

struct ErrorCase {
    int type;
    int iuser;
    int ipt;
    const char* message;
    int code;
};

const ErrorCase kErrors[] = {
    {V7T_SOLID_STRESS_HISTORY, -1, -1, " needs iuser!", 3},
    {V7T_SOLID_STRESS_HISTORY, 2000, -1, " iuser exceeds range!", 3},  // solid 1 is not plotted
    {V7T_SOLID_STRESS_HISTORY, 4000, -1, " iuser exceeds range!", 3},  // a shell's id
    {V7T_BEAM_AXIAL_FORCE_HISTORY, 2002, -1, " iuser exceeds range!", 3},
    {V7T_SHELL_MX_HISTORY, -1, -1, " needs iuser!", 3},
    {V7T_SHELL_STRESS_HISTORY, 4000, -1, "needs ipt!", 3},
    {V7T_SHELL_STRESS_HISTORY, 4000, 5, "ipt exceeds range!", 3},  // past the shell's record
    {V7T_SHELL_EFFECTIVE_PLASTIC_STRAIN_HISTORY, -1, -1, " needs iuser!", 3},
    {V7T_SHELL_STRAIN_HISTORY, 4000, -1, "needs ipt!", 3},
    {V7T_SHELL_STRAIN_HISTORY, 4000, 3,
     "needs ipt = 0, 1, 2\nipt = 0: mean\nipt = 1: inner surface strain\nipt = 2: outer surface strain", 3},
    {V7T_BEAM_AXIAL_STRESS_HISTORY, 3000, -1, " needs ipt!", 3},
    {V7T_BEAM_AXIAL_STRAIN_HISTORY, 3000, 2, " ipt exceeds range!", 3},  // two points of 5 words
};

template <class I, class R>
void CheckFamily(zqfreq::Family& f) {
    CheckValues<R>(f);
    for (const ErrorCase& e : kErrors) f.ExpectError(e.type, At(0, e.ipt).User(e.iuser), e.message, e.code);
    // The first mesh's shells answer as the plain shell items.
    EXPECT_EQ(f.Get<I>(V7T_NUM_SHELL, V7P_Parameter(), 1), f.Get<I>(V7P_NUM_SHELL, V7P_Parameter(), 1));
    EXPECT_EQ(f.Get<I>(V7T_SHELL_CONNECTIVITY_MAT, V7P_Parameter(), 27),
              f.Get<I>(V7P_SHELL_CONNECTIVITY_MAT, V7P_Parameter(), 27));
    const auto ids = f.Get<I>(V7T_SHELL_IDS, V7P_Parameter(), 3);
    EXPECT_EQ(ids, (std::vector<I>{4000, 4001, 4002}));
    EXPECT_EQ(f.Get<I>(V7T_SHELL_IDS_PLOT, V7P_Parameter(), 2), (std::vector<I>{4002, 4000}));
}

TEST(ElementHistory, EveryItemAnswersItsPlantedWordsInBothReaders) {
    zqfreq::Family single(zqhist::ElementHistoryModel(4));
    CheckFamily<std::int32_t, float>(single);
    zqfreq::Family wide(zqhist::ElementHistoryModel(8));
    CheckFamily<std::int64_t, double>(wide);
}

TEST(ElementHistory, StrainAbsentIsRefusedBeforeTheIdSearch) {
    for (int bytes : {4, 8}) {
        zqtest::PlotFamilySpec p = zqhist::ElementHistoryModel(bytes);
        p.mesh.shellWords = 2 * 7 + 8 + 3;  // no surface strains
        zqhist::Plant(p.mesh);
        zqfreq::Family f(p);
        f.ExpectError(V7T_SOLID_STRAIN_HISTORY, At(0).User(2000), "No strain data in database!", 8);
        f.ExpectError(V7T_SHELL_STRAIN_HISTORY, At(0, 0).User(4000), "No strain data in database!", 8);
    }
}

// Words the records do not hold are not stored (code 8): the point words of beam records of six
// resultants, and the resultants of shell records whose flag leaves them out, where the words
// read would have been the next element's or the thickness and strains; what the records do
// hold still answers.
TEST(ElementHistory, WordsTheRecordsDoNotHoldAreNotStored) {
    for (int bytes : {4, 8}) {
        zqtest::PlotFamilySpec p = zqhist::ElementHistoryModel(bytes);
        p.mesh.beamWords = 6;
        p.mesh.controlOverrides[45] = 0;
        p.mesh.shellWords = 2 * 7 + 3 + 12;
        zqhist::Plant(p.mesh);
        zqfreq::Family f(p);
        for (int k = 0; k < 5; ++k)
            f.ExpectError(V7T_BEAM_AXIAL_STRESS_HISTORY + k, At(0, 0).User(3000), " no beam stresses in database!", 8);
        for (int k = 0; k < 8; ++k)
            f.ExpectError(V7T_SHELL_MX_HISTORY + k, At(0).User(4000), " no shell resultants in database!", 8);
        const auto force = Values(f, bytes, V7T_BEAM_T_SHEAR_RESULTANT_HISTORY, At(0).User(3001), 3);
        const auto inner = Values(f, bytes, V7T_SHELL_STRAIN_HISTORY, At(0, 1).User(4000), 18);
        for (int s = 0; s < 3; ++s) {
            EXPECT_EQ(force[s], double(Planted(s, zqhist::kBeam, 1, 2))) << bytes;
            for (int j = 0; j < 6; ++j) EXPECT_EQ(inner[6 * s + j], double(Planted(s, zqhist::kShell, 1, 17 + j)));
        }
    }
}

TEST(ElementHistory, LayoutVariantsAndNoStates) {
    for (int bytes : {4, 8}) {
        // Control word 43 stored as -1: no stress words, the plastic strain opens the solid record.
        zqtest::PlotFamilySpec p = zqhist::ElementHistoryModel(bytes);
        p.mesh.controlOverrides[43] = -1;
        zqfreq::Family f(p);
        const auto eps = Values(f, bytes, V7T_SOLID_EFFECTIVE_PLASTIC_STRAIN_HISTORY, At(0).User(2002), 3);
        for (int s = 0; s < 3; ++s) EXPECT_EQ(eps[s], double(Planted(s, zqhist::kSolid, 1, 0))) << bytes;

        // Without states the histories write nothing, even with a selector they would refuse.
        zqtest::PlotFamilySpec none = zqhist::ElementHistoryModel(bytes);
        none.mesh.numStates = 0;
        zqfreq::Family empty(none);
        Values(empty, bytes, V7T_SHELL_STRAIN_HISTORY, At(0, 3).User(4000), 0);
        Values(empty, bytes, V7T_BEAM_AXIAL_FORCE_HISTORY, At(0).User(3000), 0);
    }
}

TEST(ElementHistory, ControlWordsPlacingAWindowOutsideTheRecordAreRefused) {
    for (int bytes : {4, 8}) {
        // Solid records of 5 words cannot hold a strain tensor after the stress.
        zqtest::PlotFamilySpec p = zqhist::ElementHistoryModel(bytes);
        p.mesh.solidWords = 5;
        zqhist::Plant(p.mesh);
        zqfreq::Family f(p);
        f.ExpectError(V7T_SOLID_STRESS_HISTORY, At(0).User(2001), "Unrecognized file format!", 6);
        // A shell record too short for its points: ipt 0 already leaves it.
        zqtest::PlotFamilySpec q = zqhist::ElementHistoryModel(bytes);
        q.mesh.shellWords = 4;
        zqhist::Plant(q.mesh);
        zqfreq::Family g(q);
        g.ExpectError(V7T_SHELL_STRESS_HISTORY, At(0, 0).User(4000), "Unrecognized file format!", 6);
    }
}

TEST(ElementHistory, ShellGeometryWithoutShells) {
    zqtest::PlotFamilySpec p = zqhist::ElementHistoryModel(4);
    p.mesh.numShells = 0;
    p.mesh.shellRanges.clear();
    p.mesh.userNumbers = zqtest::UserNumberSection(p.mesh);
    zqhist::Plant(p.mesh);
    zqfreq::Family f(p);
    EXPECT_EQ(f.Get<std::int32_t>(V7T_NUM_SHELL, V7P_Parameter(), 1)[0], 0);
    f.ExpectError(V7T_SHELL_CONNECTIVITY_MAT, V7P_Parameter(),
                  "V7P_SHELL_CONNECTIVITY_MAT: no shell element in database!", 9);
    f.Get<std::int32_t>(V7T_SHELL_IDS, V7P_Parameter(), 0);
}

}  // namespace

namespace {

// A member cut short between requests: the history gives code 4, never the words of other states.
TEST(ElementHistory, AMemberCutShortBetweenRequestsIsNoticed) {
    zqfreq::Family f(zqhist::ElementHistoryModel(4));
    f.Get<float>(V7T_SHELL_MX_HISTORY, At(0).User(4000), 3);
    const std::string base = f.dir.path() + "/v7plot";
    struct stat st;
    ASSERT_EQ(::stat(base.c_str(), &st), 0);
    ASSERT_EQ(::truncate(base.c_str(), st.st_size / 2), 0);
    std::vector<float> buf(8);
    EXPECT_TRUE(zqtest::FailsWith(
        [&] { f.reader->GetData(V7T_SHELL_MX_HISTORY, reinterpret_cast<char*>(buf.data()), At(0).User(4000), false); },
        4))
        << "read a member cut short";
}

}  // namespace
