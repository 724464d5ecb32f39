/*
 * Checks the name table over its whole range: values in the known gaps print nothing, and the
 * others print a name that occurs once. Unnamed holds the gaps by number, independent of the table
 * under test. Spot checks then pin exact spellings and tie enumerators to their numbers.
 */
#include <gtest/gtest.h>
#include <zqreader/zqreader.h>

#include "v7plotreader_cxx/core/datatype_names.h"

#include <set>
#include <string>

namespace {

// Values the readers answer but the name table leaves out.
bool Unnamed(int v) {
    // The ranges include both ends and cover 12 + 11 + 1 + 43 + 5 + 1 + 27 = 100 values.
    return (v >= 396 && v <= 407) || (v >= 410 && v <= 420) || v == 446 || (v >= 473 && v <= 515) ||
           (v >= 577 && v <= 581) || v == 872 || (v >= 902 && v <= 928);
}

}  // namespace

TEST(DataTypeNames, EveryNamedValueRoundTripsAndOnlyTheGapsAreEmpty) {
    std::set<std::string> seen;
    int named = 0;
    for (int v = 0; v < zqreader::kDataTypeCount; ++v) {
        const std::string name = zqreader::DataTypeName(v);
        if (Unnamed(v)) {
            EXPECT_TRUE(name.empty()) << v;
            continue;
        }
        ASSERT_FALSE(name.empty()) << v;
        // insert reports false in second when the name is already in the set.
        EXPECT_TRUE(seen.insert(name).second) << "twice: " << name;
        ++named;
    }
    EXPECT_EQ(named, 829);
    // Just outside the range on either side the answer must be an empty string; EXPECT_STREQ would
    // not accept a null pointer for it.
    EXPECT_STREQ(zqreader::DataTypeName(-1), "");
    EXPECT_STREQ(zqreader::DataTypeName(929), "");
}

TEST(DataTypeNames, SpotChecksIncludingTheIrregularSpellings) {
    struct Case {
        int value;
        const char* name;
    } const cases[] = {
        {0, "V7P_CODE_RELEASE"},
        {3, "V7P_HAS_V7PLOT"},
        {93, "V7P_HAS_SPH_RAIDUS"},
        {228, "V7P_NODE_COORDINATES"},
        {232, "V7P_NODE_COORDINATES_DOUBLE"},
        {240, "V7P_SOLID_STRESS"},
        {564, "V7P_SOLID_STRESS_HISTORY"},
        {582, "INF_NUM_STATES"},
        {616, "FSIFOR_NUM_STATES"},
        {638, "BLSTFOR_NUM_STATES"},
        {659, "FSIFOR2_NUM_STATES"},
        {782, "V7T_NUM_STATES"},
        {897, "INF_HAS_FRINGE_LABEL"},
        {901, "INF_FRINGE_LABEL_LIST"},
    };
    // Spellings count letter by letter, so value 93 has to keep printing RAIDUS.
    for (const Case& c : cases) EXPECT_STREQ(zqreader::DataTypeName(c.value), c.name) << c.value;
    // Enumerators agree with the table.
    EXPECT_EQ(V7P_NODE_COORDINATES, 228);
    EXPECT_EQ(V7P_HAS_V7ISPG, 902);
    EXPECT_EQ(V7P_V7ISPG_FILE_NAME, 903);
    EXPECT_EQ(V7P_ISPG_ELEMENT_DATA, 928);
    EXPECT_STREQ(zqreader::DataTypeName(V7P_ALE_DOMINANT_MATERIAL), "V7P_ALE_DOMINANT_MATERIAL");
    EXPECT_STREQ(zqreader::DataTypeName(V7P_ACS_HAS_SOUND_PRESSURE_LEVEL_dB), "V7P_ACS_HAS_SOUND_PRESSURE_LEVEL_dB");
}
