// The ISPG result reader: getters, lengths, listings, failures, and the companion of a plot family.

#include <algorithm>
#include <cstring>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/ispg_reader.h>
#include <zqreader/readerimp.h>
#include <zqreader/v7plotreader.h>

#include "fixtures/ispg_archive_builder.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "tests/v7zqdareader/room_oracle.h"
#include "fixtures/request_params.h"
#include "fixtures/failure.h"

namespace {

struct Ispg {
    explicit Ispg(const zqtest::IspgArchiveSpec& s = zqtest::IspgArchiveSpec()) : spec(s) {
        zqtest::WriteIspgArchive(path, spec);
        reader = std::make_unique<V7plotReader>(path.c_str(), "v7ispg");
    }
    zqtest::IspgArchiveSpec spec;
    zqtest::TempDir dir{"ispg"};
    std::string path = dir.file("run.ispg");
    std::unique_ptr<V7plotReader> reader;
};

using zqtest::At;

}  // namespace

TEST(IspgReader, GettersReadTheStatesVariables) {
    Ispg a;
    V7plotReader& r = *a.reader;
    int version = 0, states = 0, nodes = 0, cycle = 0;
    double time = 0, runtime = 0;
    ASSERT_TRUE(r.GetData(V7P_ISPG_VERSION, reinterpret_cast<char*>(&version), V7P_Parameter(), false));
    r.GetData(V7P_ISPG_NUM_STATES, reinterpret_cast<char*>(&states), V7P_Parameter(), false);
    r.GetData(V7P_ISPG_NUM_NODES, reinterpret_cast<char*>(&nodes), At(2), false);
    r.GetData(V7P_ISPG_CYCLE, reinterpret_cast<char*>(&cycle), At(2), false);
    r.GetData(V7P_ISPG_TIME, reinterpret_cast<char*>(&time), At(2), false);
    r.GetData(V7P_ISPG_RUN_TIME, reinterpret_cast<char*>(&runtime), V7P_Parameter(), false);
    EXPECT_EQ(version, 3);
    EXPECT_EQ(states, 3);
    EXPECT_EQ(nodes, 50);
    EXPECT_EQ(cycle, 200);
    EXPECT_EQ(time, zqtest::IspgTime(2));
    EXPECT_EQ(runtime, 42.5);

    std::vector<int> conn(800);
    ASSERT_TRUE(r.GetData(V7P_ISPG_ELEMENT_CONNECTIVITY, reinterpret_cast<char*>(conn.data()), At(1), false));
    EXPECT_EQ(conn[8 * 99 + 7], zqtest::IspgConnectivity(1, 99, 7));
    std::vector<float> coord(150), pressure(50);
    r.GetData(V7P_ISPG_NODE_COORD, reinterpret_cast<char*>(coord.data()), At(1), false);
    r.GetData(V7P_ISPG_NODE_PRESSURE, reinterpret_cast<char*>(pressure.data()), At(1), false);
    EXPECT_EQ(coord[3 * 49 + 2], zqtest::IspgNodeValue(1, 0, 49, 2));
    EXPECT_EQ(pressure[7], zqtest::IspgNodeValue(1, 1, 7, 0));
    // A missing variable in an existing directory: true, buffer untouched; a state outside the archive: refused.
    float untouched = -1.0f;
    EXPECT_TRUE(r.GetData(V7P_ISPG_NODE_VISCOSITY, reinterpret_cast<char*>(&untouched), At(0), false));
    EXPECT_EQ(untouched, -1.0f);
    EXPECT_TRUE(zqtest::FailsWith(
        [&] { r.GetData(V7P_ISPG_NODE_PRESSURE, reinterpret_cast<char*>(pressure.data()), At(-1), false); }, 10));
    EXPECT_TRUE(zqtest::FailsWith(
        [&] { r.GetData(V7P_ISPG_NODE_PRESSURE, reinterpret_cast<char*>(pressure.data()), At(7), false); }, 10));
    r.Close();
    EXPECT_TRUE(r.GetData(V7P_ISPG_VERSION, reinterpret_cast<char*>(&version), V7P_Parameter(), false));
}

TEST(IspgReader, Lengths) {
    Ispg a;
    struct Case {
        V7P_DataType type;
        long long length;
    };
    const Case cases[] = {{V7P_ISPG_ELEMENT_CONNECTIVITY, 800},
                          {V7P_ISPG_NODE_STRESSES, 350},
                          {V7P_ISPG_ELEMENT_USER_ID, 100},
                          {V7P_ISPG_NODE_COORD, 50},
                          {V7P_ISPG_PART_USER_ID, 4},
                          {V7P_ISPG_VERSION, 0},
                          {V7P_ISPG_NODE_DATA, 3},
                          {V7P_ISPG_ELEMENT_DATA, 1}};
    for (const Case& c : cases) EXPECT_EQ(a.reader->GetDataLength(c.type, At(1)), c.length) << c.type;
}

// Every state holds the same result variables: the last state holding two the first lacks shows
// that the first lost them, so the count and the listings that differ are refused, the buffer as
// it was; the element listing, alike in every state, answers.
TEST(IspgReader, ListingsOfStatesThatDifferAreRefused) {
    zqtest::IspgArchiveSpec spec;
    spec.extraResultsInLastState = true;
    Ispg a(spec);
    int count = -7;
    const auto ask = [&](V7P_DataType type, int ist, char* buf) {
        return [&a, type, ist, buf] { a.reader->GetData(type, buf, At(ist), false); };
    };
    EXPECT_TRUE(zqtest::FailsWith(ask(V7P_ISPG_NUM_NODE_DATA, 2, reinterpret_cast<char*>(&count)), 10,
                                  "damaged archive: /d000002/node lists 5 result variables, the first state 3;"));
    EXPECT_EQ(count, -7);
    std::vector<V7DAT_DATA> records(6);
    std::memset(records.data(), 0x5a, sizeof(V7DAT_DATA) * 6);
    for (int ist : {0, 2})
        EXPECT_TRUE(zqtest::FailsWith(ask(V7P_ISPG_NODE_DATA, ist, reinterpret_cast<char*>(records.data())), 10));
    EXPECT_EQ(static_cast<unsigned char>(records[0].name[0]), 0x5a);
    // "nodal curing", held by the last state, is missing from the first.
    float curing[64];
    EXPECT_TRUE(zqtest::FailsWith(ask(V7P_ISPG_NODE_CURING, 0, reinterpret_cast<char*>(curing)), 10));
    a.reader->GetData(V7P_ISPG_NUM_ELEMENT_DATA, reinterpret_cast<char*>(&count), At(0), false);
    EXPECT_EQ(count, 1);
    a.reader->GetData(V7P_ISPG_ELEMENT_DATA, reinterpret_cast<char*>(records.data()), At(0), false);
    EXPECT_STREQ(records[0].name, "stresses");
    EXPECT_EQ(records[0].type, V7P_ISPG_NODE_STRESSES);
}

TEST(IspgReader, Failures) {
    Ispg a;
    char buf[8];
    V7P_Parameter bad;
    bad.ides = 5;
    V7P_Parameter named;
    named.var_name = "x";
    const std::string check = "v7dat format reader only support ist, v7dat_opt in parameter now;";
    EXPECT_TRUE(zqtest::FailsWith([&] { a.reader->GetData(V7P_ISPG_VERSION, buf, bad, false); }, 10, check));
    EXPECT_TRUE(zqtest::FailsWith([&] { a.reader->GetData(V7P_HAS_V7ISPG, buf, named, false); }, 10, check));
    EXPECT_TRUE(zqtest::FailsWith([&] { a.reader->GetData(V7P_HAS_V7ISPG, buf, V7P_Parameter(), false); }, 10,
                                  "this item 902 have not been supported for v7ispg format;"));
    // A null buffer reaches the reader, whose refusal comes before the parameter check.
    EXPECT_TRUE(zqtest::FailsWith([&] { a.reader->GetData(V7P_ISPG_VERSION, nullptr, bad, false); }, 10,
                                  "value address is zero, please check it;"));
    EXPECT_TRUE(zqtest::FailsWith<V7ISPGReaderException>(
        [&] { a.reader->getImp()->GetData(V7P_ISPG_VERSION, nullptr, bad, false); }, 10,
        "value address is zero, please check it;"));

    // A stored variable longer than its count is refused, not written past the caller's buffer.
    zqtest::IspgArchiveSpec spec;
    spec.stressesPerNode = 8;
    Ispg damaged(spec);
    std::vector<float> stresses(350);
    EXPECT_TRUE(zqtest::FailsWith(
        [&] {
            damaged.reader->GetData(V7P_ISPG_NODE_STRESSES, reinterpret_cast<char*>(stresses.data()), At(0), false);
        },
        10));
}

// Every item of a state answers the last state and refuses the one past it and a negative one,
// leaving the buffer untouched, rather than answer an empty success.
TEST(IspgReader, StatesOutsideTheArchiveAreRefused) {
    zqtest::IspgArchiveSpec spec;
    spec.states = 2;
    Ispg a(spec);
    const V7P_DataType perState[] = {V7P_ISPG_NUM_ELEMENTS,
                                     V7P_ISPG_ELEMENT_CONNECTIVITY,
                                     V7P_ISPG_ELEMENT_USER_ID,
                                     V7P_ISPG_ELEMENT_PART_ID,
                                     V7P_ISPG_NUM_NODES,
                                     V7P_ISPG_NODE_COORD,
                                     V7P_ISPG_NODE_CURING,
                                     V7P_ISPG_NODE_USER_ID,
                                     V7P_ISPG_NODE_PRESSURE,
                                     V7P_ISPG_NODE_TEMPERATURE,
                                     V7P_ISPG_NODE_VELOCITY,
                                     V7P_ISPG_NODE_VISCOSITY,
                                     V7P_ISPG_NODE_STRAIN_RATE,
                                     V7P_ISPG_NODE_STRESSES,
                                     V7P_ISPG_NUM_PARTS,
                                     V7P_ISPG_PART_USER_ID,
                                     V7P_ISPG_CYCLE,
                                     V7P_ISPG_TIME,
                                     V7P_ISPG_NODE_DATA,
                                     V7P_ISPG_ELEMENT_DATA};
    constexpr unsigned char kFill = 0xA5;
    std::vector<unsigned char> buf(1 << 14);
    for (V7P_DataType type : perState) {
        SCOPED_TRACE(type);
        EXPECT_TRUE(a.reader->GetData(type, reinterpret_cast<char*>(buf.data()), At(1), false));
        struct Case {
            int ist;
            std::string message;
        };
        const Case refused[] = {{2, "state 2 is out of range, the archive holds 2 states;"},
                                {-1, "state -1 is out of range, please check ist;"}};
        for (const Case& c : refused) {
            std::fill(buf.begin(), buf.end(), kFill);
            EXPECT_TRUE(zqtest::FailsWith(
                [&] { a.reader->GetData(type, reinterpret_cast<char*>(buf.data()), At(c.ist), false); }, 10,
                c.message));
            EXPECT_EQ(std::count(buf.begin(), buf.end(), kFill), static_cast<long>(buf.size()));
        }
    }
    // The lengths ask the state's count the same way (their exception passes the front class as it is).
    EXPECT_THROW(a.reader->GetDataLength(V7P_ISPG_ELEMENT_CONNECTIVITY, At(2)), V7ISPGReaderException);
    // Items outside the states ignore the index.
    int version = 0;
    EXPECT_TRUE(a.reader->GetData(V7P_ISPG_VERSION, reinterpret_cast<char*>(&version), At(2), false));
    EXPECT_EQ(version, 3);
}

// A path without an archive still constructs, but every request is refused with code 10 and the
// path, leaving the buffer as it was, so that a host can tell it from an archive without the item.
TEST(IspgReader, RequestsOfAnUnopenedArchiveAreRefused) {
    zqtest::TempDir dir{"ispg"};
    const std::string empty = dir.file("empty.ispg"), noise = dir.file("noise.ispg"), folder = dir.file("folder");
    std::ofstream(empty).close();
    {
        std::ofstream out(noise, std::ios::binary);
        unsigned value = 12345;
        for (int i = 0; i < 4096; ++i) {
            value = value * 1103515245u + 12345u;
            out.put(static_cast<char>(value >> 16));
        }
    }
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string fifo = dir.file("fifo"), loop = dir.file("loop");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("loop", loop.c_str()), 0);
    // Each says why after the documented words.
    const struct {
        std::string path, why;
    } cases[] = {
        {dir.file("missing.ispg"), " because the path is not found"},
        {empty, ": it is empty"},
        {noise, ": it is not an archive"},
        {folder, ": it is a folder"},
        {fifo, ": it is a FIFO, not a regular file"},
        {loop, " because its links go round in a loop"},
    };
    std::vector<V7P_DataType> types;
    for (const auto& entry : V7ISPGReaderImp::typeGetlist()) types.push_back(entry.first);
    types.push_back(static_cast<V7P_DataType>(213));  // not an ISPG item either
    constexpr unsigned char kFill = 0x5A;
    std::vector<unsigned char> buf(1 << 12);
    for (const auto& c : cases) {
        const std::string& path = c.path;
        SCOPED_TRACE(path);
        V7plotReader r(path.c_str(), "v7ispg");
        const std::string message = "the ISPG archive \"" + path + "\" could not be opened" + c.why + ";";
        for (V7P_DataType type : types) {
            SCOPED_TRACE(type);
            std::fill(buf.begin(), buf.end(), kFill);
            EXPECT_TRUE(zqtest::FailsWith([&] { r.GetData(type, reinterpret_cast<char*>(buf.data()), At(0), false); },
                                          10, message));
            EXPECT_EQ(std::count(buf.begin(), buf.end(), kFill), static_cast<long>(buf.size()));
        }
        // Lengths keep their exception type, as for a state past the last.
        EXPECT_TRUE(zqtest::FailsWith<V7ISPGReaderException>(
            [&] { r.GetDataLength(V7P_ISPG_NODE_STRESSES, V7P_Parameter()); }, 10, message))
            << "length answered";
    }
    const std::wstring wide = L"/nonexistent/\u00e9t\u00e9";
    V7plotReader w(wide.c_str(), "v7ispg");
    int n = -1;
    EXPECT_TRUE(
        zqtest::FailsWith([&] { w.GetData(V7P_ISPG_VERSION, reinterpret_cast<char*>(&n), V7P_Parameter(), false); }, 10,
                          "the ISPG archive \"/nonexistent/\xc3\xa9t\xc3\xa9\" could not be opened because the path is "
                          "not found;"));
    EXPECT_EQ(n, -1);
}

TEST(IspgReader, CompanionOfAPlotFamily) {
    zqtest::TempDir dir{"ispg"};
    zqtest::PlotFamilySpec spec;
    const std::string base = dir.file("run_v7plot");
    zqtest::WritePlotFamily(spec, base);
    zqtest::WriteIspgArchive(dir.file("run_v7ispg"));
    V7plotReader reader(base.c_str(), "v7plot");
    int nodes = 0;
    ASSERT_TRUE(reader.GetData(V7P_ISPG_NUM_NODES, reinterpret_cast<char*>(&nodes), At(1), false));
    EXPECT_EQ(nodes, 50);
    EXPECT_EQ(reader.GetDataLength(V7P_ISPG_ELEMENT_CONNECTIVITY, At(1)), 800);
    // The plot database still answers its own items.
    EXPECT_EQ(reader.GetDataInt(V7P_NUM_NODES, V7P_Parameter()), spec.mesh.numNodes);
}

// An element directory records no widths: each element result is listed with its stored count,
// at every state, whatever its width beside the others.
TEST(IspgReader, ElementResultsOfSeveralWidthsAreListedInFull) {
    for (bool eight : {false, true}) {
        zqtest::IspgArchiveSpec spec;
        spec.elementPressureWidth = 3;
        spec.eightByteValues = eight;
        Ispg a(spec);
        int count = 0;
        a.reader->GetData(V7P_ISPG_NUM_ELEMENT_DATA, reinterpret_cast<char*>(&count), At(0), false);
        ASSERT_EQ(count, 2);
        for (int ist = 0; ist < spec.states; ++ist) {
            SCOPED_TRACE(ist);
            EXPECT_EQ(a.reader->GetDataLength(V7P_ISPG_ELEMENT_DATA, At(ist)), 2);
            std::vector<V7DAT_DATA> records(3);
            std::memset(records.data(), 0x5a, sizeof(V7DAT_DATA) * 3);
            ASSERT_TRUE(
                a.reader->GetData(V7P_ISPG_ELEMENT_DATA, reinterpret_cast<char*>(records.data()), At(ist), false));
            EXPECT_STREQ(records[0].name, "nodal pressure");
            EXPECT_EQ(records[0].type, V7P_ISPG_NODE_PRESSURE);
            EXPECT_EQ(records[0].length, 3 * spec.elements);
            EXPECT_STREQ(records[1].name, "stresses");
            EXPECT_EQ(records[1].type, V7P_ISPG_NODE_STRESSES);
            EXPECT_EQ(records[1].length, 7 * spec.elements);
            EXPECT_EQ(static_cast<unsigned char>(records[2].name[0]), 0x5a);
        }
    }
}

// A node result missing from one state while the others hold it is refused, the buffer as it was;
// one no state holds answers true with nothing written, and its length says so.
TEST(IspgReader, NodeResultMissingFromOneStateIsRefused) {
    zqtest::IspgArchiveSpec spec;
    spec.temperatureRenamedInState = 0;
    Ispg a(spec);
    std::vector<float> values(spec.nodes + 1, -3.0f);
    EXPECT_TRUE(zqtest::FailsWith(
        [&] { a.reader->GetData(V7P_ISPG_NODE_TEMPERATURE, reinterpret_cast<char*>(values.data()), At(0), false); }, 10,
        "damaged archive: \"nodal temperature\" of state 0 is missing, though the archive holds it for "
        "state 1;"))
        << "answered";
    EXPECT_EQ(values, std::vector<float>(spec.nodes + 1, -3.0f));
    // The listing of the state that lost it is short beside the others: refused too.
    int count = -1;
    EXPECT_THROW(a.reader->GetData(V7P_ISPG_NUM_NODE_DATA, reinterpret_cast<char*>(&count), At(0), false),
                 V7plotException);
    EXPECT_EQ(count, -1);
    // The other states answer in full.
    ASSERT_TRUE(a.reader->GetData(V7P_ISPG_NODE_TEMPERATURE, reinterpret_cast<char*>(values.data()), At(1), false));
    EXPECT_EQ(values[3], zqtest::IspgNodeValue(1, 2, 3, 0));
    EXPECT_EQ(values[spec.nodes], -3.0f);

    zqtest::IspgArchiveSpec none;
    none.temperature = false;
    Ispg b(none);
    std::fill(values.begin(), values.end(), -3.0f);
    EXPECT_EQ(b.reader->GetDataLength(V7P_ISPG_NODE_TEMPERATURE, At(1)), 0);
    EXPECT_TRUE(b.reader->GetData(V7P_ISPG_NODE_TEMPERATURE, reinterpret_cast<char*>(values.data()), At(1), false));
    EXPECT_EQ(values, std::vector<float>(spec.nodes + 1, -3.0f));
    EXPECT_EQ(b.reader->GetDataLength(V7P_ISPG_NODE_PRESSURE, At(1)), spec.nodes);
}

// Sound archives of 4- and 8-byte values, with element results of several widths: every type at
// every state fills exactly the room its length states, or is refused with the buffer as it was;
// no refusal but for what is outside the archive.
TEST(IspgReader, EveryAnswerFillsItsStatedRoom) {
    for (bool eight : {false, true}) {
        SCOPED_TRACE(eight);
        zqtest::IspgArchiveSpec spec;
        spec.eightByteValues = eight;
        spec.elementPressureWidth = 2;
        Ispg a(spec);
        for (int type = V7P_ISPG_VERSION; type <= V7P_ISPG_ELEMENT_DATA; ++type)
            for (int ist = 0; ist < spec.states; ++ist) {
                const bool single = type <= V7P_ISPG_NUM_ELEMENTS || type == V7P_ISPG_NUM_NODES ||
                                    type == V7P_ISPG_NUM_PARTS || (type >= V7P_ISPG_CYCLE && type <= V7P_ISPG_NUM_NODE_DATA) ||
                                    type == V7P_ISPG_NUM_ELEMENT_DATA;
                // The counts of result variables are 4-byte ints whatever the stored width; times
                // are stored in 8 bytes.
                const bool wide = (eight && type != V7P_ISPG_NUM_NODE_DATA && type != V7P_ISPG_NUM_ELEMENT_DATA) ||
                                  type == V7P_ISPG_TIME || type == V7P_ISPG_RUN_TIME;
                const zqdareadertest::RoomUse use =
                    zqdareadertest::AskWithinRoom(*a.reader, static_cast<V7P_DataType>(type), At(ist), wide, single);
                EXPECT_EQ(use.fault, "") << type << " at " << ist;
                EXPECT_EQ(use.code, 0) << type << " at " << ist << ": " << use.message;
            }
    }
}
