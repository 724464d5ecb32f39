// Families whose node or element count word is damaged to hundreds of millions: every item of the
// plot reader, derived ones and those cut per part included, either answers or refuses, and none
// allocates more than a few times the family for its temporaries on the way.
#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "fixtures/damaged_count_family.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "largest_allocation.h"
#include "fixtures/request_params.h"
#include "fixtures/failure.h"
#include "fixtures/damage_recipes.h"

namespace {

std::size_t FileBytes(const std::vector<std::string>& paths) {
    std::size_t bytes = 0;
    struct stat st;
    for (const std::string& p : paths)
        if (stat(p.c_str(), &st) == 0) bytes += static_cast<std::size_t>(st.st_size);
    return bytes;
}

using zqtest::At;

struct Variant {
    std::string name;
    V7P_Parameter param;
};

// Each state (the damaged families keep none: -1 asks the geometry) with the whole model, then
// with the fields for which the part filters, the part index and the id indexes read whole
// element lists of their own.
std::vector<Variant> Variants() {
    std::vector<Variant> variants;
    for (int ist : {1, -1}) {
        Variant whole{"ist " + std::to_string(ist), At(1, 0).RigidWall(0).RigidBody(0)};
        whole.param.ist = ist;
        Variant part = whole, parts = whole, user = whole;
        whole.name += ", whole model";
        part.name += ", part 0";
        part.param.ipart = 0;
        parts.name += ", parts 0 and 1";
        parts.param.ipart_set = {0, 1};
        user.name += ", user id 1";
        user.param.iuser = 1;
        variants.insert(variants.end(), {whole, part, parts, user});
    }
    return variants;
}

// The largest allocation of one request, which may refuse.
template <class Request>
std::size_t LargestOf(const Request& request, const std::string& what) {
    zqtest::ResetLargestAllocation();
    try {
        request();
    } catch (const V7plotException&) {
    } catch (const std::bad_alloc&) {
        ADD_FAILURE() << what << " asked for more than 256 MiB";
    }
    return zqtest::LargestAllocation();
}

}  // namespace

TEST(DamagedCounts, NoItemAllocatesPastTheFamily) {
    constexpr std::size_t kRecordBytes = 256;                 // more than any answer record
    constexpr std::size_t kHostRoom = std::size_t(16) << 20;  // larger answers are not asked
    for (const Variant& v : Variants()) {
        SCOPED_TRACE(v.name);
        const V7P_Parameter& p = v.param;
        for (int word : zqtest::DamagedCountWords()) {
            SCOPED_TRACE("word " + std::to_string(word));
            zqtest::TempDir dir("damaged_counts");
            const std::string base = dir.file("v7plot");
            const std::size_t familyBytes = FileBytes(zqtest::WritePlotFamily(zqtest::DamagedCountFamily(word), base));
            V7plotReader reader(base.c_str(), "v7plot");
            // Fixed buffers of the readers (pieces of about 1 MiB) aside, a few times the family.
            const std::size_t bound = 4 * familyBytes + (std::size_t(1) << 20);
            // A switch between single and double precision rebuilds the chain: one at a time.
            for (bool wantDouble : {false, true}) {
                for (int type = 0; type <= 928; ++type) {
                    const auto t = static_cast<V7P_DataType>(type);
                    if (!zqreader::CatalogRow(type)) continue;
                    const std::string what = "type " + std::to_string(type) + (wantDouble ? " (double)" : "");
                    // The length is counted by the chain itself, through the same filters.
                    long long length = 0;
                    EXPECT_LE(LargestOf([&] { length = reader.GetDataLength(t, p); }, what + " length"), bound)
                        << what << " length";
                    if (length > static_cast<long long>(kHostRoom / kRecordBytes)) continue;
                    std::vector<char> buf(static_cast<std::size_t>(std::max(length, 1LL)) * kRecordBytes +
                                          4 * familyBytes);
                    EXPECT_LE(LargestOf([&] { reader.GetData(t, buf.data(), p, wantDouble); }, what), bound) << what;
                }
            }
        }
    }
}

// The element lists the part filters and the id indexes read whole are refused as a malformed
// file (code 6, as the list itself would be) before they are given memory.
TEST(DamagedCounts, ListsPastTheFamilyAreRefusedAsMalformed) {
    struct Row {
        int word;
        V7P_DataType type;
        int ist, ipart, iuser;
        const char* message;
        int code = 6;
    };
    const Row rows[] = {
        {23, V7P_IS_SOLID, 1, 0, -1, "V7P_IS_SOLID failed: Unrecognized file format!"},
        // Part 4: the first part the control words count among the shells, whose index it reads.
        // Items of a state: the counts put every state past the files, so the whole model's request
        // is refused, and a part's with it before its list is read.
        {31, V7P_NODE_COORDINATES, 1, 3, -1, "V7P_NODE_COORDINATES: ist exceeds range!", 3},
        {23, V7P_NUM_SOLID, -1, 0, -1, "V7P_NUM_SOLID by part failed: Unrecognized file format!"},
        {40, V7P_TSHELL_STRESS, -1, 0, -1, "V7P_TSHELL_STRESS failed: needs ist, ipt!", 3},
        {28, V7P_NUM_BEAM_PART, -1, -1, -1, "V7P_NUM_BEAM_PART failed: Unrecognized file format!"},
        {31, V7P_SHELL_INTERNAL_ID, -1, -1, 1, "V7P_SHELL_INTERNAL_ID failed: Unrecognized file format!"},
        {16, V7P_SPH_INTERNAL_ID, -1, -1, 1, "V7P_SPH_INTERNAL_ID failed: Unrecognized file format!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("word " + std::to_string(row.word) + ", type " + std::to_string(row.type));
        zqtest::TempDir dir("damaged_counts");
        const std::string base = dir.file("v7plot");
        zqtest::WritePlotFamily(zqtest::DamagedCountFamily(row.word), base);
        V7plotReader reader(base.c_str(), "v7plot");
        reader.SetMessageLevel(V7P_MESSAGE_VERBOSE);  // the message travels with the exception
        V7P_Parameter p;
        p.ist = row.ist;
        p.ipart = row.ipart;
        p.iuser = row.iuser;
        std::vector<char> buf(1 << 16);
        EXPECT_TRUE(
            zqtest::FailsContaining([&] { reader.GetData(row.type, buf.data(), p, false); }, row.code, row.message));
    }
}

// A global value is one word of the state's global block: only the words asked are read, however
// long the block says it is.
TEST(DamagedCounts, GlobalValuesReadOnlyTheWordsAsked) {
    for (int wordBytes : {4, 8}) {
        SCOPED_TRACE(std::to_string(wordBytes) + "-byte words");
        zqtest::TempDir dir("damaged_counts");
        const std::string base = dir.file("v7plot");
        zqtest::PlotFamilySpec spec;
        spec.format.wordBytes = wordBytes;
        spec.mesh.numStates = 2;
        spec.mesh.numGlobals = 1 << 17;  // 512 KiB of globals in 4-byte words
        zqtest::WritePlotFamily(spec, base);
        V7plotReader reader(base.c_str(), "v7plot");
        V7P_Parameter p;
        p.ist = 1;
        for (bool wantDouble : {false, true}) {
            double values[3] = {0, 0, 0};
            // The first request of a precision builds its reader (fixed buffers): measure the next.
            reader.GetData(V7P_GLOBAL_VELOCITY, reinterpret_cast<char*>(values), p, wantDouble);
            zqtest::ResetLargestAllocation();
            ASSERT_TRUE(reader.GetData(V7P_GLOBAL_VELOCITY, reinterpret_cast<char*>(values), p, wantDouble));
            EXPECT_LT(zqtest::LargestAllocation(), std::size_t(64) << 10) << wantDouble;
            for (int k = 0; k < 3; ++k) {
                float stored = zqtest::StateValue(0, 1, 4 + k);
                double got = 0;
                if (wantDouble) {
                    got = values[k];
                } else {
                    float f;
                    std::memcpy(&f, reinterpret_cast<const char*>(values) + 4 * k, 4);
                    got = f;
                }
                EXPECT_EQ(got, stored) << "component " << k << (wantDouble ? " (double)" : "");
            }
        }
    }
}

// A read past the family's last member names the position in full: a damaged node count puts the
// shell connectivity gigabytes past the end, which a 32-bit print showed as a negative number.
TEST(DamagedCounts, PositionPastTheFilesIsPrintedWhole) {
    zqtest::TempDir dir("damaged_counts");
    const std::string base = dir.file("v7plot");
    const zqtest::PlotFamilySpec spec = zqtest::DamagedCountFamily(16);
    const std::size_t familyBytes = FileBytes(zqtest::WritePlotFamily(spec, base));
    V7plotReader reader(base.c_str(), "v7plot");
    const zqtest::MeshModel& m = spec.mesh;
    // Nodes, solids, thick shells and beams lie before the shells, at 3, 9, 9 and 6 words each.
    const long long shellsAt = 4 * zqtest::GeometryDataStartWord(m) + 12LL * zqtest::kDamagedCount +
                               36LL * m.numSolids + 36LL * m.numTshells + 24LL * m.numBeams;
    std::vector<char> buf(std::size_t(m.numShells) * 20 + 64);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(
        zqtest::FailsWith([&] { reader.GetData(V7P_SHELL_CONNECTIVITY_MAT, buf.data(), V7P_Parameter(), false); }, 4))
        << "the connectivity past the files was answered";
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Attempt to read at position " + std::to_string(shellsAt - static_cast<long long>(familyBytes)) +
                       ", beyond current file for state #1 called by: ReadShell\n"),
              std::string::npos)
        << out;
}

// One control word with its bytes reversed: word 15 makes the reader take the family for the other
// byte order (every count read reversed), word 24 (the solid materials) counts 2^24 of them. The
// part index of a user id, asked directly or through a part by user id, allocates no more than the
// files behind the reader hold, and answers or refuses as a damaged file.
TEST(DamagedCounts, ReversedControlWordSizesNoPartListPastTheFiles) {
    struct Request {
        V7P_DataType type;
        bool byPartUser;  // the part named by ipart_user, its index asked of the part-id list
    };
    const Request requests[] = {
        {V7P_PART_INTERNAL_ID, false}, {V7T_PART_INTERNAL_ID, false}, {V7P_PART_MASS, true}, {V7P_IS_SHELL, true}};
    for (bool userNumbers : {false, true})
        for (int word : {15, 24})
            for (const Request& request : requests) {
                SCOPED_TRACE(std::string(userNumbers ? "user numbers" : "no user numbers") + ", word " +
                             std::to_string(word) + " reversed, type " + std::to_string(request.type));
                zqtest::TempDir dir("damaged_counts");
                const std::string base = dir.file("v7plot");
                zqtest::PlotFamilySpec spec;
                spec.mesh.numNodes = 2048;  // reversed, still a count: 2^19
                spec.mesh.numStates = 4;
                if (userNumbers) spec.mesh.userNumbers = zqtest::UserNumberSection(spec.mesh);
                std::vector<zqtest::PlotMember> members = zqtest::BuildPlotFamily(spec);
                std::size_t familyBytes = 0;
                for (const zqtest::PlotMember& m : members) familyBytes += m.bytes.size();
                std::reverse(members[0].bytes.begin() + 4 * word, members[0].bytes.begin() + 4 * word + 4);
                for (const zqtest::PlotMember& m : members) zqtest::WriteBytes(base + m.suffix, m.bytes);
                ASSERT_GT(familyBytes, std::size_t(100) << 10);
                const std::unique_ptr<V7plotReader> opened = zqtest::OpenedCopy(base);
                ASSERT_TRUE(opened) << "refused at open";
                V7plotReader& reader = *opened;
                reader.GetDataInt(V7P_NUM_STATES, V7P_Parameter());  // the reader's own buffers
                V7P_Parameter p;
                p.ist = 0;
                if (request.byPartUser)
                    p.ipart_user = 10;
                else
                    p.iuser = 10;
                char buf[64] = {};
                EXPECT_LE(LargestOf([&] { reader.GetData(request.type, buf, p, false); }, "the request"), familyBytes);
            }
}
