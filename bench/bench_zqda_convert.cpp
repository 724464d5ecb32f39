// Conversion speed: WriteZqdaFile of a shell family against, in the same run, the floor of the same
// job: the family's files read once with large preads, and the archive's bytes (its members, of the
// sizes the writer produced) written with large writes. The writer flushes its members to disk
// before it moves them into place, so the floor fsyncs each file and the folder as well. The ratio
// is writer time / floor time (lower is better), from each side's fastest pass (the machine may be
// shared); the two take turns at going first. Full run: 300,000 shells of 45 words, 10 states
// (about 560 MB of family, 700 MB of archive).
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <zqreader/v7plotreader.h>

#include "alternating_passes.h"
#include "bench_common.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"

namespace {

struct Sample {
    zqtest::TempDir dir{"bench_zqda_convert"};
    std::string base = dir.file("model.v7p");
    zqtest::PlotFamilySpec spec;
    Sample() {
        zqtest::MeshModel& m = spec.mesh;
        m.numNodes = Smoke() ? 3000 : 100000;
        m.numShells = Smoke() ? 3000 : 300000;
        m.numShellMats = 3;
        m.numSolids = m.numSolidMats = 0;
        m.numTshells = m.numTshellMats = 0;
        m.numBeams = m.numBeamMats = 0;
        m.shellIpt = 3;
        m.shellWords = 3 * 7 + 8 + 4 + 12;
        m.numStates = Smoke() ? 2 : 10;
        m.partsRunOnAcrossClasses = true;
        m.numGlobals = 6 + 7 * 3;
        m.userNumbers = zqtest::UserNumberSection(m);
        zqtest::WritePlotFamily(spec, base);
    }
};

// The files in `dir` whose names start with `prefix`, in name order.
std::vector<std::string> Files(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> paths;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.compare(0, prefix.size(), prefix) == 0) paths.push_back(dir + "/" + name);
        }
        closedir(d);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<off_t> FileSizes(const std::string& dir, const std::string& prefix) {
    std::vector<off_t> sizes;
    for (const std::string& path : Files(dir, prefix)) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0) sizes.push_back(st.st_size);
    }
    return sizes;
}

// The floor: every family file read once, then files of the archive's sizes written and flushed.
bool FloorPass(const Sample& s, const std::vector<off_t>& archive, std::vector<char>& buf) {
    constexpr std::size_t kBlock = std::size_t{8} << 20;
    if (buf.size() < kBlock) buf.resize(kBlock);
    for (const std::string& path : Files(s.dir.path(), "model.v7p")) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        off_t at = 0;
        for (ssize_t got; (got = pread(fd, buf.data(), kBlock, at)) > 0;) at += got;
        close(fd);
    }
    for (std::size_t m = 0; m < archive.size(); ++m) {
        const std::string path = s.dir.file("floor.bin" + std::to_string(m));
        std::remove(path.c_str());
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        for (off_t left = archive[m]; left > 0;) {
            const std::size_t n = static_cast<std::size_t>(std::min<off_t>(left, static_cast<off_t>(kBlock)));
            if (write(fd, buf.data(), n) != static_cast<ssize_t>(n)) {
                close(fd);
                return false;
            }
            left -= static_cast<off_t>(n);
        }
        const bool ok = fsync(fd) == 0;
        close(fd);
        if (!ok) return false;
    }
    const int dirFd = open(s.dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

void BM_ConvertShellFamily(benchmark::State& state) {
    static Sample s;
    V7plotReader reader(s.base.c_str(), "v7plot");
    const std::string out = s.dir.file("out.zqda");
    // One unmeasured conversion first: the floor writes the members it produces.
    bool ok = reader.WriteZqdaFile(out.c_str(), "");
    const std::vector<off_t> archive = FileSizes(s.dir.path(), "out.zqda");
    std::vector<char> buf;
    const std::vector<double> t = RotatePasses(
        state,
        {[&] { ok = reader.WriteZqdaFile(out.c_str(), "") && ok; }, [&] { ok = FloorPass(s, archive, buf) && ok; }},
        true);
    if (!ok) state.SkipWithError("a pass failed");
    double bytes = 0;
    for (const off_t size : archive) bytes += static_cast<double>(size);
    state.counters["archive_MiB"] = bytes / 1048576.0;
    state.counters["ratio"] = t[0] / t[1];
    state.counters["writer_s"] = t[0];
    state.counters["floor_s"] = t[1];
}

}  // namespace

BENCHMARK(BM_ConvertShellFamily)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds());
BENCHMARK_MAIN();
