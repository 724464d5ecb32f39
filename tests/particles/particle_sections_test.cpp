// Discrete-element sets, CPM particles, road surfaces and ALE fluid words of one builder family,
// read in single precision (4-byte family) and double precision (its 8-byte twin), every value
// checked against what the builder planted.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include "answer_words.h"
#include "fixtures/answer_probe.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/extract/item_table.h"
#include "fixtures/request_params.h"

namespace {

using zqtest::Answer;
using zqtest::Ask;

// Two DES sets (a counted part variable, renames, "Cosine_", 3-word element records in set 1),
// CPM version 3, three road surfaces of 1, 2 and 4 segments with motion, ALE words in solids.
zqtest::PlotFamilySpec Model(int desKind = 1) {
    zqtest::PlotFamilySpec spec;
    zqtest::MeshModel& m = spec.mesh;
    zqtest::ParticleSectionsModel& pm = m.desCpm;
    pm.desKind = desKind;
    // Words 0 to 3 count parts and elements; words 4 to 7 count the part and element variables of
    // the geometry, then those of the states. Set 0 thus has 2 + 5 + 1 + 3 = 11 variables and set
    // 1 has 0 + 3 + 0 + 2 = 5, the lengths the code and name lists below must have.
    std::vector<std::vector<int32_t>> headers = {{1, 3, 1, 3, 2, 5, 1, 3}, {0, 2, 0, 2, 0, 3, 0, 2}};
    if (desKind == 2)
        for (auto& h : headers) h.resize(16, 0);
    pm.desHeaders = headers;
    // The codes follow the order of the header counts. The lists tested below show how they are
    // read: 11 gives kind 1, 12 gives kind 2, 84 is the counted variable of kind 0, and 632 gives
    // kind 2 with an axis added to the name.
    pm.desCodes = {{11, 84, 11, 11, 12, 12, 12, 12, 12, 12, 632}, {11, 11, 12, 12, 11}};
    pm.desNames = {{"Mass", "Cnt", "Node", "Mat", "Rad", "Mass", "Inert", "PartE", "Current", "Cosine_", "Vel"},
                   {"Node", "Mat", "Rad", "Act DES", "Contact"}};
    // Set 0: part 0 has one plain word and a counted group of 2; then 3 records of 5 words.
    pm.desGeometry = {900, 2, 901, 902};
    for (int e = 0; e < 3; ++e)
        for (int32_t w : {e + 1, 7, 10 * e + 1, 10 * e + 2, 10 * e + 3}) pm.desGeometry.push_back(w);
    for (int e = 0; e < 2; ++e)
        for (int32_t w : {e + 21, 8, 10 * e + 5}) pm.desGeometry.push_back(w);
    // Tells the builder which geometry words are reals, and has to agree with the codes above:
    // words 2 to 4 of each 5-word record, then word 2 of each 3-word record. Index 8 gives (8 - 4)
    // % 5 = 4, a real; index 19 gives 0, an integer.
    pm.desGeometryIsReal = [](size_t i) {
        if (i >= 4 && i < 19) return (i - 4) % 5 >= 2;
        return i >= 19 && (i - 19) % 3 == 2;
    };
    pm.cpmKind = 3;
    pm.cpmAirbags = 2;
    // 2 geometry variables, 4 particle variables, 3 particles and 2 state variables per airbag;
    // the id and name lists below must have the matching lengths 2, 4 and 2.
    pm.cpmHead = {2, 4, 3, 2};
    pm.cpmGeomIds = {1, 1};
    pm.cpmParticleIds = {2, 2, 2, 2};
    pm.cpmAirbagIds = {2, 2};
    pm.cpmGeomNames = {"Vol", "Temp"};
    pm.cpmParticleNames = {"X", " Y", "Z", "Vx"};
    pm.cpmAirbagNames = {"Pres", "Dens"};
    pm.cpmAssociation = {11, 12, 13, 14};
    zqtest::RoadSurfaceModel& road = m.roadSurface;
    road.nodeIds = {101, 102, 103, 104, 105, 106};
    // Four numbers make one segment, and they run from 1 to 6, unlike the node ids 101 to 106. The
    // loop below gives surface 9 four segments that wrap round: s = 3 yields 4, 5, 6, 1.
    road.surfaces = {{7, {1, 2, 3, 4}}, {8, {2, 3, 4, 5, 3, 4, 5, 6}}, {9, {}}};
    for (int s = 0; s < 4; ++s)
        for (int k = 0; k < 4; ++k) road.surfaces[2].second.push_back(1 + (s + k) % 6);
    road.motion = true;
    return spec;
}

// Writes the model in the asked word size and opens it twice: through the raw reader for the word
// offsets of state 1, then through the public reader that the tests question. Members are
// destroyed in reverse order, so the reader goes before the temporary directory.
struct Family {
    zqtest::TempDir dir{"particles"};
    std::string base;
    std::unique_ptr<V7plotReader> reader;
    StateRecord state1{};
    bool wide;

    Family(const zqtest::PlotFamilySpec& spec, int wordBytes) : wide(wordBytes == 8) {
        zqtest::PlotFamilySpec s = spec;
        s.format.wordBytes = wordBytes;
        base = dir.file("p.v7p");
        zqtest::WritePlotFamily(s, base);
        {
            // The braces end the raw reader's life before the public one opens the same files;
            // state1 is a copy, so the offsets outlast it.
            V7plotReaderImpRaw raw(base, zqextract::PlotItems());
            state1 = raw.stateRecords[1];
        }
        reader.reset(new V7plotReader(base.c_str(), "v7plot"));
        reader->SetMessageLevel(V7P_MESSAGE_NORMAL);
    }
    // Single answers from the 4-byte family, double answers (the double-precision reader) from
    // the 8-byte one.
    Answer Get(int type, const V7P_Parameter& p = V7P_Parameter()) { return Ask(*reader, type, p, wide); }
    std::vector<std::int64_t> Ints(int type, const V7P_Parameter& p = V7P_Parameter()) {
        const Answer a = Get(type, p);
        EXPECT_TRUE(a.ok) << type << " " << a.message;
        return zqparticles::IntWords(a, wide);
    }
    std::vector<double> Reals(int type, const V7P_Parameter& p) {
        const Answer a = Get(type, p);
        EXPECT_TRUE(a.ok) << type << " " << a.message;
        return zqparticles::RealWords(a, wide);
    }
    // (kind, name) of the V7P_VAR records of a list.
    std::vector<std::pair<int, std::string>> Vars(int type, const V7P_Parameter& p = V7P_Parameter()) {
        const Answer a = Get(type, p);
        EXPECT_TRUE(a.ok) << type << " " << a.message;
        const std::size_t record = (wide ? 8 : 4) + 16;
        std::vector<std::pair<int, std::string>> out;
        // A record is 20 or 24 bytes, and the last one may stop inside its name. With 20-byte
        // records and 26 bytes, i = 20 still passes because 40 <= 42, and the copy below takes
        // only the 2 name bytes that exist.
        for (std::size_t i = 0; i + record <= a.bytes.size() + 16; i += record) {
            std::int64_t kind = 0;
            std::memcpy(&kind, &a.bytes[i], wide ? 8 : 4);
            char name[17] = {};
            std::memcpy(name, &a.bytes[i + record - 16], std::min<std::size_t>(16, a.bytes.size() - (i + record - 16)));
            out.emplace_back(static_cast<int>(kind), name);
        }
        return out;
    }
};

// The single-precision road wraps a refusal's text in its own words.
bool Says(const Answer& a, const std::string& text) { return a.message.find(text) != std::string::npos; }

using zqtest::At;

// Expected reals of variable j in a table of records that begins at word first of state 1:
// Column(d + 1, 3, 3, 2) takes words d + 3, d + 6 and d + 9.
std::vector<double> Column(std::int64_t first, std::int64_t records, std::int64_t width, std::int64_t j) {
    std::vector<double> out;
    for (std::int64_t i = 0; i < records; ++i)
        out.push_back(static_cast<double>(zqtest::StateValue(0, 1, first + i * width + j)));
    return out;
}

using Vars = std::vector<std::pair<int, std::string>>;

TEST(Particles, DesSetsCountsListsGeometryAndNamedVariables) {
    for (int desKind : {1, 2})
        for (int bytes : {4, 8}) {
            SCOPED_TRACE(std::to_string(desKind) + "/" + std::to_string(bytes));
            Family f(Model(desKind), bytes);
            EXPECT_EQ(f.Get(V7P_HAS_DES_DATA).bytes.at(0), 1);
            EXPECT_EQ(f.Ints(V7P_NUM_DES_DATA), std::vector<std::int64_t>{2});
            EXPECT_EQ(f.Ints(V7P_NUM_DES_ELEM_IN_GEOM, At(-1).Des(1)), std::vector<std::int64_t>{2});
            EXPECT_EQ(f.Ints(V7P_NUM_DES_PART_VAR_IN_GEOM, At(-1)), std::vector<std::int64_t>{2});
            EXPECT_EQ(f.Ints(V7P_NUM_DES_ELEM_VAR_IN_GEOM, At(-1).Des(1)), std::vector<std::int64_t>{3});
            EXPECT_EQ(f.Vars(V7P_DES_PART_VAR_LIST_IN_GEOM), (Vars{{1, "Mass"}, {0, "Cnt"}}));
            // "Cosine_" dropped while its count keeps it; "Current" renamed; "Vel" takes its axis.
            EXPECT_EQ(f.Ints(V7P_NUM_DES_ELEM_VAR_IN_STATE, At(-1)), std::vector<std::int64_t>{2});
            EXPECT_EQ(f.Vars(V7P_DES_ELEM_VAR_LIST_IN_STATE), (Vars{{2, "Radius"}, {2, "VelX"}}));
            EXPECT_EQ(f.Vars(V7P_DES_ELEM_VAR_LIST_IN_STATE, At(-1).Des(1)), (Vars{{2, "Active DES"}, {1, "Contact"}}));
            // Set 0 past its counted part group; set 1 with 3-word records.
            const Answer g0 = f.Get(V7P_DES_NODAL_MAT_RADIUS_MASS_INERTIA, At(-1));
            const std::size_t w = bytes;
            // Asserted rather than expected, since the lookups below read up to word 9 without a
            // check of their own. The size leaves no room for the 4 part words stored before the
            // elements.
            ASSERT_EQ(g0.bytes.size(), 3 * 5 * w);
            // Copies w bytes into a zeroed 64-bit value, which fills its low half on a
            // little-endian host; the cast through int32_t then restores the sign of a 4-byte
            // word.
            auto intAt = [&](const Answer& a, std::size_t k) {
                std::int64_t v = 0;
                std::memcpy(&v, &a.bytes[k * w], w);
                return w == 4 ? static_cast<std::int64_t>(static_cast<std::int32_t>(v)) : v;
            };
            auto realAt = [&](const Answer& a, std::size_t k) {
                if (w == 4) {
                    float v;
                    std::memcpy(&v, &a.bytes[k * 4], 4);
                    return static_cast<double>(v);
                }
                double v;
                std::memcpy(&v, &a.bytes[k * 8], 8);
                return v;
            };
            // Word 5 opens the record of element 1, so 2, 7 and 13.0 are its node, material and
            // inertia, the last from 10 * 1 + 3.
            EXPECT_EQ(intAt(g0, 5), 2);
            EXPECT_EQ(intAt(g0, 6), 7);
            EXPECT_EQ(realAt(g0, 9), 13.0);
            Answer g1 = f.Get(V7P_DES_NODAL_MAT_RADIUS_MASS_INERTIA, At(-1).Des(1));
            // Set 1 stores no mass or inertia, yet its answer is laid out in 5 words per element
            // with zeros in their place. Bytes the answer lacks become 0xA5, so a word that never
            // arrived cannot pass as 0.0. Word 7 is the radius of element 1, 10 * 1 + 5 = 15.
            g1.bytes.resize(2 * 5 * w, 0xA5);
            EXPECT_EQ(intAt(g1, 5), 22);
            EXPECT_EQ(realAt(g1, 7), 15.0);
            EXPECT_EQ(realAt(g1, 8), 0.0);
            EXPECT_EQ(realAt(g1, 9), 0.0);
            // Set 0: 1 part word then 3 x 3; set 1 after it.
            const std::int64_t d = f.state1.desOffset;
            EXPECT_EQ(f.Reals(V7P_DES_DATA_IN_STATE, At(1).Name("Radius")), Column(d + 1, 3, 3, 0));
            // "VelX" is second in the list but word 2 of each 3-word record, because the unlisted
            // "Cosine_" between them still takes up word 1.
            EXPECT_EQ(f.Reals(V7P_DES_DATA_IN_STATE, At(1).Name("VelX")), Column(d + 1, 3, 3, 2));
            EXPECT_EQ(f.Reals(V7P_DES_DATA_IN_STATE, At(1).Des(1).Name("Active DES")), Column(d + 10, 2, 2, 0));
            EXPECT_EQ(f.Ints(V7P_NUM_DES_STATE_DATA, At(1).Des(1)), std::vector<std::int64_t>{4});
            struct Refusal {
                int type;
                V7P_Parameter p;
                const char* message;
            };
            for (const Refusal& r :
                 {Refusal{V7P_NUM_DES_ELEM_IN_STATE, At(-1).Des(-2), "V7P_NUM_DES_ELEM_IN_STATE: error ides!"},
                  Refusal{V7P_DES_ELEM_VAR_LIST_IN_STATE, At(-1).Des(2), "V7P_DES_ELEM_VAR_LIST_IN_STATE: error ides!"},
                  Refusal{V7P_DES_NODAL_MAT_RADIUS_MASS_INERTIA, At(-1).Des(5),
                          "V7P_DES_NODAL_MAT_RADIUS_MASS_INERTIA: error ides!"},
                  Refusal{V7P_DES_DATA_IN_STATE, At(1).Name("Cosine_"), "V7P_DES_DATA_IN_STATE: error var_name!"},
                  Refusal{V7P_DES_DATA_IN_STATE, At(-1).Name("Radius"), "V7P_DES_DATA_IN_STATE needs var_name, ist!"},
                  Refusal{V7P_DES_DATA_IN_STATE, At(9).Name("Radius"), "V7P_DES_DATA_IN_STATE: ist exceeds range!"},
                  Refusal{V7P_DES_DATA_IN_STATE, At(1).Des(2).Name("Radius"), "V7P_DES_DATA_IN_STATE: error ides!"}}) {
                // Code 3 covers each wrong parameter here: a set index below 0 or past the last, a
                // state not given or past the last, and a name that is not listed, "Cosine_"
                // included although its words are stored.
                const Answer a = f.Get(r.type, r.p);
                EXPECT_TRUE(Says(a, r.message)) << a.message << r.type;
                EXPECT_EQ(a.code, 3) << r.type;
            }
        }
}

TEST(Particles, CpmListsAndNamedVariables) {
    for (int bytes : {4, 8}) {
        SCOPED_TRACE(bytes);
        Family f(Model(), bytes);
        EXPECT_EQ(f.Get(V7P_HAS_CPM_DATA).bytes.at(0), 1);
        EXPECT_EQ(f.Ints(V7P_NUM_CPM_PARTICLE_IN_GEOM), std::vector<std::int64_t>{2});
        EXPECT_EQ(f.Ints(V7P_NUM_CPM_PARTICLE_IN_STATE), std::vector<std::int64_t>{3});
        EXPECT_EQ(f.Vars(V7P_CPM_VAR_LIST_IN_STATE_GEOM), (Vars{{2, "Pres"}, {2, "Dens"}}));
        // Blanks around the asked name are ignored, and in the "Y" check below so is the leading
        // blank of the stored " Y". The two airbags hold {11, 12} and {13, 14}, so the second
        // variable reads 12 and 14.
        EXPECT_EQ(f.Ints(V7P_CPM_GEOM_DATA, At(0).Name(" Temp ")), (std::vector<std::int64_t>{12, 14}));
        const std::int64_t q = f.state1.particleOffset;
        // The 2 x 2 airbag words come first in the section, so the particles start at q + 4, in
        // records of 4 words.
        EXPECT_EQ(f.Reals(V7P_CPM_STATE_DATA, At(1).Name("Y")), Column(q + 4, 3, 4, 1));
        EXPECT_EQ(f.Reals(V7P_CPM_STATE_GEOM_DATA, At(1).Name("Dens")), Column(q, 2, 2, 1));
        // A name of blanks alone counts as no name: the refusal asks for var_name instead of
        // calling the name wrong.
        EXPECT_TRUE(Says(f.Get(V7P_CPM_STATE_DATA, At(1).Name("   ")), "V7P_CPM_STATE_DATA needs var_name, ist!"))
            << f.Get(V7P_CPM_STATE_DATA, At(1).Name("   ")).message;
        EXPECT_TRUE(
            Says(f.Get(V7P_CPM_STATE_GEOM_DATA, At(1).Name("Nope")), "V7P_CPM_STATE_GEOM_DATA: error variable name!"))
            << f.Get(V7P_CPM_STATE_GEOM_DATA, At(1).Name("Nope")).message;
    }
}

TEST(Particles, CpmVersionFourKeepsNoWordForTheLastVariables) {
    for (int skipped : {0, 3})
        for (int bytes : {4, 8}) {
            SCOPED_TRACE(std::to_string(skipped) + "/" + std::to_string(bytes));
            zqtest::PlotFamilySpec spec = Model();
            spec.mesh.desCpm.cpmKind = 4;
            spec.mesh.desCpm.cpmHead = {2, 4, 3, 2, skipped};
            Family f(spec, bytes);
            // The words the fifth header word counts lie between the ids and the names: names and the
            // association block after them are found past those words.
            EXPECT_EQ(f.Vars(V7P_CPM_VAR_LIST_IN_STATE), (Vars{{2, "X"}, {2, " Y"}, {2, "Z"}, {2, "Vx"}}));
            EXPECT_EQ(f.Vars(V7P_CPM_VAR_LIST_IN_GEOM), (Vars{{1, "Vol"}, {1, "Temp"}}));
            EXPECT_EQ(f.Ints(V7P_CPM_GEOM_DATA, At(0).Name("Temp")), (std::vector<std::int64_t>{12, 14}));
            // Four variables are listed, but the states hold 2 words a particle: 3 x 2 = 6. The
            // records read for "Y" below are 2 words wide for the same reason.
            EXPECT_EQ(f.Ints(V7P_NUM_CPM_STATE_ALL_DATA), std::vector<std::int64_t>{6});
            const std::int64_t q = f.state1.particleOffset;
            EXPECT_EQ(f.Reals(V7P_CPM_STATE_DATA, At(1).Name("Y")), Column(q + 4, 3, 2, 1));
            // "Z" is listed but has no word in the states, so it is refused like an unknown name;
            // column 2 of a 2-word record would be the next particle's first word.
            const Answer a = f.Get(V7P_CPM_STATE_DATA, At(1).Name("Z"));
            EXPECT_TRUE(Says(a, "V7P_CPM_STATE_DATA: error variable name!")) << a.message;
            EXPECT_EQ(a.code, 3);
        }
}

TEST(Particles, RoadSurfacesAgreeAcrossTheirItems) {
    for (int bytes : {4, 8}) {
        SCOPED_TRACE(bytes);
        Family f(Model(), bytes);
        EXPECT_EQ(f.Ints(V7P_NUM_SEGMENTS_IN_RIGID_ROAD_SURFACE), std::vector<std::int64_t>{7});
        EXPECT_EQ(f.Ints(V7P_MOTION_IN_RIGID_ROAD_SURFACE), std::vector<std::int64_t>{18});
        EXPECT_EQ(f.Ints(V7P_NODE_IDS_IN_RIGID_ROAD_SURFACE),
                  (std::vector<std::int64_t>{101, 102, 103, 104, 105, 106}));
        EXPECT_EQ(f.Reals(V7P_NODE_COORDINATES_IN_RIGID_ROAD_SURFACE, At(-1)).at(4), 511.0);
        EXPECT_EQ(f.Ints(V7P_SURFACE_IDS_IN_RIGID_ROAD_SURFACE), (std::vector<std::int64_t>{7, 8, 9}));
        const zqtest::RoadSurfaceModel road = Model().mesh.roadSurface;
        for (int s = 0; s < 3; ++s) {
            V7P_Parameter p;
            p.isurface = s;
            const auto& nodes = road.surfaces[static_cast<std::size_t>(s)].second;
            // One count, whatever the number of surfaces: sized as the other single counts are.
            EXPECT_EQ(f.reader->GetDataLength(V7P_NUM_SEGMENTS_OF_SURFACE_IN_RIGID_ROAD_SURFACE, p), 0);
            EXPECT_EQ(f.Ints(V7P_NUM_SEGMENTS_OF_SURFACE_IN_RIGID_ROAD_SURFACE, p),
                      std::vector<std::int64_t>{static_cast<std::int64_t>(nodes.size() / 4)});
            EXPECT_EQ(f.Ints(V7P_SEGMENT_CONNECTIVITY_OF_SURFACE_IN_RIGID_ROAD_SURFACE, p),
                      std::vector<std::int64_t>(nodes.begin(), nodes.end()));
            if (bytes == 4) {
                EXPECT_EQ(f.reader->GetDataSegmentOfRoadSurfArray(p).size(), nodes.size() / 4);
            }
        }
        EXPECT_EQ(f.Reals(V7P_RGSURF_STATE_DATA, At(1)), Column(f.state1.roadSurfaceOffset, 18, 1, 0));
        V7P_Parameter p;
        // -1 stands for no surface given and gets code 3, while 3, the first index past the three
        // surfaces, and -4 get code 2 as out of range.
        for (const auto& c : {std::make_pair(-1, 3), std::make_pair(3, 2), std::make_pair(-4, 2)}) {
            p.isurface = c.first;
            EXPECT_EQ(f.Get(V7P_SEGMENT_CONNECTIVITY_OF_SURFACE_IN_RIGID_ROAD_SURFACE, p).code, c.second) << c.first;
        }
    }
}

TEST(Particles, RoadSurfaceRefusalsAndDamagedLists) {
    zqtest::PlotFamilySpec plain;
    Family none(plain, 4);
    EXPECT_TRUE(
        Says(none.Get(V7P_SURFACE_IDS_IN_RIGID_ROAD_SURFACE), "V7P_ID_OF_SURFACE: no road surface data in database"))
        << none.Get(V7P_SURFACE_IDS_IN_RIGID_ROAD_SURFACE).message;
    EXPECT_EQ(none.Get(V7P_SURFACE_IDS_IN_RIGID_ROAD_SURFACE).code, 8);
    // The header counts 6 segments, the surfaces hold 7: the last block runs past the section.
    zqtest::PlotFamilySpec bad = Model();
    bad.mesh.roadSurface.header = {6, 6, 3, 1};
    Family f(bad, 4);
    V7P_Parameter p;
    p.isurface = 2;
    // The family still opens with this header; the refusal comes when the last surface is asked
    // for, even though only its segment count is wanted.
    EXPECT_EQ(f.Get(V7P_NUM_SEGMENTS_OF_SURFACE_IN_RIGID_ROAD_SURFACE, p).code, 6);
}

TEST(Particles, AleFluidWordsOfSolids) {
    zqtest::PlotFamilySpec spec;
    zqtest::MeshModel& m = spec.mesh;
    m.numSolidMats = 2;
    m.elements.aleMaterials = {2};
    // The magnitude gives 2 fluid groups, and the negative sign says that species masses are
    // stored after the dominant material.
    m.controlOverrides[52] = -2;
    m.solidWords = 7 + 6;  // stress, plastic strain, then density, 2 fractions, dominant, 2 masses
    for (int bytes : {4, 8}) {
        SCOPED_TRACE(bytes);
        Family f(spec, bytes);
        EXPECT_EQ(f.Ints(V7P_ALE_NUM_FLUID_GROUP), std::vector<std::int64_t>{2});
        EXPECT_EQ(f.Ints(V7P_ALE_MATERIAL_IDS), std::vector<std::int64_t>{2});
        const std::int64_t s0 = f.state1.solidOffset;
        V7P_Parameter p = At(1);
        p.ipt = 0;
        // Group 2 picks the second fraction, word 9, and the second mass, word 12; density and
        // dominant material have one word whatever the group. Solid 1 starts 13 words after solid
        // 0, so its fraction lies at s0 + 13 + 9 = s0 + 22.
        p.id_fluid_group = 2;
        struct Row {
            int type;
            int word;
        };
        for (const Row& r : {Row{V7P_ALE_DENSITY, 7}, Row{V7P_ALE_VOLUME_FRACTION, 9},
                             Row{V7P_ALE_DOMINANT_MATERIAL, 10}, Row{V7P_ALE_SPECIES_MASS, 12}}) {
            // Solid 0 is of material 1, not ALE.
            const std::vector<double> v = f.Reals(r.type, p);
            ASSERT_EQ(v.size(), 2u) << r.type;
            EXPECT_EQ(v[0], 0.0) << r.type;
            EXPECT_EQ(v[1], static_cast<double>(zqtest::StateValue(0, 1, s0 + 13 + r.word))) << r.type;
        }
        p.id_fluid_group = 3;
        EXPECT_TRUE(Says(f.Get(V7P_ALE_VOLUME_FRACTION, p), "V7P_ALE_VOLUME_FRACTION: id_fluid_group exceeds range!"))
            << f.Get(V7P_ALE_VOLUME_FRACTION, p).message;
        p.id_fluid_group = 0;
        EXPECT_TRUE(Says(f.Get(V7P_ALE_SPECIES_MASS, p), "V7P_ALE_SPECIES_MASS needs fluid group id!"))
            << f.Get(V7P_ALE_SPECIES_MASS, p).message;
        // State 9 is past the last state too, yet the refusal names the fluid group: that check
        // comes before the one on the state's range.
        EXPECT_TRUE(Says(f.Get(V7P_2D_ALE_VOLUME_FRACTION, At(9)), "needs id_fluid_group(starts from 1)"))
            << f.Get(V7P_2D_ALE_VOLUME_FRACTION, At(9)).message;
    }
}

}  // namespace

namespace {

// Want-double on the 4-byte family (widened single answers) equals the 8-byte twin's answers.
TEST(Particles, BothDoubleRoadsAgreeOnEverySection) {
    zqtest::PlotFamilySpec spec = Model();
    spec.mesh.numSolidMats = 2;
    spec.mesh.elements.aleMaterials = {2};
    spec.mesh.controlOverrides[52] = -2;
    spec.mesh.solidWords = 7 + 6;
    Family narrow(spec, 4), wide(spec, 8);
    // Each parameter set is put to every item in the loop below; the names cover variables of DES
    // states, CPM particles, airbag states and airbag geometry.
    std::vector<V7P_Parameter> params = {At(1),           At(1).Name("Radius"), At(2).Des(1).Name("Active DES"),
                                         At(1).Name("Y"), At(1).Name("Dens"),   At(0).Name("Temp")};
    for (int s = 0; s < 3; ++s) {
        V7P_Parameter p = At(1);
        p.isurface = s;
        p.ipt = 0;
        p.id_fluid_group = 1 + s % 2;
        params.push_back(p);
    }
    int compared = 0;
    for (const V7P_Parameter& p : params)
        for (int type = V7P_HAS_DES_DATA; type <= 781; ++type) {
            if (type > V7P_RGSURF_STATE_DATA && type < V7P_ALE_NUM_FLUID_GROUP) continue;
            // Both readers are asked for doubles: the narrow one has to widen its 4-byte words,
            // the wide one finds 8-byte words in its files.
            const Answer a = Ask(*narrow.reader, type, p, true);
            const Answer b = Ask(*wide.reader, type, p, true);
            if (!a.ok || !b.ok) continue;
            EXPECT_EQ(a.bytes, b.bytes) << type;
            ++compared;
        }
    // Items that do not fit a parameter set are skipped above, so this floor makes sure that the
    // loop really compared answers.
    EXPECT_GT(compared, 100);
}

}  // namespace

namespace {

// The integer columns of the particle geometry of a state are those of type code 1, whichever
// column that is: here column 0 is real and column 1 integer, on both double roads.
TEST(Particles, CpmStateGeometryIntegersFollowTheirTypeCodes) {
    zqtest::PlotFamilySpec spec = Model();
    spec.mesh.desCpm.cpmAirbagIds = {2, 1};
    // The integer words can be marked only once their place is known, so a first family is written
    // and opened just to learn where the airbag words of state 1 begin.
    std::int64_t q = 0;
    {
        Family probe(spec, 4);
        q = probe.state1.particleOffset;
    }
    // With 2 airbags of 2 words, only q + 1 and q + 3, the "Dens" words, are planted as integers.
    // This has to match type code 1 above, or the reader would take the bits of a real for an
    // integer.
    spec.mesh.stateIntWord = [q](int, std::int64_t w) { return w >= q && w < q + 4 && (w - q) % 2 == 1; };
    Family narrow(spec, 4), wide(spec, 8);
    const Answer a = Ask(*narrow.reader, V7P_CPM_STATE_GEOM_ALL_DATA, At(1), true);
    const Answer b = Ask(*wide.reader, V7P_CPM_STATE_GEOM_ALL_DATA, At(1), true);
    ASSERT_TRUE(a.ok && b.ok) << a.message << b.message;
    // The item for the whole section returns doubles for both columns, the integer one included,
    // so its 4 words compare as 4 reals.
    EXPECT_EQ(zqparticles::RealWords(a, true), Column(q, 4, 1, 0));
    EXPECT_EQ(zqparticles::RealWords(b, true), Column(q, 4, 1, 0));
    // The named integer column comes back as 8-byte integers, the real one as doubles.
    for (Family* f : {&narrow, &wide}) {
        const Answer dens = Ask(*f->reader, V7P_CPM_STATE_GEOM_DATA, At(1).Name("Dens"), true);
        // Two airbags at 8 bytes each; asserted because the copy below takes 16 bytes.
        ASSERT_EQ(dens.bytes.size(), 16u) << dens.message;
        std::int64_t v[2];
        std::memcpy(v, dens.bytes.data(), 16);
        EXPECT_EQ(v[0], static_cast<std::int64_t>(zqtest::StateValue(0, 1, q + 1)));
        EXPECT_EQ(v[1], static_cast<std::int64_t>(zqtest::StateValue(0, 1, q + 3)));
        EXPECT_EQ(zqparticles::RealWords(Ask(*f->reader, V7P_CPM_STATE_GEOM_DATA, At(1).Name("Pres"), true), true),
                  Column(q, 2, 2, 0));
    }
}

}  // namespace
