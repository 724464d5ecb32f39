// The rows whose room is stated by their widening rule (the 8-byte counts, the control block, the
// user numbers, the CPM blocks and the values asked by name): on a sound family of 4- and 8-byte
// words, in both precisions, the front's room is the length times the width asked, a true answer
// writes exactly that room, and a room one byte short is refused with the buffer as it was.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/answer_output.h"
#include "double_family.h"
#include "fixtures/failure.h"
#include "fixtures/request_params.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/answer_room.h"

namespace {

using zqtest::At;

// A row's room: `perUnit` bytes per counted unit, or `fixed` bytes in all (no count); in single
// and in double precision.
struct Width {
    long long narrow;
    long long wide;
};

struct Row {
    V7P_DataType type;
    At param;
    bool counted;  // the room is the length times the width; else the width alone
    Width width;
};

// The name of the first variable of a list.
std::string FirstName(V7plotReader& reader, V7P_DataType list, const V7P_Parameter& p) {
    const std::vector<V7P_VAR> vars = reader.GetDataVarArray(list, p);
    if (vars.empty()) return {};
    return std::string(vars[0].name, strnlen(vars[0].name, sizeof vars[0].name));
}

std::vector<Row> Rows(V7plotReader& reader, std::vector<std::string>& names) {
    names = {FirstName(reader, V7P_DES_ELEM_VAR_LIST_IN_STATE, At(1).Des(0)),
             FirstName(reader, V7P_CPM_VAR_LIST_IN_STATE, At(1)),
             FirstName(reader, V7P_CPM_VAR_LIST_IN_STATE_GEOM, At(1))};
    std::vector<Row> rows;
    for (V7P_DataType t : {V7P_NUM_SOLID_STATE_DATA, V7P_NUM_SOLID_THERMAL_STATE_DATA, V7P_NUM_TSHELL_STATE_DATA,
                           V7P_NUM_BEAM_STATE_DATA, V7P_NUM_SHELL_STATE_DATA, V7P_NUM_SPH_STATE_DATA})
        rows.push_back({t, At(1), false, {8, 8}});
    rows.push_back({V7P_CONTROL, At(0), false, {256, 512}});
    rows.push_back({V7P_NUM_USER_NUMBER_ALL_DATA, At(0), false, {8, 8}});
    rows.push_back({V7P_USER_NUMBER_ALL_DATA, At(0), true, {1, 2}});
    rows.push_back({V7P_CPM_STATE_ALL_DATA, At(1), true, {4, 8}});
    rows.push_back({V7P_CPM_STATE_GEOM_ALL_DATA, At(1), true, {4, 8}});
    rows.push_back({V7P_DES_DATA_IN_STATE, At(1).Des(0).Name(names[0].c_str()), true, {4, 8}});
    rows.push_back({V7P_CPM_STATE_DATA, At(1).Name(names[1].c_str()), true, {4, 8}});
    rows.push_back({V7P_CPM_STATE_GEOM_DATA, At(1).Name(names[2].c_str()), true, {4, 8}});
    return rows;
}

// Which bytes of `room` + margin a true answer wrote: asked twice, into buffers of two fills.
std::vector<bool> Written(V7plotReader& reader, const Row& row, bool wide, std::size_t bytes) {
    std::vector<unsigned char> a(bytes, 0xA5), b(bytes, 0x5A);
    EXPECT_TRUE(reader.GetData(row.type, reinterpret_cast<char*>(a.data()), row.param, wide));
    EXPECT_TRUE(reader.GetData(row.type, reinterpret_cast<char*>(b.data()), row.param, wide));
    std::vector<bool> written(bytes);
    for (std::size_t i = 0; i < bytes; ++i) written[i] = a[i] != 0xA5 || b[i] != 0x5A;
    return written;
}

// The request asked of the reader as the front asks it, with a room of `room` bytes: whether it
// was refused as damage (the chain's own failures carry the text without the code, which the
// front maps).
bool RefusedInRoom(V7plotReader& reader, const Row& row, bool wide, std::vector<unsigned char>& buffer,
                   long long room) {
    const zqreader::FrontHeldRule held("v7plot", zqreader::MessageRoute{});
    const zqcommon::HeldRuleScope holding(&held);
    zqcommon::AnswerOutput output(reinterpret_cast<char*>(buffer.data()), room, 6, room + 1);
    const zqcommon::OutputScope scope(&output);
    const auto failure = zqtest::FailureOf<std::runtime_error, V7plotException>(
        [&] { reader.getImp()->GetData(row.type, reinterpret_cast<char*>(buffer.data()), row.param, wide); });
    return failure && (failure->code == 6 || (failure->code == -1 &&
                                              failure->text.find("the file is damaged!") != std::string::npos));
}

void CheckFamily(const std::string& base, const char* what) {
    V7plotReader reader(base.c_str(), "v7plot");
    std::vector<std::string> names;
    for (const Row& row : Rows(reader, names)) {
        for (bool wide : {false, true}) {
            SCOPED_TRACE(std::string(what) + " type " + std::to_string(row.type) + (wide ? " double" : " single"));
            const long long width = wide ? row.width.wide : row.width.narrow;
            const long long n = row.counted ? reader.GetDataLength(row.type, row.param) : 1;
            ASSERT_GT(n, 0) << "the family holds nothing for the row";
            const long long room = n * width;
            const zqreader::AnswerRoom stated = zqreader::RoomOf(*reader.getImp(), "v7plot", row.type, row.param, wide);
            EXPECT_EQ(stated.room, room);
            EXPECT_EQ(stated.answer, room);

            // Exactly the room, whatever the buffer held.
            const std::vector<bool> written = Written(reader, row, wide, static_cast<std::size_t>(room) + 64);
            const auto inside = written.begin() + room;
            EXPECT_TRUE(std::all_of(written.begin(), inside, [](bool w) { return w; })) << "a byte left unwritten";
            EXPECT_TRUE(std::none_of(inside, written.end(), [](bool w) { return w; })) << "a byte past the room";

            // One byte short: refused as damage, the buffer as it was.
            std::vector<unsigned char> buffer(static_cast<std::size_t>(room) + 64, 0xA5);
            EXPECT_TRUE(RefusedInRoom(reader, row, wide, buffer, room - 1));
            EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](unsigned char c) { return c == 0xA5; }))
                << "the refused answer wrote into the buffer";
        }
    }
}

TEST(StatedRooms, FilledExactlyAndBoundedInBothPrecisions) {
    zqtest::TempDir dir("stated-rooms");
    CheckFamily(zqdouble::WriteFamily(dir, "narrow.v7p", zqdouble::ParticleModel(), 4), "4-byte words");
    // Two IEEE layouts of 8-byte words: little-endian, and big-endian with the halves exchanged.
    for (const zqdouble::WideLayout& layout : {zqdouble::WideLayouts()[0], zqdouble::WideLayouts()[3]})
        CheckFamily(zqdouble::WriteFamily(dir, std::string(layout.name) + ".v7p", zqdouble::ParticleModel(), 8, &layout),
                    layout.name);
}

}  // namespace
