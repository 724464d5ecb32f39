// The precision adapter's widening road over the stand-in reader: a row per rule of the widening
// table, the special rows, the refused rows, and the state left behind by each road.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>

#include "chain/chain_harness.h"
#include "v7plotreader_cxx/chain/precision_adapter.h"
#include "fixtures/failure.h"

namespace {

// Bytes built value by value.
struct Bytes {
    std::vector<char> b;
    // Numbers are appended in the byte order of the machine running the test, and each call
    // returns the same object, so calls chain: I(11).S("Act DES", 16) gives 4 + 16 = 20 bytes.
    Bytes& I(std::int32_t v) { return Put(&v, 4); }
    Bytes& L(std::int64_t v) { return Put(&v, 8); }
    Bytes& F(float v) { return Put(&v, 4); }
    Bytes& D(double v) { return Put(&v, 8); }
    // Pads the text with zeros up to width. The text must not be longer than width, because the
    // copy puts s.size() bytes into a field of width bytes; a text that fills the field gets no
    // closing zero.
    Bytes& S(const std::string& s, std::size_t width) {
        std::vector<char> field(width, 0);
        std::memcpy(field.data(), s.data(), s.size());
        b.insert(b.end(), field.begin(), field.end());
        return *this;
    }
    Bytes& Put(const void* p, std::size_t n) {
        const char* c = static_cast<const char*>(p);
        b.insert(b.end(), c, c + n);
        return *this;
    }
};

// The stand-in with planted single-precision answers for the types a test sets.
class PlantedReader : public FakePlotReader {
public:
    std::map<int, std::vector<char>> planted;
    // A planted type is answered without asking the base class, so the call has to be logged here
    // too. The bytes go out as planted whatever wantDouble says, which leaves the widening to the
    // chain above. Their length is not checked against buf, so the receiver needs room for the
    // whole planted vector.
    bool GetData(V7P_DataType type, char* buf, const V7P_Parameter& p, bool wantDouble) override {
        const auto it = planted.find(type);
        if (it == planted.end()) return FakePlotReader::GetData(type, buf, p, wantDouble);
        calls.push_back(FakeCall{type, p, wantDouble});
        std::memcpy(buf, it->second.data(), it->second.size());
        return true;
    }
    void Plant(int type, const Bytes& bytes) { planted[type] = bytes.b; }
    void PlantCount(int type, std::int32_t n) { Plant(type, Bytes().I(n)); }
};

struct Adapter {
    // Declared ahead of version because members are initialised in declaration order and version's
    // initialiser passes raw down the chain. Swapping the two would hand over an uninitialised
    // pointer.
    PlantedReader* raw = new PlantedReader;
    V7plotReaderVersion version{
        new V7plotReaderFacade(new V7plotReaderProcessedData(new V7plotReaderCheckFileType(raw)))};

    // Sixteen bytes of 0x5a stay behind the requested room, so a test can see a write past the
    // expected end. The return value of GetData is dropped; a test that judges it calls version
    // directly.
    std::vector<char> Ask(int type, std::size_t bytes, const V7P_Parameter& p = V7P_Parameter()) {
        std::vector<char> out(bytes + 16, '\x5a');
        version.GetData(static_cast<V7P_DataType>(type), out.data(), p, true);
        return out;
    }
};

std::vector<char> Head(const std::vector<char>& v, std::size_t n) {
    return {v.begin(), v.begin() + static_cast<long>(n)};
}

struct RecordRow {
    const char* what;
    int type;
    int countType;
    std::int32_t n;
    Bytes narrow;
    Bytes wide;
};

TEST(Widening, EachRecordRuleWidensFieldByField) {
    std::vector<RecordRow> rows;
    // Two records take 2 x (4 + 16) = 40 bytes narrow and 2 x (8 + 16) = 48 wide; the sizes in the
    // row names are the widened ones. The negative number checks that the sign is carried into the
    // added four bytes.
    rows.push_back({"24-byte variable records", V7P_DES_PART_VAR_LIST_IN_STATE, V7P_NUM_DES_PART_VAR_IN_STATE, 2,
                    Bytes().I(11).S("Act DES", 16).I(-2).S("Radius", 16),
                    Bytes().L(11).S("Act DES", 16).L(-2).S("Radius", 16)});
    rows.push_back({"88-byte part names", V7P_PART_NAME_STRUCT, V7P_NUM_PART_NAME, 2,
                    Bytes().S("FIRST", 80).I(10).S("SECOND", 80).I(-20),
                    Bytes().S("FIRST", 80).L(10).S("SECOND", 80).L(-20)});
    {
        Bytes narrow, wide;
        // Steps of one half from -3 to 8.5 are exact in both float and double, so the widened
        // bytes can be compared for equality; a value such as 0.1 would differ after widening.
        for (int i = 0; i < 24; ++i) narrow.F(0.5f * i - 3), wide.D(0.5 * i - 3);
        rows.push_back({"192-byte motion records", V7P_RIGID_BODY_STATE_DATA_IN_RIGID_BODY_MOTION,
                        V7P_NUM_RIGID_BODY_IN_RIGID_BODY_MOTION, 1, narrow, wide});
    }
    rows.push_back({"40-byte particle records", V7P_DES_NODAL_MAT_RADIUS_MASS_INERTIA, V7P_NUM_DES_ELEM_IN_GEOM, 1,
                    Bytes().I(7).I(3).F(0.25f).F(1.5f).F(-2.0f), Bytes().L(7).L(3).D(0.25).D(1.5).D(-2.0)});
    rows.push_back({"connectivity of 6 ints", V7P_BEAM_CONNECTIVITY_THIRD_MAT, V7P_NUM_BEAM, 1,
                    Bytes().I(1).I(2).I(0).I(0).I(-1).I(4), Bytes().L(1).L(2).L(0).L(0).L(-1).L(4)});
    rows.push_back(
        {"floats", V7P_NODE_TEMPERATURE, V7P_NUM_NODES, 2, Bytes().F(1.25f).F(-7.5f), Bytes().D(1.25).D(-7.5)});
    for (const RecordRow& row : rows) {
        SCOPED_TRACE(row.what);
        Adapter a;
        a.raw->PlantCount(row.countType, row.n);
        a.raw->Plant(row.type, row.narrow);
        const std::vector<char> out = a.Ask(row.type, row.wide.b.size());
        EXPECT_EQ(Head(out, row.wide.b.size()), row.wide.b);
        EXPECT_EQ(out[row.wide.b.size()], '\x5a') << "wrote past the widened records";
    }
}

TEST(Widening, SingleValuesCountsAndForwardedTypes) {
    Adapter a;
    // One int -> 8 bytes; one float -> a double; an 8-byte count unchanged; a text forwarded.
    EXPECT_EQ(Head(a.Ask(V7P_NUM_NODES, 8), 8), Bytes().L(20).b);
    EXPECT_EQ(Head(a.Ask(V7P_GLOBAL_KINETIC_ENERGY, 8), 8), Bytes().D(42.0).b);
    // The low four bytes of 1 << 40 are zero, so treating this count as a 4-byte integer would
    // yield 0 and fail the comparison.
    a.raw->Plant(V7P_NUM_SHELL_STATE_DATA, Bytes().L(1LL << 40));
    EXPECT_EQ(Head(a.Ask(V7P_NUM_SHELL_STATE_DATA, 8), 8), Bytes().L(1LL << 40).b);
    EXPECT_EQ(std::string(a.Ask(V7P_TITLE, 80).data()), "fake model");
}

TEST(Widening, ControlBlockTitleBytesAndRealWord) {
    Adapter a;
    Bytes narrow;
    narrow.S("A TITLE OF FORTY BYTES", 40);
    // Words 0 to 9 are the 40 title bytes, so the numbers start at word 10, and word 14 alone is a
    // real. The integers run from -20 at word 10 to 139 at word 63, which covers both signs.
    // Widened, the block takes 80 + 54 x 8 = 512 bytes.
    for (int i = 10; i < 64; ++i) {
        if (i == 14)
            narrow.F(960.5f);
        else
            narrow.I(i * 3 - 50);
    }
    a.raw->Plant(V7P_CONTROL, narrow);
    const std::vector<char> out = a.Ask(V7P_CONTROL, 512);
    Bytes wide;
    wide.S("A TITLE OF FORTY BYTES", 80);  // bytes 40..79 zero
    for (int i = 10; i < 64; ++i) {
        if (i == 14)
            wide.D(960.5);
        else
            wide.L(i * 3 - 50);
    }
    EXPECT_EQ(Head(out, 512), wide.b);
}

TEST(Widening, UserNumbersDoubleTheByteCountAndWidenEachWord) {
    Adapter a;
    // The count is in bytes: 12 for three 4-byte words, answered as 24 because the caller receives
    // three 8-byte words. It is already 8 bytes wide itself, so its value changes and its width
    // does not.
    a.raw->Plant(V7P_NUM_USER_NUMBER_ALL_DATA, Bytes().L(12));
    a.raw->Plant(V7P_USER_NUMBER_ALL_DATA, Bytes().I(-1).I(7).I(1 << 30));
    EXPECT_EQ(Head(a.Ask(V7P_NUM_USER_NUMBER_ALL_DATA, 8), 8), Bytes().L(24).b);
    EXPECT_EQ(Head(a.Ask(V7P_USER_NUMBER_ALL_DATA, 24), 24), Bytes().L(-1).L(7).L(1 << 30).b);
}

TEST(Widening, ParticleStateDataTakesIntegersByStride) {
    // Four variables; 2 particles x 4 = 8 values: the counts match, so the first three of each
    // particle are integers.
    std::int32_t asInt[8] = {5, 6, 7, 0, 8, 9, 10, 0};
    float asFloat[8] = {0, 0, 0, 1.5f, 0, 0, 0, -2.5f};
    auto values = [&](int n) {
        Bytes b;
        for (int i = 0; i < n; ++i) (asFloat[i] != 0.0f || (i % 4) == 3) ? b.F(asFloat[i]) : b.I(asInt[i]);
        return b;
    };
    Bytes vars;
    // The four variables share code 2, so the codes cannot tell the integers from the real; the
    // position within the record has to. The integers come out as doubles of the same value.
    for (int i = 0; i < 4; ++i) vars.I(2).S("v" + std::to_string(i), 16);
    {
        Adapter a;
        a.raw->PlantCount(V7P_NUM_CPM_VAR_IN_STATE, 4);
        a.raw->Plant(V7P_CPM_VAR_LIST_IN_STATE, vars);
        a.raw->PlantCount(V7P_NUM_CPM_STATE_ALL_DATA, 8);
        a.raw->Plant(V7P_CPM_STATE_ALL_DATA, values(8));
        a.raw->PlantCount(V7P_NUM_CPM_PARTICLE_IN_STATE, 2);
        EXPECT_EQ(Head(a.Ask(V7P_CPM_STATE_ALL_DATA, 64), 64), Bytes().D(5).D(6).D(7).D(1.5).D(8).D(9).D(10).D(-2.5).b);
    }
    {
        // Counts differ (3 particles said): stride nvar - 2 = 2, integers at even positions.
        Adapter a;
        a.raw->PlantCount(V7P_NUM_CPM_VAR_IN_STATE, 4);
        a.raw->Plant(V7P_CPM_VAR_LIST_IN_STATE, vars);
        // Four values against 4 variables x 3 particles = 12 is the mismatch that selects the
        // shorter stride. With stride 2, positions 0 and 2 are integers and positions 1 and 3 are
        // reals.
        a.raw->PlantCount(V7P_NUM_CPM_STATE_ALL_DATA, 4);
        a.raw->Plant(V7P_CPM_STATE_ALL_DATA, Bytes().I(3).F(0.5f).I(4).F(0.75f));
        a.raw->PlantCount(V7P_NUM_CPM_PARTICLE_IN_STATE, 3);
        EXPECT_EQ(Head(a.Ask(V7P_CPM_STATE_ALL_DATA, 32), 32), Bytes().D(3).D(0.5).D(4).D(0.75).b);
    }
    {
        // Two variables and counts that differ: no stride is left.
        Adapter a;
        // 2 variables x 5 particles = 10 does not match the 3 values, and 2 - 2 gives a stride of
        // 0, so the request is refused with code 8.
        a.raw->PlantCount(V7P_NUM_CPM_VAR_IN_STATE, 2);
        a.raw->Plant(V7P_CPM_VAR_LIST_IN_STATE, Bytes().I(1).S("a", 16).I(2).S("b", 16));
        a.raw->PlantCount(V7P_NUM_CPM_STATE_ALL_DATA, 3);
        a.raw->Plant(V7P_CPM_STATE_ALL_DATA, Bytes().I(1).I(2).I(3));
        a.raw->PlantCount(V7P_NUM_CPM_PARTICLE_IN_STATE, 5);
        EXPECT_TRUE(zqtest::FailsWith([&] { a.Ask(V7P_CPM_STATE_ALL_DATA, 24); }, 8,
                                      "V7P_CPM_STATE_ALL_DATA: cannot read cpm data!"));
    }
}

TEST(Widening, ParticleGeometryDataTypesEachVariable) {
    Adapter a;
    a.raw->PlantCount(V7P_NUM_CPM_VAR_IN_STATE_GEOM, 2);
    a.raw->PlantCount(V7P_NUM_CPM_PARTICLE_IN_GEOM, 2);
    // The values widened are those the answer's length counts.
    a.raw->PlantCount(V7P_NUM_CPM_STATE_GEOM_ALL_DATA, 4);
    // Unlike in the state block, the variable codes decide here: code 1 marks an integer column
    // and code 2 a real one, repeated for each particle. The third value is thus the first
    // variable of the second particle, the integer -42.
    a.raw->Plant(V7P_CPM_VAR_LIST_IN_STATE_GEOM, Bytes().I(1).S("id", 16).I(2).S("mass", 16));
    a.raw->Plant(V7P_CPM_STATE_GEOM_ALL_DATA, Bytes().I(41).F(0.125f).I(-42).F(8.0f));
    EXPECT_EQ(Head(a.Ask(V7P_CPM_STATE_GEOM_ALL_DATA, 32), 32), Bytes().D(41).D(0.125).D(-42).D(8.0).b);
}

TEST(Widening, DataByVariableNameFoundAndAbsent) {
    // The listed code of the wanted variable settles whether its values are integers. Integers
    // found by name come back as 8-byte integers, not as the doubles that the whole-block requests
    // give.
    struct Case {
        int type, countType, listType, listCount;
        std::int32_t code;
        bool asInts;
    };
    const Case cases[] = {
        {V7P_DES_DATA_IN_STATE, V7P_NUM_DES_ELEM_IN_STATE, V7P_DES_ELEM_VAR_LIST_IN_STATE,
         V7P_NUM_DES_ELEM_VAR_IN_STATE, 21, true},
        {V7P_DES_DATA_IN_STATE, V7P_NUM_DES_ELEM_IN_STATE, V7P_DES_ELEM_VAR_LIST_IN_STATE,
         V7P_NUM_DES_ELEM_VAR_IN_STATE, 12, false},
        {V7P_CPM_STATE_DATA, V7P_NUM_CPM_PARTICLE_IN_STATE, V7P_CPM_VAR_LIST_IN_STATE, V7P_NUM_CPM_VAR_IN_STATE, 1,
         true},
        {V7P_CPM_STATE_GEOM_DATA, V7P_NUM_CPM_PARTICLE_IN_GEOM, V7P_CPM_VAR_LIST_IN_STATE_GEOM,
         V7P_NUM_CPM_VAR_IN_STATE_GEOM, 3, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type * 100 + k.code);
        Adapter a;
        a.raw->PlantCount(k.listCount, 2);
        // The wanted name stands second, behind an entry with code 99, so the lookup has to
        // compare names and take the code from the matching record.
        a.raw->Plant(k.listType, Bytes().I(99).S("other", 16).I(k.code).S("wanted", 16));
        a.raw->PlantCount(k.countType, 2);
        a.raw->Plant(k.type, k.asInts ? Bytes().I(-3).I(4) : Bytes().F(0.5f).F(-1.25f));
        V7P_Parameter p;
        p.var_name = "wanted";
        EXPECT_EQ(Head(a.Ask(k.type, 16, p), 16), k.asInts ? Bytes().L(-3).L(4).b : Bytes().D(0.5).D(-1.25).b);
        p.var_name = "missing";
        EXPECT_TRUE(zqtest::FailsWith([&] { a.Ask(k.type, 16, p); }, 2, "var_name error"));
    }
}

TEST(Widening, DomainDataByVariableKind) {
    struct Case {
        int flagType;  // -1: none set
        int valuesPerRecord;
    };
    for (const Case& k :
         {Case{V7P_MS_VAR_IS_VECTOR, 3}, Case{V7P_MS_VAR_IS_SCALAR, 1}, Case{V7P_MS_VAR_IS_TENSOR, 6}, Case{-1, 0}}) {
        SCOPED_TRACE(k.flagType);
        Adapter a;
        for (int f : {V7P_MS_VAR_IS_VECTOR, V7P_MS_VAR_IS_SCALAR, V7P_MS_VAR_IS_TENSOR})
            a.raw->Plant(f, Bytes().Put(f == k.flagType ? "\1" : "\0", 1));
        a.raw->PlantCount(V7P_MS_DOMAIN_VAR_LENGTH, 2);
        Bytes narrow, wide;
        // Two records give 6 values for a vector, 2 for a scalar and 12 for a tensor. With no kind
        // set, wide stays empty and the guard check below looks at the very first byte.
        for (int i = 0; i < 2 * k.valuesPerRecord; ++i) narrow.F(i + 0.5f), wide.D(i + 0.5);
        a.raw->Plant(V7P_MS_DOMAIN_DATA_IN_STATE, narrow);
        std::vector<char> out(wide.b.size() + 8, '\x5a');
        const bool result = a.version.GetData(V7P_MS_DOMAIN_DATA_IN_STATE, out.data(), V7P_Parameter(), true);
        EXPECT_EQ(result, k.flagType >= 0);
        EXPECT_EQ(Head(out, wide.b.size()), wide.b);
        EXPECT_EQ(out[wide.b.size()], '\x5a');
    }
}

// Multisolver items that write nothing or refuse on every domain reach the chain as asked.
TEST(Widening, MultisolverItemsWithoutAnswerPassThrough) {
    for (int type : {482, 497, 506, 507, 508}) {
        SCOPED_TRACE(type);
        Adapter a;
        a.raw->Plant(type, Bytes().I(77));
        const std::vector<char> out = a.Ask(type, 8);
        EXPECT_EQ(Head(out, 4), Bytes().I(77).b);
        // A widened integer would fill bytes 4 to 7; the untouched guard byte shows that the four
        // planted bytes went through unconverted.
        EXPECT_EQ(out[4], '\x5a');
    }
}

TEST(Widening, RefusedTypes) {
    for (int type : {-1, 5, 218, 229, 856, 902, 903, 928}) {
        SCOPED_TRACE(type);
        Adapter a;
        EXPECT_TRUE(zqtest::FailsWith([&] { a.Ask(type, 64); }, 2, "DataType error"));
    }
}

// A refused request writes nothing into the host's buffer, whatever size the host gave it.
TEST(Widening, RefusedRecordsLeaveTheHostBufferAsItWas) {
    Adapter a;
    a.raw->PlantCount(V7P_NUM_NODES, 3);
    // The type must stay unplanted, because PlantedReader would answer a planted one before the
    // base class is asked. Three widened temperatures would take 24 bytes, far more than the 4
    // given here.
    a.raw->failures[V7P_NODE_TEMPERATURE] = {"refused", 8};
    std::vector<char> out(4, '\x5a');
    // Caught as any standard exception, which carries no code (-1).
    EXPECT_TRUE(zqtest::FailsContaining<std::exception>(
        [&] { a.version.GetData(V7P_NODE_TEMPERATURE, out.data(), V7P_Parameter(), true); }, -1, "refused"));
    EXPECT_EQ(out, std::vector<char>(4, '\x5a'));
}

}  // namespace
