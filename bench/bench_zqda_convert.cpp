// Conversion speed: WriteZqdaFile of a shell family against, in the same run, the floor of the same
// job: the family's files read once, and as many bytes as the archive holds (its members, of the
// sizes the writer produced) written, both in 4 MiB preads and writes. `ratio` is writer time /
// floor time (lower is better). The writer flushes its members to disk before it moves them into
// place: `ratio_vs_flushed` is writer time / the time of the same floor with each file and the folder
// fsynced as well. Each side's fastest of three passes counts (the machine may be shared); the
// passes take turns at going first.
// Full run: 300,000 shells of 45 words and 100,000 nodes, 18 states (about 1 GB of family in 4-byte
// words, 1.1 GB of archive); ZQREADER_BENCH_SMOKE=1: 3,000 shells, 2 states, one pass.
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
        m.numStates = Smoke() ? 2 : 18;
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

// The floor: every family file read once, then files of the archive's sizes written; `flushed`:
// each file and the folder fsynced as well.
bool FloorPass(const Sample& s, const std::vector<off_t>& archive, bool flushed, std::vector<char>& buf) {
    constexpr std::size_t kBlock = std::size_t{4} << 20;
    if (buf.size() < kBlock) buf.resize(kBlock);
    for (const std::string& path : Files(s.dir.path(), "model.v7p")) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        off_t at = 0;
        for (ssize_t got; (got = pread(fd, buf.data(), kBlock, at)) > 0;) at += got;
        close(fd);
    }
    for (std::size_t m = 0; m < archive.size(); ++m) {
        const std::string path = s.dir.file((flushed ? "flushed.bin" : "floor.bin") + std::to_string(m));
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
        const bool ok = !flushed || fsync(fd) == 0;
        close(fd);
        if (!ok) return false;
    }
    if (!flushed) return true;
    const int dirFd = open(s.dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

// Removes the floor's files, so that they do not crowd the page cache of the row after this one.
void RemoveFloorFiles(const Sample& s) {
    for (const char* prefix : {"floor.bin", "flushed.bin"})
        for (const std::string& path : Files(s.dir.path(), prefix)) std::remove(path.c_str());
}

void BM_ConvertShellFamily(benchmark::State& state) {
    static Sample s;
    V7plotReader reader(s.base.c_str(), "v7plot");
    const std::string out = s.dir.file("out.zqda");
    // One unmeasured conversion first: the floor writes the members it produces.
    bool ok = reader.WriteZqdaFile(out.c_str(), "");
    const std::vector<off_t> archive = FileSizes(s.dir.path(), "out.zqda");
    std::vector<char> buf;
    const std::vector<double> t = RotatePasses(state,
                                               {[&] { ok = reader.WriteZqdaFile(out.c_str(), "") && ok; },
                                                [&] { ok = FloorPass(s, archive, false, buf) && ok; },
                                                [&] { ok = FloorPass(s, archive, true, buf) && ok; }},
                                               true);
    RemoveFloorFiles(s);
    if (!ok) state.SkipWithError("a pass failed");
    double bytes = 0;
    for (const off_t size : archive) bytes += static_cast<double>(size);
    state.counters["archive_MiB"] = bytes / 1048576.0;
    state.counters["ratio"] = t[0] / t[1];
    state.counters["ratio_vs_flushed"] = t[0] / t[2];
    state.counters["writer_s"] = t[0];
    state.counters["floor_s"] = t[1];
    state.counters["flushed_floor_s"] = t[2];
}

}  // namespace

// Three passes of each side (each takes seconds, so that they last well past MinSeconds()).
BENCHMARK(BM_ConvertShellFamily)->Unit(benchmark::kMillisecond)->Iterations(Smoke() ? 1 : 3);
BENCHMARK_MAIN();
