// Sound families that were once refused or answered past their length: domains whose node ids are
// fewer than their node count, discrete-element part variables in the geometry one of which the
// lists leave out, the thick-shell domain flag asked in double precision, and a domain's stored
// energy group count. Each answers its planted values, exactly its length times its width, in
// single and double precision on 4- and 8-byte families.

#include "item_family.h"
#include "fixtures/damage_recipes.h"
#include "fixtures/particle_sections_family.h"

#include <gtest/gtest.h>

#include <zqreader/datatypes.h>
#include <zqreader/v7plotreader.h>

#include <cstring>
#include <string>
#include <vector>

using namespace zqtest;

namespace {

enum { kVolume, kSurface, kAxisymmetricSurface, kRadiation };
constexpr int kStates = 3;

std::string WriteShortLists(const TempDir& dir, int wordBytes) {
    PlotFamilySpec spec;
    spec.format.wordBytes = wordBytes;
    spec.mesh.numStates = kStates;
    AddMultisolver(spec.mesh, ShortNodeListModel());
    const std::string path = dir.file("short" + std::to_string(wordBytes) + ".v7p");
    WritePlotFamily(spec, path);
    return path;
}

// The room's bytes as integers of the answer's width (1: flag bytes).
std::vector<long long> Ints(const std::vector<unsigned char>& bytes, std::size_t width) {
    std::vector<long long> out;
    for (std::size_t at = 0; at + width <= bytes.size(); at += width) {
        if (width == 8) {
            std::int64_t v;
            std::memcpy(&v, bytes.data() + at, 8);
            out.push_back(v);
        } else if (width == 4) {
            std::int32_t v;
            std::memcpy(&v, bytes.data() + at, 4);
            out.push_back(v);
        } else {
            out.push_back(bytes[at]);
        }
    }
    return out;
}

// Asks in exactly the room the reader states and checks that the answer fills it whole with
// `values` (records of `width` bytes each, as integers) and writes nothing past it.
void ExpectAnswer(V7plotReader& reader, V7P_DataType type, const V7P_Parameter& p, bool wide, std::size_t width,
                  long long length, const std::vector<long long>& values) {
    EXPECT_EQ(reader.GetDataLength(type, p), length);
    const std::size_t room = StatedRoom(reader, type, p, wide);
    EXPECT_EQ(room, values.size() * width);
    const RoomAnswer got = AskInRoom(reader, type, p, room, wide);
    ASSERT_EQ(got.outcome, 1) << got.text;
    EXPECT_EQ(JudgeRoom(got, 6), "");
    EXPECT_EQ(Ints(got.answer, width), values);
}

// The ICFD surface lists 4 + ist of the 7 + ist nodes of its volume; the two-dimensional
// axisymmetric surface lists 4 + ist nodes while its node count word says 7. Each answers the ids
// it lists, every state, and its length says as many.
TEST(SoundShapes, NodeIdsShorterThanTheNodeCount) {
    TempDir dir;
    const MultisolverModel ms = ShortNodeListModel();
    for (int wordBytes : {4, 8}) {
        V7plotReader reader(WriteShortLists(dir, wordBytes).c_str(), "v7plot");
        for (bool wide : {false, true}) {
            const std::size_t width = wide ? 8 : 4;
            for (int ist = 0; ist < kStates; ++ist) {
                SCOPED_TRACE(std::to_string(wordBytes) + (wide ? " double" : " single") + " state " +
                             std::to_string(ist));
                const V7P_Parameter surface = At(ist).Multisolver(kSurface);
                const V7P_Parameter axisymmetric = At(ist).Multisolver(kAxisymmetricSurface);
                // A surface's node count is its volume's (its coordinates are the volume's); the
                // axisymmetric surface's is the ids it lists, not its count word.
                EXPECT_EQ(reader.GetDataInt(V7P_MS_DOMAIN_NUM_NODE_IN_STATE, surface), 7 + ist);
                EXPECT_EQ(reader.GetDataInt(V7P_MS_DOMAIN_NUM_NODE_IN_STATE, axisymmetric), 4 + ist);
                std::vector<long long> surfaceIds, axisymmetricIds;
                for (int i = 0; i < 4 + ist; ++i) {
                    surfaceIds.push_back(MsSurfaceNode(ms.domains[kSurface], i));
                    axisymmetricIds.push_back(MsUserNode(ms.domains[kAxisymmetricSurface], kAxisymmetricSurface, i));
                }
                for (V7P_DataType type : {V7P_MS_DOMAIN_NODE_IDS, V7P_MS_DOMAIN_NODE_IDS_IN_STATE}) {
                    SCOPED_TRACE(type);
                    ExpectAnswer(reader, type, surface, wide, width, 4 + ist, surfaceIds);
                    ExpectAnswer(reader, type, axisymmetric, wide, width, 4 + ist, axisymmetricIds);
                }
                // The surface's own list items answer the same list.
                ExpectAnswer(reader, V7P_MS_DOMAIN_NODE_IDS_ON_SURFACE_IN_STATE, surface, wide, width, 4 + ist,
                             surfaceIds);
            }
        }
    }
}

// "Cosine_" is counted by no list: the part-variable count of the geometry says the two records
// its list writes, group -1 and 0 alike.
TEST(SoundShapes, DesPartVariablesOfTheGeometry) {
    TempDir dir;
    for (int wordBytes : {4, 8}) {
        const std::string path = dir.file("des" + std::to_string(wordBytes) + ".v7p");
        WritePlotFamily(DesPartVariablesFamily(wordBytes), path);
        V7plotReader reader(path.c_str(), "v7plot");
        for (bool wide : {false, true}) {
            for (int ides : {-1, 0}) {
                SCOPED_TRACE(std::to_string(wordBytes) + (wide ? " double" : " single") + " ides " +
                             std::to_string(ides));
                const V7P_Parameter p = At(0).Des(ides);
                const std::size_t kind = wide ? 8 : 4, record = kind + 16;
                EXPECT_EQ(reader.GetDataLength(V7P_DES_PART_VAR_LIST_IN_GEOM, p), 2);
                EXPECT_EQ(StatedRoom(reader, V7P_DES_PART_VAR_LIST_IN_GEOM, p, wide), 2 * record);
                const RoomAnswer got = AskInRoom(reader, V7P_DES_PART_VAR_LIST_IN_GEOM, p, 2 * record, wide);
                ASSERT_EQ(got.outcome, 1) << got.text;
                EXPECT_EQ(JudgeRoom(got, 6), "");
                // Code 84 names no kind (0), code 12 a kind of 2.
                const struct {
                    long long kind;
                    const char* name;
                } planted[] = {{0, "Cnt"}, {2, "PMass"}};
                for (std::size_t r = 0; r < 2; ++r) {
                    const unsigned char* at = got.answer.data() + r * record;
                    std::vector<unsigned char> head(at, at + kind);
                    EXPECT_EQ(Ints(head, kind), std::vector<long long>{planted[r].kind}) << r;
                    char name[16];
                    std::memcpy(name, at + kind, 16);
                    EXPECT_EQ(std::string(name, strnlen(name, 16)), planted[r].name) << r;
                    EXPECT_EQ(std::vector<char>(name + strlen(planted[r].name), name + 16),
                              std::vector<char>(16 - strlen(planted[r].name), '\0'));
                }
                // The other lists keep their counts and records whole.
                for (V7P_DataType list : {V7P_DES_ELEM_VAR_LIST_IN_GEOM, V7P_DES_PART_VAR_LIST_IN_STATE,
                                          V7P_DES_ELEM_VAR_LIST_IN_STATE}) {
                    const long long n = reader.GetDataLength(list, p);
                    EXPECT_GT(n, 0) << list;
                    EXPECT_EQ(JudgeRoom(AskInRoom(reader, list, p, static_cast<std::size_t>(n) * record, wide), 6), "")
                        << list;
                }
            }
        }
    }
}

// The thick-shell domain flag is a flag byte in both precisions: its room says one byte, and one
// byte 0 is written.
TEST(SoundShapes, ThickShellDomainFlagIsOneByteInBothPrecisions) {
    TempDir dir;
    for (int wordBytes : {4, 8}) {
        V7plotReader reader(WriteShortLists(dir, wordBytes).c_str(), "v7plot");
        for (bool wide : {false, true})
            for (const V7P_Parameter& p : {V7P_Parameter(), static_cast<V7P_Parameter>(At(1).Multisolver(kSurface))}) {
                SCOPED_TRACE(std::to_string(wordBytes) + (wide ? " double" : " single"));
                ExpectAnswer(reader, V7P_MS_DOMAIN_IS_TSHELL, p, wide, 1, 0, {0});
            }
    }
}

// The energy group count is the count word the radiation domain stores before its group node
// list (3 here, sizing a list of 4); a domain that stores none is refused (code 8).
TEST(SoundShapes, EnergyGroupCountIsTheStoredWord) {
    TempDir dir;
    for (int wordBytes : {4, 8}) {
        V7plotReader reader(WriteShortLists(dir, wordBytes).c_str(), "v7plot");
        for (bool wide : {false, true}) {
            SCOPED_TRACE(std::to_string(wordBytes) + (wide ? " double" : " single"));
            const std::size_t width = wide ? 8 : 4;
            const V7P_Parameter radiation = At(0).Multisolver(kRadiation);
            ExpectAnswer(reader, V7P_MS_NUMBER_OF_ENERGY_GROUPS, radiation, wide, width, 0, {3});
            ExpectAnswer(reader, V7P_MS_ARRAY_ENERGY_GROUP_NODES, radiation, wide, width, 4, {0, 1, 2, 3});
            const RoomAnswer none = AskInRoom(reader, V7P_MS_NUMBER_OF_ENERGY_GROUPS, At(0).Multisolver(kVolume),
                                              width, wide);
            EXPECT_EQ(none.outcome, -1);
            EXPECT_EQ(none.code, 8) << none.text;
            EXPECT_TRUE(none.untouched);
        }
    }
}

}  // namespace
