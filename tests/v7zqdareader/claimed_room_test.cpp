// Stores into the caller's buffer claim their bytes before they are made: where an archive's
// stored count makes an item write more than the room its answer was given, the item is refused
// with the archive's damage code and the caller's buffer keeps every byte it held.

#include <string>
#include <vector>

#include "common/answer_output.h"
#include "tests/v7zqdareader/archive_harness.h"
#include "v7plotreader_cxx/core/written_size.h"
#include "v7zqdareader_cxx/zqda_v7_reader.h"

using namespace zqdareadertest;

namespace {

constexpr unsigned char kPattern = 0xA5;

struct Case {
    const char* name;
    V7P_DataType type;
    V7P_Parameter param;
};

// The answer's room is one byte less than the archive's counts make the item write: the
// situation of an archive whose count grew past the length the room was sized from.
void ExpectRefusedUntouched(ZQDAv7ReaderImp& reader, const Case& c) {
    const auto askFlag = [&](V7P_DataType flag) {
        char value = 0;
        try {
            reader.GetData(flag, &value, c.param, false);
        } catch (...) {
        }
        return value != 0;
    };
    const long long records = reader.GetDataLength(c.type, c.param);
    const long long whole = (records > 0 ? zqreader::WrittenFor(c.type, records, askFlag)
                                         : zqreader::WrittenForOne(c.type, askFlag)).answer;
    ASSERT_GT(whole, 0) << c.name;
    // An aligned buffer, and one at an address no float may lie at (answers built aside, copied).
    for (const std::size_t shift : {0, 1}) {
        std::vector<unsigned char> buffer(static_cast<std::size_t>(whole) + 16, kPattern);
        char* base = reinterpret_cast<char*>(buffer.data()) + shift;
        zqcommon::AnswerOutput output(base, whole - 1, 10);
        const zqcommon::OutputScope scope(&output);
        EXPECT_TRUE((zqtest::FailsWith<V7plotException, ZQDAWriterException>(
            [&] { reader.GetData(c.type, base, c.param, false); }, 10)))
            << c.name << " " << shift;
        for (std::size_t i = 0; i < buffer.size(); ++i)
            if (buffer[i] != kPattern) {
                ADD_FAILURE() << c.name << " " << shift << ": byte " << i << " of the buffer was written";
                break;
            }
    }
}

}  // namespace

TEST(ZqdaClaimedRoom, StoredCountPastTheRoomIsRefusedBeforeAByteIsWritten) {
    zqtest::ConvertedArchiveSpec spec;
    // The header counts five words where a host sized its room for four.
    spec.overrides["/flags/usernumbercontrol/|numusernumbercontrol"] = zqtest::ItemOverride::Ints({5});
    spec.overrides["/flags/usernumbercontrol/|usernumbercontrol"] = zqtest::ItemOverride::Ints({1, 2, 3, 4, 5});
    zqtest::TempDir dir{"zqda_reader"};
    zqtest::WriteConvertedArchive(dir.file("model.out"), spec);
    ZQDAv7ReaderImp reader(dir.file("model.out").c_str());
    const Case cases[] = {
        {"user number header", V7P_USER_NUMBER_CONTROL, V7P_Parameter()},
        {"node coordinates", V7P_NODE_COORDINATES, At(1)},
        {"node ids", V7P_NODE_IDS, At(1)},
        {"times", V7P_TIMES, At(0)},
        {"shell connectivity", V7P_SHELL_CONNECTIVITY_MAT, At(0)},
        {"solid stress", V7P_SOLID_STRESS, At(1, 0)},
        {"solid stress of one part", V7P_SOLID_STRESS, At(1, 0).Part(0)},
        {"shell centroids", V7P_SHELL_ELEMENT_CENTROID, At(1)},
    };
    for (const Case& c : cases) ExpectRefusedUntouched(reader, c);
}

// The same archive answers whole through the front, where the room is the length it states.
TEST(ZqdaClaimedRoom, TheSameCountsAnswerWholeWhenTheRoomIsTheirs) {
    zqtest::ConvertedArchiveSpec spec;
    spec.overrides["/flags/usernumbercontrol/|numusernumbercontrol"] = zqtest::ItemOverride::Ints({5});
    spec.overrides["/flags/usernumbercontrol/|usernumbercontrol"] = zqtest::ItemOverride::Ints({1, 2, 3, 4, 5});
    Archive a(spec);
    EXPECT_EQ(a.Get<int>(V7P_USER_NUMBER_CONTROL, V7P_Parameter(), 5, -5), (std::vector<int>{1, 2, 3, 4, 5}));
}
