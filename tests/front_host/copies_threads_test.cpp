// Copies of one reader share its implementation; on several threads at once they take turns, so
// that every answer equals the answer of one thread alone. Separate readers still run side by side.

#include <gtest/gtest.h>

#include <zqreader/binout.h>
#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/binout_builder.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/request_params.h"

namespace {

constexpr int kThreads = 6;

// Runs `round` on kThreads threads, each with its own copy of `shared`, `rounds` times each (the
// second argument varies where a round starts). Answers the number of rounds that answered other
// than one thread alone does, or failed.
template <class Reader>
int RunOnCopies(const Reader& shared, int rounds, const std::function<bool(Reader&, int)>& roundRight) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            Reader mine = shared;
            for (int i = 0; i < rounds; ++i) {
                try {
                    if (!roundRight(mine, t + i)) ++wrong;
                } catch (...) {
                    ++wrong;
                }
            }
        });
    for (std::thread& th : threads) th.join();
    return wrong.load();
}

using zqtest::At;

// Counts, times and every state's node coordinates, through GetData and the typed getters.
using PlotAnswers = std::vector<std::vector<char>>;

template <class T>
std::vector<char> Bytes(const std::vector<T>& v) {
    std::vector<char> b(v.size() * sizeof(T));
    if (!b.empty()) std::memcpy(b.data(), v.data(), b.size());
    return b;
}

PlotAnswers AskPlot(V7plotReader& r, int start, int states) {
    PlotAnswers out;
    out.push_back(Bytes(
        std::vector<int>{r.GetDataInt(V7P_NUM_STATES, V7P_Parameter()), r.GetDataInt(V7P_NUM_NODES, V7P_Parameter())}));
    out.push_back(Bytes(r.GetDataFloatArray(V7P_TIMES, V7P_Parameter())));
    // Each thread walks the states from its own start, so that neighbours ask other states.
    std::vector<std::vector<char>> coordinates(static_cast<std::size_t>(states));
    for (int k = 0; k < states; ++k) {
        const int s = (start + k) % states;
        if (k % 2 == 0) {
            coordinates[static_cast<std::size_t>(s)] = Bytes(r.GetDataVectorArray(V7P_NODE_COORDINATES, At(s)));
        } else {
            std::vector<float> xyz(static_cast<std::size_t>(3 * r.GetDataInt(V7P_NUM_NODES, V7P_Parameter())));
            r.GetData(V7P_NODE_COORDINATES, reinterpret_cast<char*>(xyz.data()), At(s), false);
            coordinates[static_cast<std::size_t>(s)] = Bytes(xyz);
        }
    }
    out.insert(out.end(), coordinates.begin(), coordinates.end());
    return out;
}

TEST(CopiesOnThreads, PlotReaderCopiesAnswerAsOneThread) {
    zqtest::TempDir dir{"front_host_threads"};
    zqtest::PlotFamilySpec spec;
    spec.mesh.numNodes = 4000;
    spec.mesh.numStates = 6;
    const std::string base = dir.file("threads_v7plot");
    zqtest::WritePlotFamily(spec, base);
    V7plotReader reader(base.c_str(), "v7plot");
    const PlotAnswers want = AskPlot(reader, 0, spec.mesh.numStates);
    ASSERT_EQ(want.size(), 2u + static_cast<std::size_t>(spec.mesh.numStates));
    ASSERT_EQ(want.back().size(), 4000u * 12u);

    const std::function<bool(V7plotReader&, int)> round = [&](V7plotReader& r, int start) {
        return AskPlot(r, start, spec.mesh.numStates) == want;
    };
    EXPECT_EQ(RunOnCopies(reader, 40, round), 0);

    // Separate readers of the same family, one per thread, still answer alike.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            V7plotReader own(base.c_str(), "v7plot");
            for (int i = 0; i < 10; ++i)
                if (AskPlot(own, t + i, spec.mesh.numStates) != want) ++wrong;
        });
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Histories of two branches and one x axis: every GetData sets the branch, the id and the
// component of the shared navigation state.
struct BinoutQuestion {
    BINOUT_DataType type;
    int id;
    int interfaceId;
};

const BinoutQuestion kQuestions[] = {
    {BINOUT_NODOUT_X_DISPLACEMENT, 101, 0}, {BINOUT_NCFORC_X_FORCE, 200, 1},
    {BINOUT_NODOUT_Y_DISPLACEMENT, 103, 0}, {BINOUT_NODOUT_TIME, 0, 0},
    {BINOUT_NCFORC_Y_FORCE, 201, 1},        {BINOUT_NODOUT_X_DISPLACEMENT, 102, 0},
    {BINOUT_NCFORC_X_FORCE, 201, 1},
};
constexpr int kQuestionCount = sizeof(kQuestions) / sizeof(kQuestions[0]);

std::vector<double> Ask(BinoutReader& r, const BinoutQuestion& q) {
    BINOUT_Parameter p{};
    p.id = q.id;
    p.interface_id = q.interfaceId;
    std::vector<double> y;
    if (!r.GetData(q.type, reinterpret_cast<char*>(&y), p)) y.assign(1, -1.0);
    return y;
}

TEST(CopiesOnThreads, BinoutReaderCopiesAnswerAsOneThread) {
    zqtest::TempDir dir{"front_host_binout"};
    zqtest::BinoutBuilder b;
    zqtest::BinoutBranchSpec nodout;
    nodout.states = 40;
    zqtest::AddBinoutBranch(b, nodout);
    zqtest::BinoutBranchSpec slave;
    slave.path = "/ncforc/s_000001";
    slave.ids = {200, 201};
    slave.components = {"x_force", "y_force", "z_force", "pressure", "x", "y", "z"};
    slave.states = 40;
    zqtest::AddBinoutBranch(b, slave);
    const std::vector<std::string> members = b.Write(dir.path(), {"binout"});
    BinoutReader reader(members.front().c_str());

    std::vector<std::vector<double>> want;
    for (const BinoutQuestion& q : kQuestions) {
        want.push_back(Ask(reader, q));
        ASSERT_EQ(want.back().size(), 40u) << q.type << " id " << q.id;
    }
    // Each round asks every question, starting from another one.
    const std::function<bool(BinoutReader&, int)> round = [&](BinoutReader& r, int start) {
        bool right = true;
        for (int k = 0; k < kQuestionCount; ++k) {
            const int which = (start + k) % kQuestionCount;
            right = Ask(r, kQuestions[which]) == want[static_cast<std::size_t>(which)] && right;
        }
        return right;
    };
    EXPECT_EQ(RunOnCopies(reader, 60, round), 0);
}

}  // namespace
