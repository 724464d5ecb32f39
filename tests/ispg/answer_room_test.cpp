// An ISPG variable is read whole in the element type its entry states, and nothing else in the
// archive states another width: an entry of narrower values (whether written so or retyped) is
// answered with its stored bytes, never refused on a width the reader assumes, and never written
// past the room its length gives. The intact archive fills each room in full.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zqreader/v7plotreader.h>
#include <zqreader/zqda.h>

#include "fixtures/archive_damage.h"
#include "fixtures/damage_recipes.h"
#include "fixtures/ispg_archive_builder.h"
#include "fixtures/temp_dir.h"

namespace {

V7P_Parameter AtState(int ist) {
    V7P_Parameter p;
    p.ist = ist;
    return p;
}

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
    const zqtest::IspgArchiveSpec spec;
    zqtest::TempDir dir("ispg_room");
    const std::string path = dir.file("run.ispg");
    zqtest::WriteIspgArchive(path, spec);
    const std::vector<std::uint8_t> intact = zqtest::ReadFileBytes(path);
    for (const NarrowedEntry& c : cases) {
        SCOPED_TRACE(c.what);
        zqtest::WriteFileBytes(path, intact);
        std::size_t room = 0;
        {
            V7plotReader sound(path.c_str(), "v7ispg");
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
        // The length still counts the values the directory's count gives.
        EXPECT_EQ(zqtest::StatedRoom(reader, c.item, AtState(c.ist)), room);
        const zqtest::RoomAnswer got = zqtest::AskInRoom(reader, c.item, AtState(c.ist), room);
        EXPECT_EQ(got.outcome, 1) << got.text;
        EXPECT_EQ(got.past, 0u);
        EXPECT_EQ(room - got.unwritten, room / 4 * c.width);
    }
}
