// A request that names parts is checked for everything the whole model's request is checked for
// (the state, the point, the history variable, whether the family stores the item) before any
// element of its parts is selected: where the whole model is refused, a single part, a part set
// and a set whose parts hold no element of the item's class are refused with the same code and
// the whole model's text, on every reader that takes parts, and with want-double as without it.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/failure.h"
#include "fixtures/hdf5_file_builder.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/user_ids.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"

namespace {

constexpr int kStates = 2;

// Parts of one class each: 1 solids, 2 a thick shell, 3 beams, 4 and 5 shells; the ids are the
// part numbers.
zqtest::PlotFamilySpec OneClassParts() {
    zqtest::PlotFamilySpec spec;
    spec.mesh.numStates = kStates;
    spec.mesh.partsRunOnAcrossClasses = true;
    spec.mesh.userNumbers = zqtest::SequentialUserIds(spec.mesh);
    return spec;
}

struct PartForm {
    const char* name;
    int ipart = -1;
    int ipartUser = -1;
    std::vector<int> set = {};
};

// Single parts of every class, by index and by id, and sets: of one class each (so that most hold
// no element of the item's class), and of two classes.
const std::vector<PartForm>& SinglePartForms() {
    static const std::vector<PartForm> forms = {{"index 0 (solids)", 0}, {"index 2 (beams)", 2},
                                                {"index 3 (shells)", 3}, {"id 2 (thick shell)", -1, 2},
                                                {"id 5 (shells)", -1, 5}};
    return forms;
}
const std::vector<PartForm>& PartSetForms() {
    static const std::vector<PartForm> forms = {{"set {1}", -1, -1, {1}},       {"set {2}", -1, -1, {2}},
                                                {"set {3}", -1, -1, {3}},       {"set {4, 5}", -1, -1, {4, 5}},
                                                {"set {1, 3}", -1, -1, {1, 3}}, {"set {3, 1, 3}", -1, -1, {3, 1, 3}}};
    return forms;
}

// The element measures of the three classes, the node items the family does not store or that
// are refused in double precision, the deletion words it does not store, and element results of
// a point and of a history variable.
const V7P_DataType kItems[] = {V7P_SOLID_ELEMENT_CENTROID, V7P_BEAM_ELEMENT_CENTROID, V7P_SHELL_ELEMENT_CENTROID,
                               V7P_NODE_ACCELERATIONS,     V7P_NODE_ACCELERATIONS_DOUBLE, V7P_NODE_COORDINATES,
                               V7P_NODE_DISPLACEMENTS,     V7P_NODE_COORDINATES_DOUBLE,   V7P_SOLID_DELETION,
                               V7P_TSHELL_DELETION,        V7P_SHELL_DELETION,            V7P_BEAM_DELETION,
                               V7P_SOLID_STRESS,           V7P_SHELL_STRESS,              V7P_BEAM_AXIAL_STRESS,
                               V7P_SOLID_HISTORY_VAR,      V7P_SHELL_PLASTIC_STRAIN};

struct Asked {
    int ist, ipt, ihv;
};
std::vector<Asked> Parameters() {
    std::vector<Asked> out;
    for (int ist : {-1, kStates, 0})
        for (int ipt : {-1, 0, 50})
            for (int ihv : {-1, 0, 50}) out.push_back({ist, ipt, ihv});
    return out;
}

std::optional<zqtest::Failure> Refusal(V7plotReader& r, V7P_DataType type, const V7P_Parameter& p,
                                       bool wantDouble = false) {
    std::vector<char> out(1 << 17);
    return zqtest::FailureOf([&] { r.GetData(type, out.data(), p, wantDouble); });
}

// Every form asked where the whole model is refused meets the same refusal; answers where the whole
// model answers are another test's.
void ExpectRefusedAsWholeModel(V7plotReader& r, const std::string& reader, const std::vector<V7P_DataType>& items,
                               const std::vector<PartForm>& forms, int& compared) {
    for (V7P_DataType type : items)
        for (const Asked& a : Parameters()) {
            V7P_Parameter whole;
            whole.ist = a.ist;
            whole.ipt = a.ipt;
            whole.ihv = a.ihv;
            const std::optional<zqtest::Failure> refused = Refusal(r, type, whole);
            if (!refused) continue;
            for (const PartForm& form : forms) {
                V7P_Parameter p = whole;
                p.ipart = form.ipart;
                p.ipart_user = form.ipartUser;
                p.ipart_set = form.set;
                const std::string what = reader + " type " + std::to_string(type) + " ist " + std::to_string(a.ist) +
                                         " ipt " + std::to_string(a.ipt) + " ihv " + std::to_string(a.ihv) + " " +
                                         form.name + "; the whole model: " + refused->text;
                const std::optional<zqtest::Failure> got = Refusal(r, type, p);
                ++compared;
                if (!got) {
                    ADD_FAILURE() << what << " answered";
                    continue;
                }
                EXPECT_EQ(got->code, refused->code) << what << "; the part's: " << got->text;
                // The part's text wraps the whole model's refusal in its own heading.
                const size_t heading = refused->text.find(": ");
                const std::string reason =
                    heading == std::string::npos ? refused->text : refused->text.substr(heading + 2);
                EXPECT_NE(got->text.find(reason), std::string::npos)
                    << what << "; the part's: " << got->text;
            }
        }
}

std::vector<PartForm> AllForms() {
    std::vector<PartForm> forms = SinglePartForms();
    forms.insert(forms.end(), PartSetForms().begin(), PartSetForms().end());
    return forms;
}

TEST(PartChecks, PlotFamilyRefusesPartsAsTheWholeModel) {
    zqtest::TempDir dir{"part-checks-plot"};
    const std::string base = dir.file("family");
    zqtest::WritePlotFamily(OneClassParts(), base);
    V7plotReader r(base.c_str(), "v7plot");
    r.SetMessageLevel(V7P_MESSAGE_NORMAL);
    int compared = 0;
    ExpectRefusedAsWholeModel(r, "plot", std::vector<V7P_DataType>(std::begin(kItems), std::end(kItems)), AllForms(),
                              compared);
    EXPECT_GT(compared, 1000);
}

// One rule for every item that takes a part: every node and element item of the catalog.
TEST(PartChecks, PlotFamilyRefusesPartsAsTheWholeModelOnEveryCutItem) {
    zqtest::TempDir dir{"part-checks-every"};
    const std::string base = dir.file("family");
    zqtest::WritePlotFamily(OneClassParts(), base);
    V7plotReader r(base.c_str(), "v7plot");
    r.SetMessageLevel(V7P_MESSAGE_NORMAL);
    std::vector<V7P_DataType> items;
    for (int t = 0; t < zqreader::kDataTypeCount; ++t) {
        const zqreader::DataTypeRow* row = zqreader::CatalogRow(t);
        if (row != nullptr && (row->cut == zqreader::Cut::Node || row->cut == zqreader::Cut::Element))
            items.push_back(static_cast<V7P_DataType>(t));
    }
    int compared = 0;
    const std::vector<PartForm> forms = {SinglePartForms()[0], SinglePartForms()[3], PartSetForms()[2],
                                         PartSetForms()[4]};
    ExpectRefusedAsWholeModel(r, "plot", items, forms, compared);
    EXPECT_GT(compared, 1000);
}

// The parts family as the other readers take it: its archive and its HDF5 export.
struct ConvertedFamily {
    zqtest::TempDir dir{"part-checks-readers"};
    zqtest::TempDir exported{"part-checks-export"};
    std::string archive = dir.file("family.zqda");
    std::string h5;

    ConvertedFamily() {
        const zqtest::PlotFamilySpec spec = OneClassParts();
        const std::string base = dir.file("family");
        zqtest::WritePlotFamily(spec, base);
        V7plotReader plot(base.c_str(), "v7plot");
        EXPECT_TRUE(plot.WriteZqdaFile(archive.c_str(), ""));
        h5 = zqtest::ExportPlotFamily(spec, exported.path(), false, false, 0.0f);
    }
};

TEST(PartChecks, ArchiveAndExportRefusePartsAsTheWholeModel) {
    const ConvertedFamily converted;
    const std::string &archive = converted.archive, &h5 = converted.h5;
    const std::vector<V7P_DataType> items(std::begin(kItems), std::end(kItems));
    int compared = 0;
    {
        // The archive reader takes single parts; a part set it refuses whatever else is asked.
        V7plotReader r(archive.c_str(), "v7zqda");
        r.SetMessageLevel(V7P_MESSAGE_NORMAL);
        ExpectRefusedAsWholeModel(r, "archive", items, SinglePartForms(), compared);
    }
    {
        V7plotReader r(h5.c_str(), "v7hdf5");
        r.SetMessageLevel(V7P_MESSAGE_NORMAL);
        ExpectRefusedAsWholeModel(r, "HDF5", items, AllForms(), compared);
    }
    EXPECT_GT(compared, 0);
}

// The items of the catalog that want-double widens (the rows it refuses with "DataType error" are
// refused whatever else is asked): the node and element items alone, or every item.
std::vector<V7P_DataType> WidenedItems(bool cutOnly = true) {
    std::vector<V7P_DataType> items;
    for (int t = 0; t < zqreader::kDataTypeCount; ++t) {
        const zqreader::DataTypeRow* row = zqreader::CatalogRow(t);
        if (row != nullptr && row->widen.rule != zqreader::WidenRule::Error &&
            (!cutOnly || row->cut == zqreader::Cut::Node || row->cut == zqreader::Cut::Element))
            items.push_back(static_cast<V7P_DataType>(t));
    }
    return items;
}

std::vector<PartForm> WholeModelAndAllForms() {
    std::vector<PartForm> forms = {{"the whole model"}};
    for (const PartForm& form : AllForms()) forms.push_back(form);
    return forms;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kSanitizerShare = 13;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::size_t kSanitizerShare = 13;
#else
constexpr std::size_t kSanitizerShare = 1;
#endif
#else
constexpr std::size_t kSanitizerShare = 1;
#endif

// Every request the reader refuses without want-double is refused with it, with the same code and
// text: the whole model, a single part of each class and part sets with and without an element of
// the item's class.
void ExpectWantDoubleRefusedAsWithout(V7plotReader& r, const std::string& reader, int& compared,
                                      const std::vector<V7P_DataType>& items = WidenedItems(),
                                      const std::vector<PartForm>& forms = WholeModelAndAllForms()) {
    std::size_t asked = 0;
    for (V7P_DataType type : items)
        for (const Asked& a : Parameters())
            for (const PartForm& form : forms) {
                // The sanitizer build asks a rotating share of the table (each refusal there costs
                // a hundred times the Release build's); the Release build asks all of it.
                if (asked++ % kSanitizerShare != 0) continue;
                V7P_Parameter p;
                p.ist = a.ist;
                p.ipt = a.ipt;
                p.ihv = a.ihv;
                p.ipart = form.ipart;
                p.ipart_user = form.ipartUser;
                p.ipart_set = form.set;
                const std::optional<zqtest::Failure> single = Refusal(r, type, p);
                if (!single) continue;
                ++compared;
                const std::optional<zqtest::Failure> wide = Refusal(r, type, p, true);
                EXPECT_EQ(wide, single) << reader << " type " << type << " ist " << a.ist << " ipt " << a.ipt
                                        << " ihv " << a.ihv << " " << form.name;
            }
}

// Families of 4-byte words: sound, one without thick shells (their items refused as a class the
// model lacks), and a damaged copy whose shell names a node past the mesh (its shells' measures
// refused as damage).
TEST(PartChecks, WantDoubleRefusesAsWithoutItOnEveryFamilyOfFourByteWords) {
    zqtest::PlotFamilySpec noThickShells = OneClassParts();
    noThickShells.mesh.numTshells = noThickShells.mesh.numTshellMats = 0;
    noThickShells.mesh.userNumbers = zqtest::SequentialUserIds(noThickShells.mesh);
    zqtest::PlotFamilySpec damaged = OneClassParts();
    damaged.mesh.elements.connectivityWord = [mesh = damaged.mesh](int cls, int elem, int k) -> int32_t {
        if (cls == 3 && elem == 1 && k == 2) return mesh.numNodes + 1;
        return zqtest::ConnectivityWord(mesh, cls, elem, k);
    };
    const struct {
        const char* name;
        zqtest::PlotFamilySpec spec;
    } families[] = {{"sound", OneClassParts()}, {"without thick shells", noThickShells}, {"damaged", damaged}};
    int compared = 0;
    for (const auto& family : families) {
        zqtest::TempDir dir{"part-checks-double"};
        const std::string base = dir.file("family");
        zqtest::WritePlotFamily(family.spec, base);
        V7plotReader r(base.c_str(), "v7plot");
        r.SetMessageLevel(V7P_MESSAGE_NORMAL);
        ExpectWantDoubleRefusedAsWithout(r, std::string("plot, ") + family.name, compared);
    }
    EXPECT_GT(compared, static_cast<int>(10000 / kSanitizerShare));
}

// Every item the widening asks something else of first (a count, a variable list), the whole model
// and parts alike.
TEST(PartChecks, WantDoubleRefusesAsWithoutItOnEveryWidenedItem) {
    zqtest::TempDir dir{"part-checks-double-every"};
    const std::string base = dir.file("family");
    zqtest::WritePlotFamily(OneClassParts(), base);
    V7plotReader r(base.c_str(), "v7plot");
    r.SetMessageLevel(V7P_MESSAGE_NORMAL);
    int compared = 0;
    ExpectWantDoubleRefusedAsWithout(r, "plot", compared, WidenedItems(false),
                                     {{"the whole model"}, SinglePartForms()[0], PartSetForms()[2]});
    EXPECT_GT(compared, static_cast<int>(10000 / kSanitizerShare));
}

// The HDF5 export widens its stored answers as a family of 4-byte words; the archive reader
// ignores want-double.
TEST(PartChecks, WantDoubleRefusesAsWithoutItOnTheArchiveAndTheExport) {
    const ConvertedFamily converted;
    const std::string &archive = converted.archive, &h5 = converted.h5;
    int compared = 0;
    for (const auto& [path, kind] : {std::pair<std::string, const char*>{archive, "v7zqda"}, {h5, "v7hdf5"}}) {
        V7plotReader r(path.c_str(), kind);
        r.SetMessageLevel(V7P_MESSAGE_NORMAL);
        ExpectWantDoubleRefusedAsWithout(r, kind, compared);
    }
    EXPECT_GT(compared, static_cast<int>(1000 / kSanitizerShare));
}

}  // namespace
