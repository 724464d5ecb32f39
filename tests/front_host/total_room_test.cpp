// Every request the front runs has a room stated before the reader is asked, whatever the reader
// and whatever its length says: a reader that answers past that room is refused before a byte of
// the answer reaches the host's buffer, and a request whose room cannot be stated is refused
// before the reader sees it. Readers planted to answer past their room show each route.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/answer_output.h"
#include "fixtures/failure.h"
#include "fixtures/scripted_reader.h"
#include "v7plotreader_cxx/core/block_pass.h"
#include "v7plotreader_cxx/core/piece_sink.h"
#include "v7plotreader_cxx/core/request.h"
#include "v7plotreader_cxx/reader_access.h"

namespace {

using zqtest::ScriptedReader;

constexpr unsigned char kFill = 0xA5;

bool Untouched(const std::vector<unsigned char>& buffer) {
    return std::all_of(buffer.begin(), buffer.end(), [](unsigned char b) { return b == kFill; });
}

struct Readers {
    std::shared_ptr<ScriptedReader> imp = std::make_shared<ScriptedReader>();
    std::shared_ptr<ScriptedReader> companion = std::make_shared<ScriptedReader>();
};

struct RouteCase {
    const char* what;
    std::function<void(Readers&)> plant;
    V7P_DataType type;
    bool wantDouble;
    int code;
    const char* text;
};

std::vector<char> Bytes(std::size_t n) { return std::vector<char>(n, 'x'); }

// A reader of no known kind (the plot reader built around the type text) is held as the plot chain
// is, its companion as an ISPG reader.
std::vector<RouteCase> Routes() {
    const auto rangeRefused = [](V7P_DataType) { throw V7plotException("ist exceeds range!", 3); };
    const auto otherRefused = [](V7P_DataType) { throw V7plotException("no such variable!", 8); };
    return {
        {"a length refused with the range code",
         [=](Readers& r) {
             r.companion->lengthFail = rangeRefused;
             r.companion->answers[V7P_ISPG_NODE_PRESSURE] = {true, Bytes(16)};
         },
         V7P_ISPG_NODE_PRESSURE, false, 3, "ist exceeds range!"},
        {"a length refused with another code",
         [=](Readers& r) {
             r.imp->lengthFail = otherRefused;
             r.imp->answers[V7P_NODE_IDS] = {true, Bytes(8)};
         },
         V7P_NODE_IDS, false, 8, "no such variable!"},
        {"a negative length",
         [](Readers& r) {
             r.companion->lengths[V7P_ISPG_NODE_PRESSURE] = -2;
             r.companion->answers[V7P_ISPG_NODE_PRESSURE] = {true, Bytes(8)};
         },
         V7P_ISPG_NODE_PRESSURE, false, 10,
         "type 914: the length of the answer is -2: the file is damaged!"},
        {"an ISPG item of length 0 whose width the reader does not state",
         [](Readers& r) { r.companion->answers[V7P_ISPG_CYCLE] = {true, Bytes(8)}; }, V7P_ISPG_CYCLE, false, 10,
         nullptr},
        {"a forwarded row the catalog states no record of",
         [](Readers& r) { r.imp->answers[V7P_MS_ENERGY_VAR_LIST] = {true, Bytes(8)}; }, V7P_MS_ENERGY_VAR_LIST, false,
         10, nullptr},
        {"a row refused in double precision on 4-byte words, asked in double precision",
         [](Readers& r) {
             r.imp->lengths[V7P_NODE_DISPLACEMENTS] = 1;
             r.imp->answers[V7P_NODE_DISPLACEMENTS] = {true, Bytes(48)};
         },
         V7P_NODE_DISPLACEMENTS, true, 10, nullptr},
        {"the companion's path where there is no companion",
         [](Readers& r) { r.imp->answers[V7P_V7ISPG_FILE_NAME] = {true, Bytes(512)}; }, V7P_V7ISPG_FILE_NAME, false,
         10, nullptr},
        {"a counted item past its length",
         [](Readers& r) {
             r.imp->lengths[V7P_NODE_IDS] = 2;
             r.imp->answers[V7P_NODE_IDS] = {true, Bytes(12)};
         },
         V7P_NODE_IDS, false, 10, nullptr},
    };
}

TEST(TotalRoom, EveryRouteIsBoundedBeforeAByteIsWritten) {
    for (const RouteCase& c : Routes()) {
        SCOPED_TRACE(c.what);
        Readers r;
        c.plant(r);
        V7plotReader reader = V7plotReaderAccess::Make(r.imp, r.companion);
        reader.SetMessageLevel(V7P_MESSAGE_NORMAL);
        std::vector<unsigned char> buffer(1024, kFill);
        testing::internal::CaptureStdout();
        const auto failure = zqtest::FailureOf(
            [&] { reader.GetData(c.type, reinterpret_cast<char*>(buffer.data()), V7P_Parameter(), c.wantDouble); });
        testing::internal::GetCapturedStdout();
        if (!failure) {
            ADD_FAILURE() << "answered past its room";
            continue;
        }
        EXPECT_EQ(failure->code, c.code) << failure->text;
        if (c.text != nullptr) EXPECT_EQ(failure->text, c.text);
        EXPECT_TRUE(Untouched(buffer)) << "the refused answer wrote into the buffer";
    }
}

// A length below 0 is no length a host could size a buffer by: refused as damage.
TEST(TotalRoom, ANegativeLengthIsRefused) {
    Readers r;
    // The damaged count the length is formed from: the reader refuses the count, and states -2.
    r.imp->lengths[V7P_NODE_IDS] = -2;
    r.imp->fail = [](V7P_DataType type) {
        if (type == V7P_NUM_NODES) throw V7plotExceptionRaw("the node count is damaged", 6);
    };
    r.companion->lengths[V7P_ISPG_NODE_PRESSURE] = -1;
    V7plotReader reader = V7plotReaderAccess::Make(r.imp, r.companion);
    EXPECT_TRUE(zqtest::FailsWith([&] { reader.GetDataLength(V7P_NODE_IDS, V7P_Parameter()); }, 10));
    EXPECT_TRUE(zqtest::FailsWith([&] { reader.GetDataLength(V7P_ISPG_NODE_PRESSURE, V7P_Parameter()); }, 10));
}

// The same readers answer what their lengths state: the rooms are the answers, not a wall.
TEST(TotalRoom, AnswersThatFillTheirRoomPass) {
    Readers r;
    r.imp->lengths[V7P_NODE_IDS] = 2;
    r.imp->answers[V7P_NODE_IDS] = {true, Bytes(8)};
    r.imp->lengths[V7P_NODE_DISPLACEMENTS] = 1;
    r.imp->answers[V7P_NODE_DISPLACEMENTS] = {true, Bytes(24)};
    r.imp->answers[V7P_HAS_V7ISPG] = {true, {1}};
    r.imp->answers[V7P_V7ISPG_FILE_NAME] = {true, Bytes(512)};
    r.companion->lengths[V7P_ISPG_NODE_PRESSURE] = 3;
    r.companion->answers[V7P_ISPG_NODE_PRESSURE] = {true, Bytes(12)};
    V7plotReader reader = V7plotReaderAccess::Make(r.imp, r.companion);
    const struct {
        V7P_DataType type;
        bool wantDouble;
        std::size_t bytes;
    } asks[] = {{V7P_NODE_IDS, false, 8},
                {V7P_NODE_DISPLACEMENTS, true, 24},
                {V7P_V7ISPG_FILE_NAME, false, 512},
                {V7P_ISPG_NODE_PRESSURE, false, 12}};
    for (const auto& ask : asks) {
        std::vector<unsigned char> buffer(1024, kFill);
        EXPECT_TRUE(reader.GetData(ask.type, reinterpret_cast<char*>(buffer.data()), V7P_Parameter(), ask.wantDouble))
            << ask.type;
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(ask.bytes),
                                [](unsigned char b) { return b == 'x'; }))
            << ask.type;
        EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(ask.bytes), buffer.end(),
                                [](unsigned char b) { return b == kFill; }))
            << ask.type;
    }
}

struct NoSink final : zqreader::PieceSink {
    NoSink() : PieceSink(8, 4) {}
    void* Place(long long, long long) override { return nullptr; }
    void Done(long long, long long) override {}
};

// The writers' route: a request that hands its answer to a sink, or asks words of 8 bytes, has no
// room the front can state and is refused before the reader is asked; a request with a block pass
// is bounded like any other, its pick kept only where it fills exactly the room.
TEST(TotalRoom, TheWritersRouteIsBoundedOrRefusedBeforeTheReader) {
    Readers r;
    r.imp->lengths[V7P_NODE_IDS] = 2;
    r.imp->answers[V7P_NODE_IDS] = {true, Bytes(12)};
    V7plotReader reader = V7plotReaderAccess::Make(r.imp, r.companion);
    const V7P_Parameter param;
    std::vector<unsigned char> buffer(64, kFill);
    char* const buf = reinterpret_cast<char*>(buffer.data());
    NoSink sink;
    {
        zqreader::Request request(param);
        request.sink = &sink;
        EXPECT_TRUE(zqtest::FailsWith([&] { V7plotReaderAccess::GetData(reader, V7P_NODE_IDS, buf, request); }, 2));
    }
    {
        zqreader::Request request(param);
        request.wordBytes = 8;
        EXPECT_TRUE(zqtest::FailsWith([&] { V7plotReaderAccess::GetData(reader, V7P_NODE_IDS, buf, request); }, 2));
    }
    EXPECT_FALSE(r.imp->Asked(V7P_NODE_IDS)) << "the reader was asked a request the front cannot bound";
    zqreader::BlockPass pass;
    pass.Expect(12, true);
    zqreader::Request passed(param);
    passed.pass = &pass;
    EXPECT_TRUE(zqtest::FailsWith([&] { V7plotReaderAccess::GetData(reader, V7P_NODE_IDS, buf, passed); }, 10));
    EXPECT_EQ(pass.Expected(), 0u) << "a pick larger than the room was left to be kept";
    EXPECT_TRUE(Untouched(buffer));
}

// A reader that stores part of its answer, then fails with a failure of the chain.
struct StoresThenFails final : V7plotReaderImp {
    bool storeFirst = true;
    bool GetData(V7P_DataType, char* buf, const V7P_Parameter&, bool) override {
        const int value = 7;
        if (storeFirst) zqcommon::Put(buf, 0, &value, sizeof value);
        throw V7plotExceptionProcess("inner failed\n", 4, 1, "short read");
    }
    long long GetDataLength(V7P_DataType, const V7P_Parameter&) override { return 2; }
};

// At a message level outside 0..2 a failure of the chain is swallowed and the answer is false: only
// where nothing was stored. Stores made, the failure is refused with its code, as level 0 does.
TEST(TotalRoom, ASwallowedFailureAfterStoresIsRefused) {
    for (bool storeFirst : {false, true}) {
        SCOPED_TRACE(storeFirst ? "stored first" : "nothing stored");
        auto imp = std::make_shared<StoresThenFails>();
        imp->storeFirst = storeFirst;
        V7plotReader reader = V7plotReaderAccess::Make(imp);
        reader.SetMessageLevel(static_cast<V7P_MessageType>(3));
        std::vector<unsigned char> buffer(16, kFill);
        char* const buf = reinterpret_cast<char*>(buffer.data());
        if (storeFirst) {
            EXPECT_TRUE(zqtest::FailsWith([&] { reader.GetData(V7P_NODE_IDS, buf, V7P_Parameter(), false); }, 4, ""));
        } else {
            EXPECT_FALSE(reader.GetData(V7P_NODE_IDS, buf, V7P_Parameter(), false));
            EXPECT_TRUE(Untouched(buffer));
        }
    }
}

}  // namespace
