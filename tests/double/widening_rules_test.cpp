// The widening rules read their variable lists from the catalog, and a domain variable the
// domains never store is passed through untouched.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>

#include "common/answer_output.h"
#include "v7plotreader_cxx/answer_room.h"
#include "v7plotreader_cxx/core/widen_answer.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"

namespace {

using zqreader::WidenRule;

// The rules that tell ints from floats by the entries of a variable list.
bool WidensByVariable(WidenRule rule) {
    return rule == WidenRule::DesByName || rule == WidenRule::CpmByName || rule == WidenRule::CpmState ||
           rule == WidenRule::CpmGeom;
}

// Records the types asked; the domain values write nothing, as for a variable never stored.
class Unstored : public zqreader::NarrowAnswers {
public:
    std::vector<int> asked;
    bool Ask(V7P_DataType type, char*, std::size_t, const V7P_Parameter&) override {
        asked.push_back(type);
        return true;
    }
    long long Length(V7P_DataType, const V7P_Parameter&) override { return 4; }
};

}  // namespace

TEST(WideningRules, VariableListsAreListsOfVariables) {
    const std::set<int> expected{V7P_DES_ELEM_VAR_LIST_IN_STATE, V7P_CPM_VAR_LIST_IN_STATE,
                                 V7P_CPM_VAR_LIST_IN_STATE_GEOM};
    std::set<int> named;
    for (int t = 0; t < zqreader::kDataTypeCount; ++t) {
        SCOPED_TRACE(t);
        const zqreader::WidenRow& widen = zqreader::CatalogRow(t)->widen;
        if (!WidensByVariable(widen.rule)) {
            EXPECT_EQ(widen.list, zqreader::kNoList);
            continue;
        }
        const zqreader::DataTypeRow* list = zqreader::CatalogRow(widen.list);
        ASSERT_NE(list, nullptr);
        // One V7P_VAR a variable: its code and its 16-character name.
        EXPECT_STREQ(list->widen.fields, "is");
        EXPECT_EQ(list->widen.rule, WidenRule::Records);
        EXPECT_GE(list->length, 0);
        named.insert(widen.list);
    }
    EXPECT_EQ(named, expected);
}

TEST(WideningRules, UnstoredDomainVariableLeavesTheBufferAsItWas) {
    Unstored source;
    V7P_Parameter param;
    param.id_var_multisolver = 201;
    std::vector<char> out(64, '\x5a');
    EXPECT_TRUE(zqreader::WidenAnswer(source, V7P_MS_DOMAIN_DATA_IN_STATE, out.data(), param));
    EXPECT_EQ(out, std::vector<char>(64, '\x5a'));
    EXPECT_EQ(source.asked, std::vector<int>{V7P_MS_DOMAIN_DATA_IN_STATE});
}

namespace {

// Particle values refused in single precision while their count is answered: one particle of two
// variables.
class CpmValuesFalse : public zqreader::NarrowAnswers {
public:
    bool Ask(V7P_DataType type, char* buf, std::size_t room, const V7P_Parameter&) override {
        if (type == V7P_CPM_STATE_ALL_DATA) return false;
        std::memset(buf, 0, room);
        if (type == V7P_NUM_CPM_PARTICLE_IN_STATE) *reinterpret_cast<std::int32_t*>(buf) = 1;
        return true;
    }
    long long Length(V7P_DataType, const V7P_Parameter&) override { return 2; }
};

}  // namespace

// A single-precision false is false in double precision too, the buffer as it was, never widened
// zeros.
TEST(WideningRules, ParticleValuesFalseInSingleAreFalseWidened) {
    CpmValuesFalse source;
    std::vector<char> out(64, '\x5a');
    EXPECT_FALSE(zqreader::WidenAnswer(source, V7P_CPM_STATE_ALL_DATA, out.data(), V7P_Parameter()));
    EXPECT_EQ(out, std::vector<char>(64, '\x5a'));
}

namespace {

// A reader whose lengths and counts are garbage: each answer writes nothing and says true.
class GarbageLengths : public zqreader::NarrowAnswers {
public:
    long long length = std::numeric_limits<long long>::max() / 2;
    std::int64_t userBytes = std::numeric_limits<std::int64_t>::max() / 2 + 1;
    bool Ask(V7P_DataType type, char* buf, std::size_t room, const V7P_Parameter&) override {
        if (type == V7P_MS_VAR_IS_SCALAR) *buf = 1;
        if (type == V7P_NUM_USER_NUMBER_ALL_DATA && room >= sizeof userBytes)
            std::memcpy(buf, &userBytes, sizeof userBytes);
        return true;
    }
    long long Length(V7P_DataType, const V7P_Parameter&) override { return length; }
};

}  // namespace

// A length whose records overflow the byte count is refused as a damaged file (code 6) before it
// sizes a claim, an allocation or a stored count, whether the request is bounded or not.
TEST(WideningRules, LengthPastAnyBufferIsRefusedAsDamage) {
    struct Case {
        V7P_DataType type;
        long long length;
    };
    const Case cases[] = {
        {V7P_NODE_COORDINATES, std::numeric_limits<long long>::max() / 2},
        {V7P_NODE_COORDINATES, std::numeric_limits<long long>::max()},
        {V7P_MS_DOMAIN_DATA_IN_STATE, std::numeric_limits<long long>::max() / 3},
        {V7P_NUM_USER_NUMBER_ALL_DATA, 1},
    };
    for (const bool bounded : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.type << " bounded " << bounded);
            GarbageLengths source;
            source.length = c.length;
            V7P_Parameter param;
            param.id_var_multisolver = 1;
            std::vector<char> out(64, '\x5a');
            zqcommon::AnswerOutput output(out.data(), static_cast<long long>(out.size()), 6);
            const zqcommon::OutputScope scope(bounded ? &output : nullptr);
            try {
                zqreader::WidenAnswer(source, c.type, out.data(), param);
                ADD_FAILURE() << "answered";
            } catch (const V7plotException& e) {
                EXPECT_EQ(e.GetCode(), 6) << e.what();
            }
            EXPECT_EQ(out, std::vector<char>(64, '\x5a'));
        }
    }
}

namespace {

// A reader whose every length is garbage and whose answers write nothing.
class GarbageReader : public V7plotReaderImp {
public:
    long long length = 0;
    bool GetData(V7P_DataType, char*, const V7P_Parameter&, bool) override { return true; }
    long long GetDataLength(V7P_DataType, const V7P_Parameter&) override { return length; }
};

}  // namespace

// The front refuses, with the kind's damage code, a length whose records overflow any room,
// rather than leaving the request unbounded; a length it can bound is bounded.
TEST(WideningRules, RoomPastAnyBufferIsRefusedAsDamage) {
    GarbageReader reader;
    const V7P_Parameter param;
    for (const bool wide : {false, true}) {
        reader.length = std::numeric_limits<long long>::max() / 8;
        try {
            zqreader::RoomOf(reader, "v7plot", V7P_NODE_COORDINATES, param, wide, V7P_MESSAGE_NORMAL);
            ADD_FAILURE() << "bounded " << wide;
        } catch (const V7plotException& e) {
            EXPECT_EQ(e.GetCode(), 6) << e.what();
            EXPECT_NE(std::string(e.what()).find("more than any buffer holds"), std::string::npos) << e.what();
        }
        reader.length = 5;
        EXPECT_EQ(zqreader::RoomOf(reader, "v7plot", V7P_NODE_COORDINATES, param, wide).room, wide ? 120 : 60);
    }
}
