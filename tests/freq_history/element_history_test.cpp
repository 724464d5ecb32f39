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
#include "v7plotreader_cxx/core/datatype_catalog.h"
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

// The ordinary element items of a time-history database read records of every element in the
// ordinary layout, which its states do not hold: each result of the four classes, the measures
// derived from it and its history of the ordinary kind are refused as not stored (code 8, naming
// the V7T_ items) before a byte is written, and each flag of them answers 0, in both word sizes
// and both precisions; the V7T_ items keep answering the planted words.
TEST(ElementHistory, OrdinaryElementItemsAreNotStoredWhileTheV7TItemsAnswer) {
    // Results, strains and measures of solids, thick shells, beams and shells, then the histories.
    const std::pair<int, int> ordinary[] = {{V7P_SOLID_STRESS, V7P_SOLID_HISTORY_VAR},
                                            {V7P_TSHELL_STRESS, V7P_TSHELL_HISTORY_VAR},
                                            {V7P_BEAM_AXIAL_FORCE, V7P_BEAM_INTERNAL_ENERGY_DENSITY},
                                            {V7P_SHELL_STRESS, V7P_SHELL_HISTORY_VAR},
                                            {V7P_SHELL_MX, V7P_SHELL_INTERNAL_ENERGY_DENSITY},
                                            {V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN_HISTORY, V7P_SHELL_INTERNAL_ENERGY_DENSITY_HISTORY},
                                            {V7P_SOLID_STRESS_HISTORY, V7P_SHELL_THERMAL_STRAIN_HISTORY}};
    // Every flag of those classes but the id flags.
    const std::pair<int, int> flags[] = {{V7P_HAS_SOLID_STRESS, V7P_HAS_SOLID_HISTORY_VAR},
                                         {V7P_HAS_TSHELL_STRESS, V7P_HAS_TSHELL_HISTORY_VAR},
                                         {V7P_HAS_BEAM_AXIAL_FORCE, V7P_HAS_BEAM_HISTORY_VAR},
                                         {V7P_HAS_SHELL_STRESS, V7P_HAS_SHELL_INTERNAL_ENERGY_DENSITY}};
    for (int bytes : {4, 8}) {
        SCOPED_TRACE(std::to_string(bytes) + "-byte words");
        zqtest::PlotFamilySpec spec = zqhist::ElementHistoryModel(bytes);
        spec.mesh.tshellRanges = {{1, 1}};
        zqhist::Plant(spec.mesh);
        zqfreq::Family f(spec);
        V7plotReader r((f.dir.path() + "/v7plot").c_str(), "v7plot");
        r.SetMessageLevel(V7P_MESSAGE_NORMAL);
        int refused = 0;
        for (const auto& run : ordinary)
            for (int type = run.first; type <= run.second; ++type) {
                const zqreader::DataTypeRow* row = zqreader::CatalogRow(type);
                const std::string name = row != nullptr ? row->name : "";
                if (name.empty() || name.find("CENTROID") != std::string::npos) continue;
                // A history names its element by the user id of its class.
                const int iuser = name.find("TSHELL") != std::string::npos  ? 5000
                                  : name.find("SOLID") != std::string::npos ? 2001
                                  : name.find("BEAM") != std::string::npos  ? 3001
                                                                            : 4000;
                for (bool wantDouble : {false, true}) {
                    std::vector<unsigned char> buf(4096, 0xA5);
                    const auto failure = zqtest::FailureOf([&] {
                        r.GetData(static_cast<V7P_DataType>(type), reinterpret_cast<char*>(buf.data()),
                                  At(1, 0, 0).User(iuser), wantDouble);
                    });
                    // The double-precision reader leaves the derived items without a body (code 2).
                    if (wantDouble && failure && failure->code == 2) continue;
                    ASSERT_TRUE(failure.has_value()) << "type " << type << (wantDouble ? ", want-double" : "");
                    EXPECT_EQ(failure->code, 8) << "type " << type << ": " << failure->text;
                    // Measures of the node coordinates are refused for them (the states hold the
                    // plotted nodes alone).
                    const bool nodal = failure->text.find("node coordinates") != std::string::npos;
                    if (!nodal) EXPECT_NE(failure->text.find("V7T_"), std::string::npos) << "type " << type << ": " << failure->text;
                    EXPECT_EQ(buf, std::vector<unsigned char>(4096, 0xA5)) << "type " << type;
                    ++refused;
                }
            }
        EXPECT_GT(refused, 100);
        for (const auto& run : flags)
            for (int flag = run.first; flag <= run.second; ++flag)
                for (int ist : {0, 2})
                    for (bool wantDouble : {false, true}) {
                        unsigned char held = 0xA5;
                        ASSERT_TRUE(r.GetData(static_cast<V7P_DataType>(flag), reinterpret_cast<char*>(&held),
                                              At(ist), wantDouble));
                        EXPECT_EQ(held, 0) << "flag " << flag << " ist " << ist << (wantDouble ? ", want-double" : "");
                    }
        // The ids stay, and so does the strain the V7T_ histories read.
        EXPECT_TRUE(r.GetDataBool(V7P_HAS_SHELL_IDS, At(0)));
        EXPECT_TRUE(r.GetDataBool(V7P_HAS_STRAIN, At(0)));
        for (const ValueCase& c : ValueCases()) {
            const std::size_t k = c.words.size();
            const auto narrow = zqfreq::Ask<float>(r, c.type, At(0, c.ipt).User(c.iuser), 3 * k);
            const auto wide = zqfreq::Ask<double>(r, c.type, At(0, c.ipt).User(c.iuser), 3 * k);
            for (int s = 0; s < 3; ++s)
                for (std::size_t j = 0; j < k; ++j) {
                    const float planted = Planted(s, c.cls, c.q, c.words[j]);
                    EXPECT_EQ(narrow[s * k + j], planted) << "item " << c.type << " state " << s << " word " << j;
                    EXPECT_EQ(wide[s * k + j], double(planted)) << "item " << c.type << " state " << s << " word " << j;
                }
        }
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
