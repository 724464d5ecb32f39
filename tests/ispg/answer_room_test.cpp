// An ISPG variable is read whole in the element type its entry states, and nothing else in the
// archive states another width: an entry of narrower values (whether written so or retyped) is
// answered with its stored bytes, never refused on a width the reader assumes, and never written
// past the room its length gives. The intact archive fills each room in full.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>
#include <zqreader/zqda.h>

#include "fixtures/archive_damage.h"
#include "fixtures/damage_recipes.h"
#include "fixtures/ispg_archive_builder.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/answer_room.h"

namespace {

V7P_Parameter AtState(int ist) {
    V7P_Parameter p;
    p.ist = ist;
    return p;
}

// A sound archive as the builder writes it by default, and its bytes to restore between damaged copies.
struct SoundArchive {
    zqtest::IspgArchiveSpec spec;
    zqtest::TempDir dir{"ispg_room"};
    std::string path = dir.file("run.ispg");
    std::vector<std::uint8_t> intact = Written(path, spec);

    static std::vector<std::uint8_t> Written(const std::string& path, const zqtest::IspgArchiveSpec& spec) {
        zqtest::WriteIspgArchive(path, spec);
        return zqtest::ReadFileBytes(path);
    }
};

struct NarrowedEntry {
    const char* what;
    const char* path;  // the entry whose type byte is damaged
    int type;          // the ZQDA_* type it is given
    std::size_t width;  // its bytes per value
    V7P_DataType item;
    int ist;
};

// The type byte of a symbol-table VARIABLE record follows its name.
void Retype(std::vector<std::uint8_t>& bytes, const std::string& path, int type) {
    const std::vector<zqtest::ZqdaEntry> entries = zqtest::LocateEntries(bytes);
    const zqtest::ZqdaEntry& v = zqtest::FindEntry(entries, path, 4, true);
    bytes.at(v.record.offset + 9 + v.record.text.size()) = static_cast<std::uint8_t>(type);
}

}  // namespace

TEST(IspgAnswerRoom, NarrowerEntriesAnswerTheirStoredBytesWithinTheRoom) {
    const std::vector<NarrowedEntry> cases{
        {"node pressures of state 1 as 1-byte ints", "/d000001/node/nodal pressure", ZQDA_I1, 1,
         V7P_ISPG_NODE_PRESSURE, 1},
        {"connectivity of state 0 as 2-byte ints", "/d000000/element/connectivity", ZQDA_I2, 2,
         V7P_ISPG_ELEMENT_CONNECTIVITY, 0},
        {"part user ids of the last state as 1-byte unsigned ints", "/d000002/part/part local2user", ZQDA_U1, 1,
         V7P_ISPG_PART_USER_ID, 2},
        {"node coordinates of state 2 as 2-byte unsigned ints", "/d000002/node/nodal coord", ZQDA_U2, 2,
         V7P_ISPG_NODE_COORD, 2},
    };
    const SoundArchive archive;
    const std::string& path = archive.path;
    const std::vector<std::uint8_t>& intact = archive.intact;
    for (const NarrowedEntry& c : cases) {
        SCOPED_TRACE(c.what);
        zqtest::WriteFileBytes(path, intact);
        std::size_t room = 0;
        long long length = 0;
        {
            V7plotReader sound(path.c_str(), "v7ispg");
            length = sound.GetDataLength(c.item, AtState(c.ist));
            room = zqtest::StatedRoom(sound, c.item, AtState(c.ist));
            ASSERT_GT(room, 0u);
            const zqtest::RoomAnswer whole = zqtest::AskInRoom(sound, c.item, AtState(c.ist), room);
            EXPECT_EQ(whole.outcome, 1);
            EXPECT_EQ(zqtest::JudgeRoom(whole, 10), "");
        }
        std::vector<std::uint8_t> bytes = intact;
        Retype(bytes, c.path, c.type);
        zqtest::WriteFileBytes(path, bytes);
        V7plotReader reader(path.c_str(), "v7ispg");
        // The length still counts the values the directory's count gives; the room is those values
        // of the width the entry stores, and the answer fills it.
        EXPECT_EQ(reader.GetDataLength(c.item, AtState(c.ist)), length);
        const std::size_t narrow = zqtest::StatedRoom(reader, c.item, AtState(c.ist));
        EXPECT_EQ(narrow, room / 4 * c.width);
        const zqtest::RoomAnswer got = zqtest::AskInRoom(reader, c.item, AtState(c.ist), narrow);
        EXPECT_EQ(got.outcome, 1) << got.text;
        EXPECT_EQ(zqtest::JudgeRoom(got, 10), "");
    }
}

namespace {

struct SingleValue {
    V7P_DataType type;
    int ist;
    bool counted;  // a count of result variables: an int the reader counts, whatever the widths
};

const SingleValue kSingleValues[] = {
    {V7P_ISPG_VERSION, 0, false},      {V7P_ISPG_NUM_STATES, 0, false},      {V7P_ISPG_NUM_ELEMENTS, 1, false},
    {V7P_ISPG_NUM_NODES, 2, false},    {V7P_ISPG_NUM_PARTS, 0, false},       {V7P_ISPG_CYCLE, 1, false},
    {V7P_ISPG_TIME, 2, false},         {V7P_ISPG_RUN_TIME, 0, false},        {V7P_ISPG_NUM_NODE_DATA, 0, true},
    {V7P_ISPG_NUM_ELEMENT_DATA, 1, true},
};

// The room the front gives a request before the reader is asked.
zqreader::AnswerRoom FrontRoom(V7plotReader& reader, V7P_DataType type, int ist) {
    return zqreader::RoomOf(*reader.getImp(), "v7ispg", type, AtState(ist));
}

}  // namespace

// A single value (length 0) has the room of one value of the width its entry states: GetData is
// bounded by it and a true answer fills it, in archives of 4- and 8-byte values alike; the counts
// of result variables are one int.
TEST(IspgAnswerRoom, SingleValuesFillOneStoredValue) {
    for (bool eight : {false, true}) {
        SCOPED_TRACE(eight ? "8-byte values" : "4-byte values");
        zqtest::IspgArchiveSpec spec;
        spec.eightByteValues = eight;
        zqtest::TempDir dir("ispg_room");
        const std::string path = dir.file("run.ispg");
        zqtest::WriteIspgArchive(path, spec);
        V7plotReader reader(path.c_str(), "v7ispg");
        for (const SingleValue& v : kSingleValues) {
            SCOPED_TRACE("type " + std::to_string(v.type));
            // Times are stored in 8 bytes in both archives.
            const long long width =
                v.counted ? 4 : (eight || v.type == V7P_ISPG_TIME || v.type == V7P_ISPG_RUN_TIME) ? 8 : 4;
            const zqreader::AnswerRoom room = FrontRoom(reader, v.type, v.ist);
            EXPECT_EQ(room.room, width);
            EXPECT_EQ(room.answer, width);
            const zqtest::RoomAnswer got = zqtest::AskInRoom(reader, v.type, AtState(v.ist), width);
            EXPECT_EQ(got.outcome, 1) << got.text;
            EXPECT_EQ(zqtest::JudgeRoom(got, 10), "");
        }
    }
}

// A single value retyped narrower answers its one stored byte within that room; one missing from
// the directory written with it, or from a state while the others hold it, is refused, the buffer
// as it was.
TEST(IspgAnswerRoom, SingleValuesRetypedAbsentOrMissingFromAState) {
    const SoundArchive archive;
    const std::string& path = archive.path;
    const std::vector<std::uint8_t>& intact = archive.intact;
    const auto renamed = [&](const std::string& entry) {
        std::vector<std::uint8_t> bytes = intact;
        const std::vector<zqtest::ZqdaEntry> entries = zqtest::LocateEntries(bytes);
        const zqtest::ZqdaEntry& v = zqtest::FindEntry(entries, entry, 4, true);
        bytes.at(v.record.offset + 9 + v.record.text.size() - 1) ^= 1;
        return bytes;
    };

    std::vector<std::uint8_t> bytes = intact;
    Retype(bytes, "/d000001/cycle", ZQDA_I1);
    zqtest::WriteFileBytes(path, bytes);
    {
        V7plotReader reader(path.c_str(), "v7ispg");
        EXPECT_EQ(FrontRoom(reader, V7P_ISPG_CYCLE, 1).room, 1);
        const zqtest::RoomAnswer got = zqtest::AskInRoom(reader, V7P_ISPG_CYCLE, AtState(1), 1);
        EXPECT_EQ(got.outcome, 1) << got.text;
        EXPECT_EQ(zqtest::JudgeRoom(got, 10), "");
        EXPECT_EQ(got.answer, std::vector<unsigned char>{100});
        EXPECT_EQ(reader.GetDataInt(V7P_ISPG_CYCLE, AtState(1)), 100);
    }

    // The metadata directory is written with its run time: held without it, it lost it.
    zqtest::WriteFileBytes(path, renamed("/metadata/runtime"));
    {
        V7plotReader reader(path.c_str(), "v7ispg");
        // The archive holds nothing for it: its room is nothing.
        EXPECT_EQ(FrontRoom(reader, V7P_ISPG_RUN_TIME, 0).room, 0);
        const zqtest::RoomAnswer got = zqtest::AskInRoom(reader, V7P_ISPG_RUN_TIME, AtState(0), 8);
        EXPECT_EQ(got.outcome, -1);
        EXPECT_EQ(zqtest::JudgeRoom(got, 10), "");
        EXPECT_EQ(got.text,
                  "damaged archive: \"runtime\" in /metadata is missing, though the archive holds the directory "
                  "written with it;");
    }

    zqtest::WriteFileBytes(path, renamed("/d000001/time"));
    {
        V7plotReader reader(path.c_str(), "v7ispg");
        const zqtest::RoomAnswer got = zqtest::AskInRoom(reader, V7P_ISPG_TIME, AtState(1), 8);
        EXPECT_EQ(got.outcome, -1);
        EXPECT_EQ(zqtest::JudgeRoom(got, 10), "");
    }
}

// The seeded recipes: every single value at the first and last state fills exactly the room the
// front gives it, answers true untouched where the damaged copy does not hold it, or is refused
// (code 10) with the buffer as it was.
TEST(IspgAnswerRoom, SingleValuesUnderTheDamageRecipes) {
    const SoundArchive archive;
    const std::string& path = archive.path;
    const std::vector<std::uint8_t>& intact = archive.intact;
    std::size_t filled = 0;
    for (const zqtest::DamagedCopy& copy : zqtest::RecipeCopies(intact, 54, 8)) {
        zqtest::WriteFileBytes(path, copy.bytes);
        V7plotReader reader(path.c_str(), "v7ispg");
        for (const SingleValue& v : kSingleValues)
            for (int ist : {0, archive.spec.states - 1}) {
                long long room = -1;
                try {
                    room = FrontRoom(reader, v.type, ist).room;
                } catch (const V7ISPGReaderException&) {
                }
                const zqtest::RoomAnswer got =
                    zqtest::AskInRoom(reader, v.type, AtState(ist), static_cast<std::size_t>(std::max(room, 0LL)));
                const std::string fault = room < 0 && got.outcome == 1
                                              ? (got.untouched ? "" : "true with no room, and written")
                                              : zqtest::JudgeRoom(got, 10);
                if (!fault.empty())
                    ADD_FAILURE() << copy.what << ": type " << v.type << " ist " << ist << ": " << fault;
                filled += got.outcome == 1 && room > 0;
            }
    }
    EXPECT_GT(filled, 100u);
}
