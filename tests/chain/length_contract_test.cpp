// GetDataLength counts as the catalog's length column says: 0 for an item of one value (a count
// among them), asked of no reader; for a counted item, the answer of its count type for the same
// request, asked as a count (no value gathered, no history walked, no part cut, no derived measure
// computed); fewer only where a true answer holds fewer. It is refused, with GetData's code and
// text, only for an unknown type, a part of an item that takes none, and a request its count and
// GetData both refuse; a parameter that selects within a record (ipt, ihv) never refuses it. The
// same request answers the same whatever was asked before it.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/ispg_reader.h>
#include <zqreader/v7plotreader.h>
#include <zqreader/zqda.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <streambuf>
#include <string>
#include <vector>

#include "fixtures/catalog_families.h"
#include "chain/counting_reader.h"
#include "fixtures/failure.h"
#include "fixtures/ispg_archive_builder.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/sound_shapes.h"
#include "fixtures/temp_dir.h"
#include "fixtures/user_ids.h"
#include "v7plotreader_cxx/chain/facade.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/forwarding.h"
#include "v7plotreader_cxx/derived/check_file_type.h"
#include "v7plotreader_cxx/derived/processed_data.h"
#include "v7plotreader_cxx/extract/item_table.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/reader_access.h"

namespace {

using zqtest::Failure;
using zqtest::FailureOf;

std::optional<Failure> LengthFailure(V7plotReader& r, V7P_DataType type, const V7P_Parameter& p, long long* n) {
    return FailureOf<V7plotException, ZQDAWriterException, V7ISPGReaderException>(
        [&] { *n = r.GetDataLength(type, p); });
}

std::optional<Failure> DataFailure(V7plotReader& r, V7P_DataType type, const V7P_Parameter& p, bool* answered) {
    static std::vector<char> room(1 << 20);
    return FailureOf([&] { *answered = r.GetData(type, room.data(), p, false); });
}

// Texts of failures go to standard output at the levels the tests ask at: nowhere, here.
class Discard : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

struct Quiet {
    Discard discard;
    std::streambuf* saved = std::cout.rdbuf(&discard);
    ~Quiet() { std::cout.rdbuf(saved); }
};

// The readers of every kind over the builders' families: the families, and their archives and
// HDF5 exports.
struct EveryReader {
    zqtest::TempDir dir{"length-contract"};
    std::vector<zqchaintest::Family> families = zqchaintest::Families(dir);
    std::vector<std::unique_ptr<V7plotReader>> converted;
    std::vector<std::pair<std::string, V7plotReader*>> readers;
    EveryReader() {
        const Quiet quiet;
        for (const zqchaintest::Family& f : families) {
            readers.push_back({f.label, f.reader.get()});
            if (f.stateOnly) continue;
            for (const std::string kind : {"v7zqda", "v7hdf5"}) {
                const std::string path = dir.file(f.label + "." + kind);
                bool wrote = false;
                const auto failure = FailureOf<V7plotException, ZQDAWriterException>([&] {
                    wrote = kind == "v7zqda" ? f.reader->WriteZqdaFile(path.c_str(), "")
                                             : f.reader->WriteHdf5File(path.c_str(), false, false, 0.0f);
                });
                if (failure || !wrote) continue;
                converted.push_back(std::make_unique<V7plotReader>(path.c_str(), kind.c_str()));
                readers.push_back({f.label + "/" + kind, converted.back().get()});
            }
        }
    }
};

EveryReader& Readers() {
    static EveryReader every;
    return every;
}

// An item whose GetData needs an integration point or a history variable is counted without one:
// the host sizes once and asks ipt 0, 1, ... into that room.
TEST(LengthContract, SelectorsWithinARecordNeverRefuseALength) {
    const Quiet quiet;
    struct Row {
        V7P_DataType type;
        int ihv;  // -1: the item reads no history variable
    };
    const Row rows[] = {{V7P_SHELL_STRESS, -1},          {V7P_SHELL_VON_MISES_STRESS, -1},
                        {V7P_SHELL_EFFECTIVE_PLASTIC_STRAIN, -1}, {V7P_SHELL_STRAIN, -1},
                        {V7P_SOLID_STRESS, -1},          {V7P_SOLID_HISTORY_VAR, 0},
                        {V7P_TSHELL_HISTORY_VAR, 0},     {V7P_SHELL_HISTORY_VAR, 0}};
    int judged = 0;
    for (const auto& [label, r] : Readers().readers) {
        for (const Row& row : rows) {
            V7P_Parameter selected;
            selected.ipt = 0;
            selected.ihv = row.ihv;
            bool answered = false;
            if (DataFailure(*r, row.type, selected, &answered) || !answered) continue;
            long long counted = -1, plain = -1;
            ASSERT_FALSE(LengthFailure(*r, row.type, selected, &counted)) << label << " " << row.type;
            // Default ipt and ihv (-1), then the selector alone.
            for (V7P_Parameter p : {V7P_Parameter(), [&] {
                                        V7P_Parameter q;
                                        q.ihv = row.ihv;
                                        return q;
                                    }()}) {
                const auto failure = LengthFailure(*r, row.type, p, &plain);
                EXPECT_FALSE(failure) << label << " " << row.type << ": " << *failure;
                EXPECT_EQ(plain, counted) << label << " " << row.type;
            }
            ++judged;
        }
    }
    EXPECT_GT(judged, 20);
}

// The shell count of the default request, as a host sizes the shell stress before its loop.
TEST(LengthContract, ShellStressOfTheDefaultRequestIsTheShellCount) {
    zqtest::TempDir dir{"length-shells"};
    zqtest::PlotFamilySpec spec;
    spec.mesh.numShells = 6;
    zqtest::WritePlotFamily(spec, dir.file("shells"));
    V7plotReader r(dir.file("shells").c_str(), "v7plot");
    r.SetMessageLevel(V7P_MESSAGE_NORMAL);
    const Quiet quiet;
    const V7P_Parameter whole;
    EXPECT_EQ(r.GetDataLength(V7P_SHELL_STRESS, whole), 6);
    EXPECT_EQ(r.GetDataLength(V7P_SHELL_VON_MISES_STRESS, whole), 6);
    EXPECT_EQ(r.GetDataLength(V7P_SHELL_EFFECTIVE_PLASTIC_STRAIN, whole), 6);
    // The loop the count sized: each point writes exactly the counted records.
    for (int ipt = 0; ipt < spec.mesh.shellIpt; ++ipt) {
        V7P_Parameter p;
        p.ipt = ipt;
        EXPECT_EQ(r.GetDataTensorArray(V7P_SHELL_STRESS, p).size(), 6u) << ipt;
    }
}

// The reader's own table: counts asked of the reader itself, every other type 0 without a refusal.
TEST(LengthContract, IspgReaderAnswersItsOwnTable) {
    zqtest::TempDir dir{"length-ispg"};
    zqtest::IspgArchiveSpec spec;
    spec.elements = 7;
    spec.nodes = 5;
    spec.parts = 3;
    zqtest::WriteIspgArchive(dir.file("ispg"), spec);
    V7plotReader r(dir.file("ispg").c_str(), "v7ispg");
    const V7P_Parameter p;
    const long long elements = r.GetDataInt(V7P_ISPG_NUM_ELEMENTS, p), nodes = r.GetDataInt(V7P_ISPG_NUM_NODES, p),
                    parts = r.GetDataInt(V7P_ISPG_NUM_PARTS, p);
    ASSERT_EQ(elements, 7);
    ASSERT_EQ(nodes, 5);
    ASSERT_EQ(parts, 3);
    const long long nodeData = r.GetDataInt(V7P_ISPG_NUM_NODE_DATA, p);
    const long long elementData = r.GetDataInt(V7P_ISPG_NUM_ELEMENT_DATA, p);
    std::map<int, long long> table = {{V7P_V7ISPG_FILE_NAME, 512},
                                      {V7P_ISPG_ELEMENT_CONNECTIVITY, 8 * elements},
                                      {V7P_ISPG_ELEMENT_USER_ID, elements},
                                      {V7P_ISPG_ELEMENT_PART_ID, elements},
                                      {V7P_ISPG_NODE_STRAIN_RATE, 7 * nodes},
                                      {V7P_ISPG_NODE_STRESSES, 7 * nodes},
                                      {V7P_ISPG_PART_USER_ID, parts},
                                      {V7P_ISPG_NODE_DATA, nodeData},
                                      {V7P_ISPG_ELEMENT_DATA, elementData}};
    for (int t = V7P_ISPG_NUM_NODES + 1; t < V7P_ISPG_NODE_STRAIN_RATE; ++t) table[t] = nodes;
    for (int t = 0; t < zqreader::kDataTypeCount; ++t) {
        const auto type = static_cast<V7P_DataType>(t);
        long long n = -1;
        const auto failure = LengthFailure(r, type, p, &n);
        ASSERT_FALSE(failure) << t << ": " << *failure;
        // A variable the archive does not hold for the state answers true with nothing: length 0.
        const auto listed = table.find(t);
        const bool held = dynamic_cast<V7ISPGReaderImp*>(r.getImp())->StoredType(type, p) >= 0 ||
                          t == V7P_V7ISPG_FILE_NAME || t == V7P_ISPG_NODE_DATA || t == V7P_ISPG_ELEMENT_DATA;
        EXPECT_EQ(n, listed != table.end() && held ? listed->second : 0) << t;
    }
    // A state the archive does not hold has no count.
    V7P_Parameter past;
    past.ist = spec.states;
    long long n = -1;
    EXPECT_TRUE(LengthFailure(r, V7P_ISPG_ELEMENT_CONNECTIVITY, past, &n));
}

// The ISPG archive's own table counts these items, where an ISPG archive answers them.
bool IspgCounted(int t) {
    return t == V7P_V7ISPG_FILE_NAME || (t >= V7P_ISPG_ELEMENT_CONNECTIVITY && t <= V7P_ISPG_ELEMENT_PART_ID) ||
           (t >= V7P_ISPG_NODE_COORD && t <= V7P_ISPG_NODE_STRESSES) || t == V7P_ISPG_PART_USER_ID ||
           t == V7P_ISPG_NODE_DATA || t == V7P_ISPG_ELEMENT_DATA;
}

// A count type, and every item of one value, sizes no buffer: 0 on every reader, whatever the
// request names (a part, a part out of range, a part set, a state past the family's), never refused.
TEST(LengthContract, OneValueItemsAnswerZeroOnEveryReader) {
    const Quiet quiet;
    struct Request {
        const char* name;
        V7P_Parameter param;
    };
    std::vector<Request> requests(6);
    requests[0].name = "default";
    requests[1].name = "a part";
    requests[1].param.ipart = 0;
    requests[2].name = "a part out of range";
    requests[2].param.ipart = 1000;
    requests[3].name = "a part set";
    requests[3].param.ipart_set = {1, 2};
    requests[4].name = "a state past the family's";
    requests[4].param.ist = 1000;
    requests[5].name = "a point and a history variable";
    requests[5].param.ipt = 5;
    requests[5].param.ihv = 9;
    int judged = 0;
    for (const auto& [label, r] : Readers().readers) {
        const bool ispg = dynamic_cast<V7ISPGReaderImp*>(r->getImp()) != nullptr;
        for (int t = 0; t < zqreader::kDataTypeCount; ++t) {
            if (zqreader::CatalogRow(t)->length != zqreader::LEN_NONE || (ispg && IspgCounted(t))) continue;
            for (const Request& q : requests) {
                long long n = -1;
                const auto failure = LengthFailure(*r, static_cast<V7P_DataType>(t), q.param, &n);
                ASSERT_FALSE(failure) << label << " " << t << " " << q.name << ": " << *failure;
                ASSERT_EQ(n, 0) << label << " " << t << " " << q.name;
                ++judged;
            }
        }
    }
    EXPECT_GT(judged, 0);
}

// The items a family of the fixtures stores nothing of though its model counts them, by the
// builders' own settings: their lengths are 0 on the family's own reader.
bool StoresNothing(const std::string& label, V7P_DataType type) {
    static const std::map<std::string, std::set<int>> nothing = {
        // Element families store node coordinates alone (ElementFamilySpec::nodeFlags {1, 0, 0});
        // the frequency family's second kind is made so (nodeFlags 1 and 2 set to 0).
        {"frequency22-coordinates", {V7P_NODE_VELOCITIES}},
        {"tensors-4", {V7P_NODE_VELOCITIES}},
        {"tensors-8", {V7P_NODE_VELOCITIES}},
        {"no-thermal-strain", {V7P_NODE_VELOCITIES}},
        {"no-strain-words", {V7P_NODE_VELOCITIES}},
        {"sph-no-strain-rate", {V7P_NODE_VELOCITIES}},
        // ... and the SPH flag list of every class's family ({3, 1, 1}) stops before the stresses.
        {"higher-order-sph-4", {V7P_NODE_VELOCITIES, V7P_SPH_STRESS}},
        {"higher-order-sph-8", {V7P_NODE_VELOCITIES, V7P_SPH_STRESS}},
        // The acoustic acceleration family's states hold no velocities (AccFamily).
        {"acc", {V7P_NODE_VELOCITIES}},
        // The time-history family's states hold nodes 1-2 alone (nodeRanges): no state holds the
        // node vectors of the model, a part or a part set.
        {"history", {V7P_NODE_COORDINATES, V7P_NODE_VELOCITIES}},
    };
    const auto family = nothing.find(label);
    return family != nothing.end() && family->second.count(type) > 0;
}

// A counted item answers what its count type answers for the same request (its part, part set and
// state), whether the family stores the item or not: GetData's refusal of the item (not stored,
// no part filter cuts it, no point chosen) is no refusal of its length. Where the family stores
// nothing of the item (StoresNothing), the answer is true with nothing, and its length is 0.
TEST(LengthContract, ACountedItemAnswersItsCountTypes) {
    const Quiet quiet;
    struct Item {
        V7P_DataType type, count;
    };
    const Item items[] = {{V7P_NODE_COORDINATES, V7P_NUM_NODES},
                          {V7P_NODE_VELOCITIES, V7P_NUM_NODES},
                          {V7P_SOLID_STRESS, V7P_NUM_SOLID},
                          {V7P_SOLID_PLASTIC_STRAIN, V7P_NUM_SOLID},
                          {V7P_SOLID_THERMAL_STRAIN, V7P_NUM_SOLID},
                          {V7P_TSHELL_STRESS, V7P_NUM_TSHELL},
                          {V7P_BEAM_AXIAL_FORCE, V7P_NUM_BEAM},
                          {V7P_SHELL_STRESS, V7P_NUM_SHELL},
                          {V7P_SHELL_PLASTIC_STRAIN, V7P_NUM_SHELL},
                          {V7P_SHELL_VON_MISES_STRESS, V7P_NUM_SHELL},
                          {V7P_SHELL_INFINITESIMAL_STRAIN, V7P_NUM_SHELL},
                          {V7P_SPH_STRESS, V7P_NUM_SPH},
                          {V7P_GLOBAL_KINETIC_ENERGY_HISTORY, V7P_NUM_STATES}};
    int unstoredPart = 0, partSetMeasure = 0, refusedCount = 0;
    for (const auto& entry : Readers().readers) {
        const std::string& label = entry.first;
        V7plotReader* const r = entry.second;
        if (dynamic_cast<V7ISPGReaderImp*>(r->getImp()) != nullptr) continue;
        const int states = r->GetDataInt(V7P_NUM_STATES, V7P_Parameter());
        std::vector<V7P_Parameter> requests(1);
        for (int part = 0; part < 4; ++part) {
            requests.emplace_back();
            requests.back().ipart = part;
        }
        requests.emplace_back();
        requests.back().ipart_set = {1, 2};
        requests.emplace_back();
        requests.back().ipart_user = 1;
        requests.emplace_back();
        requests.back().ist = states - 1;
        requests.emplace_back();
        requests.back().ist = states - 1;
        requests.back().ipart = 1;
        for (const Item& item : items) {
            for (const V7P_Parameter& p : requests) {
                long long count = 0;  // a 4-byte count fills its low half
                const bool countRefused =
                    FailureOf([&] { r->GetData(item.count, reinterpret_cast<char*>(&count), p, false); }).has_value();
                bool answered = false;
                V7P_Parameter first(p);
                first.ipt = 0;
                const auto data = DataFailure(*r, item.type, first, &answered);
                long long n = -1;
                const auto length = LengthFailure(*r, item.type, p, &n);
                const std::string where = label + " " + std::to_string(item.type) + " ist " + std::to_string(p.ist) +
                                          " ipart " + std::to_string(p.ipart) + (p.ipart_set.empty() ? "" : " set");
                if (countRefused) {
                    // Refused only where its count and GetData refuse the request.
                    if (data) {
                        EXPECT_TRUE(length) << where << " answered " << n;
                        // Told as GetData tells the same request: a part's request without a
                        // point meets the whole model's refusal of that first.
                        bool asAsked = false;
                        const auto dataAsAsked = DataFailure(*r, item.type, p, &asAsked);
                        EXPECT_TRUE(dataAsAsked) << where;
                        if (length && dataAsAsked) EXPECT_EQ(*length, *dataAsAsked) << where;
                        ++refusedCount;
                    }
                    continue;
                }
                ASSERT_FALSE(length) << where << ": " << *length;
                // One answer for each case: none where the family stores nothing of the item (a
                // true answer of no records), else the count.
                const bool nothing = StoresNothing(label, item.type);
                if (nothing) EXPECT_TRUE(!data && answered) << where << " answers no records";
                EXPECT_EQ(n, nothing ? 0 : count) << where;
                if (data && data->code == 8 && p.ipart >= 0 && count > 0) ++unstoredPart;
                if (!p.ipart_set.empty() && item.type == V7P_SHELL_VON_MISES_STRESS && count > 0) ++partSetMeasure;
            }
        }
    }
    EXPECT_GT(unstoredPart, 0);
    EXPECT_GT(partSetMeasure, 0);
    EXPECT_GT(refusedCount, 0);
}

TEST(LengthContract, ALengthGathersNothing) {
    zqtest::TempDir dir{"length-cost"};
    zqtest::PlotFamilySpec spec;
    spec.mesh.numStates = 40;
    spec.mesh.numShells = 20;
    spec.mesh.numShellMats = 4;
    spec.mesh.userNumbers = zqtest::SequentialUserIds(spec.mesh);
    zqtest::WritePlotFamily(spec, dir.file("cost"));
    auto* counting = new CountingReader(new V7plotReaderImpRaw(dir.file("cost"), zqextract::PlotItems()));
    auto chain = std::make_shared<V7plotReaderFacade>(
        new V7plotReaderProcessedData(new V7plotReaderCheckFileType(counting)));
    V7plotReader r = V7plotReaderAccess::Make(chain);
    struct Row {
        const char* kind;
        V7P_DataType type;
        V7P_Parameter param;
        V7P_DataType gathered;  // what GetData reads for the answer
        long long count;
    };
    V7P_Parameter part, node;
    part.ipart = 1;
    node.iuser = 1;
    const Row rows[] = {
        {"whole model", V7P_SHELL_STRESS, V7P_Parameter(), V7P_SHELL_STRESS, 20},
        {"derived", V7P_SHELL_VON_MISES_STRESS, V7P_Parameter(), V7P_SHELL_STRESS, 20},
        {"history", V7P_GLOBAL_KINETIC_ENERGY_HISTORY, V7P_Parameter(), V7P_GLOBAL_KINETIC_ENERGY, 40},
        {"node history", V7P_NODE_COORDINATES_HISTORY, node, V7P_NODE_COORDINATES, 40},
        {"part", V7P_SHELL_STRESS, part, V7P_SHELL_STRESS, -1},
    };
    // The part's index is the count's own: built once, before the lengths are judged.
    const int partShells = r.GetDataInt(V7P_NUM_SHELL, part);
    ASSERT_GT(partShells, 0);
    ASSERT_LT(partShells, 20);
    for (const Row& row : rows) {
        counting->asked.clear();
        EXPECT_EQ(r.GetDataLength(row.type, row.param), row.count >= 0 ? row.count : partShells) << row.kind;
        EXPECT_EQ(counting->asked[row.gathered], 0) << row.kind;
        // GetData reads it: the counter sees what the length did not.
        V7P_Parameter asked = row.param;
        asked.ipt = 0;
        std::vector<char> room(1 << 16);
        EXPECT_TRUE(r.GetData(row.type, room.data(), asked, false)) << row.kind;
        EXPECT_GT(counting->asked[row.gathered], 0) << row.kind;
    }
    // An item of one value (a count among them) asks the family nothing at all.
    V7P_Parameter set;
    set.ipart_set = {1, 2};
    for (const V7P_Parameter& p : {V7P_Parameter(), part, set}) {
        for (const V7P_DataType type : {V7P_NUM_NODES, V7P_NUM_SHELL, V7P_NUM_STATES, V7P_HAS_SPH_MASS}) {
            counting->asked.clear();
            EXPECT_EQ(r.GetDataLength(type, p), 0) << type;
            EXPECT_TRUE(counting->asked.empty()) << type << " asked " << counting->asked.size() << " types";
        }
    }
}

// Refused only where no count can be given, and then as GetData refuses the same request.
TEST(LengthContract, RefusedOnlyWhereNoCountCanBeGiven) {
    const Quiet quiet;
    int unknown = 0, partless = 0;
    for (const auto& [label, r] : Readers().readers) {
        r->SetMessageLevel(V7P_MESSAGE_NORMAL);
        // An unknown type: code 2, GetData's text, naming what was asked.
        for (int t : {-1, zqreader::kDataTypeCount}) {
            const auto type = static_cast<V7P_DataType>(t);
            long long n = 0;
            bool answered = false;
            const auto length = LengthFailure(*r, type, V7P_Parameter(), &n);
            const auto data = DataFailure(*r, type, V7P_Parameter(), &answered);
            ASSERT_TRUE(length) << label << " " << t << " answered " << n;
            ASSERT_TRUE(data) << label << " " << t;
            EXPECT_EQ(*length, *data) << label;
            if (label.find('/') == std::string::npos && label != "ispg") {
                EXPECT_EQ(length->code, 2) << label;
                EXPECT_NE(length->text.find("type " + std::to_string(t)), std::string::npos) << label << *length;
            }
            ++unknown;
        }
        // A part named for a node item that has none: refused as GetData refuses it (the ISPG
        // reader's table counts none of these).
        if (label == "ispg") continue;
        for (const V7P_DataType type : {V7P_FREQUENCY_NODE_VELOCITIES, V7P_FREQUENCY_NODE_ACCELERATIONS_DOUBLE,
                                        V7P_EIGV_NODE_VELOCITIES, V7P_EIGV_NODE_VELOCITIES_DOUBLE}) {
            V7P_Parameter p;
            p.ipart = 0;
            bool answered = false;
            const auto data = DataFailure(*r, type, p, &answered);
            if (!data) continue;
            long long n = 0;
            const auto length = LengthFailure(*r, type, p, &n);
            ASSERT_TRUE(length) << label << " " << type << " answered " << n << " where GetData: " << *data;
            EXPECT_EQ(*length, *data) << label << " " << type;
            ++partless;
        }
    }
    EXPECT_GT(unknown, 0);
    EXPECT_GT(partless, 0);
}

// The same request refused alike however often it is asked, before and after its length.
TEST(LengthContract, ARepeatedRefusalKeepsItsText) {
    const Quiet quiet;
    int judged = 0;
    for (const zqchaintest::Family& f : Readers().families) {
        if (f.stateOnly) continue;
        for (int part = 0; part < 3; ++part) {
            V7plotReader r(f.path.c_str(), "v7plot");
            r.SetMessageLevel(V7P_MESSAGE_NORMAL);
            V7P_Parameter p;
            p.ipart = part;
            bool answered = false;
            const auto first = DataFailure(r, V7P_NUM_SPH, p, &answered);
            if (!first || first->text.find("is not sph part") == std::string::npos) continue;
            EXPECT_NE(first->text.find("is not sph part!"), std::string::npos) << f.label << " " << *first;
            long long n = -1;
            LengthFailure(r, V7P_NUM_SPH, p, &n);
            for (int k = 0; k < 2; ++k) {
                const auto again = DataFailure(r, V7P_NUM_SPH, p, &answered);
                ASSERT_TRUE(again) << f.label;
                EXPECT_EQ(*again, *first) << f.label << " " << k;
                EXPECT_EQ(FailureOf([&] { r.GetDataInt(V7P_NUM_SPH, p); }), first) << f.label;
            }
            ++judged;
        }
    }
    EXPECT_GT(judged, 0);
}

// A part's node count does not depend on which class's index an earlier request built.
TEST(LengthContract, APartsNodeCountIsOneAnswer) {
    const Quiet quiet;
    // Part 0 (material 1) holds the solids and the SPH particles, each on nodes of its own; the
    // other classes are part 1's. The part takes the first class looked for: its nodes are the
    // solids' (neither the particles', nor both classes', nor the model's).
    zqfix::ElementFamilySpec spec = zqfix::EveryClassFamily();
    spec.numNodes = 20;
    spec.materialTypes.clear();
    spec.solidMats = {1, 1};
    spec.sphMats = {1, 1};
    spec.tshellMats = {2, 2};
    spec.beamMats = {2, 2};
    spec.shellMats = {2, 2, 2, 2};
    spec.node = [](int cls, int e, int k) -> std::int32_t {
        if (cls == zqfix::kSolid) return 1 + e + k;  // nodes 1-8 and 2-9
        if (cls == zqfix::kSph) return 15 + e;      // 15, 16
        return 10 + (e + k) % 11;                   // 10-20
    };
    std::set<int> solidNodes;
    for (int e = 0; e < spec.numSolids; ++e)
        for (int k = 0; k < 8; ++k) solidNodes.insert(spec.node(zqfix::kSolid, e, k));
    const int partNodes = static_cast<int>(solidNodes.size());
    ASSERT_EQ(partNodes, 9);
    zqtest::TempDir dir{"part-node-count"};
    int judged = 0;
    for (const int bytes : {4, 8}) {
        spec.format.wordBytes = bytes;
        const std::string folder = dir.file("words" + std::to_string(bytes));
        std::filesystem::create_directories(folder);
        const std::string base = zqfix::WriteElementFamily(folder, spec);
        for (const bool sphFirst : {false, true}) {
            V7plotReader r(base.c_str(), "v7plot");
            V7P_Parameter p;
            p.ist = 1;
            p.ipart = 0;
            const std::string where = std::to_string(bytes) + "-byte words, " + (sphFirst ? "SPH" : "solids") + " first";
            if (sphFirst) ASSERT_EQ(r.GetDataInt(V7P_NUM_SPH, p), 2) << where;
            EXPECT_EQ(r.GetDataInt(V7P_NUM_NODES, p), partNodes) << where;
            EXPECT_EQ(r.GetDataInt(V7P_NUM_SPH, p), 2) << where;
            EXPECT_EQ(r.GetDataInt(V7P_NUM_SOLID, p), 2) << where;
            EXPECT_EQ(r.GetDataInt(V7P_NUM_NODES, p), partNodes) << where;
            EXPECT_EQ(r.GetDataLength(V7P_NODE_COORDINATES, p), partNodes) << where;
            // The solids' nodes, ascending, as the whole model answers them.
            V7P_Parameter whole;
            whole.ist = p.ist;
            const std::vector<V7P_Vector> all = r.GetDataVectorArray(V7P_NODE_COORDINATES, whole);
            const std::vector<V7P_Vector> part = r.GetDataVectorArray(V7P_NODE_COORDINATES, p);
            ASSERT_EQ(static_cast<int>(part.size()), partNodes) << where;
            std::size_t i = 0;
            for (const int node : solidNodes)
                EXPECT_EQ(std::memcmp(&part[i++], &all[node - 1], sizeof(V7P_Vector)), 0) << where << " node " << node;
            ++judged;
        }
    }
    EXPECT_EQ(judged, 4);
}

}  // namespace
