// The model of an interface-force database: states, nodes and their motion, segments with
// midside nodes, user ids and the vocabulary of each kind of database.
#include "interface_force/interface_test_support.h"
#include "fixtures/sound_shapes.h"

namespace zqtest {
namespace {

// Expected x, y, z of every node in node order. The tests use block 0 for coordinates, 1 for
// velocities and 2 for accelerations.
std::vector<float> PlantedMotion(const zqfix::InterfaceFamilySpec& s, int ist, int block) {
    std::vector<float> v;
    for (int n = 0; n < s.numNodes; ++n)
        for (int c = 0; c < 3; ++c) v.push_back(zqfix::PlantedNodeMotion(ist, block, n, c));
    return v;
}

TEST(InterfaceModel, StatesCountsAndInitialCoordinates) {
    zqfix::InterfaceFamilySpec s;
    s.numStates = 3;
    InterfaceFamily f(s);
    EXPECT_EQ(f.Count(INF_NUM_STATES), 3);
    EXPECT_EQ(f.Get<float>(INF_TIMES, V7P_Parameter(), 3), (std::vector<float>{0.25f, 0.5f, 0.75f}));
    // A null buffer is accepted for this item and the call still reports success.
    EXPECT_TRUE(f.reader->GetData(INF_TIMES, nullptr, V7P_Parameter(), false));
    EXPECT_EQ(f.Count(INF_NUM_NODES), 5);
    EXPECT_EQ(f.Count(INF_NUM_SEGMENTS), 3);
    std::vector<float> init;
    for (int n = 0; n < 5; ++n)
        for (int c = 0; c < 3; ++c) init.push_back(zqtest::NodeCoord(n, c));
    // Five nodes with three components each make the 15 floats.
    EXPECT_EQ(f.Get<float>(INF_NODE_INITIAL_COORDINATES, V7P_Parameter(), 15), init);
}

TEST(InterfaceModel, NodeMotionOfAState) {
    zqfix::InterfaceFamilySpec s;
    s.nodeFlags[1] = 0;  // no velocities
    InterfaceFamily f(s);
    EXPECT_EQ(f.Get<float>(INF_NODE_COORDINATES, At(1), 15), PlantedMotion(s, 1, 0));
    // Accelerations keep planted block number 2 although the velocities are left out: the number
    // names the quantity, so a reader that assumed all blocks are present would return the wrong
    // values here.
    EXPECT_EQ(f.Get<float>(INF_NODE_ACCELERATIONS, At(0), 15), PlantedMotion(s, 0, 2));
    // An absent block writes nothing.
    EXPECT_EQ(f.Get<std::uint32_t>(INF_NODE_VELOCITIES, At(1), 15), std::vector<std::uint32_t>(15, 0xA5A5A5A5u));
    // The state is checked even for an absent block: a valid state returns quietly with nothing
    // written, a negative one is refused.
    f.ExpectError(INF_NODE_VELOCITIES, At(-1), "INF_NODE_VELOCITIES needs ist!", 3);
    f.ExpectError(INF_NODE_ACCELERATIONS_DOUBLE, At(2), "INF_NODE_ACCELERATIONS_DOUBLE: ist exceeds range!", 3);
}

TEST(InterfaceModel, DoubleNodeMotionInEveryWordFormat) {
    for (int bytes : {4, 8})
        for (bool big : {false, true}) {
            SCOPED_TRACE(std::to_string(bytes) + (big ? " big" : " little"));
            zqfix::InterfaceFamilySpec s;
            s.format.wordBytes = bytes;
            s.format.bigEndian = big;
            InterfaceFamily f(s);
            const std::vector<float> planted = PlantedMotion(s, 1, 1);
            // Every float has an exact double, so the widened values can be compared without a
            // tolerance in both word sizes.
            const std::vector<double> wide(planted.begin(), planted.end());
            EXPECT_EQ(f.Get<double>(INF_NODE_VELOCITIES_DOUBLE, At(1), 15), wide);
            // A refused request leaves the word conversion as it was.
            f.ExpectError(INF_NODE_COORDINATES_DOUBLE, At(-1), "INF_NODE_COORDINATES_DOUBLE needs ist!", 3);
            EXPECT_EQ(f.Get<float>(INF_NODE_VELOCITIES, At(1), 15), planted);
            // A segment result from another state, asked after the node items, shows that the
            // conversion also still holds outside the node data.
            EXPECT_EQ(f.Get<float>(INF_INTERFACE_PRESSURE, At(0), 3), PlantedWindow(s, 0, 0, 1));
        }
}

TEST(InterfaceModel, ConnectivityWithMidsideNodes) {
    for (bool floats : {false, true}) {
        zqfix::InterfaceFamilySpec s;
        s.format.intsAsFloats = floats;
        s.midsideSegments = {2, 9};  // 9 names no segment and is skipped
        InterfaceFamily f(s);
        // Nine integers per segment: four corner nodes, four midside nodes, then the fifth planted
        // word. Three segments give 27; segment 1 fills entries 9 to 17, with its midside nodes at
        // 13 to 16.
        const auto conn = f.Get<std::int32_t>(INF_SEGMENT_CONNECTIVITY_MAT, V7P_Parameter(), 27);
        for (int seg = 0; seg < 3; ++seg) {
            for (int k = 0; k < 4; ++k) EXPECT_EQ(conn[9 * seg + k], zqfix::PlantedSegmentNode(5, seg, k));
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(conn[9 * seg + 4 + k], seg == 1 ? zqfix::PlantedMidsideNode(1, k) : 0);
            EXPECT_EQ(conn[9 * seg + 8], zqfix::PlantedSegmentNode(5, seg, 4));
        }
    }
    zqfix::InterfaceFamilySpec none;
    // With no segments the request is refused with code 8 instead of succeeding with an empty
    // answer.
    none.numSegments = 0;
    InterfaceFamily g(none);
    g.ExpectError(INF_SEGMENT_CONNECTIVITY_MAT, V7P_Parameter(),
                  "INF_SEGMENT_CONNECTIVITY_MAT: no segments in database!", 8);
}

TEST(InterfaceModel, UserIds) {
    {
        zqfix::InterfaceFamilySpec s;
        InterfaceFamily f(s);  // no numbering section
        // Without a numbering section, nodes and segments are simply numbered from 1.
        EXPECT_EQ(f.Get<std::int32_t>(INF_NODE_IDS, V7P_Parameter(), 5), (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
        EXPECT_EQ(f.Get<std::int32_t>(INF_SEGMENT_IDS, V7P_Parameter(), 3), (std::vector<std::int32_t>{1, 2, 3}));
    }
    // One combination of header form, file type, word size and reader. The rows that use the
    // double-precision reader all have 8-byte words, as that reader requires.
    struct IdCase {
        zqfix::Numbering numbering;
        int fileType;
        int bytes;
        bool doubleReader;
    };
    // 8-byte ids take two words of a 4-byte family and one word of an 8-byte family, in both readers.
    const IdCase cases[] = {{zqfix::Numbering::Header10, 4, 4, false},    {zqfix::Numbering::Header16, 4, 4, false},
                            {zqfix::Numbering::Header10, 1004, 4, false}, {zqfix::Numbering::Header16, 1004, 8, false},
                            {zqfix::Numbering::Header10, 1004, 8, false}, {zqfix::Numbering::Header10, 1004, 8, true},
                            {zqfix::Numbering::Header16, 1004, 8, true},  {zqfix::Numbering::Header16, 4, 8, true}};
    for (const IdCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.fileType) + " " + std::to_string(c.bytes) + (c.doubleReader ? " double" : ""));
        zqfix::InterfaceFamilySpec s;
        s.numSegments = 8;
        // Three of the eight segments stay unlisted. They are numbered on from the last listed id,
        // so 105 is followed by 106, 107 and 108.
        s.listedSegmentIds = 5;  // ids 101..105 for the first five
        s.numbering = c.numbering;
        s.fileType = c.fileType;
        s.format.wordBytes = c.bytes;
        InterfaceFamily f(s, c.doubleReader);
        if (c.doubleReader) {
            EXPECT_EQ(f.Get<std::int64_t>(INF_SEGMENT_IDS, V7P_Parameter(), 8),
                      (std::vector<std::int64_t>{101, 102, 103, 104, 105, 106, 107, 108}));
            EXPECT_EQ(f.Get<std::int64_t>(INF_NODE_IDS, V7P_Parameter(), 5),
                      (std::vector<std::int64_t>{1001, 1002, 1003, 1004, 1005}));
            // The double-precision reader returns 8-byte ids, so the 4-byte requests below would
            // misread its answer.
            continue;
        }
        // The single-precision reader returns 4-byte ids whatever the width of the stored ones.
        EXPECT_EQ(f.Get<std::int32_t>(INF_SEGMENT_IDS, V7P_Parameter(), 8),
                  (std::vector<std::int32_t>{101, 102, 103, 104, 105, 106, 107, 108}));
        EXPECT_EQ(f.Get<std::int32_t>(INF_NODE_IDS, V7P_Parameter(), 5),
                  (std::vector<std::int32_t>{1001, 1002, 1003, 1004, 1005}));
    }
}

// A damaged id list whose last listed segment id is the largest 8-byte id: the segments after it
// still get ids (the sanitizer build stops on the overflow the numbering had).
TEST(InterfaceModel, SegmentNumberingPastTheLargestIdDoesNotOverflow) {
    zqfix::InterfaceFamilySpec s;
    s.numSegments = 8;
    s.listedSegmentIds = 5;
    // Takes the place of 105 as the fifth listed id, so counting on by one for segments six to
    // eight would leave the 64-bit range.
    s.lastSegmentId = INT64_MAX;
    s.numbering = zqfix::Numbering::Header10;
    s.format.wordBytes = 8;
    // The double-precision reader is needed because this id does not fit in a 4-byte answer.
    InterfaceFamily f(s, true);
    const std::vector<std::int64_t> ids = f.Get<std::int64_t>(INF_SEGMENT_IDS, V7P_Parameter(), 8);
    // Only the five listed ids are compared. The request still asks for all eight, so the
    // numbering past the largest id does run, but its values are left open.
    EXPECT_EQ(std::vector<std::int64_t>(ids.begin(), ids.begin() + 5),
              (std::vector<std::int64_t>{101, 102, 103, 104, INT64_MAX}));
}

TEST(InterfaceModel, ShellIdsOfAnInterfaceFamily) {
    // The segment count word differs from the segments: the shell ids give up, the segment ids
    // do not.
    zqfix::InterfaceFamilySpec s;
    s.numSegments = 8;
    // Five listed against eight present is the mismatch that makes the shell ids give up.
    s.listedSegmentIds = 5;
    s.numbering = zqfix::Numbering::Header10;
    InterfaceFamily f(s);
    // Read as unsigned words so that the untouched fill can be compared directly: giving up means
    // no error and no write.
    EXPECT_EQ(f.Get<std::uint32_t>(V7P_SHELL_IDS, V7P_Parameter(), 8), std::vector<std::uint32_t>(8, 0xA5A5A5A5u));
    EXPECT_EQ(f.Get<std::uint32_t>(V7P_SOLID_IDS, V7P_Parameter(), 1), std::vector<std::uint32_t>(1, 0xA5A5A5A5u));
    zqfix::InterfaceFamilySpec all;
    // Here the listed count is left at its default and matches the three segments, so the same
    // item answers with the listed ids.
    all.numbering = zqfix::Numbering::Header10;
    InterfaceFamily g(all);
    EXPECT_EQ(g.Get<std::int32_t>(V7P_SHELL_IDS, V7P_Parameter(), 3), (std::vector<std::int32_t>{101, 102, 103}));
}

// The time-history family's shell ids are the plain item's of the first mesh: in an
// interface-force database the listed segments' ids, or none (length 0, nothing written) where
// the numbering does not list the segments as its shells; each request fills the room its length
// gives, in both word sizes and both precisions.
TEST(InterfaceModel, TimeHistoryShellIdsAreThePlainShellIds) {
    // Four listed ids match the family's segments and are returned; two do not, and the expected
    // list is then empty.
    for (int listed : {4, 2})
        for (int bytes : {4, 8}) {
            SCOPED_TRACE(std::to_string(listed) + " listed, " + std::to_string(bytes) + "-byte words");
            zqfix::InterfaceFamilySpec s = zqfix::ListedSegmentsFamily(listed);
            s.format.wordBytes = bytes;
            TempDir dir("interface_shell_ids");
            V7plotReader r(zqfix::WriteInterfaceFamily(dir.path(), s).c_str(), "v7plot");
            const std::vector<std::int64_t> want =
                listed == s.numSegments ? std::vector<std::int64_t>{101, 102, 103, 104} : std::vector<std::int64_t>{};
            for (V7P_DataType type : {V7P_SHELL_IDS, V7T_SHELL_IDS}) {
                // The length counts ids, not bytes, so it stays the same for both precisions
                // below.
                EXPECT_EQ(r.GetDataLength(type, At(0)), static_cast<long long>(want.size())) << type;
                for (bool wantDouble : {false, true}) {
                    const std::size_t width = wantDouble ? 8 : 4;
                    // Four 8-byte ids need at most 32 bytes, so part of the buffer must stay
                    // untouched in every case.
                    std::vector<unsigned char> buffer(64, 0xA5);
                    ASSERT_TRUE(r.GetData(type, reinterpret_cast<char*>(buffer.data()), At(0), wantDouble)) << type;
                    for (std::size_t i = 0; i < want.size(); ++i) {
                        std::int64_t id = 0;
                        std::memcpy(&id, buffer.data() + i * width, width);
                        // A 4-byte copy fills only the low half of `id` on a little-endian host;
                        // the cast restores the sign of the 32-bit value before the comparison.
                        if (width == 4) id = static_cast<std::int32_t>(id);
                        EXPECT_EQ(id, want[i]) << type << " id " << i;
                    }
                    // Checks that nothing is written past the ids. Four 4-byte ids leave 48 filled
                    // bytes; an empty list must leave all 64.
                    EXPECT_EQ(std::vector<unsigned char>(buffer.begin() + static_cast<long>(want.size() * width),
                                                         buffer.end()),
                              std::vector<unsigned char>(64 - want.size() * width, 0xA5))
                        << type;
                }
            }
        }
}

// Expected vocabulary of one file type: the number of names, the characters in each, and the full
// text of the name at `lastIndex`, with its trailing blanks.
struct Vocabulary {
    int fileType;
    int count, width;
    int lastIndex;
    const char* last;
};

TEST(InterfaceModel, VocabularyOfEachKind) {
    // Names are padded with blanks to the common width and carry no terminator: the 18 characters
    // of "interface pressure" are followed by six blanks to make 24. File type 4 appears twice so
    // that both its first and its last name are checked.
    const Vocabulary kinds[] = {{4, 21, 24, 20, "surface energy density  "},
                                {8, 8, 27, 7, "z-interface velocity       "},
                                {6, 7, 24, 6, "z-velocity of blast wind"},
                                {4, 21, 24, 0, "interface pressure      "}};
    for (const Vocabulary& v : kinds) {
        SCOPED_TRACE(v.fileType);
        zqfix::InterfaceFamilySpec s;
        s.fileType = v.fileType;
        // The number of names does not follow the record width: type 6 has 8 words per segment
        // here but 7 names.
        s.words = v.fileType == 4 ? 21 : 8;
        InterfaceFamily f(s);
        EXPECT_EQ(f.Count(INF_NUM_VAR), v.count);
        std::vector<std::int32_t> list(static_cast<std::size_t>(v.count));
        // The variable list is just the indices 0 to count - 1, the same values that
        // `INF_VAR_NAME` accepts.
        for (int i = 0; i < v.count; ++i) list[static_cast<std::size_t>(i)] = i;
        EXPECT_EQ(f.Get<std::int32_t>(INF_VAR_LIST, V7P_Parameter(), list.size()), list);
        EXPECT_EQ(f.Count(INF_NUM_CHARACTERS_OF_VAR_NAME), v.width);
        const auto name = f.Get<char>(INF_VAR_NAME, At(0).InterfaceVar(v.lastIndex), static_cast<std::size_t>(v.width));
        EXPECT_EQ(std::string(name.begin(), name.end()), v.last);
        // `count` is the first index past the end. A negative index is treated as not given, so it
        // gets a different message with the same code.
        f.ExpectError(INF_VAR_NAME, At(0).InterfaceVar(v.count), " index_var_inf error!", 3);
        f.ExpectError(INF_VAR_NAME, At(0).InterfaceVar(-1), " needs index_var_inf!", 3);
    }
}

TEST(InterfaceModel, FringeLabelsAreTheVocabulary) {
    zqfix::InterfaceFamilySpec s;
    // The length is in units of eight characters: 2 gives names of 16. Shorter labels are padded
    // with blanks and longer ones are cut, so the 25 characters of the third label lose their last
    // nine.
    s.fringeLabelLength = 2;
    s.fringeLabels = {{1, "pressure"}, {2, "gap"}, {3, "resultant interface force"}};
    InterfaceFamily f(s);
    EXPECT_EQ(f.Count(INF_NUM_VAR), 3);
    EXPECT_EQ(f.Count(INF_NUM_CHARACTERS_OF_VAR_NAME), 16);
    // Positions from 0, not the label types 1, 2 and 3 given in the spec.
    EXPECT_EQ(f.Get<std::int32_t>(INF_VAR_LIST, V7P_Parameter(), 3), (std::vector<std::int32_t>{0, 1, 2}));
    const auto name = f.Get<char>(INF_VAR_NAME, At(0).InterfaceVar(1), 16);
    EXPECT_EQ(std::string(name.begin(), name.end()), "gap             ");
    const auto cut = f.Get<char>(INF_VAR_NAME, At(0).InterfaceVar(2), 16);
    EXPECT_EQ(std::string(cut.begin(), cut.end()), "resultant interf");
    f.ExpectError(INF_VAR_NAME, At(0).InterfaceVar(3), " index_var_inf error!", 3);
    // The segment results do not depend on the labels.
    EXPECT_EQ(f.Get<float>(INF_N1_CONTACT_GAP, At(1), 3), PlantedWindow(s, 1, 16, 1));
}

TEST(InterfaceModel, FringeLabelsOfNoCharactersHaveEmptyNames) {
    zqfix::InterfaceFamilySpec s;
    // A zero length makes the names empty but does not remove the labels: both still count as
    // variables and keep their types.
    s.fringeLabelLength = 0;
    s.fringeLabels = {{1, ""}, {2, ""}};
    InterfaceFamily f(s);
    EXPECT_EQ(f.Count(INF_NUM_VAR), 2);
    EXPECT_EQ(f.Count(INF_NUM_CHARACTERS_OF_VAR_NAME), 0);
    EXPECT_EQ(f.Get<std::int32_t>(INF_VAR_LIST, V7P_Parameter(), 2), (std::vector<std::int32_t>{0, 1}));
    // The types come back as stored, 1 and 2, while the variable list above holds the positions 0
    // and 1.
    EXPECT_EQ(f.Get<std::int32_t>(INF_FRINGE_LABEL_TYPE_LIST, V7P_Parameter(), 2), (std::vector<std::int32_t>{1, 2}));
    EXPECT_TRUE(f.Get<char>(INF_FRINGE_LABEL_LIST, V7P_Parameter(), 0).empty());
    // Word 16 of each record is still found, so an empty label text must not disturb where the
    // segment results are read.
    EXPECT_EQ(f.Get<float>(INF_N1_CONTACT_GAP, At(1), 3), PlantedWindow(s, 1, 16, 1));
}

TEST(InterfaceModel, StoredNegativeOrPositiveSegmentWordsGiveOneWidth) {
    // Remainder 8 stored positive and remainder 4 stored negative: both fluid-structure files of
    // 8-word records.
    for (bool negative : {false, true}) {
        zqfix::InterfaceFamilySpec s;
        // The sign changes together with the file type, so the two families must come out as the
        // same kind through different stored words.
        s.fileType = negative ? 4 : 8;
        s.negativeWords = negative;
        s.words = 8;
        InterfaceFamily f(s);
        // 27 is the name width of the fluid-structure vocabulary; the interface-force one has 24,
        // so this shows which kind was recognised.
        EXPECT_EQ(f.Count(INF_NUM_CHARACTERS_OF_VAR_NAME), 27) << negative;
        // Three segments of 8 words give 24. This count is a 64-bit value even from the
        // single-precision reader, so `Count`, which would read 4 bytes, is not used.
        EXPECT_EQ(f.Get<std::int64_t>(INF_NUM_SEGMENT_STATE_DATA, At(0), 1)[0], 24) << negative;
        // Index 7 is the last word of an 8-word record, so a width taken too small would refuse
        // this item.
        EXPECT_EQ(f.Get<float>(FSIFOR_Z_INTERFACE_VELOCITY, At(1), 3), PlantedWindow(s, 1, 7, 1)) << negative;
    }
}

}  // namespace
}  // namespace zqtest
