// A want-double answer is held to the rule of the same request in single precision: the 4-byte
// answer the reader widens is read into its own buffer under the rule the front hands down, so a
// request refused in single precision for a short answer is refused in double precision with the
// same code, before a byte reaches the caller's buffer; sound answers are unchanged.
#include "hdf5_test_util.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/answer_output.h"
#include "fixtures/damage_recipes.h"
#include "fixtures/failure.h"
#include "fixtures/hdf5_file_builder.h"
#include "fixtures/request_params.h"
#include "fixtures/temp_dir.h"
#include "hdf5/hdf5_reader.h"
#include "hdf5_samples.h"
#include "v7plotreader_cxx/answer_room.h"
#include "v7plotreader_cxx/core/datatype_names.h"

namespace {

using zqtest::At;

// The front's rule, with a stated length `extra` bytes past what the file answers: the length of
// a file whose count says one value more than its dataset gives (no damage of a sound export
// found by the recipe sweeps answers short past the reader's own checks, so the rule stands in).
class LongerRule final : public zqcommon::HeldRule {
public:
    explicit LongerRule(long long extra) : extra_(extra) {}
    Held HeldOf(V7plotReaderImp& sizer, V7P_DataType type, const V7P_Parameter& param) const override {
        const long long answer = zqreader::RoomOf(sizer, "v7hdf5", type, param).answer;
        return {answer < 0 ? answer : answer + extra_, nullptr};
    }
    int Code() const override { return 2; }
    void CheckFilled(const zqcommon::AnswerOutput& output, V7P_DataType type, long long answer) const override {
        zqreader::CheckFilled(output, type, answer, V7P_MESSAGE_NORMAL);
    }

private:
    long long extra_;
};

struct Asked {
    bool ok = false;
    std::optional<zqtest::Failure> failure;
    std::vector<char> buf;
};

// One request as the front runs it under `rule`: the room from the rule's answer (single
// precision) or from the widened length (double), the answer held to fill it.
Asked AskAsFront(HDF5ReaderImp& reader, const zqcommon::HeldRule& rule, V7P_DataType type, const V7P_Parameter& p,
                 bool wantDouble) {
    const zqcommon::HeldRuleScope holding(&rule);
    long long room = 0, answer = -1;
    if (wantDouble) {
        const zqreader::AnswerRoom r = zqreader::RoomOf(reader, "v7hdf5", type, p, true);
        room = r.room;
    } else {
        room = answer = rule.HeldOf(reader, type, p).answer;
    }
    Asked a;
    a.buf.assign(static_cast<std::size_t>(room) + 64, '\x6b');
    zqcommon::AnswerOutput output(a.buf.data(), room, 2, answer);
    const zqcommon::OutputScope scope(&output);
    a.failure = zqtest::FailureOf([&] {
        a.ok = reader.GetData(type, a.buf.data(), p, wantDouble);
        if (a.ok && answer >= 0) rule.CheckFilled(output, type, answer);
    });
    return a;
}

struct Request {
    V7P_DataType type;
    V7P_Parameter param;
};

std::vector<Request> Requests() {
    return {{V7P_TIMES, At(0)},          {V7P_NODE_COORDINATES, At(1)}, {V7P_SHELL_THICKNESS, At(1)},
            {V7P_SOLID_STRESS, At(2, 0)}, {V7P_SHELL_IDS, At(0)},        {V7P_GLOBAL_KINETIC_ENERGY, At(1)}};
}

struct Export {
    zqtest::TempDir dir{"hdf5_held_double"};
    std::string path = zqtest::ExportPlotFamily(hdf5_test::FamilyWithIds(), dir.path(), false, false, 0.0f);
};

std::string What(const Request& r) {
    return std::string(zqreader::DataTypeName(r.type)) + " ist " + std::to_string(r.param.ist);
}

// A length one value past the answer: refused in single precision, and in double precision with
// the same code and text, the caller's buffer as it was.
TEST(HeldDouble, AShortAnswerIsRefusedInBothPrecisionsWithTheBufferAsItWas) {
    Export e;
    HDF5ReaderImp reader(e.path.c_str());
    const LongerRule longer(4);
    for (const Request& r : Requests()) {
        SCOPED_TRACE(What(r));
        const Asked single = AskAsFront(reader, longer, r.type, r.param, false);
        ASSERT_TRUE(single.failure.has_value());
        EXPECT_EQ(single.failure->code, 2);
        EXPECT_NE(single.failure->text.find("damaged"), std::string::npos) << single.failure->text;
        const Asked wide = AskAsFront(reader, longer, r.type, r.param, true);
        ASSERT_TRUE(wide.failure.has_value()) << "double precision answered " << wide.ok;
        EXPECT_EQ(*wide.failure, *single.failure);
        EXPECT_EQ(wide.buf, std::vector<char>(wide.buf.size(), '\x6b'));
    }
}

// Under the front's own rule the same requests answer true in both precisions, the double answer
// the single one widened value by value.
TEST(HeldDouble, SoundAnswersAgreeInBothPrecisions) {
    Export e;
    V7plotReader front(e.path.c_str(), "v7hdf5");
    HDF5ReaderImp reader(e.path.c_str());
    const LongerRule same(0);
    for (const Request& r : Requests()) {
        SCOPED_TRACE(What(r));
        std::vector<float> single(zqtest::StatedRoom(front, r.type, r.param) / 4);
        ASSERT_TRUE(front.GetData(r.type, reinterpret_cast<char*>(single.data()), r.param, false));
        if (r.type == V7P_SHELL_IDS) single.clear();  // ids widen as ints
        const Asked bound = AskAsFront(reader, same, r.type, r.param, true);
        EXPECT_FALSE(bound.failure.has_value()) << *bound.failure;
        EXPECT_TRUE(bound.ok);
        std::vector<char> free(bound.buf.size(), '\x6b');
        ASSERT_TRUE(front.GetData(r.type, free.data(), r.param, true));
        EXPECT_EQ(bound.buf, free);
        for (std::size_t i = 0; i < single.size(); ++i) {
            double d = 0;
            std::memcpy(&d, free.data() + 8 * i, 8);
            EXPECT_EQ(d, static_cast<double>(single[i])) << i;
        }
    }
}

}  // namespace
