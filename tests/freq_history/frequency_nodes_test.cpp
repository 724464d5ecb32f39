// Frequencies and nodal responses of frequency-domain families, both halves of complex ones, in
// 4-byte and 8-byte answers from both readers.
#include "freq_test_support.h"

using namespace zqfreq;

namespace {

// Plants state words by position in small frequency-domain families, asks a reader for nodal
// displacements, velocities and accelerations, and compares the answers with the words they should
// come from. Expected turns a request into a word index and CheckNodes holds a whole answer
// against it, while the first test drives both over family kinds, word sizes, quantities and
// options. The other tests cover refusals, an absent block, id ranges and the frequency list.
constexpr int kNodes = 4;

// What node item of quantity q answers for node i, component j of state ist.
double Expected(int fileType, bool complex, int q, int option, int ist, int i, int j) {
    const int k = complex ? 2 : 1;
    // Only option 2 of a complex family selects the second half; options 0 and 1 give the same
    // values, and a real family gives its one block under all three.
    const bool imaginary = complex && option == 2;
    // Word 0 is skipped, and each quantity then takes 12 words, or 24 when complex. Complex, q =
    // 1, option 2, node 2, component 1 gives 1 + 24 + 12 + 6 + 1 = 44.
    const std::int64_t w = 1 + q * 3 * kNodes * k + (imaginary ? 3 * kNodes : 0) + 3 * i + j;
    double v = NodeWord(ist, w);
    // For these two types the first quantity is the stored word minus the node's coordinate,
    // except in the imaginary half.
    if (q == 0 && (fileType == 21 || fileType == 23) && !imaginary) v -= zqtest::NodeCoord(i, j);
    return v;
}

struct NodeCase {
    int fileType;
    bool complex;
};

template <class T>
void CheckNodes(Family& f, const NodeCase& nc, int type, int q, int option, int ist, int answeredIst) {
    const auto got = f.Get<T>(type, At(ist, -1).Option(option), 3 * kNodes);
    for (int i = 0; i < kNodes; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(double(got[3 * i + j]), Expected(nc.fileType, nc.complex, q, option, answeredIst, i, j))
                << "type " << type << " ft " << nc.fileType << " option " << option << " node " << i << "/" << j;
}

TEST(FrequencyNodes, EveryKindQuantityAndOptionAnswersItsBlock) {
    const NodeCase cases[] = {{21, true}, {21, false}, {22, false}, {23, false}, {24, false}, {32, false}};
    for (const NodeCase& nc : cases) {
        for (int bytes : {4, 8}) {
            zqfix::ElementFamilySpec spec = FrequencyModel(nc.fileType, nc.complex);
            spec.format.wordBytes = bytes;
            Family f(spec);
            const bool oneState = nc.fileType == 24 || nc.fileType == 32;
            for (int q = 0; q < 3; ++q)
                for (int option : {0, 1, 2}) {
                    // Types 24 and 32 must answer from state 0 even when asked for state 7.
                    const int ist = oneState ? 7 : 2;
                    const int answered = oneState ? 0 : 2;
                    // The plain items answer in the file's word size, the DOUBLE items in 8 bytes
                    // from both readers. Adding q relies on the three enumerators of each group
                    // being consecutive.
                    if (bytes == 4)
                        CheckNodes<float>(f, nc, V7P_FREQUENCY_NODE_DISPLACEMENTS + q, q, option, ist, answered);
                    else
                        CheckNodes<double>(f, nc, V7P_FREQUENCY_NODE_DISPLACEMENTS + q, q, option, ist, answered);
                    CheckNodes<double>(f, nc, V7P_FREQUENCY_NODE_DISPLACEMENTS_DOUBLE + q, q, option, ist, answered);
                }
        }
    }
}

TEST(FrequencyNodes, RefusalsInTheirOrder) {
    Family f(FrequencyModel(22, false));
    const char* single = "V7P_FREQUENCY_NODE_VELOCITIES_SINGLE";
    const char* wide = "V7P_FREQUENCY_NODE_ACCELERATIONS";
    f.ExpectError(V7P_FREQUENCY_NODE_VELOCITIES, At(-1), std::string(single) + " needs ist!", 3);
    f.ExpectError(V7P_FREQUENCY_NODE_VELOCITIES, At(3), std::string(single) + ": ist exceeds range!", 3);
    // Both ist and option are out of range here, and the error must name ist, which fixes the
    // order of the checks.
    f.ExpectError(V7P_FREQUENCY_NODE_VELOCITIES, At(-2, -1).Option(7), std::string(single) + ": ist exceeds range!", 3);
    for (int option : {3, -1})
        f.ExpectError(V7P_FREQUENCY_NODE_ACCELERATIONS_DOUBLE, At(1, -1).Option(option),
                      std::string(wide) + ": option exceeds range!", 3);

    Family fatigue(FrequencyModel(25, false));
    fatigue.ExpectError(V7P_FREQUENCY_NODE_DISPLACEMENTS, At(0),
                        "V7P_FREQUENCY_NODE_DISPLACEMENTS_SINGLE doesn't exist!", 8);
    fatigue.ExpectError(V7P_FREQUENCY_NODE_DISPLACEMENTS_DOUBLE, At(0),
                        "V7P_FREQUENCY_NODE_DISPLACEMENTS doesn't exist!", 8);
}

TEST(FrequencyNodes, AbsentBlockKeepsTheBufferAndIdRangeAnswersASlice) {
    zqfix::ElementFamilySpec spec = FrequencyModel(23, false);
    spec.nodeFlags[1] = 0;
    Family f(spec);
    std::vector<unsigned char> buf(64, 0x5A);
    // A full answer would take 48 bytes (4 nodes, 3 floats each), so a write would show in the
    // 64-byte pattern.
    f.reader->GetData(V7P_FREQUENCY_NODE_VELOCITIES, reinterpret_cast<char*>(buf.data()), At(1), false);
    for (unsigned char b : buf) EXPECT_EQ(b, 0x5A);

    V7P_Parameter p = At(1);
    p.idmin = 1;
    p.idmax = 2;
    // The range is zero-based and inclusive: 1 to 2 gives 6 values, with node 1 at the start of
    // the buffer.
    const auto got = f.Get<float>(V7P_FREQUENCY_NODE_DISPLACEMENTS, p, 6);
    const NodeCase nc{23, false};
    for (int i = 1; i <= 2; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(double(got[3 * (i - 1) + j]), Expected(nc.fileType, false, 0, 0, 1, i, j));
    p.idmax = 4;
    f.ExpectError(V7P_FREQUENCY_NODE_DISPLACEMENTS, p, "idmax exceeds range", 3);
}

TEST(FrequencyNodes, CountAndListOfFrequencies) {
    for (int ft : {11, 21, 22, 26, 32}) {
        Family f(FrequencyModel(ft, false));
        EXPECT_EQ(f.Get<std::int32_t>(V7P_NUM_FREQUENCY, At(0), 1)[0], 3) << ft;
        const auto times = f.Get<float>(V7P_FREQUENCIES, At(0), 3);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(times[i], zqtest::StateTime(i)) << ft;
    }
    // Times that repeat over four states must count as two frequencies, 10 and 20, in type 27.
    auto fieldPoints = [](zqtest::PlotFamilySpec& p) {
        p.mesh.numStates = 4;
        p.mesh.times = {10, 20, 10, 20};
    };
    zqfix::ElementFamilySpec spec = FrequencyModel(27, false);
    spec.numStates = 4;
    Family f(spec, fieldPoints);
    EXPECT_EQ(f.Get<std::int32_t>(V7P_NUM_FREQUENCY, At(0), 1)[0], 2);
    EXPECT_EQ(f.Get<float>(V7P_FREQUENCIES, At(0), 2), (std::vector<float>{10, 20}));
    // A null buffer must be accepted without an exception.
    EXPECT_NO_THROW(f.reader->GetData(V7P_FREQUENCIES, nullptr, At(0), false));

    spec.format.wordBytes = 8;
    Family wide(spec, fieldPoints);
    EXPECT_EQ(wide.Get<std::int64_t>(V7P_NUM_FREQUENCY, At(0), 1)[0], 2);
    EXPECT_EQ(wide.Get<double>(V7P_FREQUENCIES, At(0), 2), (std::vector<double>{10, 20}));

    Family plain(FrequencyModel(1, false));
    // A family that lists no frequencies: the count says so (its one value), the list is empty.
    EXPECT_EQ(plain.Get<std::int32_t>(V7P_NUM_FREQUENCY, At(0), 1)[0], 0);
    EXPECT_EQ(plain.Get<float>(V7P_FREQUENCIES, At(0), 0).size(), 0u);  // sentinel checked
}

}  // namespace
