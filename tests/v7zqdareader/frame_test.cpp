// The request checks of the converted-archive reader, its dispatch map and its lock.

#include <climits>
#include <set>
#include <thread>

#include "tests/v7zqdareader/archive_harness.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7zqdareader_cxx/zqda_v7_reader.h"

using namespace zqdareadertest;

TEST(ZqdaFrame, ChecksRunInOrderBeforeTheHandler) {
    Archive& a = Shared();
    char byte = 0;
    struct Case {
        const char* what;
        V7P_DataType type;
        V7P_Parameter param;
        std::string message;
    };
    V7P_Parameter badField;
    badField.ides = 3;
    V7P_Parameter named;
    named.var_name = "x";
    V7P_Parameter partSet;
    partSet.ipart_set = {11};
    V7P_Parameter reserved;
    reserved.ireserved0 = 1;
    V7P_Parameter unknownUser;
    unknownUser.ipart_user = 99;
    const std::vector<Case> cases{
        {"unsupported field", V7P_TITLE, badField,
         "v7zqda format reader only support ipart, ist, ipt, ihv, ipart_user, iuser and icomp in parameter now;"},
        {"var name", V7P_TITLE, named,
         "v7zqda format reader only support ipart, ist, ipt, ihv, ipart_user, iuser and icomp in parameter now;"},
        {"part set", V7P_TITLE, partSet,
         "v7zqda format reader only support ipart, ist, ipt, ihv, ipart_user, iuser and icomp in parameter now;"},
        {"reserved", V7P_TITLE, reserved,
         "v7zqda format reader only support ipart, ist, ipt, ihv, ipart_user, iuser and icomp in parameter now;"},
        {"ist = N", V7P_TITLE, At(5), "do not exist the state, ist = 5"},
        {"ipart = P", V7P_TITLE, At(0, -1).Part(3), "do not exist the part, ipart = 3"},
        {"unknown user part", V7P_TITLE, unknownUser, "do not exist the part, ipart = 3"},
        {"type 0", V7P_CODE_RELEASE, V7P_Parameter(), "this item 0 have not been supported for v7zqda format;"},
        {"bad parameter first", V7P_CODE_RELEASE, At(5), "do not exist the state, ist = 5"},
        {"ispg type", V7P_ISPG_VERSION, V7P_Parameter(), "this item 904 have not been supported for v7zqda format;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE((zqtest::FailsWith<V7plotException, ZQDAWriterException>(
            [&] { a.reader->GetData(c.type, &byte, c.param, false); }, 10, c.message)));
    }
    // A null buffer is the reader's own refusal, before anything else, at every message level.
    const std::pair<int, std::string> null(10, "value address is zero, please check it;");
    for (V7P_MessageType level : {V7P_MESSAGE_NONE, V7P_MESSAGE_NORMAL, V7P_MESSAGE_VERBOSE}) {
        a.reader->SetMessageLevel(level);
        EXPECT_TRUE((zqtest::FailsWith<V7plotException, ZQDAWriterException>(
            [&] { a.reader->GetData(V7P_CODE_RELEASE, nullptr, At(5), false); }, null.first, null.second)));
        EXPECT_TRUE((zqtest::FailsWith<V7plotException, ZQDAWriterException>(
            [&] { a.reader->GetData(V7P_NUM_NODES, nullptr, V7P_Parameter(), false); }, null.first, null.second)));
    }
    a.reader->SetMessageLevel(V7P_MESSAGE_NONE);
    EXPECT_TRUE((zqtest::FailsWith<V7plotException, ZQDAWriterException>(
        [&] { a.reader->getImp()->GetData(V7P_CODE_RELEASE, nullptr, At(5), false); }, null.first, null.second)));
}

TEST(ZqdaFrame, UserPartIdsBecomePositionsAndIpartWins) {
    Archive& a = Shared();
    V7P_Parameter p;
    p.ipart_user = 33;
    EXPECT_EQ(a.Int(V7P_NUM_SOLID, p), 4);  // stored part 2
    p.ipart = 0;
    EXPECT_EQ(a.Int(V7P_NUM_SOLID, p), 3);  // ipart given: the user id is not looked up
    V7P_Parameter zero;
    zero.ipart_user = 0;
    EXPECT_EQ(a.Int(V7P_NUM_SOLID, zero), 7);  // user id 0 is not looked up: whole model
    V7P_Parameter passes;
    passes.isurface = 2;
    passes.idmin = 5;
    passes.iuser = 7;
    passes.ist = -1;
    EXPECT_EQ(a.Int(V7P_NUM_STATES, passes), 5);
}

TEST(ZqdaFrame, DispatchMapHoldsTheAnsweredTypes) {
    std::set<int> expected;
    auto range = [&](int from, int to) {
        for (int t = from; t <= to; ++t) expected.insert(t);
    };
    for (int t : {1, 10, 11, 21}) expected.insert(t);
    range(23, 29);
    for (int t : {42, 43, 45, 46}) expected.insert(t);
    range(48, 52);
    for (int t : {54, 55, 57, 58}) expected.insert(t);
    range(65, 69);
    expected.insert(71);
    expected.insert(72);
    expected.insert(74);
    expected.insert(75);
    range(79, 92);
    range(191, 209);
    for (int t : {213, 214, 216, 217, 219, 228}) expected.insert(t);
    range(230, 235);
    for (int t : {409, 850, 851, 853}) expected.insert(t);
    range(895, 897);
    range(180, 183);
    for (int t : {236, 238, 239, 240, 247, 248}) expected.insert(t);
    range(255, 261);
    for (int t : {270, 272, 273, 274, 281, 282}) expected.insert(t);
    range(289, 293);
    expected.insert(298);
    range(300, 313);
    range(315, 319);
    range(321, 323);
    expected.insert(330);
    expected.insert(331);
    range(338, 356);
    range(361, 366);
    std::set<int> actual;
    for (const auto& entry : ZQDAv7ReaderImp::typeGetlist()) actual.insert(entry.first);
    expected.insert(V7P_NUM_EXTRA_CONTROL);  // sizes the extra control words a host asks
    EXPECT_EQ(actual.size(), 164u);
    EXPECT_EQ(actual, expected);
}

TEST(ZqdaFrame, OtherInterfaceOperationsAndTheWantDoubleFlag) {
    Archive& a = Shared();
    // Lengths count the records each answer writes; 0 for an item of one record, as the plot
    // family answers.
    EXPECT_EQ(a.reader->GetDataLength(V7P_NUM_NODES, V7P_Parameter()), 0);
    EXPECT_EQ(a.reader->GetDataLength(V7P_NODE_COORDINATES, At(1)), 20);
    EXPECT_EQ(a.reader->GetDataLength(V7P_TITLE, V7P_Parameter()), 80);
    EXPECT_EQ(a.reader->GetDataLength(V7P_EXTRA_CONTROL, V7P_Parameter()), 3);
    a.reader->Close();
    EXPECT_EQ(a.Int(V7P_NUM_NODES), 20);
    std::vector<float> single(60), wide(60);
    ASSERT_TRUE(a.reader->GetData(V7P_NODE_COORDINATES, reinterpret_cast<char*>(single.data()), At(1), false));
    ASSERT_TRUE(a.reader->GetData(V7P_NODE_COORDINATES, reinterpret_cast<char*>(wide.data()), At(1), true));
    EXPECT_EQ(single, wide);
}

// A state before the first: a counted item's length is its count's answer (refused as GetData
// refuses the request where the count refuses it too); an item of one value (the global values
// among them) sizes nothing: 0.
TEST(ZqdaFrame, ALengthIsRefusedWhereTheAnswerRefusesTheState) {
    Archive& a = Shared();
    int counted = 0, single = 0;
    for (const auto& entry : ZQDAv7ReaderImp::typeGetlist())
        for (int ist : {-1, -2, INT_MIN}) {
            SCOPED_TRACE("type " + std::to_string(entry.first) + " ist " + std::to_string(ist));
            V7P_Parameter p = At(ist, 0);
            p.ihv = 0;
            std::vector<char> room(64 * 1024);
            const auto data = zqtest::FailureOf<V7plotException, ZQDAWriterException>(
                [&] { a.reader->GetData(entry.first, room.data(), p, false); });
            if (!data || data->text.rfind("do not exist the state", 0) != 0) continue;
            long long n = -1;
            const auto length = zqtest::FailureOf<V7plotException, ZQDAWriterException>(
                [&] { n = a.reader->GetDataLength(entry.first, p); });
            const zqreader::DataTypeRow* row = zqreader::CatalogRow(entry.first);
            if (row->length == zqreader::LEN_NONE) {
                EXPECT_FALSE(length) << *length;
                EXPECT_EQ(n, 0);
                ++single;
                continue;
            }
            // The count the catalog names for the item, asked at the same state.
            long long count = 0;
            const auto countRefused = row->length >= 0 ? zqtest::FailureOf<V7plotException, ZQDAWriterException>([&] {
                a.reader->GetData(static_cast<V7P_DataType>(row->length), reinterpret_cast<char*>(&count), p, false);
            }) : std::nullopt;
            if (row->length >= 0 && !countRefused) {
                // The archive's counts do not depend on the state: the length is the count.
                EXPECT_FALSE(length) << *length;
                EXPECT_EQ(n, count);
                ++counted;
                continue;
            }
            EXPECT_EQ(length, data);
        }
    EXPECT_GT(counted, 0);
    EXPECT_GT(single, 0);
}

TEST(ZqdaFrame, TwoThreadsOnOneReaderGetTheirOwnAnswers) {
    Archive& a = Shared();
    auto work = [&](V7P_DataType type, int ist, int cls, int var, int ipt, int* failures) {
        for (int round = 0; round < 200; ++round) {
            std::vector<float> out(7, 0.0f);
            a.reader->GetData(type, reinterpret_cast<char*>(out.data()), At(ist, ipt), false);
            for (int e = 0; e < static_cast<int>(out.size()); ++e)
                if (out[e] != zqtest::ArchiveExpected(a.spec, ist, cls, var, ipt, e, 0)) ++*failures;
        }
    };
    int f1 = 0, f2 = 0;
    std::thread t1(work, V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN, 1, zqtest::kArchiveSolid, 1, 1, &f1);
    std::thread t2(work, V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN, 3, zqtest::kArchiveSolid, 1, 0, &f2);
    t1.join();
    t2.join();
    EXPECT_EQ(f1, 0);
    EXPECT_EQ(f2, 0);
}

TEST(ZqdaFrame, ComponentIndexCountsTheStoredComponentsBefore) {
    zqtest::ConvertedArchiveSpec spec;
    spec.overrides["/state_data/1/solid/strain/|component"] = zqtest::ItemOverride::Bytes({1, 0, 1, 1, 0, 0});
    zqtest::TempDir dir{"zqda_reader"};
    zqtest::WriteConvertedArchive(dir.file("model.out"), spec);
    ZQDAv7ReaderImp reader(dir.file("model.out").c_str());
    const std::string strain = "/state_data/1/solid/strain/";
    const int expected[] = {0, -1, 1, 2, -1, -1};
    for (int icomp = 0; icomp < 6; ++icomp)
        EXPECT_EQ(reader.GetComponentIndex(strain, icomp), expected[icomp]) << icomp;
    EXPECT_EQ(reader.GetComponentIndex(strain, 6), -1);
    EXPECT_EQ(reader.GetComponentIndex("/state_data/1/solid/none/", 0), -1);
}

TEST(ZqdaFrame, SharedTextAndSlotHelpers) {
    EXPECT_EQ(IntToString(0), "0");
    EXPECT_EQ(IntToString(-12), "-12");
    EXPECT_EQ(IntToString(2147483647), "2147483647");
    float scalar = 0.0f;
    float tensor[6] = {};
    ScalarValueSlot(&scalar, 3.5f, 0);
    TensorValueSlot(tensor, 4.5f, 5);
    EXPECT_EQ(scalar, 3.5f);
    EXPECT_EQ(tensor[5], 4.5f);
}
