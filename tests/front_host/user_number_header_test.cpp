// The user-number section and its header, in families with and without the section: the plot
// reader answers the stored words or refuses them as not stored (never the words of whatever lies
// at the section's place), and the exports store what the family holds and read it back.

#include <gtest/gtest.h>

#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>
#include <zqreader/records.h>
#include <zqreader/v7plotreader.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/answer_probe.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/failure.h"
#include "v7zqdawriter/writer_harness.h"

namespace {

using zqtest::Answer;
using zqtest::Ask;

struct Row {
    const char* name;
    int wordBytes;
    bool trailer;
    int header;  // 0: the family has no user-number section; else its header length, 10 or 16
};

// The builder's section with the header made 16 words long: word 0 negative, positions offset by
// its magnitude, then the part-id position (twice), 0, 1 (part ids listed), 0 extra materials, 0.
std::vector<std::int32_t> SixteenWordSection(const zqtest::MeshModel& m) {
    std::vector<std::int32_t> w = zqtest::UserNumberSection(m);
    const std::int32_t offset = 1000;
    w[0] = -offset;
    for (int i = 1; i <= 4; ++i) w[i] += offset - 1;
    const std::int32_t parts = offset + m.numNodes + m.numSolids + m.numBeams + m.numShells + m.numTshells;
    w.insert(w.begin() + 10, {parts, parts, 0, 1, 0, 0});
    return w;
}

zqtest::PlotFamilySpec Spec(const Row& row) {
    zqtest::PlotFamilySpec spec = zqtest::WriterFamilySpec();
    spec.format.wordBytes = row.wordBytes;
    spec.trailer.present = row.trailer;
    zqtest::MeshModel& m = spec.mesh;
    if (row.header == 0) m.userNumbers.clear();
    if (row.header == 16) m.userNumbers = SixteenWordSection(m);
    return spec;
}

// Values as a GetData answer holds them: width bytes each, in the host's order.
std::vector<unsigned char> Bytes(const std::vector<std::int64_t>& values, int width) {
    std::vector<unsigned char> out;
    for (std::int64_t v : values) {
        unsigned char b[8];
        if (width == 8) {
            std::memcpy(b, &v, 8);
        } else {
            const std::int32_t narrow = static_cast<std::int32_t>(v);
            std::memcpy(b, &narrow, 4);
        }
        out.insert(out.end(), b, b + width);
    }
    return out;
}

std::vector<std::int64_t> Wide(const std::vector<std::int32_t>& words, std::size_t n) {
    return std::vector<std::int64_t>(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(n));
}

// The refusal of an item the family does not store, at the normal message level: the roads give
// the reader's text as it is or name the item (or the count the widening road asks first).
void ExpectNotStored(const Answer& a, const std::string& where) {
    const std::string text = "No ids in database!";
    const std::string named = " failed: " + text;
    std::string message = a.message;
    if (!message.empty() && message.back() == '\n') message.pop_back();
    const bool endsNamed =
        message.size() > named.size() && message.compare(message.size() - named.size(), named.size(), named) == 0;
    EXPECT_FALSE(a.ok) << where;
    EXPECT_EQ(a.code, 8) << where;
    EXPECT_TRUE(message == text || endsNamed) << where << ": " << a.message;
    EXPECT_TRUE(a.bytes.empty()) << where;
}

// A reader that answers false for type and leaves the buffer as it was.
void ExpectFalse(V7plotReader& reader, V7P_DataType type, const std::string& where) {
    std::int32_t words[16];
    std::fill(std::begin(words), std::end(words), -7);
    EXPECT_FALSE(reader.GetData(type, reinterpret_cast<char*>(words), V7P_Parameter(), false)) << where;
    EXPECT_TRUE(std::all_of(std::begin(words), std::end(words), [](std::int32_t w) { return w == -7; })) << where;
}

TEST(UserNumberHeader, AnsweredOnlyWhereTheFamilyHoldsTheSection) {
    const Row rows[] = {
        {"4-byte words, no section, no trailer", 4, false, 0},
        {"4-byte words, no section, trailer", 4, true, 0},
        {"8-byte words, no section, no trailer", 8, false, 0},
        {"8-byte words, no section, trailer", 8, true, 0},
        {"4-byte words, 10-word header, trailer", 4, true, 10},
        {"4-byte words, 16-word header, no trailer", 4, false, 16},
        {"8-byte words, 16-word header, trailer", 8, true, 16},
    };
    const V7P_Parameter whole;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const zqtest::PlotFamilySpec spec = Spec(row);
        const std::vector<std::int32_t>& section = spec.mesh.userNumbers;
        zqtest::TempDir dir("user_header");
        const std::string plotPath = dir.file("model_v7plot");
        const std::string archivePath = dir.file("model.zqda");
        const std::string hdf5Path = dir.file("model.h5");
        zqtest::WritePlotFamily(spec, plotPath);
        V7plotReader plot(plotPath.c_str(), "v7plot");
        plot.SetMessageLevel(V7P_MESSAGE_NORMAL);  // refusals carry their text

        // The plot reader, in 4-byte values and in the family's own width (want-double).
        for (bool wantDouble : {false, true}) {
            const std::string where = std::string("want-double ") + (wantDouble ? "true" : "false");
            const int width = wantDouble ? 8 : 4;
            const Answer numAll = Ask(plot, V7P_NUM_USER_NUMBER_ALL_DATA, whole, wantDouble);
            const Answer all = Ask(plot, V7P_USER_NUMBER_ALL_DATA, whole, wantDouble);
            const Answer numHeader = Ask(plot, V7P_NUM_USER_NUMBER_CONTROL, whole, wantDouble);
            const Answer header = Ask(plot, V7P_USER_NUMBER_CONTROL, whole, wantDouble);
            if (row.header == 0) {
                for (const Answer* a : {&numAll, &all, &numHeader, &header}) ExpectNotStored(*a, where);
                continue;
            }
            const std::int64_t words = static_cast<std::int64_t>(section.size());
            EXPECT_EQ(numAll.bytes, Bytes({width * words}, 8)) << where;
            EXPECT_EQ(all.bytes, Bytes(Wide(section, section.size()), width)) << where;
            EXPECT_EQ(numHeader.bytes, Bytes({row.header}, width)) << where;
            EXPECT_EQ(header.bytes, Bytes(Wide(section, static_cast<std::size_t>(row.header)), width)) << where;
        }

        // The HDF5 export succeeds and leaves the items out when the family has no section.
        ASSERT_TRUE(plot.WriteHdf5File(hdf5Path.c_str(), false, false, 0.0f));
        V7plotReader hdf5(hdf5Path.c_str(), "v7hdf5");
        const std::vector<std::int64_t> stored = Wide(section, static_cast<std::size_t>(row.header));
        if (row.header == 0) {
            ExpectFalse(hdf5, V7P_NUM_USER_NUMBER_CONTROL, "HDF5 count");
            ExpectFalse(hdf5, V7P_USER_NUMBER_CONTROL, "HDF5 header");
        } else {
            EXPECT_EQ(Ask(hdf5, V7P_NUM_USER_NUMBER_CONTROL, whole, false).bytes, Bytes({row.header}, 4));
            EXPECT_EQ(Ask(hdf5, V7P_USER_NUMBER_CONTROL, whole, false).bytes, Bytes(stored, 4));
        }
        std::vector<V7plotReader*> exports = {&hdf5};

        // The archive holds the section's words where the family does, and refuses them as the
        // family does where it holds none (the parts then go by their positions).
        ASSERT_TRUE(plot.WriteZqdaFile(archivePath.c_str(), ""));
        std::unique_ptr<V7plotReader> zqda = std::make_unique<V7plotReader>(archivePath.c_str(), "v7zqda");
        zqda->SetMessageLevel(V7P_MESSAGE_NORMAL);
        if (row.header == 0) {
            for (V7P_DataType type : {V7P_NUM_USER_NUMBER_CONTROL, V7P_USER_NUMBER_CONTROL, V7P_PART_IDS})
                ExpectNotStored(Ask(*zqda, type, whole, false), "archive " + std::to_string(type));
            // A part by id: the family and its archive hold no ids to find it by.
            V7P_Parameter byId;
            byId.ist = 0;
            byId.ipart_user = 1;
            for (V7plotReader* r : {&plot, zqda.get()})
                ExpectNotStored(Ask(*r, V7P_PART_MASS, byId, false), "part mass by id");
        } else {
            EXPECT_EQ(Ask(*zqda, V7P_NUM_USER_NUMBER_CONTROL, whole, false).bytes, Bytes({row.header}, 4));
            EXPECT_EQ(Ask(*zqda, V7P_USER_NUMBER_CONTROL, whole, false).bytes, Bytes(stored, 4));
        }
        exports.push_back(zqda.get());

        // The rest of each export reads back as the family answers it.
        V7P_Parameter last;
        last.ist = spec.mesh.numStates - 1;
        const auto coords = plot.GetDataVectorArray(V7P_NODE_COORDINATES, last);
        ASSERT_EQ(coords.size(), static_cast<std::size_t>(spec.mesh.numNodes));
        for (V7plotReader* other : exports) {
            const auto back = other->GetDataVectorArray(V7P_NODE_COORDINATES, last);
            ASSERT_EQ(back.size(), coords.size());
            EXPECT_EQ(std::memcmp(back.data(), coords.data(), coords.size() * sizeof(V7P_Vector)), 0);
            EXPECT_EQ(other->GetDataBool(V7P_HAS_NODE_IDS, whole), row.header != 0);
        }
    }
}

// A section shorter than the header its word 0 announces is refused, never read past its end.
TEST(UserNumberHeader, HeaderLongerThanTheSectionIsRefused) {
    const struct {
        const char* name;
        std::vector<std::int32_t> section;
    } cases[] = {
        {"10-word header in 6 words", {1, 2, 3, 4, 5, 6}},
        {"16-word header in 12 words", {-1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
    for (const auto& c : cases)
        for (int wordBytes : {4, 8}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(wordBytes) + "-byte words");
            zqtest::PlotFamilySpec spec = zqtest::WriterFamilySpec();
            spec.format.wordBytes = wordBytes;
            spec.mesh.userNumbers = c.section;
            zqtest::TempDir dir("user_header");
            const std::string path = dir.file("short_v7plot");
            zqtest::WritePlotFamily(spec, path);
            V7plotReader reader(path.c_str(), "v7plot");
            for (int type : {V7P_NUM_USER_NUMBER_ALL_DATA, V7P_USER_NUMBER_ALL_DATA, V7P_NUM_USER_NUMBER_CONTROL,
                             V7P_USER_NUMBER_CONTROL, V7P_NODE_IDS})
                for (bool wantDouble : {false, true}) {
                    const Answer a = Ask(reader, type, V7P_Parameter(), wantDouble);
                    EXPECT_FALSE(a.ok) << type;
                    EXPECT_EQ(a.code, 6) << type;
                    EXPECT_TRUE(a.bytes.empty()) << type;
                }
        }
}

}  // namespace
