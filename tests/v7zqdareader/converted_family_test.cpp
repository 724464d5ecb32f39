// Plot families converted with WriteZqdaFile and read as "v7zqda": counts of a class that one mesh of
// an adaptive family lacks.

#include <optional>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>

#include "fixtures/failure.h"
#include "fixtures/user_ids.h"
#include "tests/v7zqdareader/archive_harness.h"
#include "tests/v7zqdawriter/writer_harness.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/element_classes.h"

using namespace zqdareadertest;

// The writer leaves out the class directory of a mesh without such elements: its counts are 0,
// whole model and by part, as the plot family answers, never an untouched buffer; the counts of
// its points and history variables are refused as the family refuses them (code 9).
TEST(ZqdaConvertedFamily, ClassAbsentFromTheLastMeshCountsZero) {
    zqtest::PlotFamilySpec spec = zqtest::WriterFamilyWithNextMesh([](zqtest::MeshModel& m) {
        m.numNodes = 24;
        m.numSolids = 0;  // its parts stay, without solids
    });
    zqtest::ConvertedFamily family(spec);
    family.Config(zqtest::AllOnConfig());
    ASSERT_TRUE(family.Convert());
    auto archive = family.Converted();
    ASSERT_EQ(archive->GetDataInt(V7P_NUM_STATES, V7P_Parameter()), 4);
    const int parts = archive->GetDataInt(V7P_NUM_PARTS, V7P_Parameter());
    ASSERT_GT(parts, 0);

    struct Count {
        V7P_DataType type;
        int ipart;
    };
    const Count counts[] = {{V7P_NUM_SOLID, -1}, {V7P_NUM_SOLID, 0}, {V7P_NUM_SOLID, parts - 1}, {V7P_NUM_TSHELL, -1}};
    for (int ist = 2; ist < 4; ++ist) {
        for (const Count& c : counts) {
            SCOPED_TRACE("type " + std::to_string(c.type) + " ipart " + std::to_string(c.ipart) + " ist " +
                         std::to_string(ist));
            int n = -77;
            // A part's count of a class the mesh lacks is refused, as the family refuses it.
            if (c.ipart >= 0) {
                EXPECT_TRUE((zqtest::FailsWith<V7plotException, ZQDAWriterException>(
                    [&] { archive->GetData(c.type, reinterpret_cast<char*>(&n), At(ist, -1).Part(c.ipart), false); }, 2,
                    "V7P_NUM_SOLID by part failed: No solid element!")));
                EXPECT_EQ(n, -77);
                continue;
            }
            EXPECT_TRUE(archive->GetData(c.type, reinterpret_cast<char*>(&n), At(ist, -1).Part(c.ipart), false));
            EXPECT_EQ(n, 0);
        }
        for (V7P_DataType type : {V7P_SOLID_MAXINT, V7P_SOLID_HISTORY_VAR_NUM, V7P_TSHELL_MAXINT}) {
            SCOPED_TRACE("type " + std::to_string(type) + " ist " + std::to_string(ist));
            int n = -77;
            const auto refused = zqtest::FailureOf<V7plotException, ZQDAWriterException>(
                [&] { archive->GetData(type, reinterpret_cast<char*>(&n), At(ist), false); });
            ASSERT_TRUE(refused);
            EXPECT_EQ(refused->code, 9);
            EXPECT_NE(refused->text.find(": no "), std::string::npos) << refused->text;
            EXPECT_EQ(n, -77);
            EXPECT_TRUE(zqtest::FailureOf([&] { family.plot->GetData(type, reinterpret_cast<char*>(&n), At(ist), false); }))
                << "the family refuses it too";
        }
    }
    // The first mesh keeps its solids; the last its shells.
    EXPECT_EQ(archive->GetDataInt(V7P_NUM_SOLID, At(1)), spec.mesh.numSolids);
    EXPECT_EQ(archive->GetDataInt(V7P_NUM_SHELL, At(3)), spec.adaptiveMeshes.back().numShells);
    EXPECT_EQ(family.plot->GetDataInt(V7P_NUM_SOLID, At(3)), 0);
}

namespace {

// Parts of one class each (1 solids, 2 a thick shell, 3 beams, 4 and 5 shells; ids the part
// numbers), and a second mesh, from state 2, without beams: part 3 is absent there.
zqtest::PlotFamilySpec OneClassPartsWithoutBeamsLater() {
    zqtest::PlotFamilySpec spec;
    spec.mesh.numStates = 2;
    spec.mesh.partsRunOnAcrossClasses = true;
    spec.mesh.userNumbers = zqtest::SequentialUserIds(spec.mesh);
    zqtest::MeshModel noBeams = spec.mesh;
    noBeams.numBeams = 0;
    noBeams.userNumbers = zqtest::SequentialUserIds(noBeams);
    spec.adaptiveMeshes.push_back(noBeams);
    return spec;
}

V7P_Parameter PartAt(int ist, int ipart, int id = -1, int ipt = -1) {
    V7P_Parameter p = At(ist, ipt);
    p.ipart = ipart;
    p.ipart_user = id;
    return p;
}

// The item's element class where the item takes a part's elements of one class (the catalog cuts
// its records by that class's part index), None where it takes no part at all.
std::optional<zqreader::ElementKind> PartClass(V7P_DataType type) {
    const zqreader::DataTypeRow* row = zqreader::CatalogRow(type);
    if (row != nullptr && row->cut == zqreader::Cut::Refuse) return zqreader::kinds::None;
    if (row != nullptr && row->cut == zqreader::Cut::Element) return row->elementClass;
    return std::nullopt;
}

}  // namespace

// A part the state's mesh lacks, and a part of another class than the item's, are refused (code 2)
// on every item that takes a part, on its data and on its length alike, whatever the archive
// stores of the item, as the plot family refuses them; an item that takes no part (the deletion
// of all classes) is refused with any part. A part the mesh holds answers the family's records.
TEST(ZqdaConvertedFamily, APartTheMeshLacksIsRefusedOnEveryItem) {
    zqtest::ConvertedFamily family(OneClassPartsWithoutBeamsLater());
    family.Config(zqtest::AllOnConfig());
    ASSERT_TRUE(family.Convert());
    auto archive = family.Converted();
    ASSERT_EQ(archive->GetDataInt(V7P_NUM_STATES, V7P_Parameter()), 4);
    ASSERT_EQ(archive->GetDataInt(V7P_NUM_BEAM, At(2)), 0);
    ASSERT_GT(archive->GetDataInt(V7P_NUM_BEAM, At(0)), 0);

    const struct {
        const char* what;
        V7P_Parameter param;
    } refused[] = {
        {"the beams' part by index where the mesh has no beams", PartAt(2, 2)},
        {"the beams' part by id where the mesh has no beams", PartAt(3, -1, 3)},
        {"the solids' part", PartAt(0, 0)},
        {"the thick shell's part by id", PartAt(1, -1, 2)},
    };
    int asked = 0;
    for (int t = 0; t < 929; ++t) {
        const V7P_DataType type = static_cast<V7P_DataType>(t);
        const std::optional<zqreader::ElementKind> cls = PartClass(type);
        if (!cls) continue;
        // Items the archive does not answer at all are refused as such, part or none.
        std::vector<char> room(1 << 16);
        const auto whole = zqtest::FailureOf<V7plotException, ZQDAWriterException>(
            [&] { archive->GetData(type, room.data(), At(0), false); });
        if (whole && whole->text.find("have not been supported") != std::string::npos) continue;
        const bool counted = zqreader::CatalogRow(type)->length != zqreader::LEN_NONE;
        for (const auto& r : refused) {
            // The part is of the item's class and held by the mesh: not a refusal of this test.
            char member = 0;
            if (*cls != zqreader::kinds::None) {
                archive->GetData(zqreader::ElementClass(*cls).isType, &member, r.param, false);
                if (member != 0) continue;
            }
            ++asked;
            const std::string what = std::string(r.what) + ", type " + std::to_string(t);
            std::vector<char> out(1 << 16, 'u');
            const auto data = zqtest::FailureOf<V7plotException, ZQDAWriterException>(
                [&] { archive->GetData(type, out.data(), r.param, false); });
            ASSERT_TRUE(data) << what;
            EXPECT_EQ(data->code, 2) << what << ": " << data->text;
            EXPECT_EQ(data->text.rfind(zqreader::ItemName(type) + " by part failed: ", 0), 0u)
                << what << ": " << data->text;
            EXPECT_EQ(out, std::vector<char>(1 << 16, 'u')) << what;
            // The plot family refuses the same request with the same code.
            const auto plot = zqtest::FailureOf<V7plotException, ZQDAWriterException>(
                [&] { family.plot->GetData(type, out.data(), r.param, false); });
            EXPECT_TRUE(plot && plot->code == 2) << what;
            if (!counted) {
                EXPECT_EQ(archive->GetDataLength(type, r.param), 0) << what;
                continue;
            }
            const auto length =
                zqtest::FailureOf<V7plotException, ZQDAWriterException>([&] { archive->GetDataLength(type, r.param); });
            EXPECT_TRUE(length && length->code == 2 && length->text == data->text) << what;
        }
    }
    EXPECT_GT(asked, 100);

    // Where the mesh holds the part: the family's records.
    const struct {
        V7P_DataType type;
        V7P_Parameter param;
    } sound[] = {{V7P_BEAM_IDS, PartAt(0, 2)},      {V7P_BEAM_AXIAL_FORCE, PartAt(1, -1, 3)},
                 {V7P_SOLID_IDS, PartAt(2, 0)},     {V7P_SOLID_STRESS, PartAt(3, 0, -1, 0)},
                 {V7P_SHELL_IDS, PartAt(2, -1, 5)}, {V7P_NUM_SHELL, PartAt(3, 3)}};
    for (const auto& s : sound) {
        const std::string what = "type " + std::to_string(s.type) + " ist " + std::to_string(s.param.ist);
        const long long n = archive->GetDataLength(s.type, s.param);
        EXPECT_EQ(n, family.plot->GetDataLength(s.type, s.param)) << what;
        std::vector<char> got(4096, 'a'), want(4096, 'a');
        ASSERT_TRUE(archive->GetData(s.type, got.data(), s.param, false)) << what;
        ASSERT_TRUE(family.plot->GetData(s.type, want.data(), s.param, false)) << what;
        EXPECT_EQ(got, want) << what;
        EXPECT_NE(got[0], 'a') << what;
    }
}
