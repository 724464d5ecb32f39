// Plot families converted with WriteZqdaFile and read as "v7zqda": counts of a class that one mesh of
// an adaptive family lacks.

#include <string>
#include <vector>

#include <zqreader/exceptions.h>

#include "fixtures/failure.h"
#include "fixtures/user_ids.h"
#include "tests/v7zqdareader/archive_harness.h"
#include "tests/v7zqdawriter/writer_harness.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/datatype_names.h"

using namespace zqdareadertest;

// The writer leaves out the class directory of a mesh without such elements: its counts are 0,
// whole model and by a part the mesh holds, as the plot family answers, never an untouched buffer
// (a part left without elements is refused, as the family refuses it); the counts of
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
            // The solids' part holds nothing in this mesh: refused as a part the archive lacks,
            // as the family refuses it; a part of the mesh's shells counts none of its solids.
            if (c.ipart == 0) {
                EXPECT_TRUE((zqtest::FailsWith<V7plotException, ZQDAWriterException>(
                    [&] { archive->GetData(c.type, reinterpret_cast<char*>(&n), At(ist, -1).Part(0), false); }, 10,
                    "do not exist the part, ipart = 0")));
                EXPECT_EQ(n, -77);
                EXPECT_TRUE((zqtest::FailureOf<V7plotException, ZQDAWriterException>([&] {
                    family.plot->GetData(c.type, reinterpret_cast<char*>(&n), At(ist, -1).Part(0), false);
                })));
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

V7P_Parameter PartAt(int ist, int ipart, int id = -1) {
    V7P_Parameter p = At(ist);
    p.ipart = ipart;
    p.ipart_user = id;
    return p;
}

}  // namespace

// An item that keeps no record a part could be cut from (the deletion of all classes) is refused
// with any part, by index or by id, one the state's mesh holds or lacks: code 2 "<item> by part
// failed: Type error!" on its data and on its length alike, as the plot family refuses it. Without
// a part it answers the whole model.
TEST(ZqdaConvertedFamily, AnItemThatTakesNoPartIsRefusedWithOne) {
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
    } parts[] = {
        {"the solids' part by index", PartAt(0, 0)},
        {"the thick shell's part by id", PartAt(1, -1, 2)},
        {"the beams' part by index where the mesh has no beams", PartAt(2, 2)},
        {"the beams' part by id where the mesh has no beams", PartAt(3, -1, 3)},
    };
    int answered = 0;
    for (int t = 0; t < zqreader::kDataTypeCount; ++t) {
        const V7P_DataType type = static_cast<V7P_DataType>(t);
        const zqreader::DataTypeRow* row = zqreader::CatalogRow(type);
        if (row == nullptr || row->cut != zqreader::Cut::Refuse) continue;
        // Items the archive does not answer at all are refused as such, part or none.
        const long long wholeLength = archive->GetDataLength(type, At(0));
        std::vector<char> whole(static_cast<std::size_t>(wholeLength > 0 ? wholeLength : 1) * 16, 'w');
        const auto wholeFailure = zqtest::FailureOf<V7plotException, ZQDAWriterException>(
            [&] { archive->GetData(type, whole.data(), At(0), false); });
        if (wholeFailure && wholeFailure->text.find("have not been supported") != std::string::npos) continue;
        ++answered;
        // Without a part the rule plays no part (this family deletes no element, and the whole
        // model's answer says so, as before).
        EXPECT_TRUE(!wholeFailure || wholeFailure->text.find("by part failed") == std::string::npos)
            << "type " << t << ": " << wholeFailure->text;
        const std::string text = zqreader::ItemName(type) + " by part failed: Type error!";
        for (const auto& r : parts) {
            const std::string what = std::string(r.what) + ", type " + std::to_string(t);
            std::vector<char> out(1 << 16, 'u');
            EXPECT_TRUE((zqtest::FailsWith<V7plotException, ZQDAWriterException>(
                [&] { archive->GetData(type, out.data(), r.param, false); }, 2, text)))
                << what;
            EXPECT_EQ(out, std::vector<char>(1 << 16, 'u')) << what;
            EXPECT_TRUE((zqtest::FailsWith<V7plotException, ZQDAWriterException>(
                [&] { archive->GetDataLength(type, r.param); }, 2, text)))
                << what;
            // The plot family refuses the same request with the same code.
            EXPECT_TRUE((zqtest::FailsWith<V7plotException, ZQDAWriterException>(
                [&] { family.plot->GetData(type, out.data(), r.param, false); }, 2)))
                << what;
        }
    }
    EXPECT_GE(answered, 1);
}

// A part the state's mesh lacks (the beams' part from state 2) is refused on every item cut per
// part, node and element items alike: code 10 "do not exist the part" where the whole model's same
// request is answered, else the whole model's refusal (an item not stored or not served), on its
// data (the buffer untouched) and on its length, which a count of one value sizes at 0 without
// asking. The plot family refuses the same requests. Where the mesh holds
// the part, and for a part of another class than the item's, the answers stay the family's.
TEST(ZqdaConvertedFamily, APartTheMeshLacksIsRefusedOnEveryItemCutPerPart) {
    zqtest::ConvertedFamily family(OneClassPartsWithoutBeamsLater());
    family.Config(zqtest::AllOnConfig());
    ASSERT_TRUE(family.Convert());
    auto archive = family.Converted();
    ASSERT_EQ(archive->GetDataInt(V7P_NUM_BEAM, At(2)), 0);

    const V7P_Parameter lacking[] = {PartAt(2, 2), PartAt(3, -1, 3)};
    const std::string none = "do not exist the part, ipart = 2";
    int refused = 0, unserved = 0;
    for (int t = 0; t < zqreader::kDataTypeCount; ++t) {
        const V7P_DataType type = static_cast<V7P_DataType>(t);
        const zqreader::DataTypeRow* row = zqreader::CatalogRow(type);
        if (row == nullptr || (row->cut != zqreader::Cut::Node && row->cut != zqreader::Cut::Element)) continue;
        for (const V7P_Parameter& param : lacking) {
            const std::string what = "type " + std::to_string(t) + " ist " + std::to_string(param.ist);
            std::vector<char> out(1 << 16, 'u');
            const auto data = zqtest::FailureOf<V7plotException, ZQDAWriterException>(
                [&] { archive->GetData(type, out.data(), param, false); });
            ASSERT_TRUE(data) << what;
            EXPECT_EQ(out, std::vector<char>(1 << 16, 'u')) << what;
            ++refused;
            // Where the whole model's same request is refused (an item the archive does not serve
            // or does not store), the part gets that refusal, on its length too; else it is refused
            // as not there.
            V7P_Parameter wholeParam = param;
            wholeParam.ipart = wholeParam.ipart_user = -1;
            const auto whole = zqtest::FailureOf<V7plotException, ZQDAWriterException>(
                [&] { archive->GetData(type, out.data(), wholeParam, false); });
            std::fill(out.begin(), out.end(), 'u');
            const int code = whole ? whole->code : 10;
            const std::string& text = whole ? whole->text : none;
            EXPECT_EQ(data->code, code) << what << ": " << data->text;
            EXPECT_EQ(data->text, text) << what;
            const auto held = zqtest::FailureOf<V7plotException, ZQDAWriterException>(
                [&] { archive->GetData(type, out.data(), PartAt(0, 2), false); });
            const bool served = !held || held->text.find("have not been supported") == std::string::npos;
            if (!served) ++unserved;
            const auto length = zqtest::FailureOf<V7plotException, ZQDAWriterException>(
                [&] { archive->GetDataLength(type, param); });
            if (row->length == zqreader::LEN_NONE && !length)
                EXPECT_EQ(archive->GetDataLength(type, param), 0) << what;
            else
                EXPECT_TRUE(length && length->code == code && length->text == text) << what;
            EXPECT_TRUE((zqtest::FailureOf<V7plotException, ZQDAWriterException>(
                [&] { family.plot->GetData(type, out.data(), param, false); })))
                << what << ": the family refuses it too";
        }
    }
    EXPECT_GT(refused, 100);
    EXPECT_GT(unserved, 10);

    // Where the mesh holds the part: the family's records.
    const struct {
        V7P_DataType type;
        V7P_Parameter param;
    } sound[] = {{V7P_BEAM_IDS, PartAt(0, 2)}, {V7P_NUM_BEAM, PartAt(1, -1, 3)}, {V7P_SHELL_IDS, PartAt(2, -1, 5)}};
    for (const auto& s : sound) {
        const std::string what = "type " + std::to_string(s.type) + " ist " + std::to_string(s.param.ist);
        std::vector<char> got(1 << 16, 'a'), want(1 << 16, 'a');
        ASSERT_TRUE(archive->GetData(s.type, got.data(), s.param, false)) << what;
        ASSERT_TRUE(family.plot->GetData(s.type, want.data(), s.param, false)) << what;
        EXPECT_EQ(got, want) << what;
        EXPECT_NE(got[0], 'a') << what;
    }
    // The archive answers every node for a part the mesh holds, and a part of another class counts
    // none of the class's elements, as it stores them.
    std::vector<float> coordinates(3 * 64, -1.0f);
    EXPECT_TRUE(archive->GetData(V7P_NODE_COORDINATES, reinterpret_cast<char*>(coordinates.data()), PartAt(1, 2), false));
    EXPECT_NE(coordinates[0], -1.0f);
    EXPECT_EQ(archive->GetDataInt(V7P_NUM_BEAM, PartAt(2, 3)), 0);
}
