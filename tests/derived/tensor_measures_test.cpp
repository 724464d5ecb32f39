// Von Mises, principal and Tresca values through the chain: planted tensors on the stand-in reader
// for every class and rule, and planted stresses of a builder family through the front class.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "chain/fake_plot_reader.h"
#include "fixtures/element_family.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/derived/check_file_type.h"
#include "v7plotreader_cxx/chain/facade.h"
#include "v7plotreader_cxx/derived/processed_data.h"
#include <zqreader/v7plotreader.h>

namespace {

using Tensor = std::array<float, 6>;

// Repeated roots come from acos near +-1 on single-precision deviators: about 1e-4 of the tensor.
float Tolerance(const Tensor& t) {
    float scale = 0;
    for (float v : t) scale = std::max(scale, std::fabs(v));
    return 2e-4f * scale + 1e-7f;
}

// Hydrostatic -100, uniaxial +200 and -200, pure shear 50: one per element.
const std::vector<Tensor> kStresses = {
    {-100, -100, -100, 0, 0, 0}, {200, 0, 0, 0, 0, 0}, {-200, 0, 0, 0, 0, 0}, {0, 0, 0, 50, 0, 0}};
// Uniaxial 0.01, and the same tensors as strains scaled down.
const std::vector<Tensor> kStrains = {
    {0.01f, 0, 0, 0, 0, 0}, {0.002f, 0.002f, 0.002f, 0, 0, 0}, {-0.004f, 0, 0, 0, 0, 0}, {0, 0, 0, 0.003f, 0, 0}};

// The stand-in reader with tensors planted for every class and the time-history records.
class TensorReader : public FakePlotReader {
public:
    bool silent = false;
    bool GetData(V7P_DataType type, char* buf, const V7P_Parameter& p, bool wantDouble) override {
        if (silent && type == V7P_SHELL_STRESS) return true;  // answers without writing
        switch (type) {
        case V7P_SOLID_STRESS:
        case V7P_TSHELL_STRESS:
        case V7P_SHELL_STRESS:
        case V7P_SPH_STRESS:
        case V7T_SOLID_STRESS_HISTORY:
        case V7T_SHELL_STRESS_HISTORY: calls.push_back(FakeCall{type, p, wantDouble}); return Put(buf, kStresses);
        case V7P_SOLID_STRAIN:
        case V7P_TSHELL_STRAIN:
        case V7P_SHELL_STRAIN:
        case V7P_SPH_STRAIN: calls.push_back(FakeCall{type, p, wantDouble}); return Put(buf, kStrains);
        case V7P_NUM_TSHELL:
        case V7P_NUM_SPH:
        case V7T_NUM_STATES: {
            const int n = 4;
            std::memcpy(buf, &n, 4);
            return true;
        }
        default: return FakePlotReader::GetData(type, buf, p, wantDouble);
        }
    }

private:
    // Through the answer object, as every reader stores.
    static bool Put(char* buf, const std::vector<Tensor>& t) {
        zqcommon::Put(buf, 0, t.data(), static_cast<long long>(t.size() * sizeof(Tensor)));
        return true;
    }
};

struct TensorChain {
    TensorReader* raw = new TensorReader;
    std::unique_ptr<V7plotReaderFacade> facade{
        new V7plotReaderFacade(new V7plotReaderProcessedData(new V7plotReaderCheckFileType(raw)))};
    std::vector<float> Floats(int type, const V7P_Parameter& p = V7P_Parameter()) {
        const auto t = static_cast<V7P_DataType>(type);
        std::vector<float> out(static_cast<size_t>(facade->GetDataLength(t, p)), -999.0f);
        facade->GetData(t, reinterpret_cast<char*>(out.data()), p, false);
        return out;
    }
};

struct MeasureCase {
    int offset;  // from the von Mises stress type of the class
    std::vector<float> want;
};

TEST(TensorMeasures, EveryRuleOnEveryClass) {
    const float root3 = std::sqrt(3.0f);
    // Solids, thick shells and shells share the order of their types.
    const MeasureCase cases[] = {
        {0, {0, 200, 200, root3 * 50}},                               // von Mises stress
        {1, {0, 200, -200, root3 * 50}},                              // signed von Mises stress
        {2, {-100, 200, 0, 50}},                                      // 1st principal stress
        {3, {-100, 0, 0, 0}},                                         // 2nd
        {4, {-100, 0, -200, -50}},                                    // 3rd
        {5, {0, 100, 100, 50}},                                       // Tresca stress
        {8, {0.01f * 2 / 3, 0, 0.004f * 2 / 3, 0.003f * 2 / root3}},  // von Mises strain
        {9, {0.01f, 0, -0.004f, 0.003f * root3}},                     // signed von Mises strain: sqrt(3 |J2|)
        {10, {0.01f, 0.002f, 0, 0.003f}},                             // max principal strain
        {11, {0, 0.002f, 0, 0}},                                      // 2nd
        {12, {0, 0.002f, -0.004f, -0.003f}},                          // min
        {13, {0.005f, 0, 0.002f, 0.003f}},                            // Tresca strain
    };
    TensorChain chain;
    for (int first : {V7P_SOLID_VON_MISES_STRESS, V7P_TSHELL_VON_MISES_STRESS, V7P_SHELL_VON_MISES_STRESS})
        for (const MeasureCase& c : cases) {
            const std::vector<float> got = chain.Floats(first + c.offset);
            ASSERT_EQ(got.size(), c.want.size()) << first + c.offset;
            for (size_t e = 0; e < got.size(); ++e) {
                const Tensor& t = c.offset < 8 ? kStresses[e] : kStrains[e];
                EXPECT_NEAR(got[e], c.want[e], Tolerance(t)) << "type " << first + c.offset << " element " << e;
                // The von Mises strain is measured without the roots: the same bits as the
                // equivalent strain that comes with them.
                if (c.offset != 8) continue;
                float copy[6];
                std::memcpy(copy, t.data(), sizeof copy);
                double p1, p2, p3;
                float equivalent;
                V7plotReaderProcessedData::PrincipalStrains(copy, p1, p2, p3, equivalent);
                EXPECT_EQ(std::memcmp(&got[e], &equivalent, sizeof equivalent), 0) << "element " << e;
            }
        }
}

TEST(TensorMeasures, ParticlesAndTimeHistoryRecords) {
    const float root3 = std::sqrt(3.0f);
    struct Case {
        int type;
        std::vector<float> want;
        bool strain() const {
            return type >= V7P_SPH_VON_MISES_STRAIN && type <= V7P_SPH_SIGNED_VON_MISES_STRAIN
                       ? true
                       : type >= V7P_SPH_MAX_PRINCIPAL_STRAIN && type <= V7P_SPH_MIN_PRINCIPAL_STRAIN;
        }
    } cases[] = {
        {V7P_SPH_VON_MISES_STRESS, {0, 200, 200, root3 * 50}},
        {V7P_SPH_SIGNED_VON_MISES_STRESS, {0, 200, -200, root3 * 50}},
        {V7P_SPH_1ST_PRINCIPAL_STRESS, {-100, 200, 0, 50}},
        {V7P_SPH_3RD_PRINCIPAL_STRESS, {-100, 0, -200, -50}},
        {V7P_SPH_TRESCA_STRESS, {0, 100, 100, 50}},
        {V7P_SPH_VON_MISES_STRAIN, {0.01f * 2 / 3, 0, 0.004f * 2 / 3, 0.003f * 2 / root3}},
        {V7P_SPH_SIGNED_VON_MISES_STRAIN, {0.01f, 0, -0.004f, 0.003f * root3}},
        {V7P_SPH_MAX_PRINCIPAL_STRAIN, {0.01f, 0.002f, 0, 0.003f}},
        {V7P_SPH_2ND_PRINCIPAL_STRAIN, {0, 0.002f, 0, 0}},
        {V7P_SPH_MIN_PRINCIPAL_STRAIN, {0, 0.002f, -0.004f, -0.003f}},
        {V7T_SOLID_VON_MISES_STRESS_HISTORY, {0, 200, 200, root3 * 50}},
        {V7T_SHELL_VON_MISES_STRESS_HISTORY, {0, 200, 200, root3 * 50}},
    };
    TensorChain chain;
    for (const Case& c : cases) {
        const std::vector<float> got = chain.Floats(c.type);
        ASSERT_EQ(got.size(), c.want.size()) << c.type;
        for (size_t e = 0; e < got.size(); ++e)
            EXPECT_NEAR(got[e], c.want[e], Tolerance(c.strain() ? kStrains[e] : kStresses[e]))
                << c.type << " element " << e;
    }
}

TEST(TensorMeasures, VonMisesReadsTheWholeModelWhenAPartIsNamed) {
    TensorChain chain;
    V7P_Parameter part;
    part.ipart = 0;  // shells 0 and 2
    part.ist = 1;
    const std::vector<float> got = chain.Floats(V7P_SHELL_VON_MISES_STRESS, part);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FLOAT_EQ(got[0], 0);
    EXPECT_FLOAT_EQ(got[1], 200);
    bool asked = false;
    for (const FakeCall& c : chain.raw->calls)
        if (c.type == V7P_SHELL_STRESS) {
            asked = true;
            EXPECT_EQ(c.param.ipart, -1);
            EXPECT_EQ(c.param.ist, 1);
            EXPECT_FALSE(c.wantDouble);
        }
    EXPECT_TRUE(asked);
}

// An input that answers without writing is measured as zeros, never as an earlier request's tensors.
TEST(TensorMeasures, AnUntouchedInputMeasuresAsZeros) {
    TensorChain chain;
    EXPECT_FLOAT_EQ(chain.Floats(V7P_SHELL_VON_MISES_STRESS)[1], 200);
    chain.raw->silent = true;
    for (int type : {V7P_SHELL_VON_MISES_STRESS, V7P_SHELL_1ST_PRINCIPAL_STRESS})
        EXPECT_EQ(chain.Floats(type), std::vector<float>(4, 0.0f)) << type;
}

// Shell stresses planted per element and point in a builder family, read through the front class.
TEST(TensorMeasures, FrontClassAnswersMatchTheStoredStresses) {
    zqtest::TempDir dir{"derived"};
    zqfix::ElementFamilySpec spec;
    spec.numStates = 2;
    spec.numShells = 6;
    spec.shellWords = 2 * 7 + 8 + 4 + 1;  // two points of 6 stresses + 1 plastic, resultants, thicknesses, energy
    spec.shellPoints = 2;
    spec.shellFlags[2] = 1;
    spec.shellMats = {1, 2, 1, 2, 1, 2};
    spec.stateWord = [](int ist, int cls, int elem, int word) -> float {
        if (cls != zqfix::kShell || word % 7 == 6 || word >= 14) return 1.0f;
        // A deviatoric stress that grows with element, point and state.
        const float base = static_cast<float>((elem + 1) * (word / 7 + 1) * (ist + 1));
        const float t[6] = {3 * base, -base, 0.5f * base, 0.25f * base, 0, -0.5f * base};
        return t[word % 7];
    };
    const std::string base = zqfix::WriteElementFamily(dir.path(), spec);
    V7plotReader reader(base.c_str(), "v7plot");
    for (int ist = 0; ist < 2; ++ist)
        for (int ipt = 0; ipt < 2; ++ipt) {
            V7P_Parameter p;
            p.ist = ist;
            p.ipt = ipt;
            const auto stress = reader.GetDataTensorArray(V7P_SHELL_STRESS, p);
            const auto vm = reader.GetDataFloatArray(V7P_SHELL_VON_MISES_STRESS, p);
            const auto first = reader.GetDataFloatArray(V7P_SHELL_1ST_PRINCIPAL_STRESS, p);
            const auto third = reader.GetDataFloatArray(V7P_SHELL_3RD_PRINCIPAL_STRESS, p);
            ASSERT_EQ(vm.size(), 6u);
            for (size_t e = 0; e < 6; ++e) {
                const float* t = stress[e].components;
                const float b = static_cast<float>((e + 1) * (ipt + 1) * (ist + 1));
                ASSERT_FLOAT_EQ(t[0], 3 * b);
                const double m = (t[0] + t[1] + t[2]) / 3.0;
                const double sx = t[0] - m, sy = t[1] - m, sz = t[2] - m;
                const double j2 = t[3] * t[3] + t[4] * t[4] + t[5] * t[5] - sx * sy - sy * sz - sx * sz;
                EXPECT_NEAR(vm[e], std::sqrt(3 * j2), 1e-5 * vm[e]) << e;
                // The roots reproduce the invariants.
                const double trace = t[0] + t[1] + t[2];
                const float second = static_cast<float>(trace) - first[e] - third[e];
                EXPECT_GE(first[e], second - 1e-4f * b);
                EXPECT_GE(second, third[e] - 1e-4f * b);
                const double i2 = t[0] * t[1] + t[1] * t[2] + t[0] * t[2] - t[3] * t[3] - t[4] * t[4] - t[5] * t[5];
                EXPECT_NEAR(first[e] * second + second * third[e] + first[e] * third[e], i2, 1e-4 * b * b) << e;
            }
            // A part's answer is the whole model's picked out.
            p.ipart = 1;  // the shells of material 2
            const auto part = reader.GetDataFloatArray(V7P_SHELL_VON_MISES_STRESS, p);
            ASSERT_EQ(part.size(), 3u);
            for (size_t k = 0; k < 3; ++k) EXPECT_EQ(part[k], vm[2 * k + 1]);
        }
}

// The von Mises value as one tensor at a time computes it in single precision.
float ScalarVonMises(const float* x, bool signedValue) {
    const float trace = x[0] + x[1] + x[2];
    const float p = -trace / 3;
    const float sx = x[0] + p, sy = x[1] + p, sz = x[2] + p;
    const float j = x[3] * x[3] + x[4] * x[4] + x[5] * x[5] - sx * sy - sy * sz - sx * sz;
    const float q = std::sqrt(3 * std::fabs(j));
    return signedValue && trace < 0 ? -q : q;
}

// Four tensors at a time give the bits of one at a time: signs, magnitudes from 1e-3 to 1e6,
// zero and hydrostatic tensors, and a count that leaves tensors over after the last four.
TEST(TensorMeasures, VonMisesOfManyShellsHasTheBitsOfTheScalarForm) {
    constexpr int kShells = 1003;
    zqtest::TempDir dir{"derived"};
    zqfix::ElementFamilySpec spec;
    spec.numStates = 1;
    spec.numShells = kShells;
    spec.shellWords = 7;
    spec.stateWord = [](int, int cls, int elem, int word) -> float {
        if (cls != zqfix::kShell || word == 6) return 0.0f;
        if (elem % 97 == 5) return 0.0f;                          // zero tensor
        if (elem % 89 == 7) return word < 3 ? -250.5f : 0.0f;     // hydrostatic
        const unsigned h = static_cast<unsigned>(elem * 2654435761u + word * 40503u) >> 8;
        const float scale = std::pow(10.0f, static_cast<float>(elem % 10) - 3);
        return (static_cast<float>(h % 20001) - 10000.0f) * 1e-4f * scale;
    };
    const std::string base = zqfix::WriteElementFamily(dir.path(), spec);
    V7plotReader reader(base.c_str(), "v7plot");
    V7P_Parameter p;
    p.ist = 0;
    p.ipt = 0;
    const auto stress = reader.GetDataTensorArray(V7P_SHELL_STRESS, p);
    const auto plain = reader.GetDataFloatArray(V7P_SHELL_VON_MISES_STRESS, p);
    const auto withSign = reader.GetDataFloatArray(V7P_SHELL_SIGNED_VON_MISES_STRESS, p);
    ASSERT_EQ(stress.size(), static_cast<size_t>(kShells));
    ASSERT_EQ(plain.size(), stress.size());
    ASSERT_EQ(withSign.size(), stress.size());
    int negative = 0;
    for (size_t e = 0; e < stress.size(); ++e) {
        const float want = ScalarVonMises(stress[e].components, false);
        const float wantSigned = ScalarVonMises(stress[e].components, true);
        EXPECT_EQ(std::memcmp(&plain[e], &want, 4), 0) << e << ": " << plain[e] << " against " << want;
        EXPECT_EQ(std::memcmp(&withSign[e], &wantSigned, 4), 0) << e << ": " << withSign[e] << " against " << wantSigned;
        negative += std::signbit(wantSigned) ? 1 : 0;
    }
    EXPECT_GT(negative, kShells / 4);
}

// Thick shells of many strains: signs, magnitudes from 1e-7 to 1e3, diagonals of unlike sizes, zero
// and hydrostatic tensors, and an odd count.
class ManyStrains : public FakePlotReader {
public:
    static constexpr int kCount = 1001;
    std::vector<Tensor> strains;
    ManyStrains() {
        for (int e = 0; e < kCount; ++e) {
            Tensor t{};
            for (int w = 0; w < 6; ++w) {
                const unsigned h = static_cast<unsigned>(e * 2654435761u + w * 40503u) >> 8;
                t[w] = (static_cast<float>(h % 20001) - 10000.0f) * 1e-4f * std::pow(10.0f, float(e % 11) - 7);
            }
            // One diagonal term far above the others: the deviator's rounding to float shows.
            if (e % 3 == 1) t[0] *= 1000.0f;
            if (e % 97 == 5) t = Tensor{};
            if (e % 89 == 7) t = Tensor{-0.25f, -0.25f, -0.25f, 0, 0, 0};
            strains.push_back(t);
        }
    }
    bool GetData(V7P_DataType type, char* buf, const V7P_Parameter& p, bool wantDouble) override {
        if (type == V7P_NUM_TSHELL) {
            std::memcpy(buf, &kCount, 4);
            return true;
        }
        if (type != V7P_TSHELL_STRAIN) return FakePlotReader::GetData(type, buf, p, wantDouble);
        zqcommon::Put(buf, 0, strains.data(), static_cast<long long>(strains.size() * sizeof(Tensor)));
        return true;
    }
};

// Two tensors at a time give the bits of the equivalent strain that comes with the principal
// strains of each one.
TEST(TensorMeasures, VonMisesStrainOfManyElementsHasTheBitsOfTheScalarForm) {
    auto* raw = new ManyStrains;
    V7plotReaderFacade facade(new V7plotReaderProcessedData(new V7plotReaderCheckFileType(raw)));
    const V7P_Parameter p;
    std::vector<float> got(static_cast<size_t>(facade.GetDataLength(V7P_TSHELL_VON_MISES_STRAIN, p)), -1.0f);
    ASSERT_EQ(got.size(), raw->strains.size());
    ASSERT_TRUE(facade.GetData(V7P_TSHELL_VON_MISES_STRAIN, reinterpret_cast<char*>(got.data()), p, false));
    for (size_t e = 0; e < got.size(); ++e) {
        float copy[6];
        std::memcpy(copy, raw->strains[e].data(), sizeof copy);
        double p1, p2, p3;
        float equivalent;
        V7plotReaderProcessedData::PrincipalStrains(copy, p1, p2, p3, equivalent);
        EXPECT_EQ(std::memcmp(&got[e], &equivalent, sizeof equivalent), 0)
            << e << ": " << got[e] << " against " << equivalent;
    }
}

}  // namespace
