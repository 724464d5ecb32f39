// Large blocks (8-byte words are converted through the reader's buffer in pieces), in every word layout: the
// same family stored in the other byte order answers the same bits, and so does the 8-byte
// family in both orders.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/records.h>

#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/extract/item_table.h"

namespace {

std::vector<V7P_Vector> Coordinates(int wordBytes, bool bigEndian, int ist) {
    zqtest::TempDir dir("block_conversion");
    zqtest::PlotFamilySpec spec;
    spec.format.wordBytes = wordBytes;
    spec.format.bigEndian = bigEndian;
    zqtest::MeshModel& m = spec.mesh;
    m.numNodes = 70001;  // 3 words a node: a block of several conversion pieces and a ragged end
    m.numStates = 2;
    m.numSolids = m.numTshells = m.numBeams = m.numShells = 0;
    m.numSolidMats = m.numTshellMats = m.numBeamMats = 0;
    m.numShellMats = 1;
    const std::string base = dir.file("family");
    zqtest::WritePlotFamily(spec, base);
    V7plotReaderImpRaw reader(base, zqextract::PlotItems());
    std::vector<V7P_Vector> out(static_cast<std::size_t>(m.numNodes));
    V7P_Parameter p;
    p.ist = ist;
    reader.GetData(V7P_NODE_COORDINATES, reinterpret_cast<char*>(out.data()), p, false);
    return out;
}

bool SameBits(const std::vector<V7P_Vector>& a, const std::vector<V7P_Vector>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(V7P_Vector)) == 0;
}

}  // namespace

TEST(BlockConversion, EveryLayoutAnswersTheSameBits) {
    for (int ist : {0, 1}) {
        SCOPED_TRACE(ist);
        const auto native4 = Coordinates(4, false, ist);
        EXPECT_TRUE(SameBits(native4, Coordinates(4, true, ist)));
        const auto little8 = Coordinates(8, false, ist);
        EXPECT_TRUE(SameBits(little8, Coordinates(8, true, ist)));
        // Doubles of the planted values narrow to the planted floats.
        EXPECT_TRUE(SameBits(native4, little8));
    }
}
