// Details of the layout a reader must get right on every family: part-tree items on a family
// without a part tree, raw particle names of 8-byte families, the trailer's integer words in
// either encoding, and the keyword-deck extract written by readers opening at once.

#include "plotcore_test_util.h"

#include <zqreader/datatypes.h>
#include <zqreader/records.h>

#include <dirent.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

using namespace plotcore_test;

class LayoutDetails : public InTempDir {};

// Without a part tree the items answer an empty tree and read nothing, also where the geometry
// ends its member.
TEST_F(LayoutDetails, PartTreeItemsWithoutAPartTree) {
    struct Case {
        const char* name;
        bool extraWords;
        bool geometryEndsMember;
    };
    const Case cases[] = {{"no extra words", false, false},
                          {"extra word 77 is 0", true, false},
                          {"no extra words, geometry ends its member", false, true},
                          {"extra word 77 is 0, geometry ends its member", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zqtest::PlotFamilySpec spec;
        if (c.extraWords) spec.mesh.extraControlWords.assign(14, 0);
        if (c.geometryEndsMember) spec.geometryMemberBytes = 4 * zqtest::GeometryWordCount(spec.mesh);
        const std::string name = std::string("pt") + (c.extraWords ? "x" : "") + (c.geometryEndsMember ? "m" : "");
        Write(spec, name);
        V7plotReaderImpRaw r(Base(name), zqextract::PlotItems());
        int32_t vars[3] = {-7, -7, -7};
        r.GetData(V7P_PART_TREE_VARS_LIST, reinterpret_cast<char*>(vars), V7P_Parameter(), false);
        EXPECT_EQ(vars[0], 0);
        EXPECT_EQ(vars[1], 0);
        EXPECT_EQ(vars[2], 0);
        int32_t d = -7;
        r.GetData(V7P_NUM_PART_TREE_DATA, reinterpret_cast<char*>(&d), V7P_Parameter(), false);
        EXPECT_EQ(d, 0);
        int32_t data[4] = {-7, -7, -7, -7};
        r.GetData(V7P_PART_TREE_DATA, reinterpret_cast<char*>(data), V7P_Parameter(), false);
        EXPECT_EQ(data[0], -7);
    }
}

// Raw particle names: side by side in every word size, the 8-byte family's skipped entries after
// each list; the geometry walk lands on the node coordinates and the states after it.
TEST_F(LayoutDetails, ParticleNamesOfEveryWordSize) {
    for (int wordBytes : {4, 8}) {
        for (bool big : {false, true}) {
            SCOPED_TRACE(std::to_string(wordBytes) + (big ? " big" : " little"));
            zqtest::PlotFamilySpec spec;
            spec.format.wordBytes = wordBytes;
            spec.format.bigEndian = big;
            spec.mesh.numStates = 3;
            zqtest::ParticleModel& p = spec.mesh.particles;
            p.airbags = 2;
            p.particles = 5;
            p.geomVars = {"GEOMA", "GEOMB"};
            p.particleVars = {"PVAR1", "PVAR2", "PVAR3"};
            p.airbagVars = {"BAGVOL"};
            const std::string name = "pn" + std::to_string(wordBytes) + (big ? "b" : "l");
            Write(spec, name);
            V7plotReaderImpRaw r(Base(name), zqextract::PlotItems());
            ASSERT_TRUE(r.hasParticleInfo);
            const ParticleInfo& info = r.particleInfo;
            ASSERT_EQ(info.geomVars.size(), 2u);
            ASSERT_EQ(info.particleVars.size(), 3u);
            ASSERT_EQ(info.airbagVars.size(), 1u);
            EXPECT_STREQ(info.geomVars[1].name, "GEOMB   ");
            EXPECT_STREQ(info.particleVars[0].name, "PVAR1   ");
            EXPECT_STREQ(info.particleVars[2].name, "PVAR3   ");
            EXPECT_STREQ(info.airbagVars[0].name, "BAGVOL  ");
            EXPECT_EQ(info.particleVars[1].id, 201);
            EXPECT_EQ(r.stateRecords[0].geomDataStart, 4 * zqtest::GeometryDataStartWord(spec.mesh));
            ASSERT_EQ(r.numStates, 3);
            EXPECT_EQ(r.stateSize, 4 * zqtest::StateWordCount(spec.mesh));
            for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(r.stateRecords[i].time, zqtest::StateTime(i));
        }
    }
}

// A family that stores integers as floats may write the trailer's code, count and id words as
// plain integers or as floats: either way every title is read.
TEST_F(LayoutDetails, TrailerIntegersInEitherEncoding) {
    for (int wordBytes : {4, 8}) {
        for (bool plain : {false, true}) {
            SCOPED_TRACE(std::to_string(wordBytes) + (plain ? " plain" : " float"));
            zqtest::PlotFamilySpec spec;
            spec.format.wordBytes = wordBytes;
            spec.format.intsAsFloats = true;
            spec.trailer.present = true;
            spec.trailer.plainIntegers = plain;
            spec.trailer.partTitles = {{7, "PART SEVEN"}, {123456, "PART BIG"}};
            spec.trailer.hasHeaderTitle = true;
            spec.trailer.headerTitle = "ENCODED";
            spec.trailer.hasKeywordDeck = true;
            spec.trailer.keywordDeck = {"*KEYWORD", "*NODE"};
            const std::string name = "te" + std::to_string(wordBytes) + (plain ? "p" : "f");
            Write(spec, name);
            V7plotReaderImpRaw r(Base(name), zqextract::PlotItems());
            ASSERT_EQ(r.numPartTitles, 2);
            EXPECT_EQ(r.partTitles[0].id, 7);
            EXPECT_EQ(r.partTitles[1].id, 123456);
            EXPECT_EQ(std::string(r.partTitles[1].name).substr(0, 8), "PART BIG");
            EXPECT_EQ(r.hasHeaderTitle, 1);
            EXPECT_EQ(std::string(r.headerTitle).substr(0, 7), "ENCODED");
            EXPECT_EQ(r.deckWritten, 1);
            EXPECT_EQ(r.numStates, 3);
        }
    }
}

// Readers opening deck families on two threads at once: the extract is always one whole deck,
// and no temporary file stays behind.
TEST_F(LayoutDetails, DeckExtractOfReadersOpeningAtOnce) {
    std::string expected[2];
    for (int k = 0; k < 2; ++k) {
        zqtest::PlotFamilySpec spec;
        spec.trailer.present = true;
        spec.trailer.hasKeywordDeck = true;
        std::ostringstream text;
        for (int line = 0; line < 200 + 50 * k; ++line) {
            spec.trailer.keywordDeck.push_back("*DECK" + std::to_string(k) + " LINE " + std::to_string(line));
            text << spec.trailer.keywordDeck.back() << "\n";
        }
        text << "*END\n";
        expected[k] = text.str();
        Write(spec, "deck" + std::to_string(k));
    }
    auto whole = [&] {
        std::ifstream in("v7prop_ascii.k");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < 2; ++k)
        threads.emplace_back([&, k] {
            for (int i = 0; i < 25; ++i) {
                try {
                    V7plotReaderImpRaw r(Base("deck" + std::to_string(k)), zqextract::PlotItems());
                    if (r.deckWritten != 1) ++failures;
                } catch (...) {
                    ++failures;
                }
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    const std::string text = whole();
    EXPECT_TRUE(text == expected[0] || text == expected[1]) << text.size() << " bytes";
    DIR* d = opendir(".");
    ASSERT_NE(d, nullptr);
    int files = 0;
    while (dirent* e = readdir(d))
        if (std::string(e->d_name).rfind("v7prop_ascii.k", 0) == 0) ++files;
    closedir(d);
    EXPECT_EQ(files, 1);
}
