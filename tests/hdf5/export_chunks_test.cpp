// How an export stores its datasets (layout, chunk shape, filters), read back through the HDF5 C++
// API, on a family whose values vary smoothly as a solver's do.
#include "hdf5_test_util.h"

#include <H5Cpp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/hdf5_file_builder.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"

namespace {

// Equals 262,144 values. The plate's node vectors hold 90,000 * 3 = 270,000, so they need a second
// chunk; a dataset of exactly 262,144 still fits in one.
constexpr hsize_t kChunkValues = (1u << 20) / 4;  // 1 MiB of 4-byte values
// Equals 1,024 values. The test compares with <, so 1,023 values are expected contiguous and 1,024
// already chunked.
constexpr hsize_t kSmallestChunkedValues = 4096 / 4;

// What a dataset's creation properties and extent tell about it. The defaults carry meaning: chunk
// stays 0 unless the layout is chunked, and deflateLevel stays 0 when no deflate filter is found.
struct Storage {
    std::string path;
    hsize_t n = 0;
    bool sameValue = false;
    H5D_layout_t layout = H5D_LAYOUT_ERROR;
    hsize_t chunk = 0;
    // Kept in pipeline order, the order in which HDF5 applies them on writing, so that a
    // comparison also checks the order.
    std::vector<H5Z_filter_t> filters;
    unsigned deflateLevel = 0;
};

// Callback of H5Ovisit: groups are passed over, and the 0 returned keeps the walk going, where a
// positive value would end it early. The names are relative to the visited object, here the file,
// so they open again from its root.
herr_t CollectDataset(hid_t, const char* name, const H5O_info_t* info, void* out) {
    if (info->type == H5O_TYPE_DATASET) static_cast<std::vector<std::string>*>(out)->push_back(name);
    return 0;
}

// Works in two passes: the C API's walk gathers the dataset paths, then the C++ API opens each one
// and reads its properties.
std::vector<Storage> StorageOf(const std::string& file) {
    std::vector<std::string> paths;
    {
        hdf5_test::OpenFile f(file);
        H5Ovisit(f.id(), H5_INDEX_NAME, H5_ITER_INC, CollectDataset, &paths);
    }
    H5::H5File h5(file, H5F_ACC_RDONLY);
    std::vector<Storage> out;
    for (const std::string& path : paths) {
        H5::DataSet d = h5.openDataSet(path);
        Storage s;
        s.path = path;
        // One hsize_t receives the extents, so the datasets must be one-dimensional; getChunk
        // below likewise asks for one dimension.
        d.getSpace().getSimpleExtentDims(&s.n);
        s.sameValue = d.attrExists("same_value");
        const H5::DSetCreatPropList plist = d.getCreatePlist();
        s.layout = plist.getLayout();
        // A chunk shape exists only for the chunked layout; HDF5 reports an error when asked for
        // it on another.
        if (s.layout == H5D_CHUNKED) plist.getChunk(1, &s.chunk);
        for (int k = 0; k < plist.getNfilters(); ++k) {
            unsigned flags = 0, config = 0, values[4] = {};
            // Goes in as the room in values and comes back as the number of parameters the filter
            // has, so it is set anew for each filter. Deflate's first parameter is its level.
            size_t count = 4;
            char name[32];
            s.filters.push_back(plist.getFilter(k, flags, count, values, sizeof name, name, config));
            if (s.filters.back() == H5Z_FILTER_DEFLATE && count > 0) s.deflateLevel = values[0];
        }
        out.push_back(s);
    }
    return out;
}

long long FileBytes(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// A plate of 90,000 nodes (its node vectors span two chunks), some shells and solids, two states;
// every state word follows a smooth wave, so that neighbouring values share their leading bytes.
zqtest::PlotFamilySpec SmoothPlate() {
    zqtest::PlotFamilySpec spec;
    zqtest::MeshModel& mesh = spec.mesh;
    mesh.numNodes = 90000;
    mesh.numShells = 3000;
    mesh.numSolids = 500;
    mesh.numTshells = 0;
    mesh.numBeams = 0;
    mesh.numStates = 2;
    // Neighbouring words differ by at most about 50 * 0.001 = 0.05, and state 1 lies 0.1 above
    // state 0, so the two states hold different values.
    mesh.stateWord = [](int state, int64_t word) {
        return 50.0f * std::sin(0.001f * float(word)) + 0.1f * float(state);
    };
    return spec;
}

// Both exports are made once for the suite from the same spec, differing only in the compression
// argument, and the tests merely read them. Each goes to its own folder so that neither run
// overwrites the other's files.
class ExportChunks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = std::make_unique<zqtest::TempDir>("hdf5_export_chunks");
        const std::string plainDir = dir->path() + "/plain", compressedDir = dir->path() + "/compressed";
        mkdir(plainDir.c_str(), 0755);
        mkdir(compressedDir.c_str(), 0755);
        plain = zqtest::ExportPlotFamily(SmoothPlate(), plainDir, false, false, 0.0f);
        compressed = zqtest::ExportPlotFamily(SmoothPlate(), compressedDir, true, false, 0.0f);
    }
    static void TearDownTestSuite() { dir.reset(); }

    static std::unique_ptr<zqtest::TempDir> dir;
    static std::string plain, compressed;
};
std::unique_ptr<zqtest::TempDir> ExportChunks::dir;
std::string ExportChunks::plain, ExportChunks::compressed;

TEST_F(ExportChunks, CompressedItemsAreShuffledAndDeflatedInChunksOfOneMebibyte) {
    int split = 0, whole = 0, small = 0;
    for (const Storage& s : StorageOf(compressed)) {
        SCOPED_TRACE(s.path);
        if (s.sameValue || s.n < kSmallestChunkedValues) {
            // Values never written, or too few for compression to pay for a chunk index.
            EXPECT_EQ(s.layout, H5D_CONTIGUOUS);
            EXPECT_TRUE(s.filters.empty());
            // Counts only short datasets with values of their own, so same-value ones cannot
            // satisfy the check on small at the end.
            small += !s.sameValue;
            continue;
        }
        ASSERT_EQ(s.layout, H5D_CHUNKED);
        // A dataset shorter than a chunk gets a chunk of its own length: 3,000 values give 3,000,
        // while 270,000 give 262,144 and leave 7,856 for the second chunk.
        EXPECT_EQ(s.chunk, std::min(s.n, kChunkValues));
        // Shuffle must come first: it groups the bytes of equal position, which gives deflate the
        // long similar runs it shortens.
        EXPECT_EQ(s.filters, (std::vector<H5Z_filter_t>{H5Z_FILTER_SHUFFLE, H5Z_FILTER_DEFLATE}));
        EXPECT_EQ(s.deflateLevel, 6u);
        (s.n > kChunkValues ? split : whole)++;
    }
    EXPECT_GT(split, 0);  // the node vectors
    EXPECT_GT(whole, 0);
    EXPECT_GT(small, 0);
}

TEST_F(ExportChunks, PlainItemsAreContiguousAndUnfiltered) {
    const std::vector<Storage> all = StorageOf(plain);
    // Without this an export with no datasets would pass the loop unchecked.
    ASSERT_FALSE(all.empty());
    for (const Storage& s : all) {
        EXPECT_EQ(s.layout, H5D_CONTIGUOUS) << s.path;
        EXPECT_TRUE(s.filters.empty()) << s.path;
    }
}

TEST_F(ExportChunks, CompressedFileIsSmallerAndAnswersTheSameValues) {
    EXPECT_LT(FileBytes(compressed), FileBytes(plain));
    hdf5_test::OpenFile a(plain), b(compressed);
    // Both items are longer than one chunk, so reading them crosses a chunk border. Shuffle and
    // deflate lose nothing, hence the exact comparison of floats.
    for (const char* path : {"/states/1/V7P_NODE_COORDINATES", "/states/1/V7P_NODE_VELOCITIES"}) {
        const std::vector<float> values = hdf5_test::Dataset<float>(a.id(), path);
        EXPECT_GT(values.size(), kChunkValues) << path;
        EXPECT_EQ(hdf5_test::Dataset<float>(b.id(), path), values) << path;
    }
}

}  // namespace
