// A null buffer is refused by the front class before any reader sees it, on every file type, at
// every message level; the converted-archive and ISPG readers (the companion's route included)
// refuse it themselves, with their own text and code.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <string>

#include "fixtures/ispg_archive_builder.h"
#include "front_host_family.h"
#include "fixtures/request_params.h"
#include "fixtures/failure.h"

namespace {

using zqtest::At;

TEST(NullBuffer, RefusedOnEveryFileTypeAndLevel) {
    fronthost::ThreeReaders three;
    // A companion ISPG family beside a second copy of the plot family, and the ISPG family alone.
    const std::string companionPlot = three.dir.file("run_v7plot");
    zqtest::WritePlotFamily(zqtest::WriterFamilySpec(), companionPlot);
    zqtest::WriteIspgArchive(three.dir.file("run_v7ispg"));
    V7plotReader withCompanion(companionPlot.c_str(), "v7plot");
    V7plotReader ispg(three.dir.file("run_v7ispg").c_str(), "v7ispg");
    ASSERT_EQ(withCompanion.GetDataInt(V7P_ISPG_NUM_NODES, At(1)), 50);

    struct Reader {
        const char* what;
        V7plotReader* reader;
    } readers[] = {{"v7plot", three.plot.get()},
                   {"v7zqda", three.zqda.get()},
                   {"v7hdf5", three.hdf5.get()},
                   {"v7plot with companion", &withCompanion},
                   {"v7ispg", &ispg}};
    struct Item {
        V7P_DataType type;
        V7P_Parameter param;
    } items[] = {{V7P_NUM_STATES, {}},
                 {V7P_TITLE, {}},
                 {V7P_TIMES, {}},
                 {V7P_NODE_COORDINATES, At(1)},
                 {V7P_PART_IDS, {}},
                 {V7P_NODE_IDS, {}},
                 {V7P_SOLID_STRESS, At(0)},
                 {V7P_ISPG_NUM_NODES, At(1)},
                 {V7P_ISPG_NODE_PRESSURE, At(1)}};

    for (const Reader& r : readers) {
        for (int level : {0, 1, 2, 3}) {
            r.reader->SetMessageLevel(static_cast<V7P_MessageType>(level));
            for (const Item& item : items) {
                for (bool wantDouble : {false, true}) {
                    SCOPED_TRACE(std::string(r.what) + " level " + std::to_string(level) + " type " +
                                 std::to_string(item.type) + (wantDouble ? " double" : ""));
                    testing::internal::CaptureStdout();
                    // Any other exception is caught too (code -1), so that the capture of the output ends.
                    const auto failure = zqtest::FailureOf<std::exception, V7plotException>(
                        [&] { r.reader->GetData(item.type, nullptr, item.param, wantDouble); });
                    const bool archive = r.reader == three.zqda.get() || r.reader == &ispg ||
                                         (r.reader == &withCompanion && item.type >= V7P_ISPG_VERSION);
                    if (archive)
                        EXPECT_EQ(failure, (zqtest::Failure{10, "value address is zero, please check it;"}));
                    else if (level == V7P_MESSAGE_NONE)
                        EXPECT_EQ(failure, (zqtest::Failure{3, ""}));
                    else
                        EXPECT_TRUE(failure && failure->code == 3 &&
                                    failure->text.find("the buffer is null") != std::string::npos)
                            << testing::PrintToString(failure);
                    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
                }
            }
        }
        // The reader still answers afterwards.
        r.reader->SetMessageLevel(V7P_MESSAGE_NONE);
        EXPECT_GT(r.reader->GetDataInt(r.reader == &ispg ? V7P_ISPG_NUM_STATES : V7P_NUM_STATES, V7P_Parameter()), 0)
            << r.what;
    }
}

}  // namespace
