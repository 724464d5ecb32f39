// Whatever words a file holds, a part's answer is the whole model's records of the part, and a
// measure is what the stored values give: whether a layer wrote a buffer is known from its record
// of the stores, never from the values found there. Planted words (NaN payloads among them, and
// zeros) in the node coordinates, the node velocities and the shell stresses of a state whose
// block runs from the base into the next member, where no layer streams it.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fixtures/element_family.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/user_ids.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/derived/part_types.h"

namespace {

// A strip of 24 four-node shells in three parts of 8 (shell i holds nodes 2i+1, 2i+2, 2i+4, 2i+3:
// node 1 is shell 0's alone), and one solid of its own nodes 51-58 in a fourth part.
constexpr int kShells = 24;
constexpr int kNodes = 58;
constexpr int kPlantedState = 1;

enum class Place { kNone, kCoordinates, kVelocities, kStresses };

float Word(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

zqfix::ElementFamilySpec Spec(Place place, std::uint32_t payload) {
    zqfix::ElementFamilySpec s;
    s.numStates = 2;
    s.numNodes = kNodes;
    s.nodeFlags[1] = 1;  // velocities
    s.numShells = kShells;
    s.shellPoints = 3;
    s.shellWords = 3 * 7;  // six stresses and the plastic strain a point
    for (int e = 0; e < kShells; ++e) s.shellMats.push_back(1 + e / 8);
    s.numSolids = 1;
    s.solidWords = 7;
    s.solidMats = {4};
    s.node = [](int cls, int e, int k) -> std::int32_t {
        if (cls == zqfix::kSolid) return 51 + k;
        static const int kCorner[4] = {1, 2, 4, 3};
        return k < 4 ? 2 * e + kCorner[k] : 0;
    };
    // Node words: coordinates (words 1 to 3N), then velocities.
    s.nodeWord = [place, payload](int ist, std::int64_t w) {
        const bool node1 = (place == Place::kCoordinates && w <= 3) ||
                           (place == Place::kVelocities && w > 3 * kNodes && w <= 3 * kNodes + 3);
        if (ist == kPlantedState && node1) return Word(payload);
        return float(w) * 0.5f + float(ist) * 0.25f + float(w % 7) * 0.125f;
    };
    // The stresses of the first and the last shell, at every point.
    s.stateWord = [place, payload](int ist, int cls, int elem, int word) {
        if (ist == kPlantedState && place == Place::kStresses && cls == zqfix::kShell &&
            (elem == 0 || elem == kShells - 1) && word % 7 < 6)
            return Word(payload);
        return float((elem * 7 + word * 13 + ist * 5 + cls) % 211 - 105) * 0.5f + float(word);
    };
    return s;
}

std::string Write(const zqtest::TempDir& dir, const std::string& name, Place place, std::uint32_t payload) {
    zqtest::PlotFamilySpec plot = zqfix::ToPlotFamily(Spec(place, payload));
    plot.straddleState = kPlantedState;  // the state runs on into member 01, in its shell block
    plot.mesh.userNumbers = zqtest::SequentialUserIds(plot.mesh);  // part k has the id k
    const std::string base = dir.file(name);
    zqtest::WritePlotFamily(plot, base);
    return base;
}

// The items asked: every node item and every shell and solid element item that a part cuts.
struct Item {
    V7P_DataType type;
    bool node;
    zqreader::ElementKind cls;
    int recordBytes;
};

std::vector<Item> Items() {
    std::vector<Item> items;
    for (int value = 0; value <= 928; ++value) {
        const zqreader::DataTypeRow* row = zqreader::CatalogRow(value);
        if (row == nullptr) continue;
        if (row->cut == zqreader::Cut::Node && row->length == V7P_NUM_NODES)
            items.push_back({static_cast<V7P_DataType>(value), true, zqreader::kinds::None,
                             zqderived::NodeRecordBytes(value)});
        if (row->cut == zqreader::Cut::Element && !zqderived::IsCountType(value) &&
            ((row->elementClass == zqreader::kinds::Shell && row->length == V7P_NUM_SHELL) ||
             (row->elementClass == zqreader::kinds::Solid && row->length == V7P_NUM_SOLID)))
            items.push_back({static_cast<V7P_DataType>(value), false, row->elementClass,
                             zqderived::ElementRecordBytes(value)});
    }
    return items;
}

struct Answer {
    std::optional<std::vector<char>> bytes;  // none: refused
    int code = 0;
    std::string text;
};

Answer Ask(V7plotReader& r, V7P_DataType type, const V7P_Parameter& p, int recordBytes) {
    Answer a;
    try {
        std::vector<char> out(static_cast<size_t>(r.GetDataLength(type, p)) * static_cast<size_t>(recordBytes));
        if (r.GetData(type, out.data(), p, false)) a.bytes = out;
    } catch (const V7plotException& e) {
        a.code = e.GetCode();
        a.text = e.what();
    }
    return a;
}

std::vector<char> Pick(const std::vector<char>& whole, const std::vector<int>& records, int recordBytes) {
    std::vector<char> out;
    for (int k : records) {
        const auto at = whole.begin() + static_cast<std::ptrdiff_t>(k) * recordBytes;
        out.insert(out.end(), at, at + recordBytes);
    }
    return out;
}

// The records of a part (0-based: node numbers less one, element positions in their class).
std::vector<int> Records(const Item& item, int part) {
    std::vector<int> out;
    if (item.node) {
        if (part == 3)
            for (int n = 51; n <= 58; ++n) out.push_back(n - 1);
        else
            for (int n = 16 * part + 1; n <= 16 * part + 18; ++n) out.push_back(n - 1);
    } else if (item.cls == zqreader::kinds::Shell && part < 3) {
        for (int e = 8 * part; e < 8 * part + 8; ++e) out.push_back(e);
    } else if (item.cls == zqreader::kinds::Solid && part == 3) {
        out.push_back(0);
    }
    return out;
}

// The records the planted words reach: node 1 and shell 0 (its nodes), or the two shells.
std::set<int> Reached(const Item& item, Place place) {
    if (place == Place::kStresses) return item.cls == zqreader::kinds::Shell ? std::set<int>{0, kShells - 1} : std::set<int>{};
    if (item.cls == zqreader::kinds::Solid) return {};
    return {0};
}

TEST(PlantedWords, APartsAnswersAndMeasuresAreTheWholeModelsWhateverTheFileHolds) {
    zqtest::TempDir dir{"planted-words"};
    const std::vector<Item> items = Items();
    V7plotReader clean(Write(dir, "clean", Place::kNone, 0).c_str(), "v7plot");
    clean.SetMessageLevel(V7P_MESSAGE_NORMAL);
    V7P_Parameter whole;
    whole.ist = kPlantedState;
    whole.ipt = 0;

    const std::uint32_t payloads[] = {0x7fc0dead, 0x00000000, 0x7fc00000, 0xffffffff, 0x7f800001};
    int family = 0;
    std::set<int> answered;
    for (Place place : {Place::kCoordinates, Place::kVelocities, Place::kStresses})
        for (std::uint32_t payload : payloads) {
            const std::string what = "place " + std::to_string(static_cast<int>(place)) + " payload " +
                                     std::to_string(payload);
            V7plotReader r(Write(dir, "planted" + std::to_string(family++), place, payload).c_str(), "v7plot");
            r.SetMessageLevel(V7P_MESSAGE_NORMAL);
            for (const Item& item : items) {
                const std::string name = what + " type " + std::to_string(item.type);
                const Answer planted = Ask(r, item.type, whole, item.recordBytes);
                const Answer reference = Ask(clean, item.type, whole, item.recordBytes);
                ASSERT_EQ(planted.bytes.has_value(), reference.bytes.has_value()) << name;
                EXPECT_EQ(planted.code, reference.code) << name;
                if (!planted.bytes) continue;
                answered.insert(item.type);
                // The records the planted words do not reach are the clean family's.
                const std::vector<char>& got = *planted.bytes;
                ASSERT_EQ(got.size(), reference.bytes->size()) << name;
                const std::set<int> reached = Reached(item, place);
                for (size_t k = 0; k * item.recordBytes < got.size(); ++k)
                    if (reached.count(static_cast<int>(k)) == 0)
                        EXPECT_EQ(std::memcmp(got.data() + k * item.recordBytes,
                                              reference.bytes->data() + k * item.recordBytes, item.recordBytes),
                                  0)
                            << name << " record " << k;
                // Each part, and a set of two, is the whole model's records of its elements or nodes.
                for (int part = 0; part < 4; ++part) {
                    const std::vector<int> records = Records(item, part);
                    if (records.empty()) continue;
                    V7P_Parameter p = whole;
                    p.ipart = part;
                    const Answer cut = Ask(r, item.type, p, item.recordBytes);
                    ASSERT_TRUE(cut.bytes.has_value()) << name << " part " << part << ": " << cut.text;
                    EXPECT_EQ(*cut.bytes, Pick(got, records, item.recordBytes)) << name << " part " << part;
                }
                if (!item.node && item.cls != zqreader::kinds::Shell) continue;
                V7P_Parameter set = whole;
                set.ipart_set = {1, 3};
                std::vector<int> records = Records(item, 0);
                for (int k : Records(item, 2))
                    if (!item.node || records.back() < k) records.push_back(k);
                const Answer cut = Ask(r, item.type, set, item.recordBytes);
                ASSERT_TRUE(cut.bytes.has_value()) << name << " set: " << cut.text;
                EXPECT_EQ(*cut.bytes, Pick(got, records, item.recordBytes)) << name << " set";
            }
        }
    // The items of the examples are among those judged.
    for (int type : {V7P_NODE_COORDINATES, V7P_NODE_DISPLACEMENTS, V7P_NODE_VELOCITIES, V7P_SHELL_ELEMENT_CENTROID,
                     V7P_SOLID_ELEMENT_CENTROID, V7P_SHELL_STRESS, V7P_SHELL_VON_MISES_STRESS,
                     V7P_SHELL_1ST_PRINCIPAL_STRESS, V7P_SHELL_TRESCA_STRESS, V7P_SHELL_INFINITESIMAL_STRAIN})
        EXPECT_EQ(answered.count(type), 1u) << type;
}

}  // namespace
