// Ordinary mistakes of a host get a clear answer: a part named twice in a set, a family member that
// is no file, a mistyped configuration path, a closed reader's implementation, requests a reader of
// some kind cannot answer.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>
#include <zqreader/zqda_writer.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/failure.h"
#include "front_host_family.h"

namespace {

using fronthost::At;

V7P_Parameter PartSet(std::vector<int> ids, int ist = 0) {
    V7P_Parameter p = At(ist);
    p.ipart_set = std::move(ids);
    return p;
}

bool Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The user id of the first part that holds shells.
int ShellPart(V7plotReader& plot) {
    for (int id : plot.GetDataIntArray(V7P_PART_IDS, V7P_Parameter()))
        if (plot.GetDataInt(V7P_NUM_SHELL, PartSet({id})) > 0) return id;
    return -1;
}

}  // namespace

// A part named twice is one part: its elements and nodes once, in every count and item, however
// often it is named; a second part after it keeps its place.
TEST(HostMistakes, PartSetNamesEachPartOnce) {
    fronthost::ThreeReaders three;
    V7plotReader& plot = *three.plot;
    const int id = ShellPart(plot);
    ASSERT_GT(id, 0);
    const std::vector<int> ids = plot.GetDataIntArray(V7P_PART_IDS, V7P_Parameter());
    int other = -1;
    for (int candidate : ids)
        if (candidate != id && plot.GetDataInt(V7P_NUM_SHELL, PartSet({candidate})) > 0) other = candidate;
    ASSERT_GT(other, 0);

    const V7P_Parameter once = PartSet({id}, 1);
    const int shells = plot.GetDataInt(V7P_NUM_SHELL, once);
    const int nodes = plot.GetDataInt(V7P_NUM_NODES, once);
    ASSERT_GT(shells, 0);
    const auto stress = plot.GetDataTensorArray(V7P_SHELL_STRESS, At(1, 0));
    const auto partStress = plot.GetDataTensorArray(V7P_SHELL_STRESS, [&] {
        V7P_Parameter p = once;
        p.ipt = 0;
        return p;
    }());
    ASSERT_EQ(partStress.size(), static_cast<std::size_t>(shells));
    (void)stress;

    for (const std::vector<int>& listed :
         {std::vector<int>{id, id}, std::vector<int>{id, id, id}, std::vector<int>(20000, id)}) {
        SCOPED_TRACE(listed.size());
        V7P_Parameter p = PartSet(listed, 1);
        EXPECT_EQ(plot.GetDataInt(V7P_NUM_SHELL, p), shells);
        EXPECT_EQ(plot.GetDataInt(V7P_NUM_NODES, p), nodes);
        p.ipt = 0;
        EXPECT_EQ(plot.GetDataLength(V7P_SHELL_STRESS, p), shells);
        const auto got = plot.GetDataTensorArray(V7P_SHELL_STRESS, p);
        ASSERT_EQ(got.size(), partStress.size());
        for (std::size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k].GetXX(), partStress[k].GetXX()) << k;
        EXPECT_EQ(plot.GetDataVectorArray(V7P_NODE_COORDINATES, PartSet(listed, 1)).size(),
                  static_cast<std::size_t>(nodes));
    }
    // Repeats around another part: each part once, at the place it is first named.
    const int both = plot.GetDataInt(V7P_NUM_SHELL, PartSet({id, other}));
    EXPECT_EQ(plot.GetDataInt(V7P_NUM_SHELL, PartSet({id, other, id, other})), both);
    V7P_Parameter twice = PartSet({id, other, id}, 1);
    twice.ipt = 0;
    V7P_Parameter pair = PartSet({id, other}, 1);
    pair.ipt = 0;
    const auto a = plot.GetDataTensorArray(V7P_SHELL_STRESS, twice);
    const auto b = plot.GetDataTensorArray(V7P_SHELL_STRESS, pair);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) EXPECT_EQ(a[k].GetXX(), b[k].GetXX()) << k;
}

// A member of the family's name that is a folder, or a link that goes round in a loop, would end
// the family before it (no states at all when it is the first state member): refused at open,
// naming it.
TEST(HostMistakes, FamilyMemberThatIsNoFileIsRefusedAtOpen) {
    for (const char* kind : {"folder", "link loop"}) {
        SCOPED_TRACE(kind);
        zqtest::TempDir dir{"front_host"};
        zqtest::PlotFamilySpec spec = zqtest::WriterFamilySpec();
        spec.statesPerMember = 1;
        const std::string base = dir.file("v7plot");
        const std::vector<std::string> written = zqtest::WritePlotFamily(spec, base);
        ASSERT_GE(written.size(), 3u);
        const std::string member = base + "01";
        ASSERT_TRUE(Exists(member));
        {
            V7plotReader sound(base.c_str(), "v7plot");
            ASSERT_EQ(sound.GetDataInt(V7P_NUM_STATES, V7P_Parameter()), spec.mesh.numStates);
        }
        ASSERT_EQ(std::remove(member.c_str()), 0);
        if (std::string(kind) == "folder")
            ASSERT_EQ(mkdir(member.c_str(), 0755), 0);
        else
            ASSERT_EQ(symlink("v7plot01", member.c_str()), 0);
        for (int level : {V7P_MESSAGE_NONE, V7P_MESSAGE_NORMAL}) {
            EXPECT_TRUE(zqtest::FailsWith(
                [&] {
                    V7plotReader reader(base.c_str(), "v7plot");
                    reader.SetMessageLevel(static_cast<V7P_MessageType>(level));
                    reader.GetDataInt(V7P_NUM_STATES, V7P_Parameter());
                },
                4,
                "V7plotReader encounters an error when open " + member + " because it is not a regular file\n"))
                << level;
        }
    }
}

// A configuration path that names nothing is a mistake (a mistyped name would convert everything
// with the defaults): refused with code 10, naming it, before the archive is begun. The empty path
// still means no configuration.
TEST(HostMistakes, MissingConfigurationIsRefusedBeforeAnythingIsWritten) {
    fronthost::ThreeReaders three;
    const std::string out = three.dir.file("typo_out.zqda");
    const std::string typo = three.dir.file("typo.json");
    const std::string text = "config file \"" + typo + "\" cannot be opened;";
    EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>([&] { three.plot->WriteZqdaFile(out.c_str(), typo.c_str()); },
                                                       10, text));
    EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>(
        [&] { ZQDAv7Wrtier(three.plot.get(), out.c_str()).WriteFile(typo); }, 10, text));
    EXPECT_FALSE(Exists(out));
    for (const std::string& name : {std::string("typo_out.zqda.lock"), std::string("typo_out.zqda01")})
        EXPECT_FALSE(Exists(three.dir.file(name))) << name;
    EXPECT_TRUE(three.plot->WriteZqdaFile(out.c_str(), ""));
    EXPECT_TRUE(Exists(out));
}

// A configuration that misspells a variable or gives a value of the wrong form is refused by the
// key's path before the archive is begun: `{"elem_vars": {"stres": "all"}}` would otherwise
// convert no element variable at all.
TEST(HostMistakes, MistakesInsideAConfigurationAreRefusedBeforeAnythingIsWritten) {
    fronthost::ThreeReaders three;
    const std::string out = three.dir.file("mistake_out.zqda");
    const std::string config = three.dir.file("mistake.json");
    const struct {
        const char* json;
        const char* text;
    } mistakes[] = {
        {R"({"elem_vars": {"stres": "all"}})", "unknown key \"elem_vars.stres\" in config file;"},
        {R"({"elem_vars": {"stress": "al"}})", "value of \"elem_vars.stress\" must be \"all\" or \"none\" in config file;"},
        {R"({"threshold": -1})", "value of \"threshold\" must be a number, 0 or more, in config file;"},
    };
    for (const auto& m : mistakes) {
        SCOPED_TRACE(m.json);
        {
            std::FILE* f = std::fopen(config.c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fputs(m.json, f);
            std::fclose(f);
        }
        EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>(
            [&] { three.plot->WriteZqdaFile(out.c_str(), config.c_str()); }, 10, m.text));
        EXPECT_FALSE(Exists(out));
    }
}

// The release text is a text of 80 characters: GetDataString answers it where GetData does. An
// archive does not keep it: "v7zqda" refuses it (code 10, as any item it does not answer; its
// length 0), and
// "v7hdf5" answers false with length 0, so GetDataString gives "error".
TEST(HostMistakes, ReleaseTextThroughGetDataString) {
    fronthost::ThreeReaders three;
    char release[80] = {};
    ASSERT_TRUE(three.plot->GetData(V7P_CODE_RELEASE, release, V7P_Parameter(), false));
    const std::string expected(release, strnlen(release, sizeof release));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(three.plot->GetDataLength(V7P_CODE_RELEASE, V7P_Parameter()), 80);
    EXPECT_EQ(three.plot->GetDataString(V7P_CODE_RELEASE, V7P_Parameter()), expected);

    const std::string refusal = "this item 0 have not been supported for v7zqda format;";
    char answer[80] = {};
    EXPECT_TRUE(zqtest::FailsWith(
        [&] { three.zqda->GetData(V7P_CODE_RELEASE, answer, V7P_Parameter(), false); }, 10, refusal));
    EXPECT_TRUE(zqtest::FailsWith([&] { three.zqda->GetDataString(V7P_CODE_RELEASE, V7P_Parameter()); }, 10, refusal));
    // A text's length is 80 on every reader, whether it answers the text or not.
    EXPECT_EQ(three.zqda->GetDataLength(V7P_CODE_RELEASE, V7P_Parameter()), 80);

    std::memset(answer, 0x5a, sizeof answer);
    EXPECT_FALSE(three.hdf5->GetData(V7P_CODE_RELEASE, answer, V7P_Parameter(), false));
    EXPECT_EQ(answer[0], 0x5a);
    EXPECT_EQ(three.hdf5->GetDataLength(V7P_CODE_RELEASE, V7P_Parameter()), 80);
    EXPECT_EQ(three.hdf5->GetDataString(V7P_CODE_RELEASE, V7P_Parameter()), "error");
}

// A reader of no known kind exports nothing: its export is refused with the text its requests
// give, and no file is made.
TEST(HostMistakes, ExportOfAReaderOfNoKnownKind) {
    zqtest::TempDir dir{"front_host"};
    V7plotReader unknown(dir.file("model").c_str(), "nosuch");
    const std::string out = dir.file("out.h5");
    EXPECT_TRUE(zqtest::FailsWith([&] { unknown.WriteHdf5File(out.c_str(), false, false, 0.0f); }, 2,
                                  "Undefined file type!"));
    EXPECT_TRUE(zqtest::FailsWith([&] { unknown.GetDataInt(V7P_NUM_NODES, V7P_Parameter()); }, 2,
                                  "Undefined file type!"));
    EXPECT_FALSE(Exists(out));
}

// "v7zqda": an archive without temperatures refuses them as not stored (code 8) whatever the
// layer, the default -1 included, as the plot family does.
TEST(HostMistakes, ArchiveWithoutTemperaturesSaysSoForAnyLayer) {
    fronthost::ThreeReaders three;
    ASSERT_FALSE(three.plot->GetDataBool(V7P_HAS_TEMPERATURE, V7P_Parameter()));
    const auto plotFailure = zqtest::FailureOf([&] { three.plot->GetDataFloatArray(V7P_NODE_TEMPERATURE, At(1)); });
    ASSERT_TRUE(plotFailure);
    EXPECT_EQ(plotFailure->code, 8);
    three.zqda->SetMessageLevel(V7P_MESSAGE_NORMAL);
    for (int ipt : {-1, 0, 1}) {
        std::vector<float> room(64, -7.0f);
        EXPECT_TRUE(zqtest::FailsWith(
            [&] { three.zqda->GetData(V7P_NODE_TEMPERATURE, reinterpret_cast<char*>(room.data()), At(1, ipt), false); },
            8, "No temperature in database!"))
            << ipt;
        EXPECT_EQ(room, std::vector<float>(64, -7.0f)) << ipt;
    }
}

// "v7zqda": a state before the first, INT_MIN included, is refused by the answer of a state's
// item; its length is the count of its count type, which the archive answers for any state (the
// node, shell and solid counts), and 0 for an item of one value (a part's energy).
TEST(HostMistakes, ArchiveLengthOfAStateBeforeTheFirst) {
    fronthost::ThreeReaders three;
    V7plotReader& zqda = *three.zqda;
    std::vector<char> room(1 << 16);
    for (int ist : {-1, -2, INT_MIN}) {
        struct Item {
            V7P_DataType type, count;
        };
        for (const Item item : {Item{V7P_NODE_COORDINATES, V7P_NUM_NODES}, Item{V7P_NODE_VELOCITIES, V7P_NUM_NODES},
                                Item{V7P_SHELL_STRESS, V7P_NUM_SHELL}, Item{V7P_SOLID_STRESS, V7P_NUM_SOLID},
                                Item{V7P_PART_INTERNAL_ENERGY, V7P_DataType(-1)}}) {
            const V7P_DataType type = item.type;
            V7P_Parameter p = At(ist, 0);
            if (type == V7P_PART_INTERNAL_ENERGY) p.ipart = 0;
            const auto asked = zqtest::FailureOf([&] { zqda.GetData(type, room.data(), p, false); });
            ASSERT_TRUE(asked) << type << " ist " << ist;
            const long long count = item.count < 0 ? 0 : zqda.GetDataInt(item.count, At(0, 0));
            EXPECT_EQ(zqda.GetDataLength(type, p), count) << type << " ist " << ist;
        }
        EXPECT_EQ(zqda.GetDataLength(V7P_NODE_IDS, At(ist)), zqda.GetDataLength(V7P_NODE_IDS, At(0))) << ist;
    }
    EXPECT_GT(zqda.GetDataLength(V7P_NODE_COORDINATES, At(0)), 0);
}

// After Close() a "v7plot" reader hands out no implementation (reading through it would pass the
// refusal of a closed reader); the other kinds hold nothing Close() releases and keep theirs.
TEST(HostMistakes, ImplementationAfterClose) {
    fronthost::ThreeReaders three;
    for (V7plotReader* reader : {three.plot.get(), three.zqda.get(), three.hdf5.get()}) {
        EXPECT_NE(reader->getImp(), nullptr);
        V7plotReader copy(*reader);
        reader->Close();
        const bool plot = reader == three.plot.get();
        EXPECT_EQ(reader->getImp() == nullptr, plot);
        EXPECT_EQ(copy.getImp() == nullptr, plot);
    }
    // The writers still see a closed reader, not one of no kind.
    EXPECT_TRUE(zqtest::FailsWith([&] { three.plot->WriteZqdaFile(three.dir.file("after.zqda").c_str(), ""); }, 4));
}

// "v7hdf5": the export stores the part names as their records (V7P_PART_NAME_STRUCT) only, so a
// single part's name is not in the file: false, the buffer as it was, for every part.
TEST(HostMistakes, ExportHoldsNoSinglePartName) {
    fronthost::ThreeReaders three;
    for (int ipart : {0, 1}) {
        V7P_Parameter p;
        p.ipart = ipart;
        char name[80];
        std::memset(name, 'q', sizeof name);
        EXPECT_FALSE(three.hdf5->GetData(V7P_PART_NAME, name, p, false)) << ipart;
        EXPECT_EQ(std::string(name, sizeof name), std::string(80, 'q')) << ipart;
    }
}

// A file name near the system's limit of 255 bytes leaves no room for the names the writers make
// beside their target (the temporary file, the lock): such a target is refused with an exception
// and nothing is left, while a name with room is written. The export's temporary name is the
// longer: it refuses 240 bytes, which the archive writer still takes.
TEST(HostMistakes, TargetNamesNearTheSystemLimitAreRefused) {
    fronthost::ThreeReaders three;
    {
        const std::string h5 = three.dir.file(std::string(237, 'h') + ".h5");
        EXPECT_TRUE(zqtest::FailureOf<std::runtime_error>(
            [&] { three.plot->WriteHdf5File(h5.c_str(), false, false, 0.0f); }));
        EXPECT_FALSE(Exists(h5));
    }
    for (std::size_t length : {std::size_t(200), std::size_t(250)}) {
        SCOPED_TRACE(length);
        const std::string h5 = three.dir.file(std::string(length - 3, 'h') + ".h5");
        const std::string zqda = three.dir.file(std::string(length - 5, 'z') + ".zqda");
        const auto hdf5Failure = zqtest::FailureOf<std::runtime_error>(
            [&] { EXPECT_TRUE(three.plot->WriteHdf5File(h5.c_str(), false, false, 0.0f)); });
        const auto zqdaFailure = zqtest::FailureOf<std::runtime_error>(
            [&] { EXPECT_TRUE(three.plot->WriteZqdaFile(zqda.c_str(), "")); });
        const bool room = length == 200;
        EXPECT_EQ(!hdf5Failure, room) << testing::PrintToString(hdf5Failure);
        EXPECT_EQ(!zqdaFailure, room) << testing::PrintToString(zqdaFailure);
        EXPECT_EQ(Exists(h5), room);
        EXPECT_EQ(Exists(zqda), room);
    }
}
