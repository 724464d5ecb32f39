// A write mode on a file system that fills: the archive's first failed write, flush or member
// switch stays, as a stream's error indicator does. Every later call on the handle answers that
// failure's code, the close answers failure, and the archive afterwards holds no half-written
// value: what answered success is there whole (all of it when the close answered success), and
// what the archive held before a mode that continues it stays whole.
//
// Each writer runs in a child, under a file size limit (which always works) or on a small file
// system mounted for the test (where the suite may mount one), and the parent reads the archive.

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <zqreader/zqda.h>

#include "fixtures/child_process.h"
#include "fixtures/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kValues = 1024;  // a 4 KiB variable
constexpr std::size_t kOldValues = 16;

struct WriteMode {
    const char* name;
    int mode;
    bool continues;  // continues what the archive held
};
constexpr WriteMode kWriteModes[] = {{"mode 1", ZQDA_WRITEONLY, false},
                                     {"mode 2", ZQDA_READWRITE, true},
                                     {"mode 3", ZQDA_WRITEREAD, false},
                                     {"mode 4", ZQDA_APPEND, true}};

std::vector<std::int32_t> Values(int variable, std::size_t count) {
    std::vector<std::int32_t> v(count);
    for (std::size_t j = 0; j < count; ++j) v[j] = variable * 100000 + static_cast<std::int32_t>(j);
    return v;
}

std::string Name(const char* stem, int i) { return "/" + std::string(stem) + std::to_string(i); }

// An archive of three small variables over two members, for the modes that continue it.
void WriteOld(const std::string& path) {
    const int h = zqda_open(path.c_str(), ZQDA_WRITEONLY);
    ASSERT_GE(h, 0);
    for (int k = 0; k < 3; ++k) {
        if (k == 2) ASSERT_EQ(zqda_nextfile(h), 1);
        const std::vector<std::int32_t> v = Values(90 + k, kOldValues);
        ASSERT_EQ(zqda_write(h, ZQDA_I4, Name("old", k).c_str(), v.size(), v.data()), static_cast<long long>(v.size()));
    }
    ASSERT_EQ(zqda_close(h), 1);
}

struct Call {
    std::string what;
    int variable = -1;  // the write's variable
    bool ok = false;
    int code = 0;
};

// The writer, in a child: `writes` variables of 4 KiB, a member switch before every `every`th
// (0: none), then a flush, a change of directory, a size limit and the close; one line per call.
// In mode 3, which keeps what it wrote readable, a "served" line per failed write says whether the
// handle still lists it.
std::string WriteUntilFull(const std::string& path, int mode, int every, int writes, rlim_t limit) {
    if (limit > 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit r{};
        getrlimit(RLIMIT_FSIZE, &r);
        r.rlim_cur = limit;
        if (setrlimit(RLIMIT_FSIZE, &r) != 0) return "no limit\n";
    }
    std::ostringstream out;
    const auto said = [&](const std::string& what, int variable, bool ok) {
        out << what << ' ' << variable << ' ' << ok << ' ' << *_zqda_errno() << '\n';
    };
    *_zqda_errno() = 0;
    const int h = zqda_open(path.c_str(), mode);
    if (h < 0) return "open failed " + std::to_string(*_zqda_errno()) + "\n";
    std::vector<int> failed;
    for (int i = 0; i < writes; ++i) {
        if (every > 0 && i > 0 && i % every == 0) said("nextfile", -1, zqda_nextfile(h) > 0);
        const std::vector<std::int32_t> v = Values(i, kValues);
        const bool ok =
            zqda_write(h, ZQDA_I4, Name("v", i).c_str(), v.size(), v.data()) == static_cast<long long>(kValues);
        said("write", i, ok);
        if (!ok) failed.push_back(i);
    }
    std::ostringstream served;
    for (const int i : failed) {
        int tid = 0;
        std::size_t length = 0;
        if (mode == ZQDA_WRITEREAD) zqda_query(h, Name("v", i).c_str(), &tid, &length);
        served << "served " << i << ' ' << (tid > 0) << " 0\n";
    }
    said("flush", -1, zqda_flush(h) == 0);
    said("cd", -1, zqda_cd(h, "/") == 1);
    said("setmaxsize", -1, zqda_setmaxsize(h, std::size_t{1} << 30) == 1);
    said("close", -1, zqda_close(h) == 1);
    return served.str() + out.str();
}

// The calls' lines, and apart from them the "served" lines.
std::vector<Call> Calls(const std::string& text, std::vector<Call>* served = nullptr) {
    std::vector<Call> calls;
    std::istringstream in(text);
    Call c;
    while (in >> c.what >> c.variable >> c.ok >> c.code) {
        if (c.what != "served")
            calls.push_back(c);
        else if (served)
            served->push_back(c);
    }
    return calls;
}

// One variable of the archive read back, or empty where it holds none.
std::vector<std::int32_t> Read(int h, const std::string& name) {
    int tid = 0;
    std::size_t length = 0;
    zqda_query(h, name.c_str(), &tid, &length);
    if (tid <= 0) return {};
    std::vector<std::int32_t> v(length);
    if (length > 0 && zqda_read(h, ZQDA_I4, name.c_str(), 0, length, v.data()) != static_cast<long long>(length))
        return {-1};
    return v;
}

// What the calls answered and what the archive holds afterwards agree with the rule. Returns how
// many calls failed.
int CheckWriter(const std::string& path, const WriteMode& m, const std::string& text, int writes) {
    std::vector<Call> served;
    const std::vector<Call> calls = Calls(text, &served);
    EXPECT_FALSE(calls.empty()) << text;
    // A failed write's variable is no longer listed by the handle.
    for (const Call& s : served) EXPECT_FALSE(s.ok) << "v" << s.variable << " is served after its write failed";
    if (calls.empty() || calls.back().what != "close") {
        ADD_FAILURE() << text;
        return 0;
    }
    std::size_t first = calls.size();
    for (std::size_t k = 0; k < calls.size() && first == calls.size(); ++k)
        if (!calls[k].ok) first = k;
    int failed = 0;
    if (first < calls.size()) {
        const int code = calls[first].code;
        // Whatever call meets the full disk (a write, a member switch, a flush), the failure is a
        // write's, and its code says so.
        EXPECT_EQ(code, 5) << calls[first].what << " " << calls[first].variable;
        // Sticky: every later call answers the first failure's code, the close included.
        for (std::size_t k = first; k < calls.size(); ++k) {
            EXPECT_FALSE(calls[k].ok) << calls[k].what << " " << calls[k].variable << " after " << calls[first].what;
            EXPECT_EQ(calls[k].code, code) << calls[k].what << " " << calls[k].variable;
            ++failed;
        }
    }
    const bool closed = calls.back().ok;
    std::vector<bool> answered(static_cast<std::size_t>(writes), false);
    for (const Call& c : calls)
        if (c.what == "write" && c.ok) answered[static_cast<std::size_t>(c.variable)] = true;
    const int h = zqda_open(path.c_str(), ZQDA_READONLY);
    if (h < 0) {
        // Nothing the archive held may be lost where it is continued, nor a success where the
        // close answered one.
        EXPECT_FALSE(m.continues) << "the archive no longer opens";
        EXPECT_FALSE(closed) << "the archive no longer opens";
        return failed;
    }
    for (int i = 0; i < writes; ++i) {
        const std::vector<std::int32_t> held = Read(h, Name("v", i));
        if (held.empty()) {
            EXPECT_FALSE(closed && answered[static_cast<std::size_t>(i)]) << "v" << i << " answered success";
            continue;
        }
        EXPECT_TRUE(answered[static_cast<std::size_t>(i)]) << "v" << i << " failed but is held";
        EXPECT_EQ(held, Values(i, kValues)) << "v" << i << " is held half-written";
    }
    if (m.continues)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(Read(h, Name("old", k)), Values(90 + k, kOldValues)) << "old" << k;
    EXPECT_EQ(zqda_close(h), 1);
    return failed;
}

void RemoveFamily(const std::string& folder) {
    for (const auto& e : fs::directory_iterator(folder)) fs::remove_all(e.path());
}

// A file size limit in every mode, with and without member switches: the limits step through a
// member's bytes so that the failure falls on a variable's header, its elements, a symbol table,
// the link to it and a new member's first bytes.
TEST(ZqdaFullDisk, EveryModeFailsForGoodAtTheFileSizeLimit) {
    constexpr int kWrites = 24;
    for (const WriteMode& m : kWriteModes) {
        for (const int every : {0, 4}) {
            int failures = 0, cases = 0;
            for (rlim_t limit = 1500; limit < 40000; limit += 1733) {
                SCOPED_TRACE(std::string(m.name) + ", member switch every " + std::to_string(every) + ", limit " +
                             std::to_string(limit));
                zqtest::TempDir dir("zqda_full");
                const std::string arc = dir.file("arc");
                if (m.continues) WriteOld(arc);
                const std::string text = zqtest::TextFromChild(
                    zqtest::RunInChild, [&] { return WriteUntilFull(arc, m.mode, every, kWrites, limit); });
                failures += CheckWriter(arc, m, text, kWrites) > 0;
                ++cases;
            }
            // Without switches every limit lies below the bytes written; with them, the limits
            // below a member's bytes.
            if (every == 0)
                EXPECT_EQ(failures, cases) << m.name;
            else
                EXPECT_GT(failures, 0) << m.name << ", every " << every;
        }
    }
}

// Without a limit the same writers answer success throughout and the archive holds every write.
TEST(ZqdaFullDisk, WithRoomEveryWriteIsHeld) {
    for (const WriteMode& m : kWriteModes) {
        for (const int every : {0, 4}) {
            SCOPED_TRACE(std::string(m.name) + ", member switch every " + std::to_string(every));
            zqtest::TempDir dir("zqda_full");
            const std::string arc = dir.file("arc");
            if (m.continues) WriteOld(arc);
            const std::string text =
                zqtest::TextFromChild(zqtest::RunInChild, [&] { return WriteUntilFull(arc, m.mode, every, 8, 0); });
            EXPECT_EQ(CheckWriter(arc, m, text, 8), 0) << text;
        }
    }
}

// A small file system that fills, where the suite may mount one (CI runs it as root).
TEST(ZqdaFullDisk, EveryModeFailsForGoodOnAFullFileSystem) {
    zqtest::TempDir dir("zqda_tmpfs");
    const std::string mount = dir.file("small");
    fs::create_directory(mount);
    if (::mount("zqda-full", mount.c_str(), "tmpfs", 0, "size=96k") != 0)
        GTEST_SKIP() << "no file system can be mounted here: " << std::strerror(errno);
    struct Unmount {
        std::string at;
        ~Unmount() { umount(at.c_str()); }
    } unmount{mount};
    constexpr int kWrites = 40;  // 160 KiB
    for (const WriteMode& m : kWriteModes) {
        for (const int every : {0, 4, 7}) {
            SCOPED_TRACE(std::string(m.name) + ", member switch every " + std::to_string(every));
            RemoveFamily(mount);
            const std::string arc = mount + "/arc";
            if (m.continues) WriteOld(arc);
            const std::string text =
                zqtest::TextFromChild(zqtest::RunInChild, [&] { return WriteUntilFull(arc, m.mode, every, kWrites, 0); });
            EXPECT_GT(CheckWriter(arc, m, text, kWrites), 0) << text;
        }
    }
    RemoveFamily(mount);
}

}  // namespace
