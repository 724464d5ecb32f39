// The scalar getters ask into room the catalog sizes: an item whose answer is not one value of
// the getter's kind is refused (code 2, naming the getter and the item), every other answer is
// GetData's, and no item writes past the getter's room (AddressSanitizer watches every request of
// every catalog row).

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "front_host_family.h"
#include "fixtures/failure.h"

namespace {

using fronthost::At;

struct Scalar {
    const char* name;
    std::function<void(V7plotReader&, V7P_DataType)> ask;
};

const Scalar kScalars[] = {
    {"GetDataInt", [](V7plotReader& r, V7P_DataType t) { r.GetDataInt(t, V7P_Parameter()); }},
    {"GetDataFloat", [](V7plotReader& r, V7P_DataType t) { r.GetDataFloat(t, V7P_Parameter()); }},
    {"GetDataBool", [](V7plotReader& r, V7P_DataType t) { r.GetDataBool(t, V7P_Parameter()); }},
    {"GetDataVector", [](V7plotReader& r, V7P_DataType t) { r.GetDataVector(t, V7P_Parameter()); }},
};

const char* Which(const fronthost::ThreeReaders& three, const V7plotReader* r) {
    return r == three.plot.get() ? "v7plot" : r == three.zqda.get() ? "v7zqda" : "v7hdf5";
}

// What a request came to: the answer and the value's bytes, or the refusal's code.
struct Outcome {
    bool refused = false;
    int code = 0;
    bool answer = false;
    std::vector<unsigned char> bytes;
};

template <class Ask>
Outcome RequestOutcome(Ask&& ask) {
    Outcome o;
    if (const auto failure = zqtest::FailureOf([&] { ask(o); })) {
        o.refused = true;
        o.code = failure->code;
    }
    return o;
}

template <class T>
std::vector<unsigned char> BytesOf(const T& value) {
    std::vector<unsigned char> b(sizeof value);
    std::memcpy(b.data(), &value, sizeof value);
    return b;
}

// Every row, every scalar getter, every reader: the getter answers what GetData answers (its first
// value, or the getter's sentinel where GetData answers false), or refuses with GetData's own code
// or its own code 2; and no item writes past the getter's room (AddressSanitizer watches).
TEST(ScalarRoom, EveryCatalogRowIsAnsweredAsGetDataAnswersOrRefused) {
    fronthost::ThreeReaders three;
    for (V7plotReader* r : {three.plot.get(), three.zqda.get(), three.hdf5.get()}) {
        int answered[4] = {0, 0, 0, 0};
        for (int value = 0; value <= V7P_ISPG_ELEMENT_DATA; ++value) {
            const auto type = static_cast<V7P_DataType>(value);
            SCOPED_TRACE(std::string(Which(three, r)) + " type " + std::to_string(value));
            std::vector<unsigned char> room(1 << 20, 0);
            const Outcome raw = RequestOutcome([&](Outcome& o) {
                o.answer = r->GetData(type, reinterpret_cast<char*>(room.data()), V7P_Parameter(), false);
            });
            const Outcome got[4] = {
                RequestOutcome([&](Outcome& o) { o.bytes = BytesOf(r->GetDataInt(type, V7P_Parameter())); }),
                RequestOutcome([&](Outcome& o) { o.bytes = BytesOf(r->GetDataFloat(type, V7P_Parameter())); }),
                RequestOutcome([&](Outcome& o) { o.bytes = BytesOf<unsigned char>(r->GetDataBool(type, V7P_Parameter())); }),
                RequestOutcome([&](Outcome& o) { o.bytes = BytesOf(r->GetDataVector(type, V7P_Parameter())); }),
            };
            const std::vector<unsigned char> sentinels[4] = {BytesOf(-1), BytesOf(-1.0f), {},
                                                             BytesOf(V7P_Vector{{-1.0f, -1.0f, -1.0f}})};
            for (int g = 0; g < 4; ++g) {
                SCOPED_TRACE(kScalars[g].name);
                const Outcome& o = got[g];
                if (o.refused) {
                    EXPECT_TRUE(o.code == 2 || (raw.refused && o.code == raw.code)) << "code " << o.code;
                    continue;
                }
                ++answered[g];
                ASSERT_FALSE(raw.refused) << "the getter answers what GetData refuses (code " << raw.code << ")";
                if (g == 2) {
                    // The flag is the byte the reader left, whatever its answer.
                    EXPECT_EQ(o.bytes[0], room[0] != 0 ? 1 : 0);
                } else if (raw.answer) {
                    EXPECT_TRUE(std::equal(o.bytes.begin(), o.bytes.end(), room.begin()));
                } else {
                    EXPECT_EQ(o.bytes, sentinels[g]);
                }
            }
        }
        // Counts, energies, flags and the global velocity are such values on every reader.
        for (int g = 0; g < 4; ++g) EXPECT_GT(answered[g], 0) << Which(three, r) << " " << kScalars[g].name;
    }
}

TEST(ScalarRoom, ItemsOfMoreThanOneValueAreRefusedNamingGetterAndItem) {
    fronthost::ThreeReaders three;
    const struct {
        const char* getter;
        V7P_DataType type;
        const char* name;
    } rows[] = {
        {"GetDataInt", V7P_TITLE, "V7P_TITLE"},
        {"GetDataInt", V7P_TIMES, "V7P_TIMES"},
        {"GetDataInt", V7P_NODE_IDS, "V7P_NODE_IDS"},
        {"GetDataFloat", V7P_NODE_COORDINATES, "V7P_NODE_COORDINATES"},
        {"GetDataBool", V7P_TITLE, "V7P_TITLE"},
        {"GetDataVector", V7P_NODE_COORDINATES, "V7P_NODE_COORDINATES"},
        // Not one vector: one int.
        {"GetDataVector", V7P_NUM_NODES, "V7P_NUM_NODES"},
        // A flag is one byte, not a float.
        {"GetDataBool", V7P_NUM_NODES, "V7P_NUM_NODES"},
    };
    for (V7plotReader* r : {three.plot.get(), three.zqda.get(), three.hdf5.get()}) {
        for (const auto& row : rows) {
            for (int level : {V7P_MESSAGE_NONE, V7P_MESSAGE_NORMAL}) {
                r->SetMessageLevel(static_cast<V7P_MessageType>(level));
                const Scalar* s = nullptr;
                for (const Scalar& candidate : kScalars)
                    if (std::string(candidate.name) == row.getter) s = &candidate;
                const auto failure = zqtest::FailureOf([&] { s->ask(*r, row.type); });
                const std::string what = std::string(row.getter) + "(" + row.name + ") on " + Which(three, r);
                if (level == V7P_MESSAGE_NONE)
                    EXPECT_EQ(failure, (zqtest::Failure{2, ""})) << what;
                else
                    EXPECT_TRUE(failure && failure->code == 2 && failure->text.find(row.getter) != std::string::npos &&
                                failure->text.find(row.name) != std::string::npos)
                        << what << ": " << testing::PrintToString(failure);
            }
        }
    }
}

TEST(ScalarRoom, OneValueItemsAnswerAsBefore) {
    fronthost::ThreeReaders three;
    for (V7plotReader* r : {three.plot.get(), three.zqda.get(), three.hdf5.get()}) {
        EXPECT_EQ(r->GetDataInt(V7P_NUM_NODES, V7P_Parameter()), 30) << Which(three, r);
        EXPECT_EQ(r->GetDataInt(V7P_NUM_SHELL, V7P_Parameter()), 7) << Which(three, r);
        EXPECT_EQ(r->GetDataFloat(V7P_GLOBAL_KINETIC_ENERGY, At(2)),
                  three.plot->GetDataFloat(V7P_GLOBAL_KINETIC_ENERGY, At(2)))
            << Which(three, r);
        EXPECT_FALSE(r->GetDataBool(V7P_IS_ADAPTIVE, V7P_Parameter())) << Which(three, r);
        const V7P_Vector v = r->GetDataVector(V7P_GLOBAL_VELOCITY, At(1));
        const V7P_Vector want = three.plot->GetDataVector(V7P_GLOBAL_VELOCITY, At(1));
        EXPECT_EQ(v.GetY(), want.GetY()) << Which(three, r);
    }
}

}  // namespace
