// What a host meets on the real readers: the plot reader's failures at a message level outside
// 0..2, an unknown type on each reader, a getter of one value asked for a counted item (a part
// given or not), and a plot reader opened without a path.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/failure.h"
#include "fixtures/ispg_archive_builder.h"
#include "front_host_family.h"

namespace {

using fronthost::At;

V7P_Parameter WithPoint(V7P_Parameter p, int ipt) {
    p.ipt = ipt;
    return p;
}

V7P_Parameter WithPart(V7P_Parameter p, int ipart) {
    p.ipart = ipart;
    return p;
}

constexpr unsigned char kFill = 0xA5;

struct Asked {
    bool threw = false;
    bool answer = false;
    zqtest::Failure failure;
    std::string printed;
    bool untouched = true;
};

Asked AskAt(V7plotReader& r, int level, V7P_DataType type, const V7P_Parameter& p) {
    r.SetMessageLevel(static_cast<V7P_MessageType>(level));
    std::vector<unsigned char> buffer(1 << 12, kFill);
    Asked a;
    testing::internal::CaptureStdout();
    const auto failure = zqtest::FailureOf([&] { a.answer = r.GetData(type, reinterpret_cast<char*>(buffer.data()), p, false); });
    a.printed = testing::internal::GetCapturedStdout();
    if (failure) {
        a.threw = true;
        a.failure = *failure;
    }
    a.untouched = std::all_of(buffer.begin(), buffer.end(), [](unsigned char b) { return b == kFill; });
    return a;
}

// The plot reader's own refusals (the raw reader's, forwarded unwrapped: an unknown type, a point
// or a state the item refuses) carry their text and are printed at a level outside 0..2 as at
// V7P_MESSAGE_NORMAL. A failure that a layer above wraps (a part the filter cannot cut, a derived
// measure whose input fails) is swallowed there: GetData answers false, printing and writing
// nothing; at V7P_MESSAGE_NORMAL the same request is refused with its traceback.
TEST(LevelsOutsideTheRange, TheRawReadersRefusalsAreToldAndTheWrappedOnesAnswerFalse) {
    fronthost::ThreeReaders three;
    V7plotReader& plot = *three.plot;
    const struct {
        const char* what;
        V7P_DataType type;
        V7P_Parameter param;
        int code;
        std::string text;
        bool wrapped;
    } cases[] = {
        {"an unknown type", static_cast<V7P_DataType>(-1), V7P_Parameter(), 2, "type -1 failed: Type error!\n", false},
        {"shell stress at ipt -1", V7P_SHELL_STRESS, WithPoint(At(0), -1), 3,
         "V7P_SHELL_STRESS failed: V7P_SHELL_STRESS needs ist, ipt!\n", false},
        {"coordinates at ist 99", V7P_NODE_COORDINATES, At(99), 3,
         "V7P_NODE_COORDINATES failed: V7P_NODE_COORDINATES: ist exceeds range!\n", false},
        {"shell stress of part 99", V7P_SHELL_STRESS, WithPart(At(0, 0), 99), 2,
         "V7P_SHELL_STRESS by part failed: The part whose index is 99 is not shell part!\n", true},
        {"shell von Mises stress at ist 99", V7P_SHELL_VON_MISES_STRESS, At(99, 0), 3,
         "V7P_SHELL_VON_MISES_STRESS failed: V7P_SHELL_STRESS: ist exceeds range!\n", true},
    };
    const std::string normalHeading = "The raw error(more detail use V7P_MESSAGE_VERBOSE): \n";
    for (const auto& c : cases) {
        const Asked normal = AskAt(plot, V7P_MESSAGE_NORMAL, c.type, c.param);
        ASSERT_TRUE(normal.threw) << c.what;
        EXPECT_EQ(normal.failure, (zqtest::Failure{c.code, c.text})) << c.what;
        EXPECT_EQ(normal.printed, "\n" + (c.wrapped ? normalHeading : "") + c.text + "\n") << c.what;
        for (int level : {3, 7, -1}) {
            SCOPED_TRACE(std::string(c.what) + " at level " + std::to_string(level));
            const Asked outside = AskAt(plot, level, c.type, c.param);
            EXPECT_TRUE(outside.untouched);
            if (c.wrapped) {
                EXPECT_FALSE(outside.threw) << outside.failure;
                EXPECT_FALSE(outside.answer);
                EXPECT_EQ(outside.printed, "");
            } else {
                ASSERT_TRUE(outside.threw);
                EXPECT_EQ(outside.failure, (zqtest::Failure{c.code, c.text}));
                EXPECT_EQ(outside.printed, "\n" + c.text + "\n");
            }
        }
    }
}

// A type outside the catalog: the plot reader and the HDF5 reader refuse it with code 2, the
// archive readers with code 10, each with its own text and at every level, GetData and
// GetDataLength alike; only the plot reader's text follows the level (empty at V7P_MESSAGE_NONE).
TEST(UnknownTypes, EachReaderRefusesWithItsOwnCode) {
    fronthost::ThreeReaders three;
    const std::string ispgPath = three.dir.file("model.ispg");
    zqtest::WriteIspgArchive(ispgPath);
    V7plotReader ispg(ispgPath.c_str(), "v7ispg");
    for (int type : {-1, 2000}) {
        const std::string n = std::to_string(type);
        const struct {
            const char* what;
            V7plotReader& reader;
            int code;
            std::string text;
            bool followsLevel;
        } readers[] = {
            {"v7plot", *three.plot, 2, "type " + n + " failed: Type error!\n", true},
            {"v7zqda", *three.zqda, 10, "this item " + n + " have not been supported for v7zqda format;", false},
            {"v7hdf5", *three.hdf5, 2, "Undefined datatype: type " + n, false},
            {"v7ispg", ispg, 10, "this item " + n + " have not been supported for v7ispg format;", false},
        };
        for (const auto& r : readers)
            for (int level : {V7P_MESSAGE_NONE, V7P_MESSAGE_NORMAL}) {
                SCOPED_TRACE(std::string(r.what) + " type " + n + " level " + std::to_string(level));
                const Asked a = AskAt(r.reader, level, static_cast<V7P_DataType>(type), V7P_Parameter());
                ASSERT_TRUE(a.threw);
                const bool silent = r.followsLevel && level == V7P_MESSAGE_NONE;
                EXPECT_EQ(a.failure, (zqtest::Failure{r.code, silent ? "" : r.text}));
                EXPECT_TRUE(a.untouched);
                // Its length is refused as GetData is.
                const auto length = zqtest::FailureOf<V7plotException, ZQDAWriterException, V7ISPGReaderException>(
                    [&] { r.reader.GetDataLength(static_cast<V7P_DataType>(type), V7P_Parameter()); });
                ASSERT_TRUE(length.has_value());
                EXPECT_EQ(*length, a.failure);
            }
    }
}

// A getter of one value asked for an item the catalog counts (node ids, shell ids, a solid's plastic
// strain, node temperatures, coordinates) answers one record only: where the request counts more
// (the whole model, part 0) or none, it is refused with code 2 by every reader, before the reader
// is asked;
// where the reader gives the request no count (the export keeps these items for the whole model
// only), it answers as GetData does, with the export's own refusal.
TEST(GettersOfOneValue, ACountedItemOfOtherThanOneRecordIsRefusedByEveryReader) {
    fronthost::ThreeReaders three;
    const struct {
        V7P_DataType type;
        std::function<void(V7plotReader&, const V7P_Parameter&)> ask;
    } getters[] = {
        {V7P_SHELL_IDS, [](V7plotReader& r, const V7P_Parameter& p) { r.GetDataInt(V7P_SHELL_IDS, p); }},
        {V7P_NODE_IDS, [](V7plotReader& r, const V7P_Parameter& p) { r.GetDataInt(V7P_NODE_IDS, p); }},
        {V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN,
         [](V7plotReader& r, const V7P_Parameter& p) { r.GetDataFloat(V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN, p); }},
        {V7P_NODE_TEMPERATURE, [](V7plotReader& r, const V7P_Parameter& p) { r.GetDataFloat(V7P_NODE_TEMPERATURE, p); }},
        {V7P_NODE_COORDINATES,
         [](V7plotReader& r, const V7P_Parameter& p) { r.GetDataVector(V7P_NODE_COORDINATES, p); }},
    };
    for (V7plotReader* r : {three.plot.get(), three.zqda.get(), three.hdf5.get()})
        for (const auto& g : getters)
            for (const V7P_Parameter& p : std::vector<V7P_Parameter>{At(0, 0), WithPart(At(0, 0), 0)}) {
                SCOPED_TRACE(std::to_string(g.type) + (p.ipart >= 0 ? " of part 0" : "") + " on " +
                             (r == three.plot.get() ? "v7plot" : r == three.zqda.get() ? "v7zqda" : "v7hdf5"));
                long long records = -1;
                const auto noCount = zqtest::FailureOf([&] { records = r->GetDataLength(g.type, p); });
                const auto failure = zqtest::FailureOf([&] { g.ask(*r, p); });
                ASSERT_TRUE(failure.has_value());
                if (noCount) {
                    std::vector<char> room(1 << 16);
                    const auto data = zqtest::FailureOf([&] { r->GetData(g.type, room.data(), p, false); });
                    ASSERT_TRUE(data.has_value());
                    EXPECT_EQ(*failure, *data);
                } else {
                    EXPECT_NE(records, 1);
                    EXPECT_EQ(failure->code, 2) << *failure;
                }
            }
    // The text says why, at a level that tells it: the request's count against the getter's one.
    three.hdf5->SetMessageLevel(V7P_MESSAGE_NORMAL);
    const long long shells = three.hdf5->GetDataLength(V7P_SHELL_IDS, At(0));
    EXPECT_TRUE(zqtest::FailsWith([&] { three.hdf5->GetDataInt(V7P_SHELL_IDS, At(0)); }, 2,
                                  "V7P_SHELL_IDS: GetDataInt cannot answer it: the request counts " +
                                      std::to_string(shells) + " records, the getter holds one!"));
    EXPECT_TRUE(zqtest::FailsWith([&] { three.hdf5->GetDataInt(V7P_SHELL_IDS, WithPart(At(0), 0)); }, 8,
                                  "V7P_SHELL_IDS is stored for the whole model only, not for a part!"));
}

// A plot reader asked to open no path says so, instead of naming the folder it would look in.
TEST(NoPath, ThePlotReaderSaysNoPathWasGiven) {
    const zqtest::Failure expected{4, "V7plotReader encounters an error when open the family because no path was given\n"};
    const std::function<void()> opens[] = {
        [] { V7plotReader r(static_cast<const char*>(nullptr), "v7plot"); },
        [] { V7plotReader r("", "v7plot"); },
        [] { V7plotReader r(static_cast<const wchar_t*>(nullptr), "v7plot"); },
        [] { V7plotReader r(L"", "v7plot"); },
    };
    for (const auto& open : opens) {
        const auto failure = zqtest::FailureOf(open);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(*failure, expected);
    }
}

}  // namespace
