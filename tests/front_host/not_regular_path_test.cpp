// A path that is not a regular file is refused at open, before it is opened for reading: a FIFO
// would block the constructor until a writer came, a device could be read without end. Each open
// runs in a child with an alarm, so that a regression fails instead of hanging the suite.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "fixtures/child_process.h"
#include "fixtures/temp_dir.h"
#include "fixtures/failure.h"

namespace {

// 0: refused with code 4; 1: opened; 2: refused with another code.
int OpenInChild(const std::string& path) {
    const zqtest::ChildEnd end = zqtest::RunInChild([&] {
        alarm(10);
        const auto failure = zqtest::FailureOf([&] { V7plotReader reader(path.c_str(), "v7plot"); });
        if (!failure) return 1;
        return failure->code == 4 ? 0 : 2;
    });
    return end.exited ? end.status : -1;
}

TEST(NotRegularPath, FifoIsRefusedPromptly) {
    zqtest::TempDir dir("not_regular");
    const std::string fifo = dir.file("model");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(OpenInChild(fifo), 0);
}

TEST(NotRegularPath, DeviceIsRefused) { EXPECT_EQ(OpenInChild("/dev/zero"), 0); }

}  // namespace
