/*
 * Tests the layer that computes derived results from a raw reader's answers, by running it over a
 * fake raw reader that records the calls reaching it and fails where a test tells it to. Stored
 * types must pass down unchanged, while derived ones, such as id lookups, part counts and von
 * Mises stress, are worked out in the layer from further reads below. Most tests ask through the
 * facade of a whole chain; two also build the layer alone over a fake of its own and hold its
 * answers against the chain's. A test sets flags, failures or ids on its fake before the request
 * that depends on them, and each test starts from a new chain.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/tool.h>

#include "chain/chain_harness.h"
#include "v7plotreader_cxx/chain/multi_part_filter.h"
#include "fixtures/failure.h"

namespace {

// Compares field by field, so a field added to V7P_Parameter must be added here too, or the
// forwarding test will not notice when it changes on the way down.
bool SameParam(const V7P_Parameter& a, const V7P_Parameter& b) {
    return a.ist == b.ist && a.ipt == b.ipt && a.ipart == b.ipart && a.ipart_user == b.ipart_user && a.ihv == b.ihv &&
           a.iuser == b.iuser && a.idmin == b.idmin && a.idmax == b.idmax && a.ipart_set == b.ipart_set &&
           a.var_name == b.var_name;
}

// The derived-results layer alone (no part given, so the single-part filter passes through).
TEST(ProcessedData, EveryStoredTypeIsForwardedUnchanged) {
    FakeChain chain;
    V7plotReaderProcessedData* processed = chain.facade->GetProcessedData();
    V7P_Parameter p;
    // Each number differs from the others, so two fields swapped on the way down would show up in
    // SameParam.
    p.ist = 1;
    p.ipt = 2;
    p.ihv = 3;
    p.idmin = 4;
    p.idmax = 9;
    const V7P_Parameter before = p;
    for (int t = 0; t <= 901; ++t) {
        // A derived type is answered by the layer's own work, so it has no single call of the same
        // type below to compare with.
        if (V7plotReaderProcessedData::IsDerivedType(t)) continue;
        // Cleared for each type, so the call examined at the end of the pass belongs to this type
        // and not to the one before.
        chain.raw->calls.clear();
        chain.raw->flags[3] = 1;  // plot-file gate open
        for (int head : {103, 127, 132, 139, 143, 147, 149, 155, 160, 163, 174}) chain.raw->flags[head] = 1;
        char expected[4096] = {};
        char got[4096] = {};
        // A second fake, asked directly and given the same flags, supplies the expected bytes; the
        // chain's own fake would add this request to the calls under test.
        FakePlotReader reference;
        reference.flags = chain.raw->flags;
        ASSERT_NO_THROW(reference.GetData(static_cast<V7P_DataType>(t), expected, p, false)) << t;
        // Asked with true for the last argument, while the reference was asked with false: the
        // layer must still ask below with false, as the wantDouble check shows, and so the bytes
        // agree.
        ASSERT_TRUE(processed->GetData(static_cast<V7P_DataType>(t), got, p, true)) << t;
        // Both buffers start zeroed and are compared over all 4096 bytes, so a write past the
        // answer's proper end but within the buffer is caught as well.
        EXPECT_EQ(std::memcmp(expected, got, sizeof got), 0) << "type " << t;
        ASSERT_FALSE(chain.raw->calls.empty()) << t;
        // Only the last call is judged, which leaves room for other requests made below before the
        // forwarded one.
        const FakeCall& last = chain.raw->calls.back();
        EXPECT_EQ(last.type, t);
        EXPECT_FALSE(last.wantDouble);
        EXPECT_TRUE(SameParam(last.param, before)) << "type " << t;
    }
    EXPECT_TRUE(SameParam(p, before));
}

TEST(ProcessedData, ForwardedFailureBecomesRawWithTheTypeName) {
    FakeChain chain;
    // The fake will fail this type with the given text and code. The code 3 must arrive unchanged,
    // while the text gains the type name in front and a line end behind.
    chain.raw->failures[V7P_NODE_VELOCITIES] = {"V7P_NODE_VELOCITIES needs ist!", 3};
    float buf[64];
    EXPECT_TRUE(zqtest::FailsWith<V7plotExceptionRaw>(
        [&] { chain.facade->GetData(V7P_NODE_VELOCITIES, reinterpret_cast<char*>(buf), V7P_Parameter(), false); }, 3,
        "V7P_NODE_VELOCITIES failed: V7P_NODE_VELOCITIES needs ist!\n"));
}

TEST(ProcessedData, DerivedTypeFailuresCarryKindAndTraceback) {
    FakeChain chain;
    // Refused by the layer's own work (kind 1): a history without its element.
    float buf[64];
    // Caught by hand because the kind and the traceback are checked here besides the code and the
    // text.
    try {
        chain.facade->GetData(V7P_SHELL_STRESS_HISTORY, reinterpret_cast<char*>(buf), V7P_Parameter(), false);
        FAIL();
    } catch (const V7plotExceptionProcess& e) {
        EXPECT_EQ(e.GetCode(), 3);
        EXPECT_EQ(e.GetKind(), 1);
        EXPECT_STREQ(e.what(), "V7P_SHELL_STRESS_HISTORY failed: V7P_SHELL_STRESS_HISTORY needs iuser\n");
        EXPECT_EQ(e.GetTraceback(), e.what());
    }
    // An input of a derived type failing below: kind 1, the inner code.
    chain.raw->failures[V7P_NODE_IDS] = {"no nodes stored", 8};
    V7P_Parameter p;
    p.iuser = 101;
    // The lookup reads the node ids first, and that read fails. The error names the type that was
    // asked, not V7P_NODE_IDS, yet keeps the inner code 8.
    try {
        chain.facade->GetData(V7P_NODE_INTERNAL_ID, reinterpret_cast<char*>(buf), p, false);
        FAIL();
    } catch (const V7plotExceptionProcess& e) {
        EXPECT_EQ(e.GetCode(), 8);
        EXPECT_EQ(e.GetKind(), 1);
        EXPECT_STREQ(e.what(), "V7P_NODE_INTERNAL_ID failed: no nodes stored\n");
    }
}

TEST(ProcessedData, DerivedRequestsIgnoreTheElementRange) {
    FakeChain chain;
    V7P_Parameter p;
    p.iuser = 20;
    p.idmin = 1;
    p.idmax = 2;
    // A start value that is no valid index, so a request that returns true without writing its
    // answer still fails the test.
    int index = -5;
    ASSERT_TRUE(chain.facade->GetData(V7P_PART_INTERNAL_ID, reinterpret_cast<char*>(&index), p, false));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(p.idmin, 1);
    EXPECT_EQ(p.idmax, 2);
    // The range 1 to 2 would cut the id list the lookup searches, so the layer must reset it to -1
    // in the parameters it sends below, while the caller's own p keeps its values.
    for (const FakeCall& c : chain.raw->calls) {
        EXPECT_EQ(c.param.idmin, -1);
        EXPECT_EQ(c.param.idmax, -1);
    }
}

// Stands where a layer above would: any request that reaches it ran up the chain.
class Above : public V7plotReaderImp {
public:
    bool GetData(V7P_DataType type, char*, const V7P_Parameter&, bool) override {
        asked.push_back(type);
        return false;
    }
    std::vector<int> asked;
};

// The derived layer and the pre-check count their lengths from their own answers: a tool handed
// down whose reader stands above them is never asked, and the lengths and the measures sized by
// them are the chain's.
TEST(ProcessedData, LengthsAreCountedAtTheirOwnLevel) {
    FakeChain chain;
    auto* raw = new FakePlotReader;
    V7plotReaderCheckFileType* check = new V7plotReaderCheckFileType(raw);
    V7plotReaderProcessedData alone(check);
    Above above;
    // This tool leads back to the reader above. A length asked through it, rather than counted
    // from the layer's own answers, would land in above.asked.
    V7plotReaderTool handed;
    handed.SetReader(&above);
    alone.SetTool(&handed);
    const V7P_Parameter p;
    for (V7P_DataType type : {V7P_SHELL_STRESS, V7P_NODE_COORDINATES, V7P_ALL_DELETION, V7P_TITLE}) {
        const long long viaChain = chain.facade->GetDataLength(type, p);
        EXPECT_EQ(alone.GetDataLength(type, p), viaChain) << type;
        EXPECT_EQ(check->GetDataLength(type, p), viaChain) << type;
    }
    EXPECT_EQ(alone.GetDataLength(V7P_SHELL_STRESS, p), 4);
    EXPECT_EQ(alone.GetDataLength(V7P_NODE_COORDINATES, p), 20);
    // A von Mises measure sizes its whole-model tensors by a length of this layer.
    std::vector<float> viaChain(64, 0.0f), viaAlone(64, 0.0f);
    // Both buffers hold 64 zeroed floats, more than the four shells need, so comparing them whole
    // also covers what lies behind the answer.
    ASSERT_TRUE(chain.facade->GetData(V7P_SHELL_VON_MISES_STRESS, reinterpret_cast<char*>(viaChain.data()), At(1),
                                      false));
    ASSERT_TRUE(alone.GetData(V7P_SHELL_VON_MISES_STRESS, reinterpret_cast<char*>(viaAlone.data()), At(1), false));
    EXPECT_EQ(viaAlone, viaChain);
    // Equal buffers alone would also pass if both had stayed zero.
    EXPECT_GT(viaAlone[0], 0.0f);
    // The streamed text is evaluated only when the check fails, that is when asked holds at least
    // one entry, so reading asked[0] is in bounds.
    EXPECT_TRUE(above.asked.empty()) << above.asked.size() << " requests ran up, the first " << above.asked[0];
}

// A length asked below the part-set filter no longer reaches it: the front stays where the last
// request put it.
TEST(ProcessedData, ALengthBelowTheFiltersLeavesTheFrontAlone) {
    FakeChain chain;
    std::vector<float> buf(64);
    // The part set makes the part-set filter the front, which gives the length request below
    // something it could disturb.
    ASSERT_TRUE(chain.facade->GetData(V7P_SHELL_STRESS, reinterpret_cast<char*>(buf.data()),
                                      At(0).PartSet({10, 20}), false));
    const V7plotReaderImp* front = chain.facade->GetFront();
    ASSERT_EQ(front, static_cast<V7plotReaderImp*>(chain.facade->GetMultiPart()));
    EXPECT_EQ(chain.facade->GetProcessedData()->GetDataLength(V7P_SHELL_STRESS, V7P_Parameter()), 4);
    EXPECT_EQ(chain.facade->GetFront(), front);
}

struct IdCase {
    V7P_DataType type;
    int iuser;
    int expectedIndex;  // -1: fails
    const char* message;
};

TEST(InternalIds, TranslateUserIdsOrFailWithTheirMessages) {
    // The refusals come in three sorts: -1 counts as no id given, an id outside the smallest and
    // largest stored is out of range, and one between them that no item has is incorrect. Node 100
    // lies below 101 and exceeds the range; 119 lies between 101 and 203 but is not stored. The
    // ids are not sorted, so the limits cannot be taken from the first and last entries.
    const IdCase cases[] = {
        {V7P_NODE_INTERNAL_ID, 105, 0, nullptr},
        {V7P_NODE_INTERNAL_ID, 101, 1, nullptr},  // below the first stored id, inside the range
        {V7P_NODE_INTERNAL_ID, 203, 19, nullptr},
        {V7P_NODE_INTERNAL_ID, -1, -1, "V7P_NODE_INTERNAL_ID needs correct iuser!"},
        {V7P_NODE_INTERNAL_ID, 100, -1, "V7P_NODE_INTERNAL_ID: iuser exceeds range!"},
        {V7P_NODE_INTERNAL_ID, 119, -1, "V7P_NODE_INTERNAL_ID: iuser is incorrect!"},
        {V7P_SHELL_INTERNAL_ID, 400, 1, nullptr},
        {V7P_SHELL_INTERNAL_ID, 800, -1, "V7P_SHELL_INTERNAL_ID: iuser exceeds range!"},
        {V7P_SHELL_INTERNAL_ID, 450, -1, "V7P_SHELL_INTERNAL_ID: iuser is incorrect!"},
        {V7P_SHELL_INTERNAL_ID, -1, -1, "V7P_SHELL_INTERNAL_ID needs iuser!"},
        {V7P_TSHELL_INTERNAL_ID, -1, -1, "V7P_TSHELL_INTERNAL_ID needs iuser!"},
        {V7P_PART_INTERNAL_ID, 30, 2, nullptr},
        {V7P_PART_INTERNAL_ID, 31, -1, "Part ID is wrong!"},
        {V7T_PART_INTERNAL_ID, 40, 3, nullptr},
    };
    FakeChain chain;
    V7plotReaderTool tool;
    for (const IdCase& c : cases) {
        V7P_Parameter p;
        p.iuser = c.iuser;
        int index = -7;
        if (c.expectedIndex >= 0) {
            chain.facade->GetData(c.type, reinterpret_cast<char*>(&index), p, false);
            EXPECT_EQ(index, c.expectedIndex) << c.iuser;
            continue;
        }
        EXPECT_TRUE(zqtest::FailsWith<V7plotExceptionProcess>(
            [&] { chain.facade->GetData(c.type, reinterpret_cast<char*>(&index), p, false); }, 3,
            tool.GetTypeName(c.type) + " failed: " + c.message + "\n"));
        // Every refusal leaves the buffer alone.
        EXPECT_EQ(index, -7) << c.message;
    }
}

// Two different ids are looked up, so the single read of V7P_NODE_IDS shows that the whole list is
// kept and not just the one answer.
TEST(InternalIds, SecondLookupIsAnsweredFromTheCache) {
    FakeChain chain;
    V7P_Parameter p;
    p.iuser = 110;
    EXPECT_EQ(chain.Int(V7P_NODE_INTERNAL_ID, p), 9);
    p.iuser = 111;
    EXPECT_EQ(chain.Int(V7P_NODE_INTERNAL_ID, p), 10);
    EXPECT_EQ(chain.raw->Count(V7P_NODE_IDS), 1);
}

TEST(InternalIds, AdaptiveFamiliesKeepIdsPerGeometryState) {
    FakeChain chain;
    chain.raw->adaptive = true;
    // States 0 and 1 share geometry 0, and state 2 has geometry 2 of its own.
    chain.raw->geomOfState = {0, 0, 2};
    V7P_Parameter p;
    p.iuser = 600;
    p.ist = 0;
    EXPECT_EQ(chain.Int(V7P_SHELL_INTERNAL_ID, p), 3);
    // Changing the ids under the cache tells a kept list from a fresh read: shell 600 was at 3 and
    // is now at 0. State 1 must still say 3, and state 2 must say 0.
    chain.raw->shellIds = {600, 400, 700, 500};  // the refined mesh numbers its shells anew
    p.ist = 1;
    EXPECT_EQ(chain.Int(V7P_SHELL_INTERNAL_ID, p), 3);  // same geometry: cached
    p.ist = 2;
    EXPECT_EQ(chain.Int(V7P_SHELL_INTERNAL_ID, p), 0);
}

TEST(PartQueries, MembershipCountsAndRecordsByUserId) {
    FakeChain chain;
    auto byte = [&](V7P_DataType t, const V7P_Parameter& p) {
        // Starts at 7, which is neither yes nor no, so an answer that was not written cannot pass
        // for one.
        char b = 7;
        chain.facade->GetData(t, &b, p, false);
        return static_cast<int>(b);
    };
    EXPECT_EQ(byte(V7P_IS_SHELL, At(0).Part(0)), 1);
    EXPECT_EQ(byte(V7P_IS_SOLID, At(0).Part(0)), 0);
    EXPECT_EQ(byte(V7P_IS_SOLID, At(0).UserPart(30)), 1);
    EXPECT_EQ(byte(V7P_IS_BEAM, At(0).UserPart(40)), 1);
    EXPECT_EQ(chain.Int(V7P_NUM_SHELL_PART), 2);
    EXPECT_EQ(chain.Int(V7P_NUM_SOLID_PART), 1);
    EXPECT_EQ(chain.Int(V7P_NUM_BEAM_PART), 1);

    // With no user id given and an index of -1 there is no part to judge, and the request must
    // fail rather than answer 0.
    EXPECT_TRUE(zqtest::FailsWith<V7plotExceptionProcess>([&] { byte(V7P_IS_SOLID, At(0).Part(-1)); }, 3,
                                                          "V7P_IS_SOLID failed: ipart_user or ipart error\n"));

    float mass = 0;
    chain.facade->GetData(V7P_PART_MASS, reinterpret_cast<char*>(&mass), At(0).UserPart(30), false);
    EXPECT_EQ(mass, 1002.0f);  // the raw reader was asked with the internal index of part 30
}

// The part record of a part user id needs that part's index, which the derived layer answers
// itself: built alone, with no part filter above it, it answers as the whole chain does, records
// and refusals alike.
TEST(PartQueries, ARecordByPartUserIdNeedsNoLayerAbove) {
    FakeChain chain;
    auto* raw = new FakePlotReader;
    V7plotReaderProcessedData alone(new V7plotReaderCheckFileType(raw));
    V7plotReaderTool tool;
    alone.SetTool(&tool);
    for (int user : {10, 30, 40}) {
        float viaChain = 0, viaAlone = 0;
        chain.facade->GetData(V7P_PART_MASS, reinterpret_cast<char*>(&viaChain), At(0).UserPart(user), false);
        alone.GetData(V7P_PART_MASS, reinterpret_cast<char*>(&viaAlone), At(0).UserPart(user), false);
        EXPECT_EQ(viaAlone, viaChain) << user;
        // Equal masses are not the whole check: the last call on each fake must also carry the
        // same internal part index.
        EXPECT_EQ(raw->calls.back().param.ipart, chain.raw->calls.back().param.ipart) << user;
    }
    // Joins code, kind, text and traceback into one string, so a single comparison covers the
    // whole refusal. An exception of another type is not caught here and fails the test.
    auto refusal = [](V7plotReaderImp& reader) -> std::string {
        float mass = 0;
        try {
            reader.GetData(V7P_PART_MASS, reinterpret_cast<char*>(&mass), At(0).UserPart(31), false);
        } catch (const V7plotExceptionProcess& e) {
            return std::to_string(e.GetCode()) + std::to_string(e.GetKind()) + " " + e.what() + "|" + e.GetTraceback();
        }
        return "answered";
    };
    const std::string expected = refusal(*chain.facade);
    // Without this check, two readers that both returned "answered", or both refused for another
    // reason, would count as agreeing.
    EXPECT_NE(expected.find("Part ID is wrong!"), std::string::npos) << expected;
    EXPECT_EQ(refusal(alone), expected);
}

TEST(PartQueries, PartCountOfShellsNumbered3132) {
    FakeChain chain;
    // The last word of each record is the part number, here 3, 1, 3, 2. Part 3 comes twice with
    // another between, so counting the changes from one shell to the next would give 4 instead of
    // the 3 distinct parts.
    chain.raw->shells = {{1, 2, 3, 4, 0, 0, 0, 0, 3},
                         {1, 2, 3, 4, 0, 0, 0, 0, 1},
                         {1, 2, 3, 4, 0, 0, 0, 0, 3},
                         {1, 2, 3, 4, 0, 0, 0, 0, 2}};
    chain.raw->partIds = {10, 20, 30};
    EXPECT_EQ(chain.Int(V7P_NUM_SHELL_PART), 3);
}

}  // namespace
