// Availability flags of the model, the nodes and the database kinds over control-word settings,
// and the fringe-label and ISPG companion items.
#include <fstream>

#include "extract_test_util.h"
#include "fixtures/failure.h"

using namespace extract_test;

namespace {

// Checks what the reader answers over small plot families generated from a mesh model:
// availability bytes, global and part values, fringe labels, the companion file's name and the
// part tree. Each test builds its own spec, adjusts control words or flags in its mesh, and only
// then has the family written, so an edit after that point would not reach the reader. Tests that
// don't depend on file names ask through Family. The companion tests write into a temporary
// directory under chosen names and open the raw reader themselves, because the answer depends on
// which files lie beside the plot file.
struct FlagCase {
    const char* what;
    std::function<void(zqtest::MeshModel&)> set;
    // Only the types listed are compared, so a case says nothing about a flag it leaves out.
    std::vector<std::pair<int, int>> flags;  // type, expected byte
};

}  // namespace

TEST(Availability, FlagsFollowTheControlWords) {
    const FlagCase cases[] = {
        {"plain plot database",
         [](zqtest::MeshModel&) {},
         {{V7P_HAS_V7PLOT, 1},
          {V7P_HAS_FEMZIP, 0},
          {V7P_HAS_INF, 0},
          {V7P_HAS_GLOBAL_KINETIC_ENERGY, 1},
          // No user-number section: the part ids item refuses them (code 8).
          {V7P_HAS_PART_IDS, 0},
          {V7P_HAS_PART_TITLE, 0},
          {V7P_HAS_IDS, 0},
          {V7P_HAS_NODE_IDS, 0},
          {V7P_HAS_TEMPERATURE, 0},
          {V7P_HAS_HEAT_FLUX, 0},
          {V7P_HAS_NODE_COORDINATES, 1},
          {V7P_HAS_RAW_NODE_COORDINATES, 1},
          {V7P_HAS_RAW_NODE_DISPLACEMENTS, 0},
          {V7P_HAS_NODE_VELOCITIES, 1},
          {V7P_HAS_NODE_ACCELERATIONS, 0},
          {V7P_HAS_FREQUENCY, 0},
          {V7P_HAS_MS_DATA, 0},
          {V7P_HAS_NODE_PENETRATION, 0},
          {V7P_HAS_NODE_RELATIVE_PENETRATION, 0},
          {V7P_HAS_NODE_CONTACT_ENERGY_DENSITY, 0}}},
        {"user numbers",
         [](zqtest::MeshModel& m) { m.userNumbers = zqtest::UserNumberSection(m); },
         {{V7P_HAS_IDS, 1}, {V7P_HAS_PART_IDS, 1}, {V7P_HAS_NODE_IDS, 1}}},
        {"stored displacements",
         [](zqtest::MeshModel& m) { m.controlOverrides[20] = 2; },
         {{V7P_HAS_RAW_NODE_COORDINATES, 0}, {V7P_HAS_RAW_NODE_DISPLACEMENTS, 1}, {V7P_HAS_NODE_COORDINATES, 1}}},
        {"temperatures and flux",
         [](zqtest::MeshModel& m) { m.temperatureCode = 2; },
         {{V7P_HAS_TEMPERATURE, 1}, {V7P_HAS_HEAT_FLUX, 1}, {V7P_HAS_NODE_MASS_SCALING, 0}}},
        {"mass scaling",
         [](zqtest::MeshModel& m) { m.temperatureCode = 10; },
         {{V7P_HAS_TEMPERATURE, 0}, {V7P_HAS_NODE_MASS_SCALING, 1}}},
        {"digits of word 56",
         [](zqtest::MeshModel& m) {
             // All four decimal digits of word 56 are 1 here, yet five flags are expected, so
             // flags and digits don't pair off one to one.
             m.temperatureCode = 1;
             m.controlOverrides[56] = 1111;
         },
         {{V7P_HAS_NODE_TEMPERATURE_DIVIDE_TIME, 1},
          {V7P_HAS_NODE_RESIDUAL_FORCE, 1},
          {V7P_HAS_NODE_RESIDUAL_MOMENT, 1},
          {V7P_HAS_PLASTIC_STRAIN, 1},
          {V7P_HAS_THERMAL_STRAIN, 1}}},
        {"penetration 1",
         [](zqtest::MeshModel& m) {
             // Entry 0 of the extra words is control word 64, so entry 14 is word 78. The vector
             // must be sized before it is indexed, and 16 entries reach word 79.
             m.extraControlWords.assign(16, 0);
             m.extraControlWords[14] = 1;
         },
         {{V7P_HAS_NODE_PENETRATION, 1}, {V7P_HAS_NODE_RELATIVE_PENETRATION, 0}}},
        {"penetration 2",
         [](zqtest::MeshModel& m) {
             m.extraControlWords.assign(16, 0);
             // Value 2 in word 78 adds the relative penetration to the plain one, where value 1 in
             // the case above gives the plain one alone. Word 79 goes with the contact energy
             // density.
             m.extraControlWords[14] = 2;
             m.extraControlWords[15] = 1;
         },
         {{V7P_HAS_NODE_PENETRATION, 1},
          {V7P_HAS_NODE_RELATIVE_PENETRATION, 1},
          {V7P_HAS_NODE_CONTACT_ENERGY_DENSITY, 1}}},
        {"frequency database",
         [](zqtest::MeshModel& m) { m.fileType = 21; },
         {{V7P_HAS_V7PLOT, 0},
          {V7P_HAS_FREQUENCY, 1},
          {V7P_FREQUENCY_HAS_NODE_DISPLACEMENTS, 1},
          {V7P_FREQUENCY_HAS_NODE_VELOCITIES, 1},
          {V7P_FREQUENCY_HAS_NODE_ACCELERATIONS, 0}}},
        {"acoustic database",
         [](zqtest::MeshModel& m) {
             m.fileType = 26;
             m.accelerationFlag = 1;
         },
         {{V7P_HAS_ACS, 1},
          {V7P_ACS_HAS_ACOUSTIC_PRESSURE_REAL, 1},
          {V7P_ACS_HAS_SOUND_PRESSURE_LEVEL_dB, 1},
          {V7P_HAS_ATV, 0},
          {V7P_ATV_HAS_ACOUSTIC_PRESSURE_REAL, 0}}},
        {"eigenvectors without velocities",
         [](zqtest::MeshModel& m) {
             m.fileType = 11;
             // The coordinates flag is still expected at 1, which separates the velocity flag from
             // the file type.
             m.velocityFlag = 0;
         },
         {{V7P_HAS_EIGV, 1}, {V7P_EIGV_HAS_NODE_COORDINATES, 1}, {V7P_EIGV_HAS_NODE_VELOCITIES, 0}}},
        {"fatigue and field points",
         [](zqtest::MeshModel& m) { m.fileType = 25; },
         {{V7P_HAS_FTG, 1}, {V7P_HAS_ACC, 0}, {V7P_ACC_HAS_FIELD_POINT, 0}}},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh spec for each case keeps one case's overrides from leaking into the next.
        zqtest::PlotFamilySpec spec = NodeSpec(4, 1);
        c.set(spec.mesh);
        Family f(spec);
        for (const auto& [type, expected] : c.flags) EXPECT_EQ(f.Flag(type), expected) << type;
    }
}

// The global block holds as many words as control word 18 says: the model's values, then the
// parts'. What it leaves out is refused as not stored (code 8), and its flag answers 0; what it
// holds is read from the words planted there.
TEST(Availability, GlobalAndPartValuesFollowTheGlobalBlock) {
    // firstWord counts from 0 within the global block. ipart also counts from 0, so part 1 is the
    // second part: its velocity starts at 16 + 3 = 19, after the three words of part 0.
    struct Pair {
        int flag, item, firstWord;  // the item's word for part 1 (ipart 1) or the model
    };
    // Five parts: 6 model words, then 5 words of each of the part arrays (velocity: 15).
    const Pair pairs[] = {{V7P_HAS_GLOBAL_KINETIC_ENERGY, V7P_GLOBAL_KINETIC_ENERGY, 0},
                          {V7P_HAS_GLOBAL_INTERNAL_ENERGY, V7P_GLOBAL_INTERNAL_ENERGY, 1},
                          {V7P_HAS_GLOBAL_TOTAL_ENERGY, V7P_GLOBAL_TOTAL_ENERGY, 2},
                          {V7P_HAS_GLOBAL_VELOCITY, V7P_GLOBAL_VELOCITY, 3},
                          {V7P_HAS_PART_INTERNAL_ENERGY, V7P_PART_INTERNAL_ENERGY, 6 + 1},
                          {V7P_HAS_PART_KINETIC_ENERGY, V7P_PART_KINETIC_ENERGY, 11 + 1},
                          {V7P_HAS_PART_VELOCITY, V7P_PART_VELOCITY, 16 + 3},
                          {V7P_HAS_PART_MASS, V7P_PART_MASS, 31 + 1},
                          {V7P_HAS_PART_HOURGLASS, V7P_PART_HOURGLASS, 36 + 1}};
    // Each size cuts the block at a different place: 41 holds everything, 36 drops the hourglass
    // values, 6 keeps just the model's words, 3 also loses the global velocity, and 0 leaves
    // nothing.
    for (int words : {41, 36, 6, 3, 0}) {
        SCOPED_TRACE("global words " + std::to_string(words));
        zqtest::PlotFamilySpec spec = NodeSpec(4, 2);
        spec.mesh.numGlobals = words;
        Family f(spec);
        for (const Pair& p : pairs) {
            const bool velocity = p.item == V7P_GLOBAL_VELOCITY || p.item == V7P_PART_VELOCITY;
            // A value counts as held only if its last word fits. The global velocity needs 3 + 3 =
            // 6 words, so it is just held at 6 and refused at 3.
            const int needed = p.firstWord + (velocity ? 3 : 1);
            const bool held = needed <= words;
            EXPECT_EQ(f.Flag(p.flag), held ? 1 : 0) << p.flag;
            V7P_Parameter at = At(1);
            // Relies on the numeric order of the item codes: the part items used here must not lie
            // below V7P_PART_INTERNAL_ENERGY, and the global ones must.
            if (p.item >= V7P_PART_INTERNAL_ENERGY) at.ipart = 1;
            if (!held) {
                EXPECT_TRUE(zqtest::FailsWith<V7plotException>(Asking(f.reader(), p.item, at), 8)) << p.item;
                continue;
            }
            const std::vector<float> got = f.Get<float>(p.item, at, velocity ? 3 : 1);
            for (std::size_t k = 0; k < got.size(); ++k)
                EXPECT_EQ(got[k], Word(1, p.firstWord + 1 + static_cast<std::int64_t>(k))) << p.item;
        }
        // A part past the parts is the caller's mistake whatever the block holds.
        V7P_Parameter past = At(1);
        // Five parts have indices 0 to 4, so 5 is the first one outside. With 6 words or fewer the
        // mass is not stored either, and code 3 is still expected, so the index error must win
        // over code 8.
        past.ipart = 5;
        EXPECT_TRUE(zqtest::FailsWith<V7plotException>(Asking(f.reader(), V7P_PART_MASS, past), 3));
    }
}

TEST(FringeLabels, AbsentOutsideInterfaceForceDatabases) {
    Family f(NodeSpec(4, 1));
    EXPECT_EQ(f.Flag(INF_HAS_FRINGE_LABEL), 0);
    EXPECT_EQ(f.Int(INF_NUM_FRINGE_LABEL), 0);
    // The buffer is prefilled with 7, so finding 7 again shows that the list request wrote nothing
    // there.
    const auto none = f.Get<std::int32_t>(INF_FRINGE_LABEL_TYPE_LIST, V7P_Parameter(), 2, 7);
    EXPECT_EQ(none[0], 7);
}

TEST(Companion, FoundBesideThePlotFamily) {
    zqtest::PlotFamilySpec spec = NodeSpec(4, 1);
    {
        Family f(spec);
        EXPECT_EQ(f.Flag(V7P_HAS_V7ISPG), 0);
        const auto name = f.Get<char>(V7P_V7ISPG_FILE_NAME, V7P_Parameter(), 512, 'u');
        EXPECT_EQ(name[0], 'u');  // untouched without a companion
    }
    zqtest::TempDir dir;
    zqtest::WritePlotFamily(spec, dir.file("run_v7plot"));
    // The companion shares the plot file's prefix, with v7ispg in place of v7plot. The temporary
    // stream closes at the end of the statement, so the file is complete before the reader opens.
    std::ofstream(dir.file("run_v7ispg")) << "x";
    // A numbered sibling is present too, and the name expected below is still the one without a
    // number.
    std::ofstream(dir.file("run_v7ispg01")) << "x";
    V7plotReaderImpRaw reader(dir.file("run_v7plot"), zqextract::PlotItems());
    char flag = 0;
    reader.GetData(V7P_HAS_V7ISPG, &flag, V7P_Parameter(), false);
    EXPECT_EQ(flag, 1);
    std::vector<char> name(512, 'u');
    reader.GetData(V7P_V7ISPG_FILE_NAME, name.data(), V7P_Parameter(), false);
    EXPECT_EQ(std::string(name.data()), dir.file("run_v7ispg"));
    // The path ends well before this byte, so a zero here shows that the answer reaches the end of
    // the 512 characters instead of stopping at the terminator.
    EXPECT_EQ(name[511], 0);
}

TEST(Companion, WidePathAnswersWideCharacters) {
    zqtest::PlotFamilySpec spec = NodeSpec(4, 1);
    zqtest::TempDir dir;
    zqtest::WritePlotFamily(spec, dir.file("w_v7plot"));
    std::ofstream(dir.file("w_v7ispg")) << "x";
    const std::string narrow = dir.file("w_v7plot");
    // Copying char by char into wide characters is exact for ASCII paths, which is what this
    // comparison relies on.
    V7plotReaderImpRaw reader(std::wstring(narrow.begin(), narrow.end()), zqextract::PlotItems());
    // The answer holds 512 characters, not bytes, so the buffer grows with the size of wchar_t.
    std::vector<wchar_t> name(512, L'u');
    reader.GetData(V7P_V7ISPG_FILE_NAME, reinterpret_cast<char*>(name.data()), V7P_Parameter(), false);
    const std::string expected = dir.file("w_v7ispg");
    EXPECT_EQ(std::wstring(name.data()), std::wstring(expected.begin(), expected.end()));
}

TEST(Companion, PathTooLongForTheAnswerMeansNone) {
    zqtest::PlotFamilySpec spec = NodeSpec(4, 1);
    zqtest::TempDir dir;
    // The length is spread over several components because file systems commonly limit a single
    // name to 255 bytes. From the first d on, the path has 200 + 1 + 200 + 1 + 107 = 509
    // characters, and the temporary directory in front takes it past what 512 can hold with a
    // terminator.
    const std::string deep = dir.file(std::string(200, 'd'));
    const std::string deeper = deep + "/" + std::string(200, 'e');
    ASSERT_EQ(system(("mkdir -p " + deeper).c_str()), 0);
    const std::string base = deeper + "/" + std::string(100, 'f') + "_v7plot";
    zqtest::WritePlotFamily(spec, base);
    // The companion does exist, so the flag of 0 below comes from the path's length and not from a
    // missing file.
    std::ofstream(deeper + "/" + std::string(100, 'f') + "_v7ispg") << "x";
    V7plotReaderImpRaw reader(base, zqextract::PlotItems());
    // Starts at 1 so that the expected 0 has to be written by the reader.
    char flag = 1;
    reader.GetData(V7P_HAS_V7ISPG, &flag, V7P_Parameter(), false);
    EXPECT_EQ(flag, 0);
    std::vector<char> name(512, 'u');
    reader.GetData(V7P_V7ISPG_FILE_NAME, name.data(), V7P_Parameter(), false);
    EXPECT_EQ(name[0], 'u');
}

TEST(PartTree, HeaderAndDataFromTheClosingBlock) {
    zqtest::PlotFamilySpec spec = NodeSpec(4, 2);
    spec.mesh.extraControlWords.assign(14, 0);
    // Word 77 is entry 13, the last of the 14 entries assigned above, and it is set in both part
    // tree tests.
    spec.mesh.extraControlWords[77 - 64] = 1;
    // Header words 0 and 2 are 5 and 7: 86 + 5 + 7 = 98 data words.
    spec.mesh.partTree = {5, 99, 7};
    // The values run from 500 to 597 without repeats, so a wrong start or a data block that
    // includes the three header words shows up at the front or back.
    for (int i = 0; i < 98; ++i) spec.mesh.partTree.push_back(500 + i);
    Family f(spec);
    EXPECT_EQ(f.Int(V7P_NUM_PART_TREE_VARS_LIST), 3);
    EXPECT_EQ(f.Get<std::int32_t>(V7P_PART_TREE_VARS_LIST, V7P_Parameter(), 3), (std::vector<std::int32_t>{5, 99, 7}));
    EXPECT_EQ(f.Int(V7P_NUM_PART_TREE_DATA), 98);
    const auto data = f.Get<std::int32_t>(V7P_PART_TREE_DATA, V7P_Parameter(), 98);
    EXPECT_EQ(data.front(), 500);
    EXPECT_EQ(data.back(), 597);
    // The states behind the closing block are found as before.
    EXPECT_EQ(f.Get<float>(V7P_GLOBAL_KINETIC_ENERGY, At(1), 1)[0], Word(1, 1));
}

// Without a part tree the header words are whatever lies there; a count the file cannot hold
// must not reach a caller's allocation.
TEST(PartTree, ACountPastTheFileIsRefused) {
    zqtest::PlotFamilySpec spec = NodeSpec(4, 2);
    spec.mesh.extraControlWords.assign(14, 0);
    spec.mesh.extraControlWords[77 - 64] = 1;
    // The header claims 86 + 5 + 7000000 = 7000091 data words, while none are written after it.
    spec.mesh.partTree = {5, 99, 7000000};
    Family f(spec);
    // The count itself must fail, since a caller sizes its buffer from it. The data request is
    // refused with the same text, which names the count item in both cases.
    for (int type : {V7P_NUM_PART_TREE_DATA, V7P_PART_TREE_DATA}) {
        EXPECT_TRUE(zqtest::FailsWith(Asking(f.reader(), type, V7P_Parameter()), 6,
                                      "V7P_NUM_PART_TREE_DATA: part tree exceeds the file!"))
            << type;
    }
}
