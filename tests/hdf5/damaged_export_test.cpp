// Damaged exports: every answer is sized from the dataset the file holds and checked against the
// count items before anything is allocated or read; a disagreement is refused with code 2, never
// answered short or padded with zeros.
#include "hdf5_test_util.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/hdf5_file_builder.h"
#include "fixtures/largest_allocation.h"
#include "fixtures/request_params.h"
#include "fixtures/temp_dir.h"
#include "fixtures/failure.h"
#include "hdf5_samples.h"
#include "fixtures/sound_shapes.h"

namespace {

using zqtest::LargestAllocation;

using zqtest::At;

// The library's writes on an exported file, for the damages below.
class Damage {
public:
    explicit Damage(const std::string& path) {
        H5Eget_auto2(H5E_DEFAULT, &func_, &data_);
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
        file_ = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
        EXPECT_GE(file_, 0) << path;
    }
    ~Damage() {
        H5Fclose(file_);
        H5Eset_auto2(H5E_DEFAULT, func_, data_);
    }

    void SetInt(const std::string& object, const std::string& name, int value) {
        Retype(object, name, H5T_NATIVE_INT, &value);
    }
    // The attribute again, as one value of another type (zero bytes unless given).
    void Retype(const std::string& object, const std::string& name, hid_t type, const void* value = nullptr) {
        EXPECT_GE(H5Adelete_by_name(file_, object.c_str(), name.c_str(), H5P_DEFAULT), 0) << name;
        const hsize_t one = 1;
        hid_t space = H5Screate_simple(1, &one, nullptr);
        hid_t a =
            H5Acreate_by_name(file_, object.c_str(), name.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        const char zero[16] = {};
        EXPECT_GE(H5Awrite(a, type, value != nullptr ? value : zero), 0) << name;
        H5Aclose(a);
        H5Sclose(space);
    }
    // Control word `word` of the export's control words (4-byte words kept as float bits).
    void SetControlWord(int word, std::int32_t value) {
        hid_t d = H5Dopen2(file_, "global/V7P_CONTROL", H5P_DEFAULT);
        std::int32_t words[64] = {};
        EXPECT_GE(H5Dread(d, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, words), 0);
        words[word] = value;
        EXPECT_GE(H5Dwrite(d, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, words), 0);
        H5Dclose(d);
    }
    void Remove(const std::string& path) { EXPECT_GE(H5Ldelete(file_, path.c_str(), H5P_DEFAULT), 0) << path; }
    void RemoveAttribute(const std::string& object, const std::string& name) {
        EXPECT_GE(H5Adelete_by_name(file_, object.c_str(), name.c_str(), H5P_DEFAULT), 0) << name;
    }
    // The dataset at path again, with these dimensions and element type; written unless `stored` is false.
    void Replace(const std::string& path, std::vector<hsize_t> dims, hid_t type, bool stored = true) {
        H5Ldelete(file_, path.c_str(), H5P_DEFAULT);
        hid_t space = H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr);
        hid_t d = H5Dcreate2(file_, path.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        hsize_t n = 1;
        for (hsize_t k : dims) n *= k;
        if (stored) {
            std::vector<double> values(n, 1.0);
            H5Dwrite(d, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
        }
        H5Dclose(d);
        H5Sclose(space);
    }

private:
    hid_t file_ = -1;
    H5E_auto2_t func_ = nullptr;
    void* data_ = nullptr;
};

// The builder's default mesh (12 nodes, 2 solids, 1 thick shell, 2 beams, 3 shells, 3 states)
// with user ids.
zqtest::PlotFamilySpec Family() {
    zqtest::PlotFamilySpec spec = hdf5_test::FamilyWithIds();
    spec.mesh.shellIpt = 1;
    zqtest::FitRecordWords(spec.mesh);
    return spec;
}

struct Export {
    zqtest::TempDir dir{"hdf5_damaged"};
    std::string path = zqtest::ExportPlotFamily(Family(), dir.path(), false, false, 0.0f);
};

struct Case {
    const char* what;
    std::function<void(Damage&)> damage;
    std::function<void(V7plotReader&)> ask;
};

const std::vector<Case>& Cases() {
    const auto thickness = [](V7plotReader& r) { r.GetDataFloatArray(V7P_SHELL_THICKNESS, At(1)); };
    const auto shells = [](V7plotReader& r) { r.GetDataShellArray(At(0)); };
    static const std::vector<Case> cases = {
        {"shell count set huge", [](Damage& d) { d.SetInt("states/0", "V7P_NUM_SHELL", 0x20000015); }, thickness},
        {"shell count one more than the shells", [](Damage& d) { d.SetInt("states/0", "V7P_NUM_SHELL", 4); },
         thickness},
        {"shell count one less than the shells", [](Damage& d) { d.SetInt("states/0", "V7P_NUM_SHELL", 2); }, shells},
        {"node count negative", [](Damage& d) { d.SetInt("states/0", "V7P_NUM_NODES", -5); },
         [](V7plotReader& r) { r.GetDataInt(V7P_NUM_NODES, At(0)); }},
        {"state count huge", [](Damage& d) { d.SetInt("global", "V7P_NUM_STATES", 0x7fffffff); },
         [](V7plotReader& r) { r.GetDataFloatArray(V7P_TIMES, At(0)); }},
        {"count attribute a float", [](Damage& d) { d.Retype("states/0", "V7P_NUM_SHELL", H5T_NATIVE_FLOAT); },
         thickness},
        {"count attribute 8 bytes of text",
         [](Damage& d) {
             hid_t text = H5Tcopy(H5T_C_S1);
             H5Tset_size(text, 8);
             d.Retype("states/0", "V7P_NUM_SHELL", text);
             H5Tclose(text);
         },
         thickness},
        {"value dataset shorter than its count",
         [](Damage& d) { d.Replace("states/1/V7P_SHELL_THICKNESS", {2}, H5T_NATIVE_FLOAT); }, thickness},
        {"value dataset of rank 2",
         [](Damage& d) {
             d.Replace("states/1/V7P_SHELL_THICKNESS", {3, 1}, H5T_NATIVE_FLOAT);
         },
         thickness},
        {"value dataset of integers", [](Damage& d) { d.Replace("states/1/V7P_SHELL_THICKNESS", {3}, H5T_NATIVE_INT); },
         thickness},
        {"value dataset of 16-byte reals",
         [](Damage& d) { d.Replace("states/1/V7P_SHELL_THICKNESS", {3}, H5T_NATIVE_LDOUBLE); }, thickness},
        {"value dataset never stored",
         [](Damage& d) { d.Replace("states/1/V7P_SHELL_THICKNESS", {3}, H5T_NATIVE_FLOAT, false); }, thickness},
        {"id dataset of reals", [](Damage& d) { d.Replace("states/0/V7P_SHELL_IDS", {3}, H5T_NATIVE_FLOAT); },
         [](V7plotReader& r) { r.GetDataIntArray(V7P_SHELL_IDS, At(0)); }},
        {"connectivity shorter than its count",
         [](Damage& d) { d.Replace("states/0/V7P_SHELL_CONNECTIVITY_MAT", {10}, H5T_NATIVE_FLOAT); }, shells},
        {"connectivity of a huge extent never stored",
         [](Damage& d) { d.Replace("states/0/V7P_SHELL_CONNECTIVITY_MAT", {1u << 28}, H5T_NATIVE_FLOAT, false); },
         shells},
        // Items whose flag and count the file keeps, without their dataset.
        {"id dataset gone", [](Damage& d) { d.Remove("states/0/V7P_SHELL_IDS"); },
         [](V7plotReader& r) { r.GetDataIntArray(V7P_SHELL_IDS, At(2)); }},
        {"times gone", [](Damage& d) { d.Remove("global/V7P_TIMES"); },
         [](V7plotReader& r) { r.GetDataFloatArray(V7P_TIMES, At(0)); }},
        {"connectivity gone", [](Damage& d) { d.Remove("states/0/V7P_SHELL_CONNECTIVITY_MAT"); }, shells},
        // Results of a state whose flag the file keeps true, at a point and surface it declares.
        {"thickness gone", [](Damage& d) { d.Remove("states/1/V7P_SHELL_THICKNESS"); }, thickness},
        {"stress of a point gone", [](Damage& d) { d.Remove("states/2/V7P_SOLID_STRESS_IPT_0"); },
         [](V7plotReader& r) { r.GetDataTensorArray(V7P_SOLID_STRESS, At(2, 0)); }},
        {"outer surface strain gone", [](Damage& d) { d.Remove("states/1/V7P_SHELL_STRAIN_IPT_2"); },
         [](V7plotReader& r) { r.GetDataTensorArray(V7P_SHELL_STRAIN, At(1, 2)); }},
        // Node vectors, whose flags the file does not keep but its control words decide.
        {"coordinates gone", [](Damage& d) { d.Remove("states/1/V7P_NODE_COORDINATES"); },
         [](V7plotReader& r) { r.GetDataVectorArray(V7P_NODE_COORDINATES, At(1)); }},
        {"velocities gone", [](Damage& d) { d.Remove("states/2/V7P_NODE_VELOCITIES"); },
         [](V7plotReader& r) { r.GetDataVectorArray(V7P_NODE_VELOCITIES, At(2)); }},
        {"initial coordinates gone", [](Damage& d) { d.Remove("states/0/V7P_NODE_INITIAL_COORDINATES"); },
         [](V7plotReader& r) { r.GetDataVectorArray(V7P_NODE_INITIAL_COORDINATES, At(2)); }},
    };
    return cases;
}

}  // namespace

TEST(DamagedExport, EachDamageIsRefusedWithCodeTwo) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        Export e;
        {
            V7plotReader sound(e.path.c_str(), "v7hdf5");
            EXPECT_EQ(zqtest::FailureOf([&] { c.ask(sound); }), std::nullopt) << "the undamaged export answers";
        }
        {
            Damage d(e.path);
            c.damage(d);
        }
        V7plotReader r(e.path.c_str(), "v7hdf5");
        r.SetMessageLevel(V7P_MESSAGE_NORMAL);
        const bool measured = LargestAllocation::Known();
        LargestAllocation::Reset();
        EXPECT_TRUE(zqtest::FailsContaining([&] { c.ask(r); }, 2, "damaged"));
        // Refused before room is made for what the damaged count claims (the file is ~40 KB).
        if (measured) EXPECT_GT(LargestAllocation::Get(), 0u) << "the allocation hook saw nothing";
        if (measured) EXPECT_LE(LargestAllocation::Get(), std::size_t(1) << 20);
    }
}

// An item whose flag the file keeps false is one the export does not hold, dataset or none; so is
// a point or surface its class does not declare.
TEST(DamagedExport, ItemFlaggedAbsentAnswersFalse) {
    Export e;
    {
        Damage d(e.path);
        d.Remove("states/0/V7P_SHELL_IDS");
        d.SetInt("global", "V7P_HAS_SHELL_IDS", 0);
        d.Remove("states/1/V7P_SHELL_STRESS_IPT_0");
        d.SetInt("states/0", "V7P_HAS_SHELL_STRESS", 0);
    }
    V7plotReader r(e.path.c_str(), "v7hdf5");
    std::vector<int> ids(3, -7);
    EXPECT_FALSE(r.GetData(V7P_SHELL_IDS, reinterpret_cast<char*>(ids.data()), At(0), false));
    EXPECT_EQ(ids, std::vector<int>(3, -7));
    struct Asked {
        V7P_DataType type;
        V7P_Parameter at;
    };
    for (const Asked& a : {Asked{V7P_SHELL_STRESS, At(1, 0)}, Asked{V7P_SHELL_STRESS, At(1, 1)},
                           Asked{V7P_SHELL_STRAIN, At(1, 0)}, Asked{V7P_SOLID_STRESS, At(1, 3)}}) {
        SCOPED_TRACE(std::to_string(a.type) + " ipt " + std::to_string(a.at.ipt));
        std::vector<float> values(18, -7.0f);
        EXPECT_FALSE(r.GetData(a.type, reinterpret_cast<char*>(values.data()), a.at, false));
        EXPECT_EQ(values, std::vector<float>(18, -7.0f));
    }
}

// A lost node vector: refused where the stored control words say the source held it (any non-zero
// word); false where they are gone (an older export) or say it was not held, or announce
// time-history id ranges, and in a family of another kind than a plot database: for those the
// source answers nothing.
TEST(DamagedExport, LostNodeVectorFollowsTheControlWords) {
    struct Row {
        const char* what;
        std::function<void(Damage&)> control;
        bool refused;
    };
    const std::vector<Row> rows = {
        {"velocities held", [](Damage&) {}, true},
        {"output words of 2",
         [](Damage& d) {
             for (int w : {20, 21, 22}) d.SetControlWord(w, 2);
         },
         true},
        {"a family of another kind", [](Damage& d) { d.SetInt("global", "V7P_HAS_V7PLOT", 0); }, false},
        {"no plot-database flag", [](Damage& d) { d.RemoveAttribute("global", "V7P_HAS_V7PLOT"); }, false},
        {"velocities not held", [](Damage& d) { d.SetControlWord(21, 0); }, false},
        {"no control words", [](Damage& d) { d.Remove("global/V7P_CONTROL"); }, false},
        {"node ranges announced", [](Damage& d) { d.SetControlWord(25, 1); }, false},
        {"element ranges announced", [](Damage& d) { d.SetControlWord(26, 2); }, false},
        {"range format word", [](Damage& d) { d.SetControlWord(59, 1000); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Export e;
        {
            Damage d(e.path);
            d.Remove("states/1/V7P_NODE_VELOCITIES");
            row.control(d);
        }
        V7plotReader r(e.path.c_str(), "v7hdf5");
        std::vector<float> values(3 * 12 + 8, -7.0f);
        bool answered = true;
        const auto ask = [&] {
            answered = r.GetData(V7P_NODE_VELOCITIES, reinterpret_cast<char*>(values.data()), At(1), false);
        };
        if (row.refused) {
            EXPECT_TRUE(zqtest::FailsWith(ask, 2,
                                          "V7P_NODE_VELOCITIES: the file holds the item but its dataset cannot be "
                                          "found: the file is damaged!"));
        } else {
            EXPECT_EQ(zqtest::FailureOf(ask), std::nullopt);
            EXPECT_FALSE(answered);
        }
        EXPECT_EQ(values, std::vector<float>(3 * 12 + 8, -7.0f));
        // The other states keep their velocities.
        EXPECT_EQ(r.GetDataVectorArray(V7P_NODE_VELOCITIES, At(2)).size(), 12u);
    }
}

// A lost result the file holds is refused before anything is written to the caller's buffer.
TEST(DamagedExport, LostHeldResultLeavesTheBufferUntouched) {
    Export e;
    {
        Damage d(e.path);
        d.Remove("states/1/V7P_SHELL_STRAIN_IPT_1");
    }
    V7plotReader r(e.path.c_str(), "v7hdf5");
    std::vector<float> values(18 + 8, -7.0f);
    EXPECT_TRUE(zqtest::FailsWith(
        [&] { r.GetData(V7P_SHELL_STRAIN, reinterpret_cast<char*>(values.data()), At(1, 1), false); }, 2,
        "V7P_SHELL_STRAIN_IPT_1: the file holds the item but its dataset cannot be found: the file is damaged!"));
    EXPECT_EQ(values, std::vector<float>(18 + 8, -7.0f));
    // The same result of the other states, and the other surface, answer.
    EXPECT_EQ(r.GetDataTensorArray(V7P_SHELL_STRAIN, At(2, 1)).size(), 3u);
    EXPECT_EQ(r.GetDataTensorArray(V7P_SHELL_STRAIN, At(1, 2)).size(), 3u);
}

// The sound answers stay exact: counts, values and connectivity of the same export.
TEST(DamagedExport, SoundExportAnswersEveryValue) {
    Export e;
    V7plotReader r(e.path.c_str(), "v7hdf5");
    EXPECT_EQ(r.GetDataInt(V7P_NUM_SHELL, At(0)), 3);
    EXPECT_EQ(r.GetDataFloatArray(V7P_SHELL_THICKNESS, At(1)).size(), 3u);
    EXPECT_EQ(r.GetDataShellArray(At(0)).size(), 3u);
    EXPECT_EQ(r.GetDataIntArray(V7P_SHELL_IDS, At(0)).size(), 3u);
    EXPECT_EQ(r.GetDataFloatArray(V7P_TIMES, At(0)).size(), 3u);
}

// The deletion arrays of a state, kept under the state's own flag: lost while the flag is true,
// refused; flagged absent, false.
TEST(DamagedExport, LostDeletionFollowsTheStatesFlag) {
    zqtest::TempDir dir("hdf5_deletion");
    zqtest::PlotFamilySpec spec = Family();
    zqtest::MeshModel& m = spec.mesh;
    m.deletion = 2;
    // The first element of every state deleted: its deletion word, first of the state's last block,
    // is 0.
    const std::int64_t deleted = zqtest::StateWordCount(m) - (m.numSolids + m.numTshells + m.numBeams + m.numShells);
    m.stateWord = [deleted](int state, std::int64_t w) { return w == deleted ? 0.0f : zqtest::StateValue(0, state, w); };
    const std::string path = zqtest::ExportPlotFamily(spec, dir.path(), false, false, 0.0f);
    {
        V7plotReader sound(path.c_str(), "v7hdf5");
        ASSERT_EQ(sound.GetDataFloatArray(V7P_SHELL_DELETION, At(1)).size(), 3u);
    }
    {
        Damage d(path);
        d.Remove("states/1/V7P_SHELL_DELETION");
        d.Remove("states/2/V7P_SHELL_DELETION");
        d.SetInt("states/2", "V7P_HAS_DELETION", 0);
    }
    V7plotReader r(path.c_str(), "v7hdf5");
    std::vector<float> values(3, -7.0f);
    EXPECT_TRUE(zqtest::FailsWith(
        [&] { r.GetData(V7P_SHELL_DELETION, reinterpret_cast<char*>(values.data()), At(1), false); }, 2));
    EXPECT_FALSE(r.GetData(V7P_SHELL_DELETION, reinterpret_cast<char*>(values.data()), At(2), false));
    EXPECT_EQ(values, std::vector<float>(3, -7.0f));
    EXPECT_EQ(r.GetDataFloatArray(V7P_SHELL_DELETION, At(0)).size(), 3u);
}

// The export of an adaptive family keeps a copy of each mesh-following flag of the model per state
// (V7P_HAS_SOLID_IDS_0, _1, ...) beside the whole copy (the first state's). State 0's copy lost:
// every state, and a state outside the file's, answers as the intact export does (state 0 from the
// whole copy; a state outside the file, as the family answers it, the first mesh's: the whole
// copy), never the whole copy for a state of the file that has none.
TEST(DamagedExport, LostStateCopyOfAFlagAnswersAsTheIntactExport) {
    zqtest::TempDir dir("hdf5_state_copies");
    const std::string path =
        zqtest::ExportPlotFamily(zqfix::AdaptiveAccelerationFamily(4), dir.path(), false, false, 0.0f);
    const V7P_DataType flags[] = {V7P_HAS_SOLID_IDS, V7P_HAS_SHELL_IDS};
    const int states = 9;
    struct Asked {
        bool ok;
        std::optional<zqtest::Failure> refused;
        char byte;
    };
    const auto ask = [&](V7plotReader& r, V7P_DataType type, int ist) {
        Asked a{false, std::nullopt, 'x'};
        a.refused = zqtest::FailureOf([&] { a.ok = r.GetData(type, &a.byte, At(ist), false); });
        return a;
    };
    std::vector<Asked> intact;
    {
        V7plotReader sound(path.c_str(), "v7hdf5");
        for (V7P_DataType type : flags)
            for (int ist = -1; ist <= states + 1; ++ist) intact.push_back(ask(sound, type, ist));
        // Past the last state, and before the first, the intact export answers the first mesh's.
        EXPECT_TRUE(intact[1].ok);
        for (std::size_t outside : {std::size_t{0}, static_cast<std::size_t>(states + 1)}) {
            EXPECT_TRUE(intact[outside].ok && !intact[outside].refused) << outside;
            EXPECT_EQ(intact[outside].byte, intact[1].byte) << outside;
        }
    }
    {
        Damage d(path);
        for (V7P_DataType type : flags) {
            d.RemoveAttribute("global",
                              std::string(type == V7P_HAS_SOLID_IDS ? "V7P_HAS_SOLID_IDS_0" : "V7P_HAS_SHELL_IDS_0"));
        }
    }
    V7plotReader r(path.c_str(), "v7hdf5");
    std::size_t i = 0;
    for (V7P_DataType type : flags)
        for (int ist = -1; ist <= states + 1; ++ist, ++i) {
            SCOPED_TRACE("type " + std::to_string(type) + " ist " + std::to_string(ist));
            const Asked got = ask(r, type, ist);
            EXPECT_EQ(got.ok, intact[i].ok);
            EXPECT_EQ(got.refused.has_value(), intact[i].refused.has_value());
            EXPECT_EQ(got.byte, intact[i].byte);
        }
}
