// A flag says what its item answers, whatever the precision it is asked in: on every family shape
// the builders make (8-byte words above all, where want-double reaches the double-precision
// reader), each availability item answers the same byte with want-double as without, and each
// flag of an element variable answers 1 exactly where the family is a plot database whose item
// answers that variable (a time-history database's ordinary element items answer nothing).

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/stored_items.h"
#include "double_family.h"
#include "fixtures/acoustic_family_builder.h"
#include "fixtures/catalog_families.h"
#include "fixtures/element_family.h"
#include "fixtures/failure.h"
#include "fixtures/frequency_family.h"
#include "fixtures/interface_force_builder.h"
#include "fixtures/multisolver_builder.h"
#include "fixtures/particle_sections_family.h"
#include "fixtures/request_params.h"
#include "fixtures/sound_shapes.h"
#include "fixtures/stored_items_family.h"
#include "fixtures/temp_dir.h"
#include "fixtures/user_ids.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/element_classes.h"

namespace {

using zqtest::At;

struct Outcome {
    int answer = 0;  // 1 true, 0 false, -1 refused
    int code = 0;
    unsigned char byte = 0xA5;
};

Outcome AskFlag(V7plotReader& r, int type, const V7P_Parameter& p, bool wantDouble) {
    Outcome o;
    const auto failure = zqtest::FailureOf([&] {
        o.answer = r.GetData(static_cast<V7P_DataType>(type), reinterpret_cast<char*>(&o.byte), p, wantDouble) ? 1 : 0;
    });
    if (failure) {
        o.answer = -1;
        o.code = failure->code;
    }
    return o;
}

// The availability items: the catalog's names that hold HAS_ or begin with V7P_IS_.
std::vector<int> Flags() {
    std::vector<int> out;
    for (int value = 0; value < zqreader::kDataTypeCount; ++value) {
        const zqreader::DataTypeRow* row = zqreader::CatalogRow(value);
        if (row == nullptr) continue;
        const std::string name = row->name;
        if (name.find("HAS_") != std::string::npos || name.rfind("V7P_IS_", 0) == 0) out.push_back(value);
    }
    return out;
}

struct Shape {
    std::string label;
    std::unique_ptr<V7plotReader> reader;
};

// A time-history database: every class plotted in part, user ids for its histories.
zqtest::PlotFamilySpec TimeHistoryFamily() {
    zqtest::PlotFamilySpec p;
    p.mesh.shellIpt = 2;
    p.mesh.shellWords = 2 * 7 + 8 + 3 + 12;
    p.mesh.userNumbers = zqtest::SequentialUserIds(p.mesh);
    p.mesh.nodeRanges = {{1, 2}};
    p.mesh.solidRanges = {{1, 2}};
    p.mesh.tshellRanges = {{1, 1}};
    p.mesh.beamRanges = {{1, 2}};
    p.mesh.shellRanges = {{3, 3}, {1, 1}};
    return p;
}

// Two meshes, the first without solids and beams: the later mesh's classes are its own states'.
// Without `words` the first mesh's control words give those classes no record words either.
zqtest::PlotFamilySpec SolidsInALaterMesh(bool words) {
    zqtest::PlotFamilySpec spec;
    spec.mesh.numStates = 2;
    zqtest::MeshModel next = spec.mesh;
    next.numNodes = 14;
    next.userNumbers = zqtest::SequentialUserIds(next);
    spec.mesh.numSolids = 0;
    spec.mesh.numBeams = 0;
    zqtest::FitRecordWords(spec.mesh);
    if (!words) spec.mesh.solidWords = spec.mesh.beamWords = 0;
    spec.mesh.userNumbers = zqtest::SequentialUserIds(spec.mesh);
    spec.adaptiveMeshes.push_back(next);
    return spec;
}

// Three meshes, the last without solids and beams: its states' flags say they hold none.
zqtest::PlotFamilySpec SolidsGoneInALastMesh() {
    zqtest::PlotFamilySpec spec;
    spec.mesh.numStates = 2;
    zqtest::MeshModel second = spec.mesh;
    second.numNodes = 14;
    second.userNumbers = zqtest::SequentialUserIds(second);
    zqtest::MeshModel third = second;
    third.numNodes = 16;
    third.numSolids = 0;
    third.numBeams = 0;
    zqtest::FitRecordWords(third);
    third.userNumbers = zqtest::SequentialUserIds(third);
    spec.adaptiveMeshes = {second, third};
    return spec;
}

// The states a flag is asked at: every state of an adaptive family (each mesh says what its own
// states hold), else the first and the last.
std::vector<int> StatesToAsk(V7plotReader& r) {
    const int states = std::max(1, r.GetDataInt(V7P_NUM_STATES, V7P_Parameter()));
    if (!r.GetDataBool(V7P_IS_ADAPTIVE, V7P_Parameter())) return {0, states - 1};
    std::vector<int> all;
    for (int ist = 0; ist < states; ++ist) all.push_back(ist);
    return all;
}

// The builders' shapes: the catalog's families (4- and 8-byte words), and each kind again in 8-byte
// words: the plain model (file types 1 and 5), particles, multisolver domains, adaptive meshes,
// frequency, fatigue, acoustic and eigenvector kinds, interface-force and fluid-structure databases
// and a time-history database; and a family whose solids and beams come with a later mesh.
std::vector<Shape> Shapes(const zqtest::TempDir& dir) {
    std::vector<Shape> out;
    for (zqchaintest::Family& f : zqchaintest::Families(dir))
        if (f.label != "ispg") out.push_back({f.label, std::move(f.reader)});
    const auto wide = [&](const std::string& label, const zqtest::PlotFamilySpec& spec) {
        const std::string base = zqdouble::WriteFamily(dir, "wide-" + label, spec, 8, &zqdouble::WideLayouts()[0]);
        out.push_back({"wide-" + label, std::make_unique<V7plotReader>(base.c_str(), "v7plot")});
    };
    wide("plain", zqdouble::BaseModel());
    wide("particles", zqdouble::ParticleModel());
    wide("particle-sections", zqtest::ParticleSectionsFamily());
    wide("des-part-variables", zqtest::DesPartVariablesFamily());
    zqtest::PlotFamilySpec multisolver = zqdouble::BaseModel();
    zqtest::AddMultisolver(multisolver.mesh, zqtest::SampleMultisolverModel());
    wide("multisolver", multisolver);
    wide("adaptive", zqfix::AdaptiveAccelerationFamily(8));
    wide("small-base-adaptive", zqfix::SmallBaseFamily(true));
    for (bool words : {true, false}) {
        const std::string label = words ? "solids-in-a-later-mesh" : "solids-in-a-later-mesh-no-words";
        wide(label, SolidsInALaterMesh(words));
        zqtest::WritePlotFamily(SolidsInALaterMesh(words), dir.file(label));
        out.push_back({label, std::make_unique<V7plotReader>(dir.file(label).c_str(), "v7plot")});
    }
    wide("solids-gone-in-a-last-mesh", SolidsGoneInALastMesh());
    zqtest::WritePlotFamily(SolidsGoneInALastMesh(), dir.file("solids-gone-in-a-last-mesh"));
    out.push_back({"solids-gone-in-a-last-mesh",
                   std::make_unique<V7plotReader>(dir.file("solids-gone-in-a-last-mesh").c_str(), "v7plot")});
    wide("stored-items", zqfix::StoredItemsFamily());
    wide("every-class", zqfix::ToPlotFamily(zqfix::EveryClassFamily()));
    wide("time-history", TimeHistoryFamily());
    // File type 5 is a plot database in both precisions.
    zqtest::PlotFamilySpec fileType5 = zqdouble::BaseModel();
    fileType5.mesh.fileType = 5;
    wide("file-type-5", fileType5);
    for (int fileType : {21, 22, 24, 25})
        wide("frequency" + std::to_string(fileType), zqfix::ToPlotFamily(zqfix::FrequencyFamily(fileType, false)));
    wide("frequency21-complex", zqfix::ToPlotFamily(zqfix::FrequencyFamily(21, true)));
    for (int fileType : {11, 26, 29, 30}) {
        zqfix::AcousticFamilySpec spec;
        spec.fileType = fileType;
        wide("acoustic" + std::to_string(fileType), zqfix::ToPlotFamily(spec));
    }
    for (int fileType : {4, 8, 6}) {
        zqfix::InterfaceFamilySpec spec;
        spec.fileType = fileType;
        spec.format.wordBytes = 8;
        const std::string label = "wide-interface" + std::to_string(fileType);
        const std::string sub = dir.file(label);
        std::filesystem::create_directories(sub);
        out.push_back({label, std::make_unique<V7plotReader>(zqfix::WriteInterfaceFamily(sub, spec).c_str(), "v7plot")});
    }
    return out;
}

TEST(FlagPrecision, EveryFlagAnswersAlikeWithAndWithoutWantDoubleAndAsItsItem) {
    zqtest::TempDir dir("flag_precision");
    const std::vector<int> flags = Flags();
    int compared = 0, gated = 0;
    for (Shape& shape : Shapes(dir)) {
        SCOPED_TRACE(shape.label);
        V7plotReader& r = *shape.reader;
        const std::vector<int> states = StatesToAsk(r);
        const bool plotDatabase = r.GetDataBool(V7P_HAS_V7PLOT, V7P_Parameter());
        for (int ist : states)
            for (int flag : flags) {
                const Outcome narrow = AskFlag(r, flag, At(ist), false);
                const Outcome wide = AskFlag(r, flag, At(ist), true);
                const std::string what = "flag " + std::to_string(flag) + " ist " + std::to_string(ist);
                // A value the double-precision reader has no body for is refused there (code 2).
                if (wide.answer == -1 && wide.code == 2) continue;
                ASSERT_EQ(narrow.answer, wide.answer) << what << ": codes " << narrow.code << ", " << wide.code;
                if (narrow.answer == -1) {
                    EXPECT_EQ(narrow.code, wide.code) << what;
                    continue;
                }
                EXPECT_EQ(int(narrow.byte), int(wide.byte)) << what;
                ++compared;
            }
        // Each element variable's flag answers 1 where its item answers, in both precisions.
        for (int ist : states)
            for (const zqstore::ElementItem& row : zqstore::kElementItems) {
                const zqreader::ElementClassRow& c = zqreader::ElementClass(row.kind);
                const V7P_Parameter p = At(ist, row.perPoint() ? 0 : -1, row.perHistory() ? 0 : -1);
                std::vector<unsigned char> room(1 << 16, 0xA5);
                int n = 0;
                const bool answers = zqtest::FailureOf([&] {
                                         if (!r.GetData(c.count, reinterpret_cast<char*>(&n), At(ist), false) || n <= 0)
                                             throw V7plotException("no element of the class", 9);
                                         r.GetData(row.type, reinterpret_cast<char*>(room.data()), p, false);
                                     }) == std::nullopt;
                const std::string what = "type " + std::to_string(row.type) + " ist " + std::to_string(ist);
                for (bool wantDouble : {false, true}) {
                    const Outcome held = AskFlag(r, row.flag, At(ist), wantDouble);
                    // An adaptive family's flags that read the state need one (code 3 without).
                    if (held.answer == -1) continue;
                    EXPECT_EQ(int(held.byte), plotDatabase && answers ? 1 : 0)
                        << what << ": flag " << row.flag << (wantDouble ? " with want-double" : "");
                    gated += !plotDatabase || !answers;
                }
            }
    }
    // The sweep compared answers, and flags of items a family does not answer.
    EXPECT_GT(compared, 10000);
    EXPECT_GT(gated, 100);
}

}  // namespace
