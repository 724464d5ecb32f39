// The descriptors read-only archives keep: all of them, members' files and read streams alike,
// within a quarter of the process's limit of open files; past it a member is opened for the read
// that needs it and closed after, so no read is refused for want of room that the host needs; a
// read the system still refuses says why.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"
#include "fixtures/zqda_writer_fixture.h"
#include "read_helpers.h"

namespace {

using zqreadtest::ClearErr;
using zqreadtest::Err;
using zqtest::TempDir;
using zqtest::ZqdaWriter;

// Descriptors open in the process now.
int OpenDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
        --n;  // the listing's own
    }
    return n;
}

// The soft limit of open files lowered for a scope.
class LoweredFileLimit {
public:
    explicit LoweredFileLimit(rlim_t soft) {
        ok_ = getrlimit(RLIMIT_NOFILE, &saved_) == 0 && saved_.rlim_cur >= soft;
        rlimit low = saved_;
        low.rlim_cur = soft;
        ok_ = ok_ && setrlimit(RLIMIT_NOFILE, &low) == 0;
    }
    ~LoweredFileLimit() {
        if (ok_) setrlimit(RLIMIT_NOFILE, &saved_);
    }
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    bool ok_ = false;
};

// A family of four files: "m<k>" in file k holds 100 + k.
std::string WriteFourFiles(const TempDir& dir) {
    const std::string base = dir.file("fam");
    ZqdaWriter w(base);
    for (int k = 0; k < 4; ++k) {
        if (k) w.NextFile();
        w.Write("m" + std::to_string(k), ZQDA_I4, std::vector<std::int32_t>{100 + k});
    }
    w.Close();
    return base;
}

// Many read-only archives of a four-file family, each read in every file in turn: every value
// answers, and the archives keep no more descriptors than a quarter of the limit between reads.
TEST(ZqdaOpenFiles, ManyReadOnlyArchivesReadEveryValueWithinAQuarterOfTheLimit) {
    TempDir dir;
    const std::string base = WriteFourFiles(dir);
    constexpr int kLimit = 256, kHandles = 240;
    const int before = OpenDescriptors();
    ASSERT_LT(before, kLimit / 4);
    LoweredFileLimit lowered(kLimit);
    ASSERT_TRUE(lowered.ok());
    std::vector<int> handles;
    for (int i = 0; i < kHandles; ++i) {
        handles.push_back(zqda_open(base.c_str(), ZQDA_READONLY));
        ASSERT_GE(handles.back(), 0) << i;
    }
    int answered = 0;
    for (int k = 0; k < 4; ++k)
        for (int h : handles) {
            std::int32_t v = 0;
            answered += zqda_read(h, ZQDA_I4, ("m" + std::to_string(k)).c_str(), 0, 1, &v) == 1 && v == 100 + k;
        }
    EXPECT_EQ(answered, 4 * kHandles);
    EXPECT_LE(OpenDescriptors() - before, kLimit / 4);
    for (int h : handles) EXPECT_EQ(zqda_close(h), 1);
    EXPECT_EQ(OpenDescriptors(), before);
}

// Where the process has no descriptor left, a read that must open its member is refused with code
// 8 and says so in lines of their own, with the system's reason; once descriptors are free the
// same read answers.
TEST(ZqdaOpenFiles, AReadRefusedForWantOfDescriptorsSaysWhy) {
    TempDir dir;
    const std::string base = WriteFourFiles(dir);
    LoweredFileLimit lowered(64);
    ASSERT_TRUE(lowered.ok());
    // Four archives of four files fill the share of 16; the fifth keeps no descriptor.
    std::vector<std::unique_ptr<zqreadtest::Reader>> fill;
    for (int i = 0; i < 4; ++i) fill.push_back(std::make_unique<zqreadtest::Reader>(base));
    zqreadtest::Reader r(base);
    ASSERT_GE(r.h(), 0);
    zqda_setreportlevel(1);
    testing::internal::CaptureStderr();
    std::vector<int> taken;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
    ClearErr();
    std::int32_t v = 0;
    const long long got = zqda_read(r.h(), ZQDA_I4, "m2", 0, 1, &v);
    const int err = Err();
    for (int fd : taken) ::close(fd);
    const std::string said = testing::internal::GetCapturedStderr();
    zqda_setreportlevel(0);
    EXPECT_EQ(got, -1);
    EXPECT_EQ(err, 8);
    EXPECT_EQ(said, "zqda_SwitchFamilyMember: error opening " + base + "%002: Too many open files\nzqda_read: error\n");
    EXPECT_EQ(r.Read<std::int32_t>("m2", ZQDA_I4), std::vector<std::int32_t>{102});
}

}  // namespace
