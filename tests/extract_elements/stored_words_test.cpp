// Words the records of a sound family do not hold: strains where no record has room for them, and
// the ordinary element results of records that hold other quantities (acoustic field-point words,
// fatigue values, a frequency family's halves, segment results), answered as not stored (code 8)
// through the front class in both word sizes and both precisions, by the items, the measures and
// histories derived from them and the flags that announce them alike.
#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/stored_items.h"
#include "fixtures/acoustic_family_builder.h"
#include "fixtures/element_family.h"
#include "fixtures/failure.h"
#include "fixtures/frequency_family.h"
#include "fixtures/interface_force_builder.h"
#include "fixtures/request_params.h"
#include "fixtures/sound_shapes.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"

namespace {

using zqtest::At;

struct Shape {
    const char* what;
    std::function<std::string(const zqtest::TempDir&, int bytes)> write;
    V7P_DataType strain;  // the class's strain item
    const char* notStored;
};

std::function<std::string(const zqtest::TempDir&, int)> Element(const zqfix::ElementFamilySpec& spec) {
    return [spec](const zqtest::TempDir& dir, int bytes) {
        zqfix::ElementFamilySpec s = spec;
        s.format.wordBytes = bytes;
        return zqfix::WriteElementFamily(dir.path(), s);
    };
}

TEST(StoredWords, StrainsNoRecordHasRoomForAreNotStored) {
    // Thick shells of their points alone beside shells that hold the strains.
    zqfix::ElementFamilySpec thickWithout = zqfix::TensorFamily(1100, 12);
    thickWithout.tshellWords = 2 * 8;
    const Shape shapes[] = {
        // Shell records with five words past the thickness: words, but no strains.
        {"shells with spare words", Element(zqfix::TensorFamily(0, 5)), V7P_SHELL_STRAIN,
         "No strain data in database!"},
        {"shells with spare words before the tensors", Element(zqfix::TensorFamily(1100, 5)), V7P_SHELL_STRAIN,
         "No strain data in database!"},
        {"thick shells without strains", Element(thickWithout), V7P_TSHELL_STRAIN, "There is no strain data in v7plot"},
        // Segments in the shells' place: their records are no shell records.
        {"interface segments",
         [](const zqtest::TempDir& dir, int bytes) {
             zqfix::InterfaceFamilySpec s;
             s.format.wordBytes = bytes;
             return zqfix::WriteInterfaceFamily(dir.path(), s);
         },
         V7P_SHELL_STRAIN, "an interface-force database stores segment results in its shell records"},
    };
    for (const Shape& shape : shapes)
        for (int bytes : {4, 8}) {
            SCOPED_TRACE(std::string(shape.what) + ", " + std::to_string(bytes) + "-byte words");
            zqtest::TempDir dir("stored_words");
            V7plotReader r(shape.write(dir, bytes).c_str(), "v7plot");
            r.SetMessageLevel(V7P_MESSAGE_NORMAL);
            const V7P_DataType flag = shape.strain == V7P_SHELL_STRAIN ? V7P_HAS_SHELL_STRAIN : V7P_HAS_TSHELL_STRAIN;
            EXPECT_FALSE(r.GetDataBool(flag, At(0)));
            // The strain and the six measures of it.
            for (int type = shape.strain; type <= shape.strain + 6; ++type)
                for (int ipt : {0, 1, 2})
                    for (bool wantDouble : {false, true}) {
                        std::vector<unsigned char> buffer(4096, 0xA5);
                        const auto failure = zqtest::FailureOf([&] {
                            r.GetData(static_cast<V7P_DataType>(type), reinterpret_cast<char*>(buffer.data()),
                                      At(0, ipt), wantDouble);
                        });
                        // A measure the double-precision reader does not compute is no answer here.
                        if (failure && failure->code == 2 && type != shape.strain) continue;
                        ASSERT_TRUE(failure) << "item " << type << " ipt " << ipt << " answered";
                        EXPECT_EQ(failure->code, 8) << "item " << type << ": " << failure->text;
                        EXPECT_NE(failure->text.find(shape.notStored), std::string::npos)
                            << "item " << type << ": " << failure->text;
                        EXPECT_EQ(buffer, std::vector<unsigned char>(4096, 0xA5)) << "item " << type;
                    }
        }
}

// Shell records of six words per acoustic field point (control word 36 counts the field points)
// hold no shell result: the stresses' words are a field point's real and imaginary contributions
// and percentage, which the field-point items answer. Every ordinary shell result is refused as not
// stored, at every point, as its flag says; the shell-contribution flag still announces the words.
TEST(StoredWords, FieldPointShellRecordsHoldNoShellResult) {
    for (int bytes : {4, 8}) {
        SCOPED_TRACE(bytes);
        zqtest::TempDir dir("stored_words");
        zqfix::AcousticFamilySpec spec = zqfix::AccFamily({11, 12}, 4, 12);
        spec.format.wordBytes = bytes;
        V7plotReader r(zqfix::WriteAcousticFamily(dir.path(), "acc", spec).c_str(), "v7plot");
        r.SetMessageLevel(V7P_MESSAGE_NORMAL);
        const std::pair<V7P_DataType, V7P_DataType> absent[] = {
            {V7P_SHELL_STRESS, V7P_HAS_SHELL_STRESS},
            {V7P_SHELL_EFFECTIVE_PLASTIC_STRAIN, V7P_HAS_SHELL_EFFECTIVE_PLASTIC_STRAIN},
            {V7P_SHELL_THICKNESS, V7P_HAS_SHELL_THICKNESS},
            {V7P_SHELL_MX, V7P_HAS_SHELL_MX},
            {V7P_SHELL_NXY, V7P_HAS_SHELL_NXY},
            {V7P_SHELL_INTERNAL_ENERGY_DENSITY, V7P_HAS_SHELL_INTERNAL_ENERGY_DENSITY},
            {V7P_SHELL_STRAIN, V7P_HAS_SHELL_STRAIN},
        };
        for (const auto& [item, flag] : absent)
            for (int ipt : {0, 1}) {
                const V7P_DataType type = item;
                std::vector<unsigned char> buffer(4096, 0xA5);
                const auto failure = zqtest::FailureOf(
                    [&] { r.GetData(type, reinterpret_cast<char*>(buffer.data()), At(0, ipt), false); });
                ASSERT_TRUE(failure) << type << " ipt " << ipt;
                EXPECT_EQ(failure->code, 8) << type << ": " << failure->text;
                EXPECT_EQ(buffer, std::vector<unsigned char>(4096, 0xA5)) << type;
                EXPECT_FALSE(r.GetDataBool(flag, At(0))) << flag;
            }
        EXPECT_TRUE(r.GetDataBool(V7P_ACC_HAS_SHELL_VARIABLES, V7P_Parameter()));
        V7P_Parameter point = At(0);
        point.ifieldpoint = 12;
        EXPECT_EQ(r.GetDataFloatArray(V7P_ACC_SHELL_ACOUSTIC_PRESSURE_CONTRIBUTION_REAL, point).size(), 4u);
    }
}

// The kinds whose records keep other quantities where the ordinary element results lie: fatigue
// values, a frequency family's halves, field-point contributions and segment results in the shells.
// Every ordinary result of a class with elements is refused as not stored (code 8, the buffer
// untouched, both precisions), as its flag says, and so is each tensor history that reads the same
// words state by state; the kind's own items answer. The same records in an ordinary family
// answer the ordinary results.
TEST(StoredWords, RecordsOfOtherQuantitiesHoldNoOrdinaryElementResult) {
    struct Kind {
        const char* what;
        std::function<std::string(const zqtest::TempDir&)> write;
        bool ordinary;     // the records are an ordinary family's
        bool ids;          // user ids, by which the histories name an element
        V7P_DataType own;  // an item of the kind that reads its records (or kNoItem)
    };
    const auto withIds = [](const zqfix::ElementFamilySpec& spec) {
        return [spec](const zqtest::TempDir& dir) {
            zqtest::WritePlotFamily(zqfix::WithUserIds(spec), dir.file("family"));
            return dir.file("family");
        };
    };
    zqfix::InterfaceFamilySpec segments;
    segments.numbering = zqfix::Numbering::Header10;
    const Kind kinds[] = {
        {"fatigue", withIds(zqfix::FrequencyFamily(25, false)), false, true, V7P_FTG_SHELL_CUMULATIVE_DAMAGE_RATIO},
        {"frequency", withIds(zqfix::FrequencyFamily(22, false)), false, true, V7P_FREQUENCY_SHELL_STRESS},
        {"shell contributions",
         [](const zqtest::TempDir& dir) {
             return zqfix::WriteAcousticFamily(dir.path(), "acc", zqfix::AccFamily({11, 12}, 4, 12));
         },
         false, false, V7P_ACC_SHELL_ACOUSTIC_PRESSURE_CONTRIBUTION_REAL},
        {"interface forces",
         [segments](const zqtest::TempDir& dir) { return zqfix::WriteInterfaceFamily(dir.path(), segments); }, false,
         true, INF_INTERFACE_PRESSURE},
        {"the same records in an ordinary family", withIds(zqfix::FrequencyFamily(1, false)), true, true,
         zqreader::kNoItem},
    };
    const V7P_DataType histories[] = {V7P_SOLID_STRESS_HISTORY, V7P_TSHELL_STRESS_HISTORY, V7P_SHELL_STRESS_HISTORY};
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        zqtest::TempDir dir("stored_words_kinds");
        V7plotReader r(kind.write(dir).c_str(), "v7plot");
        r.SetMessageLevel(V7P_MESSAGE_NORMAL);
        int refused = 0, answered = 0;
        for (const zqstore::ElementItem& row : zqstore::kElementItems) {
            const zqreader::ElementClassRow& cls = zqreader::ElementClass(row.kind);
            if (r.GetDataInt(cls.count, At(0)) <= 0) continue;
            const V7P_Parameter p = At(0, row.perPoint() ? 0 : -1, row.perHistory() ? 0 : -1);
            for (bool wantDouble : {false, true}) {
                SCOPED_TRACE("type " + std::to_string(row.type) + (wantDouble ? ", double" : ""));
                std::vector<unsigned char> buffer(4096, 0xA5);
                const auto failure = zqtest::FailureOf(
                    [&] { r.GetData(row.type, reinterpret_cast<char*>(buffer.data()), p, wantDouble); });
                // There the flag says what the item answers.
                if (kind.ordinary) {
                    answered += failure ? 0 : 1;
                    EXPECT_EQ(!failure, r.GetDataBool(row.flag, At(0)));
                    continue;
                }
                ++refused;
                ASSERT_TRUE(failure);
                EXPECT_EQ(failure->code, 8);
                EXPECT_EQ(buffer, std::vector<unsigned char>(4096, 0xA5));
                EXPECT_FALSE(r.GetDataBool(row.flag, At(0)));
            }
        }
        for (V7P_DataType history : histories) {
            const zqreader::ElementClassRow& cls = zqreader::ElementClass(zqreader::CatalogRow(history)->kind);
            if (r.GetDataInt(cls.count, At(0)) <= 0) continue;
            SCOPED_TRACE("type " + std::to_string(history));
            // A history names its element by user id.
            if (!kind.ids) continue;
            V7P_Parameter p = At(0, 0);
            p.iuser = r.GetDataIntArray(cls.ids, At(0)).at(0);
            std::vector<V7P_Tensor> got;
            const auto failure = zqtest::FailureOf([&] { got = r.GetDataTensorArray(history, p); });
            if (kind.ordinary) {
                EXPECT_FALSE(failure) << failure->text;
                EXPECT_EQ(got.size(), static_cast<std::size_t>(r.GetDataInt(V7P_NUM_STATES, At(0))));
                continue;
            }
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->code, 8) << failure->text;
        }
        if (kind.ordinary) {
            EXPECT_GT(answered, 0);
            continue;
        }
        EXPECT_GT(refused, 0);
        V7P_Parameter own = At(0, 0);
        own.ifieldpoint = 12;
        std::vector<float> room(4096, -7.0f);
        EXPECT_TRUE(r.GetData(kind.own, reinterpret_cast<char*>(room.data()), own, false));
        EXPECT_NE(room[0], -7.0f);
    }
}

}  // namespace
