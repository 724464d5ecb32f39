// A dataset written a slab at a time stores what the same words written at once store: the values,
// or "same_value" when they are all one word, in the layout and filters of the export's datasets,
// whatever slabs they come in and wherever the first differing word lies.
#include <H5Cpp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"
#include "hdf5/hdf5_dataset_writer.h"

namespace {

// One MiB of four-byte words, 262144 of them. The chunk check further down expects this length, or
// the dataset's own length where that is smaller.
constexpr std::size_t kChunkWords = (1u << 20) / 4;
constexpr std::size_t kPlainWindow = 16384;

// A differsAt equal to n leaves the fill value unbroken to the end. The NaN flag acts separately,
// so a case can have no differing index and still not be one repeated word.
struct Case {
    const char* what;
    std::size_t n;
    std::size_t differsAt;  // first word unlike the first (n: none)
    bool nanFirst;
};

std::vector<float> Words(const Case& c) {
    std::vector<float> v(c.n, 2.5f);
    // The word at differsAt must not have an index with i % 977 == 22, since 22 * 0.25 - 3 is 2.5,
    // the fill value, and the first difference would then come later than the case says. Index
    // 262147 leaves 311 and gives 74.75.
    for (std::size_t i = c.differsAt; i < c.n; ++i) v[i] = static_cast<float>(i % 977) * 0.25f - 3.0f;
    if (c.nanFirst && c.n > 0) v[0] = std::numeric_limits<float>::quiet_NaN();
    return v;
}

// Slabs of sizes that divide no window: 1, then 7, 4099, 65537, ... round and round.
std::vector<std::size_t> Slabs(std::size_t n) {
    const std::size_t sizes[] = {1, 7, 4099, 65537, 300001, 16383};
    std::vector<std::size_t> out;
    for (std::size_t at = 0, k = 0; at < n; ++k) {
        // The last slab is cut to what is left, so the sizes add up to n exactly: 500 words come
        // as 1, 7 and 492. The 300001 slab is longer than a chunk, so one append can cross a chunk
        // border. With n of 0 the list is empty.
        const std::size_t m = std::min(sizes[k % 6], n - at);
        out.push_back(m);
        at += m;
    }
    return out;
}

TEST(DatasetInSlabs, StoresWhatTheWholeWriteStores) {
    const Case cases[] = {
        {"varying past several chunks", 2 * kChunkWords + 12345, 0, false},
        {"one value past several chunks", 2 * kChunkWords + 12345, 2 * kChunkWords + 12345, false},
        {"one value for more than a chunk, then not", 2 * kChunkWords + 12345, kChunkWords + 3, false},
        {"one value for windows, then not at the end", 5 * kPlainWindow + 1, 5 * kPlainWindow, false},
        {"a NaN first", 3 * kPlainWindow + 5, 3 * kPlainWindow + 5, true},
        {"under a chunked size", 500, 500, false},
        {"one word", 1, 1, false},
    };
    zqtest::TempDir dir("slab_dataset");
    for (const bool compress : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (compress ? ", compressed" : ", plain"));
            const std::vector<float> v = Words(c);
            const std::string whole = dir.file("whole.h5"), slabs = dir.file("slabs.h5");
            {
                // The filter is declared first so that it outlives the write that takes its
                // address. The block's end closes the file before it is opened again for reading.
                zqhdf5::ChunkFilter filter;
                H5::H5File f(whole, H5F_ACC_TRUNC);
                H5::Group g = f.openGroup("/");
                zqhdf5::WriteFloatDataset(g, "d", v.data(), v.size(), static_cast<long long>(v.size()),
                                          compress ? &filter : nullptr);
            }
            {
                zqhdf5::ChunkFilter filter;
                H5::H5File f(slabs, H5F_ACC_TRUNC);
                H5::Group g = f.openGroup("/");
                // Declared after the file and the group, so it is destroyed before them.
                zqhdf5::DatasetInSlabs d(g, "d", H5T_NATIVE_FLOAT, v.size(), static_cast<long long>(v.size()),
                                         compress ? &filter : nullptr);
                std::size_t at = 0;
                for (const std::size_t m : Slabs(v.size())) {
                    d.Append(v.data() + at, m);
                    at += m;
                }
                d.Finish();
            }
            H5::H5File a(whole, H5F_ACC_RDONLY), b(slabs, H5F_ACC_RDONLY);
            H5::DataSet da = a.openDataSet("d"), db = b.openDataSet("d");
            // A single word counts as one repeated value. A leading NaN does not, although the
            // words after it are all equal.
            const bool same = c.differsAt == c.n && !c.nanFirst;
            EXPECT_EQ(da.attrExists("same_value"), same);
            EXPECT_EQ(db.attrExists("same_value"), same);
            const H5::DSetCreatPropList pa = da.getCreatePlist(), pb = db.getCreatePlist();
            EXPECT_EQ(pa.getLayout(), pb.getLayout());
            EXPECT_EQ(pa.getNfilters(), pb.getNfilters());
            if (pb.getLayout() == H5D_CHUNKED) {
                hsize_t ca = 0, cb = 0;
                pa.getChunk(1, &ca);
                pb.getChunk(1, &cb);
                EXPECT_EQ(ca, cb);
                // 536633 words in chunks give 262144 here, and 49157 words give 49157, because
                // HDF5 refuses a chunk longer than a dataset of fixed size.
                EXPECT_EQ(cb, std::min<hsize_t>(c.n, kChunkWords));
            }
            // Datasets of one repeated word are compared by attribute and creation properties; the
            // element reads below are for the others.
            if (same) continue;
            std::vector<float> ra(v.size()), rb(v.size());
            da.read(ra.data(), H5::PredType::NATIVE_FLOAT);
            db.read(rb.data(), H5::PredType::NATIVE_FLOAT);
            // Bytes are compared because a NaN is unequal to itself, so comparing the vectors with
            // == would fail on the NaN case even when it was stored correctly.
            EXPECT_EQ(0, std::memcmp(ra.data(), v.data(), v.size() * sizeof(float)));
            EXPECT_EQ(0, std::memcmp(rb.data(), v.data(), v.size() * sizeof(float)));
        }
    }
}

// More words than the dataset holds are refused; one not finished leaves nothing behind.
TEST(DatasetInSlabs, RefusesExtraWordsAndLeavesNothingUnfinished) {
    zqtest::TempDir dir("slab_dataset_refusals");
    const std::vector<float> v(3 * kChunkWords, 1.0f);
    std::vector<float> varying(v);
    // One different word early in the first slab keeps the dropped dataset from being a single
    // repeated value.
    varying[5] = 2.0f;
    H5::H5File f(dir.file("f.h5"), H5F_ACC_TRUNC);
    H5::Group g = f.openGroup("/");
    zqhdf5::ChunkFilter filter;
    {
        zqhdf5::DatasetInSlabs d(g, "extra", H5T_NATIVE_FLOAT, 10, 10, nullptr);
        // Fills the dataset exactly, so the single word appended next is the eleventh of ten.
        d.Append(v.data(), 10);
        EXPECT_THROW(d.Append(v.data(), 1), H5::Exception);
        // Nothing is appended to this temporary, so Finish meets 0 of 10 words and must throw.
        EXPECT_THROW(zqhdf5::DatasetInSlabs(g, "short", H5T_NATIVE_FLOAT, 10, 10, nullptr).Finish(), H5::Exception);
    }
    {
        zqhdf5::DatasetInSlabs d(g, "dropped", H5T_NATIVE_FLOAT, v.size(), -1, &filter);
        // Only 524288 of the 786432 words arrive and Finish is not called, so the end of the block
        // destroys a half-written dataset. The name checks come after that block because the
        // removal is due by then.
        d.Append(varying.data(), 2 * kChunkWords);  // two chunks stored
    }
    EXPECT_FALSE(g.nameExists("dropped"));
    EXPECT_FALSE(g.nameExists("short"));
}

}  // namespace
