// Damaged archives: items that are short, long, of another width or out of range are refused with
// code 10 before they drive a read or a write, and the reader keeps answering sound items.

#include "tests/v7zqdareader/archive_harness.h"
#include "fixtures/request_params.h"

using namespace zqdareadertest;
using zqtest::ItemOverride;

namespace {

// One kind of damage and the request that must run into it. The item and the request need not name
// the same thing: a row may damage the part ids and ask for a count of solids, because looking up
// a user part reads those ids.
struct DamageRow {
    const char* what;
    // The directory of the item, then a bar, then the item's name: "/part/|ids" is "ids" in
    // /part/. It is the key under which the spec's overrides are stored.
    std::string key;
    // What is written in place of the item's sound content; Skip() leaves the item out of the
    // archive altogether.
    ItemOverride item;
    V7P_DataType type;
    V7P_Parameter param;
};

using zqtest::At;

}  // namespace

// Each row writes an archive of its own with one override, so two kinds of damage never meet in
// one file and a failure points to a single item. After the refusal the same reader is asked for
// the state count, which shows that the exception did not leave it unusable.
TEST(ZqdaDamage, DamagedItemsAreRefusedWithCode10) {
    // Ends with the bar, so a row appends just the item's name: eps0 + "values" is the complete
    // key.
    const std::string eps0 = "/state_data/1/solid/effective plastic strain0/|";
    // The sizes are chosen against the intact archive. It has 20 nodes, so 21 ids are one too
    // many, and 61 or 57 coordinate floats miss the 60 that three per node require. It has five
    // states, so seven times are too long. Part counts of 5, 0 and 4 add up to 9, above the 7
    // solids. In the geometry states {0, 0, 2, 7, 4}, state 3 points to 7, which lies after it.
    // Changing the default spec's sizes means revisiting these numbers.
    const std::vector<DamageRow> rows{
        {"times longer than the states", "/state_block/|times", ItemOverride::Floats(std::vector<float>(7, 1.0f)),
         V7P_TIMES, At(0)},
        {"part ids longer than the parts", "/part/|ids", ItemOverride::Ints({11, 22, 33, 44}), V7P_PART_IDS, At(0)},
        {"part ids looked up", "/part/|ids", ItemOverride::Ints({11, 22, 33, 44}), V7P_NUM_SOLID, At(0).UserPart(22)},
        {"title longer than 80", "/|title", ItemOverride::Bytes(std::vector<std::int8_t>(81, 'a')), V7P_TITLE, At(0)},
        {"control longer than 256", "/|control", ItemOverride::Bytes(std::vector<std::int8_t>(300, 1)), V7P_CONTROL,
         At(0)},
        {"user control past its count", "/flags/usernumbercontrol/|usernumbercontrol", ItemOverride::Ints({1, 2, 3, 4}),
         V7P_USER_NUMBER_CONTROL, At(0)},
        {"part name slice past the end", "/part/|partname", ItemOverride::Bytes(std::vector<std::int8_t>(100, 'a')),
         V7P_PART_NAME, At(0, -1).Part(2)},
        {"global velocity short", "/global/|velocity", ItemOverride::Floats({1, 2, 3}), V7P_GLOBAL_VELOCITY, At(4)},
        {"geometry state past the state", "/state_block/|newgeomstate", ItemOverride::Ints({0, 0, 2, 7, 4}),
         V7P_NUM_NODES, At(3)},
        {"node ids longer than the nodes", "/nodes/|ids", ItemOverride::Ints(std::vector<int>(21, 1)), V7P_NODE_IDS,
         At(0)},
        {"node vector count above the nodes", "/state_data/1/nodes/coord/|num_nodes", ItemOverride::Ints({99}),
         V7P_NODE_COORDINATES, At(1)},
        {"node vector values long", "/state_data/1/nodes/coord/|coord",
         ItemOverride::Floats(std::vector<float>(61, 1.0f)), V7P_NODE_COORDINATES, At(1)},
        {"node reduction index out of range", "/state_data/1/nodes/velocity/|reduction_index",
         ItemOverride::Ints({0, 3, 6, 9, 12, 15, 40}), V7P_NODE_VELOCITIES, At(1)},
        {"node vector values short", "/state_data/1/nodes/coord/|coord",
         ItemOverride::Floats(std::vector<float>(57, 1.0f)), V7P_NODE_COORDINATES, At(1)},
        {"node vector values missing", "/state_data/1/nodes/coord/|coord", ItemOverride::Skip(), V7P_NODE_COORDINATES,
         At(1)},
        {"node count missing", "/nodes/|nums", ItemOverride::Skip(), V7P_NUM_NODES, At(0)},
        {"node ids of a later mesh missing", "/state_data/2/nodes/|ids", ItemOverride::Skip(), V7P_NODE_IDS, At(3)},
        {"part name count missing", "/part/|numpartname", ItemOverride::Skip(), V7P_NUM_PART_NAME, At(0)},
        {"class count missing", "/shell/|nums", ItemOverride::Skip(), V7P_NUM_SHELL, At(0)},
        {"class part counts missing", "/shell/|elemsnum", ItemOverride::Skip(), V7P_NUM_SHELL, At(0, -1).Part(1)},
        {"history count missing", "/beam/|hisvarnums", ItemOverride::Skip(), V7P_BEAM_HISTORY_VAR_NUM, At(0)},
        {"heat flux above three per node", "/state_data/1/nodes/|heat flux",
         ItemOverride::Floats(std::vector<float>(61, 1.0f)), V7P_NODE_HEAT_FLUX, At(1)},
        {"temperature longer than the nodes", "/state_data/1/nodes/|temperature1",
         ItemOverride::Floats(std::vector<float>(21, 1.0f)), V7P_NODE_TEMPERATURE, At(1, 1)},
        {"connectivity longer than the class", "/solid/|connmat", ItemOverride::Ints(std::vector<int>(8 * 11, 1)),
         V7P_SOLID_CONNECTIVITY_MAT, At(0)},
        {"elemsnum shorter than the parts", "/solid/|elemsnum", ItemOverride::Ints({3, 0}), V7P_NUM_SOLID,
         At(0, -1).Part(1)},
        {"elemsnum above nums", "/solid/|elemsnum", ItemOverride::Ints({5, 0, 4}), V7P_SOLID_IDS, At(0, -1).Part(2)},
        {"count of another width", "/solid/|nums", ItemOverride::Bytes({7}), V7P_NUM_SOLID, At(0)},
        {"centroid node word out of range", "/solid/|connmat", ItemOverride::Ints(std::vector<int>(7 * 11, 999)),
         V7P_SOLID_ELEMENT_CENTROID, At(0)},
        {"plain values short", "/state_data/1/solid/strain/|values", ItemOverride::Floats({1, 2, 3}), V7P_SOLID_STRAIN,
         At(1)},
        {"plain values long", "/state_data/1/shell/my/|values", ItemOverride::Floats(std::vector<float>(6, 1.0f)),
         V7P_SHELL_MY, At(1)},
        {"reduction index out of range", eps0 + "reduction_index", ItemOverride::Ints({1, 3, 9}),
         V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN, At(1, 0)},
        {"reduction index out of order", eps0 + "reduction_index", ItemOverride::Ints({3, 1, 5}),
         V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN, At(1, 0)},
        {"reduction index length mismatch", eps0 + "reduction_index_length", ItemOverride::Ints({2}),
         V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN, At(1, 0)},
        {"too few values for the kept", eps0 + "values", ItemOverride::Floats({1, 2}),
         V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN, At(1, 0)},
        {"more component flags than the kind", "/state_data/1/solid/stress0/|component",
         ItemOverride::Bytes({1, 1, 1, 1, 1, 1, 1}), V7P_SOLID_STRESS, At(1, 0)},
        {"deletion bytes too few", "/state_data/1/deletion/|shell", ItemOverride::Bytes({}), V7P_SHELL_DELETION, At(1)},
        {"deletion variable missing", "/state_data/2/deletion/|solid", ItemOverride::Skip(), V7P_ALL_DELETION, At(2)},
    };
    for (const DamageRow& row : rows) {
        // Adds the row's description to failures inside the loop body, which would otherwise all
        // point to the same lines.
        SCOPED_TRACE(row.what);
        // Created anew in each pass; a spec kept across rows would gather the overrides of the
        // rows before.
        zqtest::ConvertedArchiveSpec spec;
        spec.overrides[row.key] = row.item;
        Archive a(spec);
        // GetData is given a bare pointer and no size, so the buffer has to leave room for a
        // request that is answered where a refusal was expected: 4096 floats are 16384 bytes.
        std::vector<float> buf(4096, 0.0f);
        // The extra parentheses keep the macro from splitting its argument at the comma between
        // the two exception types. Only the code is given here; the tests below also give the
        // text.
        EXPECT_TRUE((zqtest::FailsWith<V7plotException, ZQDAWriterException>(
            [&] { a.reader->GetData(row.type, reinterpret_cast<char*>(buf.data()), row.param, false); }, 10)));
        // The rest of the archive still answers, but for counts of the entry damaged.
        if (row.key != "/state_block/|times") EXPECT_EQ(a.Int(V7P_NUM_STATES), 5);
    }
}

// The writer stores a class's history count always (0 where it wrote none): missing, the history
// variables are refused as damage, not as left out.
TEST(ZqdaDamage, AMissingHistoryCountIsDamageNotAnAbsentVariable) {
    zqtest::ConvertedArchiveSpec spec;
    spec.overrides["/solid/|hisvarnums"] = ItemOverride::Skip();
    Archive a(spec);
    float buf[64];
    // The expected text names both the item and its directory, so a refusal with code 10 for some
    // other reason does not pass.
    EXPECT_TRUE((zqtest::FailsWith<V7plotException, ZQDAWriterException>(
        [&] { a.reader->GetData(V7P_SOLID_HISTORY_VAR, reinterpret_cast<char*>(buf), At(0, 0, 0), false); }, 10,
        "damaged archive: \"hisvarnums\" in /solid/ is missing;")));
}

// A variable the writer may leave out answers true with the buffer as it was; a count the writer
// always stores is refused when missing, since a host sizes its buffers from it.
TEST(ZqdaDamage, MissingItemsAreRefusedWithTheBufferAsItWas) {
    // Three items are left out of one archive. Each is met by a request of its own, so the reader
    // also has to carry on after each refusal.
    zqtest::ConvertedArchiveSpec spec;
    spec.overrides["/flags/|temperaturenum"] = ItemOverride::Skip();
    spec.overrides["/solid/|maxint"] = ItemOverride::Skip();
    spec.overrides["/global/|kineticenergy"] = ItemOverride::Skip();
    Archive a(spec);
    // A count cannot be negative, so -77 still being there shows that nothing was stored.
    int n = -77;
    EXPECT_TRUE((zqtest::FailsWith<V7plotException, ZQDAWriterException>(
        [&] { a.reader->GetData(V7P_NUM_TEMPERATURE, reinterpret_cast<char*>(&n), At(0), false); }, 10,
        "damaged archive: \"temperaturenum\" in /flags/ is missing;")));
    // Uses n again without resetting it, so the one check below covers both refused counts.
    EXPECT_TRUE((zqtest::FailsWith<V7plotException, ZQDAWriterException>(
        [&] { a.reader->GetData(V7P_SOLID_MAXINT, reinterpret_cast<char*>(&n), At(0), false); }, 10,
        "damaged archive: \"maxint\" in /solid/ is missing;")));
    EXPECT_EQ(n, -77);
    // A global value the configuration left out is not stored: refused, the buffer as it was.
    float energy = -5.0f;
    // Code 8 here, not 10: the missing energy is reported as not stored, while the two missing
    // counts above are reported as damage.
    EXPECT_TRUE((zqtest::FailsWith<V7plotException, ZQDAWriterException>(
        [&] { a.reader->GetData(V7P_GLOBAL_KINETIC_ENERGY, reinterpret_cast<char*>(&energy), At(2), false); }, 8,
        "\"/global/kineticenergy\" is not stored in the archive;")));
    // Exact comparison is right for this float, since the value must be the very one assigned
    // above and no arithmetic has touched it.
    EXPECT_EQ(energy, -5.0f);
    // Without "maxint" every integration point is refused.
    float buf[64];
    // Takes the failure itself instead of matching a code, so that its text can be compared below.
    const auto failure = zqtest::FailureOf<V7plotException, ZQDAWriterException>(
        [&] { a.reader->GetData(V7P_SOLID_STRESS, reinterpret_cast<char*>(buf), At(0, 0), false); });
    // Has to be an ASSERT: had the request been answered, there would be no failure to read the
    // text from in the next line.
    ASSERT_TRUE(failure) << "answered";
    // The same missing "maxint" shows in two ways: asked for directly it is damage with code 10,
    // but a stress request reports its integration point as a wrong parameter. The whole text is
    // compared, including the closing semicolon.
    EXPECT_EQ(failure->text, "error ipt in parameter, please check it;");
}
