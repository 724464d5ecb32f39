// Separate converted-archive readers on several threads answer as one reader on one thread.

#include <thread>

#include "tests/v7zqdareader/archive_harness.h"

using namespace zqdareadertest;
using zqtest::ArchiveForm;
using zqtest::ArchiveVariable;

namespace {

// The first integration point (and history variable) that each form answers.
V7P_Parameter FirstPoint(const ArchiveVariable& v, int state) {
    // The forms differ in which indices a request must carry: PerIpt gets ipt 0, PerIptIhv gets
    // both ipt 0 and ihv 0, and the two Surfaces forms get ipt 1. Other forms keep what At(state)
    // set.
    V7P_Parameter p = At(state);
    if (v.form == ArchiveForm::PerIpt || v.form == ArchiveForm::PerIptIhv) p.ipt = 0;
    if (v.form == ArchiveForm::PerIptIhv) p.ihv = 0;
    if (v.form == ArchiveForm::Surfaces12 || v.form == ArchiveForm::Surfaces012) p.ipt = 1;
    return p;
}

// Node coordinates and every element variable of every state, whole model, as one list.
std::vector<float> AnswerAll(const zqtest::ConvertedArchiveSpec& spec, V7plotReader& reader) {
    // A refused read drops what was gathered and returns an empty list, so callers must treat
    // empty as failure.
    std::vector<float> all;
    for (int state = 0; state < zqtest::ArchiveStates(spec); ++state) {
        // Buffers are sized from the geometry this state uses, since node and element counts may
        // differ between states.
        const int geom = spec.geomStates[state];
        std::vector<V7P_Vector> coord(static_cast<std::size_t>(zqtest::ArchiveNodes(geom)));
        if (!reader.GetData(V7P_NODE_COORDINATES, reinterpret_cast<char*>(coord.data()), At(state), false)) return {};
        const std::vector<float> flat = Flat(coord);
        all.insert(all.end(), flat.begin(), flat.end());
        for (const ArchiveVariable& v : zqtest::ArchiveVariables()) {
            std::vector<float> values(static_cast<std::size_t>(zqtest::ArchiveElements(geom, v.cls) * v.width));
            if (!reader.GetData(v.type, reinterpret_cast<char*>(values.data()), FirstPoint(v, state), false))
                return {};
            all.insert(all.end(), values.begin(), values.end());
        }
    }
    return all;
}

}  // namespace

TEST(ZqdaReaderThreads, SeparateReadersAnswerAsOneThread) {
    zqtest::ConvertedArchiveSpec spec;
    spec.maxMemberSize = 8192;  // a family of members, so that reads switch between them
    zqtest::TempDir dir{"zqda_reader_threads"};
    const std::string path = dir.file("model.out");
    zqtest::WriteConvertedArchive(path, spec);
    std::vector<float> expected;
    {
        V7plotReader one(path.c_str(), "v7zqda");
        expected = AnswerAll(spec, one);
    }
    // Two empty lists compare equal, so without this check threads whose reads are all refused
    // would pass.
    ASSERT_FALSE(expected.empty());

    constexpr int kThreads = 4, kRounds = 3;
    // Each thread writes only its own slot, picked by the t it captured by value, so the counters
    // need no lock.
    std::vector<int> mismatches(kThreads, 0), failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // An exception leaving a thread's function would end the whole process through
                // std::terminate, so it is counted here instead.
                try {
                    // A new reader per round makes 4 x 3 = 12 openings, so opening and closing can
                    // overlap with other threads' reads.
                    V7plotReader reader(path.c_str(), "v7zqda");
                    if (AnswerAll(spec, reader) != expected) ++mismatches[t];
                } catch (...) {
                    ++failures[t];
                }
            }
        });
    // Joining comes first because it makes the counters' final values visible to this thread.
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    }
}
