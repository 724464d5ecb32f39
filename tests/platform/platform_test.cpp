#include <gtest/gtest.h>

#include "fixtures/largest_allocation.h"
#include "fixtures/temp_dir.h"
#include "platform/fs.h"
#include "platform/large_room.h"
#include "platform/mutex.h"
#include "platform/read_at.h"
#include "platform/wide_path.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Bytes 0 ... 99, each its own offset, so a read shows where it read from.
std::string HundredBytes() {
    std::string bytes;
    for (int i = 0; i < 100; ++i) bytes.push_back(static_cast<char>(i));
    return bytes;
}
}  // namespace

TEST(PlatformFs, PrefixListingGivesSortedRegularFilesOnly) {
    zqtest::TempDir dir;
    for (const char* name : {"base01", "base", "base.txt", "other", "Base2", "bas"}) WriteFile(dir.file(name), "x");
    ASSERT_EQ(mkdir(dir.file("base_dir").c_str(), 0755), 0);
    ASSERT_EQ(symlink(dir.file("base").c_str(), dir.file("base_link").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("base_dir").c_str(), dir.file("base_dirlink").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("missing").c_str(), dir.file("base_dangling").c_str()), 0);

    EXPECT_EQ(zqplatform::ListFilesWithPrefix(dir.path(), "base"),
              (std::vector<std::string>{"base", "base.txt", "base01", "base_link"}));
    EXPECT_EQ(zqplatform::ListFilesWithPrefix(dir.path(), "").size(), 7u);
    EXPECT_TRUE(zqplatform::ListFilesWithPrefix(dir.path(), "zz").empty());
    EXPECT_TRUE(zqplatform::ListFilesWithPrefix(dir.file("nothing"), "base").empty());
    EXPECT_TRUE(zqplatform::ListFilesWithPrefix(dir.file("base"), "").empty());
}

TEST(PlatformFs, SizeDirectoryAndCurrentDirectory) {
    zqtest::TempDir dir;
    WriteFile(dir.file("five"), "12345");
    WriteFile(dir.file("empty"), "");
    EXPECT_EQ(zqplatform::FileSize(dir.file("five")), 5);
    EXPECT_EQ(zqplatform::FileSize(dir.file("empty")), 0);
    EXPECT_FALSE(zqplatform::FileSize(dir.file("missing")).has_value());
    EXPECT_TRUE(zqplatform::IsDirectory(dir.path()));
    EXPECT_FALSE(zqplatform::IsDirectory(dir.file("five")));
    EXPECT_FALSE(zqplatform::IsDirectory(dir.file("missing")));

    const std::string before = zqplatform::CurrentDirectory();
    ASSERT_FALSE(before.empty());
    // A directory deeper than any fixed buffer the callers once used.
    std::string deep = dir.path();
    ASSERT_EQ(chdir(deep.c_str()), 0);
    for (int i = 0; i < 30; ++i) {
        const std::string part(60, static_cast<char>('a' + i % 26));
        ASSERT_EQ(mkdir(part.c_str(), 0755), 0);
        ASSERT_EQ(chdir(part.c_str()), 0);
        deep += "/" + part;
    }
    const std::string current = zqplatform::CurrentDirectory();
    ASSERT_EQ(chdir(before.c_str()), 0);
    EXPECT_GT(current.size(), 1024u);
    // The temporary folder may be reached through a link; compare the tail.
    EXPECT_EQ(current.substr(current.size() - 61), deep.substr(deep.size() - 61));
}

TEST(PlatformWide, Utf32ToUtf8Vectors) {
    struct Case {
        std::wstring in;
        std::string out;
    } const cases[] = {
        {L"", ""},
        {L"A", "A"},
        {std::wstring(1, 0xE9), "\xC3\xA9"},
        {std::wstring(1, 0x7FF), "\xDF\xBF"},
        {std::wstring(1, 0x20AC), "\xE2\x82\xAC"},
        {std::wstring(1, 0xFFFF), "\xEF\xBF\xBF"},
        {std::wstring(1, 0x1F600), "\xF0\x9F\x98\x80"},
        {std::wstring(1, 0x10FFFF), "\xF4\x8F\xBF\xBF"},
        {L"a/b" + std::wstring(1, 0x20AC), "a/b\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zqplatform::WideToUtf8(c.in), c.out);
        EXPECT_EQ(zqplatform::Utf8ToWide(c.out), c.in);
    }
    EXPECT_FALSE(zqplatform::WideToUtf8(std::wstring(1, 0x110000)).has_value());
    EXPECT_FALSE(zqplatform::WideToUtf8(std::wstring(1, static_cast<wchar_t>(-1))).has_value());
}

TEST(PlatformWide, InvalidUtf8BecomesReplacementCharacters) {
    const std::wstring bad(1, 0xFFFD);
    EXPECT_EQ(zqplatform::Utf8ToWide("\xC3"), bad);  // cut short
    EXPECT_EQ(zqplatform::Utf8ToWide("\x80"
                                     "a"),
              bad + L"a");                                                         // stray continuation
    EXPECT_EQ(zqplatform::Utf8ToWide("\xC0\xAF"), bad + bad);                      // overlong
    EXPECT_EQ(zqplatform::Utf8ToWide("\xF4\x90\x80\x80"), bad + bad + bad + bad);  // beyond U+10FFFF
}

TEST(PlatformMutex, TheHolderMayLockAgain) {
    zqplatform::RecursiveMutex m;
    m.lock();
    EXPECT_TRUE(m.try_lock());
    m.unlock();
    m.unlock();
    EXPECT_TRUE(m.try_lock());
    m.unlock();
}

// Rooms below, at and above a huge page: every byte holds what was written, the start suits any
// value, and a room of huge pages starts on a huge-page boundary.
TEST(PlatformLargeRoom, EveryByteOfEachSizeHoldsWhatWasWritten) {
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    for (const std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, kHuge - 1, kHuge, kHuge + 1,
                                    9 * kHuge + 5}) {
        zqplatform::LargeRoom room = zqplatform::AllocateLargeRoom(bytes);
        ASSERT_NE(room.get(), nullptr) << bytes;
        const auto at = reinterpret_cast<std::uintptr_t>(room.get());
        EXPECT_EQ(at % alignof(std::max_align_t), 0u) << bytes;
        if (bytes >= kHuge) EXPECT_EQ(at % kHuge, 0u) << bytes;
        unsigned char* p = static_cast<unsigned char*>(room.get());
        for (std::size_t i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(i * 7 + 3);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < bytes; ++i) wrong += p[i] != static_cast<unsigned char>(i * 7 + 3);
        EXPECT_EQ(wrong, 0u) << bytes;
    }
}

// A room made present is written without a page fault, its partial first and last pages too; a
// room of nothing is asked nothing.
TEST(PlatformLargeRoom, APopulatedRoomIsWrittenWithoutAPageFault) {
#ifdef ZQ_ALLOCATION_HOOKS
    GTEST_SKIP() << "the sanitizer's shadow memory faults in as the room's writes are checked";
#endif
    EXPECT_FALSE(zqplatform::PopulateForWriting(nullptr, 4096));
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const auto faults = [] {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_minflt;
    };
    for (const std::size_t bytes : {std::size_t{1}, std::size_t{5000}, std::size_t{256} << 10}) {
        // Fresh pages of the system's, the room starting within the first.
        const std::size_t span = bytes + 3 * page;
        void* const mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(mapped, MAP_FAILED);
        char* const room = static_cast<char*>(mapped) + page - 100;
        EXPECT_FALSE(zqplatform::PopulateForWriting(room, 0));
        if (!zqplatform::PopulateForWriting(room, bytes)) {
            munmap(mapped, span);
            GTEST_SKIP() << "the system does not take the advice";
        }
        const long before = faults();
        std::memset(room, 0x5a, bytes);
        EXPECT_EQ(faults() - before, 0) << bytes;
        EXPECT_EQ(std::count(room, room + bytes, 0x5a), static_cast<std::ptrdiff_t>(bytes));
        munmap(mapped, span);
    }
}

// The positioned read answers what the file holds from the position, short at its end, and tells a
// failure from the end.
TEST(PlatformFs, PositionedReadTellsTheEndFromAFailure) {
    zqtest::TempDir dir;
    const std::string bytes = HundredBytes();
    WriteFile(dir.file("f"), bytes);
    const int fd = open(dir.file("f").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct Case {
        std::size_t want;
        long long at;
        std::size_t got;
    } const cases[] = {{10, 0, 10}, {10, 95, 5}, {10, 100, 0}, {10, 1000, 0}, {0, 0, 0}, {100, 0, 100}};
    for (const Case& c : cases) {
        std::vector<char> out(c.want + 1, 'u');
        int error = -1;
        EXPECT_EQ(zqplatform::ReadAt(fd, out.data(), c.want, c.at, &error), c.got) << c.at;
        EXPECT_EQ(error, 0) << c.at;
        EXPECT_EQ(std::string(out.data(), c.got), bytes.substr(static_cast<std::size_t>(std::min(c.at, 100LL)), c.got));
        EXPECT_EQ(out[c.got], 'u') << "a byte past what the file holds was written";
    }
    close(fd);
    char one = 0;
    int error = 0;
    EXPECT_EQ(zqplatform::ReadAt(fd, &one, 1, 0, &error), 0u);
    EXPECT_EQ(error, EBADF);
    EXPECT_EQ(zqplatform::ReadAt(-1, &one, 1, 0), 0u);
}

// The read from the descriptor's position goes on from where the last one stopped, short at the end
// of the file, which a failure is told from; a positioned read moves no position. Across the short
// reads of a socket that hands over one packet a call, the read goes on until it has what was asked.
TEST(PlatformFs, ReadOnGoesOnFromThePosition) {
    zqtest::TempDir dir;
    const std::string bytes = HundredBytes();
    WriteFile(dir.file("f"), bytes);
    const int fd = open(dir.file("f").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(lseek(fd, 10, SEEK_SET), 10);
    struct Case {
        std::size_t want;
        std::size_t from;
        std::size_t got;
    } const cases[] = {{5, 10, 5}, {0, 15, 0}, {80, 15, 80}, {10, 95, 5}, {10, 100, 0}};
    for (const Case& c : cases) {
        char elsewhere = 0;
        ASSERT_EQ(zqplatform::ReadAt(fd, &elsewhere, 1, 0), 1u);
        std::vector<char> out(c.want + 1, 'u');
        int error = -1;
        EXPECT_EQ(zqplatform::ReadOn(fd, out.data(), c.want, &error), c.got) << c.from;
        EXPECT_EQ(error, 0) << c.from;
        EXPECT_EQ(std::string(out.data(), c.got), bytes.substr(c.from, c.got));
        EXPECT_EQ(out[c.got], 'u') << "a byte past what was asked was written";
    }
    close(fd);
    char one = 0;
    int error = 0;
    EXPECT_EQ(zqplatform::ReadOn(fd, &one, 1, &error), 0u);
    EXPECT_EQ(error, EBADF);

    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
    ASSERT_EQ(write(ends[1], "abc", 3), 3);
    ASSERT_EQ(write(ends[1], "defg", 4), 4);
    ASSERT_EQ(write(ends[1], "hi", 2), 2);
    char packets[8] = {};
    EXPECT_EQ(zqplatform::ReadOn(ends[0], packets, 6, &error), 6u);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(std::string(packets, 6), "abcdef");
    close(ends[1]);
    close(ends[0]);
}
