// Moving between the roads through the front class: each road keeps its reader while the host
// alternates, Close ends both, and double mode never outlives a request.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>

#include "double_family.h"
#include "platform/wide_path.h"

namespace {

using zqdouble::Ask;

// Node coordinates of state ist: doubles with want-double, floats without. The request must answer
// true and write every value (the room starts as NaN, which no planted coordinate is).
template <class T>
std::vector<T> NodeCoordinates(V7plotReader& r, int ist, int n) {
    std::vector<T> out(3 * static_cast<std::size_t>(n), std::numeric_limits<T>::quiet_NaN());
    V7P_Parameter p;
    p.ist = ist;
    EXPECT_TRUE(r.GetData(V7P_NODE_COORDINATES, reinterpret_cast<char*>(out.data()), p, sizeof(T) == 8))
        << "state " << ist;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (std::isnan(out[i])) {
            ADD_FAILURE() << "state " << ist << ": value " << i << " not written";
            break;
        }
    return out;
}
std::vector<double> Coordinates(V7plotReader& r, int ist, int n) { return NodeCoordinates<double>(r, ist, n); }
std::vector<float> CoordinatesSingle(V7plotReader& r, int ist, int n) { return NodeCoordinates<float>(r, ist, n); }

// The base model written as an 8-byte family in words of one of the wide layouts, and a reader of it.
struct WideFamily {
    zqtest::TempDir dir;
    zqtest::PlotFamilySpec spec = zqdouble::BaseModel();
    int n = spec.mesh.numNodes;
    std::string base;
    V7plotReader reader;
    WideFamily(const char* tag, std::size_t layout)
        : dir(tag), base(zqdouble::WriteFamily(dir, "m.v7p", spec, 8, &zqdouble::WideLayouts()[layout])),
          reader(base.c_str(), "v7plot") {}
};

// The same model in 4-byte words, read on the single road only: what the 8-byte family must answer.
std::vector<float> FourByteCoordinates(const zqtest::TempDir& dir, const zqtest::PlotFamilySpec& spec, int ist) {
    V7plotReader narrow(zqdouble::WriteFamily(dir, "narrow.v7p", spec, 4).c_str(), "v7plot");
    return CoordinatesSingle(narrow, ist, spec.mesh.numNodes);
}

TEST(RoadSwitch, SingleAfterDoubleAnswersAlike) {
    WideFamily f("double-switch", 1);  // byte-swapped: the flags matter
    V7plotReader& reader = f.reader;
    const int n = f.n;
    const std::vector<float> single = CoordinatesSingle(reader, 1, n);
    EXPECT_EQ(single, FourByteCoordinates(f.dir, f.spec, 1));
    EXPECT_NE(single, FourByteCoordinates(f.dir, f.spec, 2)) << "the states must differ for the check to hold";
    const std::vector<double> wide = Coordinates(reader, 1, n);
    for (std::size_t i = 0; i < single.size(); ++i) EXPECT_EQ(wide[i], double(single[i])) << i;
    // Back to the chain: the length and a single answer are answered by the chain.
    EXPECT_EQ(reader.GetDataLength(V7P_NODE_COORDINATES, V7P_Parameter()), n);
    EXPECT_EQ(CoordinatesSingle(reader, 1, n), single);
    EXPECT_EQ(Coordinates(reader, 1, n), wide);
}

TEST(RoadSwitch, AlternatingHostKeepsBothReaders) {
    WideFamily f("double-alternate", 0);
    V7plotReader& reader = f.reader;
    const int n = f.n;
    const std::vector<float> single = CoordinatesSingle(reader, 1, n);
    const std::vector<double> wide = Coordinates(reader, 1, n);
    // Neither road opens the family again: both go on answering once its files are gone.
    std::vector<std::string> members;
    for (const auto& entry : std::filesystem::directory_iterator(f.dir.path())) members.push_back(entry.path());
    for (const std::string& member : members) ASSERT_EQ(std::remove(member.c_str()), 0) << member;
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(CoordinatesSingle(reader, 1, n), single) << round;
        EXPECT_EQ(Coordinates(reader, 1, n), wide) << round;
    }
}

// Close ends both roads for every copy: no request opens the family again behind the host's back.
TEST(RoadSwitch, CloseEndsBothRoadsForEveryCopy) {
    WideFamily f("double-close", 0);
    V7plotReader& reader = f.reader;
    const int n = f.n;
    CoordinatesSingle(reader, 1, n);
    Coordinates(reader, 1, n);
    V7plotReader copy(reader);
    reader.Close();
    V7P_Parameter p;
    p.ist = 1;
    for (V7plotReader* r : {&reader, &copy})
        for (bool wantDouble : {false, true, false}) {
            const zqdouble::Answer refused = Ask(*r, V7P_NODE_COORDINATES, p, wantDouble);
            EXPECT_FALSE(refused.ok);
            EXPECT_EQ(refused.code, 4);
            EXPECT_TRUE(refused.bytes.empty()) << "wrote into the buffer";
        }
}

TEST(RoadSwitch, AFailedDoubleRequestLeavesDoubleMode) {
    WideFamily f("double-throw", 1);
    V7plotReader& reader = f.reader;
    const int n = f.n;
    const std::vector<double> before = Coordinates(reader, 1, n);
    V7P_Parameter bad;
    bad.ist = 99;
    const zqdouble::Answer refused = Ask(reader, V7P_NODE_COORDINATES, bad, true);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.code, 3);
    EXPECT_EQ(Coordinates(reader, 1, n), before);
    // The single road after the failure still converts the swapped words.
    const std::vector<float> single = CoordinatesSingle(reader, 1, n);
    for (std::size_t i = 0; i < single.size(); ++i) EXPECT_EQ(before[i], double(single[i])) << i;
}

TEST(RoadSwitch, ANonLatinWidePathStaysWholeAcrossSwitches) {
    zqtest::TempDir dir{"double-wide"};
    const zqtest::PlotFamilySpec spec = zqdouble::BaseModel();
    const int n = spec.mesh.numNodes;
    const std::string base = zqdouble::WriteFamily(dir, "модель-δ.v7p", spec, 8, &zqdouble::WideLayouts()[0]);
    const std::wstring wide = zqplatform::Utf8ToWide(base);
    V7plotReader reader(wide.c_str(), "v7plot");
    const std::vector<double> first = Coordinates(reader, 2, n);
    const std::vector<float> single = CoordinatesSingle(reader, 2, n);
    for (std::size_t i = 0; i < single.size(); ++i) EXPECT_EQ(first[i], double(single[i])) << i;
    EXPECT_EQ(Coordinates(reader, 2, n), first);
    // And through the widening road on a 4-byte family at such a path.
    const std::string narrowBase = zqdouble::WriteFamily(dir, "модель-4.v7p", spec, 4);
    V7plotReader narrow(zqplatform::Utf8ToWide(narrowBase).c_str(), "v7plot");
    EXPECT_EQ(Coordinates(narrow, 2, n), first);
}

TEST(RoadSwitch, HostReadsTitlePartsTimesNodesAndShellStressesInDouble) {
    zqtest::TempDir dir{"double-host"};
    const zqtest::PlotFamilySpec spec = zqdouble::BaseModel();
    const std::string wideBase = zqdouble::WriteFamily(dir, "w.v7p", spec, 8, &zqdouble::WideLayouts()[0]);
    V7plotReader reader(wideBase.c_str(), "v7plot");
    const V7P_Parameter whole;
    char title[80] = {};
    reader.GetData(V7P_TITLE, title, whole, true);
    EXPECT_STREQ(title, "BUILDER MODEL");
    std::vector<char> names(88 * 3);
    reader.GetData(V7P_PART_NAME_STRUCT, names.data(), whole, true);
    std::int64_t id;
    std::memcpy(&id, names.data() + 88 + 80, 8);
    EXPECT_EQ(std::string(names.data() + 88).rfind("SECOND PART", 0), 0u);
    EXPECT_EQ(id, 2);
    std::vector<double> times(spec.mesh.numStates);
    reader.GetData(V7P_TIMES, reinterpret_cast<char*>(times.data()), whole, true);
    for (int s = 0; s < spec.mesh.numStates; ++s) EXPECT_EQ(times[s], double(zqtest::StateTime(s)));
    std::int64_t shells = 0;
    reader.GetData(V7P_NUM_SHELL, reinterpret_cast<char*>(&shells), whole, true);
    EXPECT_EQ(shells, spec.mesh.numShells);
    std::vector<double> stress(6 * static_cast<std::size_t>(shells));
    V7P_Parameter p;
    p.ist = 2;
    p.ipt = 0;
    reader.GetData(V7P_SHELL_STRESS, reinterpret_cast<char*>(stress.data()), p, true);
    std::vector<float> single(stress.size());
    reader.GetData(V7P_SHELL_STRESS, reinterpret_cast<char*>(single.data()), p, false);
    for (std::size_t i = 0; i < stress.size(); ++i) {
        EXPECT_EQ(stress[i], double(single[i])) << i;
        EXPECT_NE(stress[i], 0.0) << i;
    }
}

}  // namespace
