// What an export answers true for: a complete export of what the reader holds. A closed reader, a
// reader of another kind and a family without a complete state never give true over a partial file,
// and the file there before stays as it was.
#include "hdf5_test_util.h"

#include <fstream>
#include <iterator>
#include <memory>

#include <zqreader/zqda.h>

#include "fixtures/damaged_count_family.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/failure.h"
#include "platform/file_steps.h"
#include "v7zqdawriter/writer_harness.h"

namespace {

using hdf5_test::Contents;
using hdf5_test::Entries;

struct Exported {
    zqtest::TempDir dir{"hdf5_sources"};
    zqtest::PlotFamilySpec spec = zqtest::WriterFamilySpec();  // one the archive writer converts
    std::string plotPath = dir.file("model.v7p");
    std::string target = dir.file("out.h5");
    std::string good;  // the bytes of a complete export

    Exported() {
        zqtest::WritePlotFamily(spec, plotPath);
        V7plotReader plot(plotPath.c_str(), "v7plot");
        EXPECT_TRUE(plot.WriteHdf5File(target.c_str(), false, false, 0.0f));
        good = Contents(target);
    }
};

TEST(WriterSources, AClosedReaderIsRefusedAndTheOldFileKept) {
    Exported e;
    V7plotReader plot(e.plotPath.c_str(), "v7plot");
    plot.Close();
    bool answered = false;
    EXPECT_TRUE(zqtest::FailsWith([&] { answered = plot.WriteHdf5File(e.target.c_str(), false, false, 0.0f); }, 2));
    EXPECT_FALSE(answered);
    EXPECT_TRUE(Contents(e.target) == e.good);
}

TEST(WriterSources, ReadersOfOtherKindsAreRefusedWithTheKindsThatExport) {
    Exported e;
    V7plotReader plot(e.plotPath.c_str(), "v7plot");
    const std::string archive = e.dir.file("model.zqda");
    testing::internal::CaptureStdout();
    const auto converted = zqtest::FailureOf([&] { plot.WriteZqdaFile(archive.c_str(), ""); });
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(converted, std::nullopt);
    for (const char* kind : {"v7zqda", "v7hdf5"}) {
        SCOPED_TRACE(kind);
        const std::string path = std::string(kind) == "v7zqda" ? archive : e.target;
        V7plotReader other(path.c_str(), kind);
        const std::string written = e.dir.file(std::string(kind) + ".h5");
        bool answered = false;
        EXPECT_TRUE(zqtest::FailsContaining(
            [&] { answered = other.WriteHdf5File(written.c_str(), false, false, 0.0f); }, 2, "\"v7plot\""));
        EXPECT_FALSE(answered);
        // Refused before anything is made, and the file it would replace is kept.
        EXPECT_FALSE(std::ifstream(written).good());
        EXPECT_TRUE(zqtest::FailsWith([&] { other.WriteHdf5File(e.target.c_str(), false, false, 0.0f); }, 2));
        EXPECT_TRUE(Contents(e.target) == e.good);
    }
}

// Damaged families: cut inside their only state, or a count control word damaged to a huge value.
std::vector<std::pair<std::string, zqtest::PlotFamilySpec>> DamagedFamilies() {
    std::vector<std::pair<std::string, zqtest::PlotFamilySpec>> out;
    for (int64_t cut : {int64_t(4), int64_t(40), int64_t(-1)}) {
        zqtest::PlotFamilySpec spec;
        spec.mesh.numStates = 1;
        spec.truncateLastBytes = cut > 0 ? cut : 4 * zqtest::StateWordCount(spec.mesh) / 2;
        out.emplace_back("cut " + std::to_string(spec.truncateLastBytes), spec);
    }
    for (int word : zqtest::DamagedCountWords())
        for (int bytes : {4, 8}) out.emplace_back("word " + std::to_string(word), zqtest::DamagedCountFamily(word, bytes));
    return out;
}

TEST(WriterSources, ADamagedFamilyNeverAnswersTrueWithAPartialState) {
    for (const auto& [label, spec] : DamagedFamilies()) {
        Exported e;
        SCOPED_TRACE(label);
        const std::string damaged = e.dir.file("damaged.v7p");
        zqtest::WritePlotFamily(spec, damaged);
        std::unique_ptr<V7plotReader> reader;
        if (zqtest::FailureOf([&] { reader = std::make_unique<V7plotReader>(damaged.c_str(), "v7plot"); }))
            continue;  // refused at open: nothing to export
        bool answered = false;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const auto failure =
            zqtest::FailureOf([&] { answered = reader->WriteHdf5File(e.target.c_str(), false, false, 0.0f); });
        // The reader's own notes of the damage are quiet while it is exported.
        EXPECT_EQ(testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr(), "");
        if (!answered) {
            EXPECT_TRUE(failure && failure->code == 2) << testing::PrintToString(failure);
            EXPECT_TRUE(Contents(e.target) == e.good);
            continue;
        }
        // True: every state in the file is a complete one.
        int states = -1;
        reader->GetData(V7P_NUM_STATES, reinterpret_cast<char*>(&states), V7P_Parameter(), false);
        hdf5_test::OpenFile f(e.target);
        for (int s = 0; s < states; ++s) {
            V7P_Parameter p;
            p.ist = s;
            EXPECT_FALSE(reader->GetDataVectorArray(V7P_NODE_COORDINATES, p).empty());
            EXPECT_TRUE(hdf5_test::Exists(f.id(), "/states/" + std::to_string(s) + "/V7P_NODE_COORDINATES"));
        }
        EXPECT_FALSE(hdf5_test::Exists(f.id(), "/states/" + std::to_string(states)));
    }
}

// A whole family, compressed, failing at each of its file steps in turn: never true over a partial
// file, never a print, and the old export kept.
TEST(WriterSources, AFamilyExportFailingAtAnyStepPrintsNothingAndKeepsTheOldFile) {
    Exported e;
    V7plotReader plot(e.plotPath.c_str(), "v7plot");
    int failures = 0;
    for (long n = 1;; ++n) {
        ASSERT_LT(n, 5000);
        SCOPED_TRACE("step " + std::to_string(n) + " fails");
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        zqplatform::SetStepFaults({n, true, 0});
        bool answered = false;
        const auto failure =
            zqtest::FailureOf([&] { answered = plot.WriteHdf5File(e.target.c_str(), true, false, 0.0f); });
        const long steps = zqplatform::StepsTaken();
        zqplatform::SetStepFaults({});
        EXPECT_EQ(testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr(), "");
        if (steps < n) break;
        if (!answered) {
            ++failures;
            EXPECT_TRUE(failure && failure->code == 2) << testing::PrintToString(failure);
            EXPECT_TRUE(Contents(e.target) == e.good);
        } else {
            e.good = Contents(e.target);
        }
        // The family and the export: no temporary is left.
        EXPECT_EQ(Entries(e.dir.path()), (std::vector<std::string>{"model.v7p", "out.h5"}));
    }
    EXPECT_GT(failures, 10);
}

}  // namespace
