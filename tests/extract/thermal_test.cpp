// Nodal thermal and contact blocks: where each lies for the control words that move it, and
// what is refused when it is not stored.
#include "extract_test_util.h"
#include "fixtures/failure.h"

using namespace extract_test;

namespace {

constexpr int kNodes = 4;

struct Case {
    const char* what;
    int temperatureCode;
    int digits56;
    int w78, w79, w81;
    int type;
    int ipt;
    int offsetNodes;  // words after the region start, in nodes (times n)
    int width;        // words per node
};

std::vector<std::int32_t> Extra(int w78, int w79, int w81) {
    std::vector<std::int32_t> x(18, 0);
    x[78 - 64] = w78;
    x[79 - 64] = w79;
    x[81 - 64] = w81;
    return x;
}

}  // namespace

TEST(Thermal, BlocksLieWhereTheControlWordsPutThem) {
    const Case cases[] = {
        {"one temperature", 1, 0, 0, 0, 0, V7P_NODE_TEMPERATURE, -1, 0, 1},
        {"heat flux after temperature", 2, 0, 0, 0, 0, V7P_NODE_HEAT_FLUX, -1, 1, 3},
        {"rate after temperature and flux", 2, 1, 0, 0, 0, V7P_NODE_TEMPERATURE_DIVIDE_TIME, -1, 4, 1},
        {"third temperature slot", 3, 0, 0, 0, 0, V7P_NODE_TEMPERATURE, 2, 2, 1},
        {"flux after three slots", 3, 1, 0, 0, 0, V7P_NODE_HEAT_FLUX, -1, 3, 3},
        {"rate after three slots", 3, 1, 0, 0, 0, V7P_NODE_TEMPERATURE_DIVIDE_TIME, -1, 6, 1},
        {"mass scaling alone", 10, 0, 0, 0, 0, V7P_NODE_MASS_SCALING, -1, 0, 1},
        {"mass scaling after temperature", 11, 0, 0, 0, 0, V7P_NODE_MASS_SCALING, -1, 1, 1},
        {"residual force", 1, 11, 0, 0, 0, V7P_NODE_RESIDUAL_FORCE, -1, 2, 3},
        {"residual moment", 1, 11, 0, 0, 0, V7P_NODE_RESIDUAL_MOMENT, -1, 5, 3},
        {"penetration", 1, 10, 1, 0, 0, V7P_NODE_PENETRATION, -1, 7, 3},
        {"relative penetration", 0, 0, 2, 1, 1, V7P_NODE_RELATIVE_PENETRATION, -1, 3, 3},
        {"contact energy after both penetrations", 0, 0, 2, 1, 1, V7P_NODE_CONTACT_ENERGY_DENSITY, -1, 6, 1},
        {"kinetic energy density last", 0, 0, 2, 1, 1, V7P_NODE_KINETIC_ENERGY_DENSITY, -1, 7, 1},
        {"mass scaling after everything", 11, 11, 2, 1, 1, V7P_NODE_MASS_SCALING, -1, 1 + 1 + 6 + 6 + 1 + 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zqtest::PlotFamilySpec spec = NodeSpec(kNodes, 2);
        zqtest::MeshModel& m = spec.mesh;
        m.temperatureCode = c.temperatureCode;
        if (c.digits56) m.controlOverrides[56] = c.digits56;
        if (c.w78 || c.w79 || c.w81) m.extraControlWords = Extra(c.w78, c.w79, c.w81);
        Family f(spec);
        const int region = m.numGlobals + 1 + 3 * kNodes;
        V7P_Parameter p = At(1);
        p.ipt = c.ipt;
        const auto v = f.Get<float>(c.type, p, c.width * kNodes);
        for (int j = 0; j < c.width * kNodes; ++j) EXPECT_EQ(v[j], Word(1, region + c.offsetNodes * kNodes + j)) << j;
        // The node range the buffer was sized for is honoured.
        p.idmin = 1;
        p.idmax = 2;
        const auto r = f.Get<float>(c.type, p, c.width * kNodes, -1.0f);
        EXPECT_EQ(r[0], Word(1, region + c.offsetNodes * kNodes + c.width));
        EXPECT_EQ(r[2 * c.width], -1.0f);
    }
}

TEST(Thermal, RateAfterVelocitiesWithoutCoordinates) {
    zqtest::PlotFamilySpec spec = NodeSpec(kNodes, 2);
    spec.mesh.temperatureCode = 1;
    spec.mesh.coordFlag = 0;
    spec.mesh.controlOverrides[56] = 1;
    Family f(spec);
    const int velocities = spec.mesh.numGlobals + 1 + kNodes;  // after the temperatures
    const auto v = f.Get<float>(V7P_NODE_TEMPERATURE_DIVIDE_TIME, At(0), kNodes);
    EXPECT_EQ(v[0], Word(0, velocities + 3 * kNodes));
}

TEST(Thermal, DoubleTemperaturesInEveryLayout) {
    for (int layout : {0, 1, 2}) {
        zqtest::PlotFamilySpec spec = NodeSpec(kNodes, 2);
        spec.format.wordBytes = layout == 2 ? 8 : 4;
        spec.format.bigEndian = layout == 1;
        spec.mesh.temperatureCode = 3;
        Family f(spec);
        V7P_Parameter p = At(1);
        p.ipt = 1;
        const auto d = f.Get<double>(V7P_NODE_TEMPERATURE_DOUBLE, p, kNodes);
        const int region = spec.mesh.numGlobals + 1 + 3 * kNodes;
        for (int i = 0; i < kNodes; ++i) EXPECT_EQ(d[i], double(Word(1, region + kNodes + i))) << layout;
    }
}

TEST(Thermal, Refusals) {
    zqtest::PlotFamilySpec spec = NodeSpec(kNodes, 2);
    spec.mesh.temperatureCode = 3;
    Family f(spec);
    struct Refusal {
        int type;
        V7P_Parameter p;
        const char* message;
        int code;
    } cases[] = {
        {V7P_NODE_TEMPERATURE, At(-1), "needs ist!", 3},
        {V7P_NODE_TEMPERATURE, At(2), "ist exceeds range!", 3},
        {V7P_NODE_TEMPERATURE_DOUBLE, At(-1), "V7P_NODE_TEMPERATURE needs ist!", 3},
        {V7P_NODE_TEMPERATURE, At(0), "ipt exceeds range!", 3},  // three slots need ipt
        {V7P_NODE_HEAT_FLUX, At(-2), "V7P_NODE_HEAT_FLUX needs ist!", 3},
        {V7P_NODE_HEAT_FLUX, At(2), "V7P_NODE_HEAT_FLUX: ist exceeds range!", 3},
        {V7P_NODE_PENETRATION, At(0), "No penetrations in Database", 8},
        {V7P_NODE_CONTACT_ENERGY_DENSITY, At(0), "No contact energy density in Database", 8},
        {V7P_NODE_MASS_SCALING, At(0), "No mass scaling in Database", 8},
        {V7P_NODE_RESIDUAL_FORCE, At(0), "No residual force in Database", 8},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(zqtest::FailsWith(Asking(f.reader(), c.type, c.p), c.code, c.message)) << c.type;
    }
}
