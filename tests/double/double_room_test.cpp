// A request asked with want-double is bounded by the room of its widened records: on sound
// families of 4- and 8-byte words every answer is the one the reader gives unbounded (the same
// outcome, the same bytes), a false answer leaves the buffer as it was, and a true answer writes
// every byte of the widened records the catalog documents and none past.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "double_family.h"
#include "fixtures/multisolver_builder.h"
#include "fixtures/particle_sections_family.h"
#include "fixtures/acoustic_family_builder.h"
#include "fixtures/element_family.h"
#include "fixtures/frequency_family.h"
#include "fixtures/sound_shapes.h"
#include "fixtures/request_params.h"
#include "fixtures/temp_dir.h"
#include "fixtures/failure.h"
#include "fixtures/stated_answer.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"

namespace {

// Room for an answer whose size is not known: more than any answer of the small models.
constexpr std::size_t kRoom = 1 << 16;
constexpr std::size_t kMargin = 256;

struct Outcome {
    int answer = 0;  // 1 true, 0 false, -1 refused
    int code = 0;
    std::vector<unsigned char> bytes;
};

template <class Ask>
Outcome Asked(std::size_t room, unsigned char fill, Ask ask) {
    Outcome o;
    o.bytes.assign(room, fill);
    // The chain's own failures, which the front maps, are runtime errors without a code (-1).
    if (const auto failure = zqtest::FailureOf<std::runtime_error, V7plotException>(
            [&] { o.answer = ask(reinterpret_cast<char*>(o.bytes.data())) ? 1 : 0; })) {
        o.answer = -1;
        o.code = failure->code;
    }
    return o;
}

// Every catalog row asked with want-double at the first and last state, through the front and
// around it; with `domains`, for each multisolver domain too.
void SweepFamily(const std::string& base, const char* what, int domains = 0) {
    V7plotReader reader(base.c_str(), "v7plot");
    const int states = reader.GetDataInt(V7P_NUM_STATES, V7P_Parameter());
    int bounded = 0;
    std::vector<std::pair<int, V7P_Parameter>> asks;
    for (int ist : {0, states - 1}) {
        asks.emplace_back(ist, zqtest::At(ist, 0));
        for (int d = 0; d < domains; ++d) asks.emplace_back(ist, zqtest::At(ist, 0).Multisolver(d, 0));
    }
    for (const auto& ask : asks) {
        const int ist = ask.first;
        const V7P_Parameter& p = ask.second;
        for (int value = 0; value < V7P_ISPG_VERSION; ++value) {
            if (zqreader::CatalogRow(value) == nullptr) continue;
            const auto type = static_cast<V7P_DataType>(value);
            SCOPED_TRACE(std::string(what) + " state " + std::to_string(ist) + " domain " +
                         std::to_string(p.index_multisolver) + " type " + std::to_string(value));
            // The widened records the catalog documents (stated_answer.h), the reader's length.
            const long long answer = zqtest::StateOf(reader, type, p, true).bytes;
            const std::size_t room = answer >= 0 ? static_cast<std::size_t>(answer) + kMargin : kRoom;
            const Outcome a = Asked(room, 0xA5, [&](char* b) { return reader.GetData(type, b, p, true); });
            const Outcome b = Asked(room, 0x5A, [&](char* b) { return reader.GetData(type, b, p, true); });
            const Outcome raw = Asked(room, 0xA5, [&](char* b) { return reader.getImp()->GetData(type, b, p, true); });
            ASSERT_EQ(a.answer, raw.answer) << "code " << a.code;
            if (a.answer == -1 && raw.code != -1) EXPECT_EQ(a.code, raw.code);
            EXPECT_TRUE(a.bytes == raw.bytes) << "the bounded answer differs from the reader's";
            if (a.answer == 0)
                EXPECT_TRUE(std::all_of(a.bytes.begin(), a.bytes.end(), [](unsigned char c) { return c == 0xA5; }))
                    << "a false answer wrote into the buffer";
            if (a.answer != 1) continue;
            EXPECT_GE(answer, 0) << "true, and the catalog documents no record for it";
            if (answer < 0) continue;
            ++bounded;
            std::size_t written = 0, unwritten = 0, past = 0;
            for (std::size_t i = 0; i < room; ++i) {
                const bool w = a.bytes[i] != 0xA5 || b.bytes[i] != 0x5A;
                written += w;
                if (i < static_cast<std::size_t>(answer) && !w) ++unwritten;
                if (i >= static_cast<std::size_t>(answer) && w) ++past;
            }
            EXPECT_EQ(past, 0u) << "of an answer of " << answer;
            // Every type alike: a true answer writes each byte of its length.
            EXPECT_EQ(unwritten, 0u) << "of an answer of " << answer << ", " << written << " written";
        }
    }
    // The sweep judged answers, not only refusals.
    EXPECT_GT(bounded, 100);
}

TEST(DoubleRoom, FourByteFamilyAnswersAsUnboundedAndFillsItsRoom) {
    zqtest::TempDir dir("double_room");
    SweepFamily(zqdouble::WriteFamily(dir, "m.v7p", zqdouble::BaseModel(), 4), "4-byte");
}

TEST(DoubleRoom, EightByteFamiliesAnswerAsUnboundedAndFillTheirRoom) {
    zqtest::TempDir dir("double_room");
    // One IEEE and one Cray layout: the room does not depend on how the words are stored.
    for (const zqdouble::WideLayout& layout : {zqdouble::WideLayouts()[0], zqdouble::WideLayouts()[5]}) {
        const std::string base = zqdouble::WriteFamily(dir, std::string(layout.name) + ".v7p", zqdouble::BaseModel(), 8, &layout);
        SweepFamily(base, layout.name);
    }
}

TEST(DoubleRoom, ParticleFamiliesAnswerAsUnboundedAndFillTheirRoom) {
    zqtest::TempDir dir("double_room");
    SweepFamily(zqdouble::WriteFamily(dir, "p4.v7p", zqdouble::ParticleModel(), 4), "particles 4-byte");
    SweepFamily(zqdouble::WriteFamily(dir, "p8.v7p", zqdouble::ParticleModel(), 8, &zqdouble::WideLayouts()[0]),
                "particles 8-byte");
}

// Domains whose node ids are fewer than their node count, and discrete-element part variables in
// the geometry that the lists leave one of out.
TEST(DoubleRoom, ShortListFamiliesAnswerAsUnboundedAndFillTheirRoom) {
    zqtest::TempDir dir("double_room");
    zqtest::PlotFamilySpec shortLists = zqdouble::BaseModel();
    zqtest::AddMultisolver(shortLists.mesh, zqtest::ShortNodeListModel());
    const int domains = static_cast<int>(zqtest::ShortNodeListModel().domains.size());
    SweepFamily(zqdouble::WriteFamily(dir, "ms4.v7p", shortLists, 4), "short node lists 4-byte", domains);
    SweepFamily(zqdouble::WriteFamily(dir, "ms8.v7p", shortLists, 8, &zqdouble::WideLayouts()[0]),
                "short node lists 8-byte", domains);
    zqtest::PlotFamilySpec desVars = zqtest::DesPartVariablesFamily();
    SweepFamily(zqdouble::WriteFamily(dir, "d4.v7p", desVars, 4), "des part variables 4-byte");
    SweepFamily(zqdouble::WriteFamily(dir, "d8.v7p", desVars, 8, &zqdouble::WideLayouts()[0]),
                "des part variables 8-byte");
}

TEST(DoubleRoom, SoundShapesAnswerAsUnboundedAndFillTheirRoom) {
    zqtest::TempDir dir("double_room");
    zqfix::AcousticFamilySpec acp;
    acp.fileType = 30;
    for (int bytes : {4, 8}) {
        const zqdouble::WideLayout* layout = bytes == 8 ? &zqdouble::WideLayouts()[0] : nullptr;
        const std::string b = std::to_string(bytes);
        SweepFamily(zqdouble::WriteFamily(dir, "adaptive" + b, zqfix::AdaptiveAccelerationFamily(bytes), bytes, layout),
                    ("adaptive with accelerations " + b).c_str());
        SweepFamily(zqdouble::WriteFamily(dir, "sph" + b, zqfix::ToPlotFamily(zqfix::HigherOrderSphFamily()), bytes, layout),
                    ("higher order with SPH " + b).c_str());
        SweepFamily(zqdouble::WriteFamily(dir, "acp" + b, zqfix::ToPlotFamily(acp), bytes, layout),
                    ("acoustic pressure " + b).c_str());
        SweepFamily(zqdouble::WriteFamily(dir, "freq" + b, zqfix::ToPlotFamily(zqfix::FrequencyFamily(22, false)), bytes, layout),
                    ("frequency, second kind " + b).c_str());
        SweepFamily(zqdouble::WriteFamily(dir, "small" + b, zqfix::SmallBaseFamily(true), bytes, layout),
                    ("small adaptive base " + b).c_str());
    }
}

}  // namespace
