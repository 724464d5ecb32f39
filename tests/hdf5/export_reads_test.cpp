// A whole family's export reads each stored word about once: the items of an element class at a
// state (every point, surface and history variable) come from one walk over the class's block, not
// one walk each, in 4- and 8-byte families alike; with reduction on, the von Mises values that rank
// the tensors are measured from the tensors read, not read again.
#include <gtest/gtest.h>

#include <zqreader/v7plotreader.h>

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "fixtures/bytes_read.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"

namespace {

// Bytes of the files in `dir` whose names start with `stem`.
long long FamilyBytes(const std::string& dir, const std::string& stem) {
    long long bytes = 0;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return -1;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        struct stat st;
        if (name.rfind(stem, 0) == 0 && stat((dir + "/" + name).c_str(), &st) == 0) bytes += st.st_size;
    }
    closedir(d);
    return bytes;
}

struct ExportOptions {
    bool compress, reduce;
};

TEST(ExportReads, AWholeFamilyIsReadAboutOnce) {
    if (zqtest::BytesRead() < 0) GTEST_SKIP() << "the system tells no read count";
    for (const int wordBytes : {4, 8}) {
        SCOPED_TRACE(wordBytes);
        zqtest::TempDir dir("export_reads");
        zqtest::PlotFamilySpec spec;
        spec.format.wordBytes = wordBytes;
        zqtest::MeshModel& m = spec.mesh;
        m.numNodes = 4000;
        m.numSolids = m.numTshells = m.numBeams = m.numShells = 4000;
        m.shellIpt = 3;
        m.controlOverrides[35] = 3;  // shell and thick-shell history variables
        zqtest::FitRecordWords(m);
        m.numStates = 3;
        const std::string base = dir.file("family_v7plot");
        zqtest::WritePlotFamily(spec, base);
        const long long family = FamilyBytes(dir.path(), "family_v7plot");
        ASSERT_GT(family, 0);

        for (const ExportOptions options : {ExportOptions{false, false}, ExportOptions{false, true},
                                            ExportOptions{true, true}}) {
            SCOPED_TRACE(std::string("compress ") + (options.compress ? "on" : "off") + ", reduce " +
                         (options.reduce ? "on" : "off"));
            const std::string out = dir.file("export.h5");
            V7plotReader reader(base.c_str(), "v7plot");
            const long long before = zqtest::BytesRead();
            ASSERT_TRUE(reader.WriteHdf5File(out.c_str(), options.compress, options.reduce, 0.5f));
            const long long read = zqtest::BytesRead() - before;
            EXPECT_LE(read, 2 * family) << read << " bytes read for a family of " << family;
        }
    }
}

}  // namespace
