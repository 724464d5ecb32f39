// A part, or a part set, that holds no element of the item's class reads no record of the class:
// where the whole model's request is refused for what does not depend on records (the item not
// stored, a count or folder it needs lost), so is the part's, with the same code and the whole
// model's text; damage in records it does not read (a node out of the mesh, a state's values
// missing) leaves its answer as on the sound family, whatever the whole model meets. On the plot
// family and on its archive, sound and damaged.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "fixtures/archive_rewrite.h"
#include "fixtures/converted_archive_builder.h"
#include "fixtures/failure.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/user_ids.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/element_classes.h"

namespace {

using Kind = zqreader::ElementKind;
namespace kinds = zqreader::kinds;

// A request's parts, and the classes they hold elements of.
struct PartForm {
    std::string name;
    std::set<Kind> holds;
    int ipart = -1;
    int ipartUser = -1;
    std::vector<int> set = {};
};

// The plot family's parts hold one class each: 1 solids, 2 a thick shell, 3 beams, 4 and 5 shells
// (ids the part numbers). Without user ids no part can be named by id, nor a set asked.
std::vector<PartForm> PlotForms(bool sets, bool ids = true) {
    const Kind classOf[] = {kinds::Solid, kinds::Tshell, kinds::Beam, kinds::Shell, kinds::Shell};
    std::vector<PartForm> forms;
    for (int p = 0; p < 5; ++p) {
        forms.push_back({"index " + std::to_string(p), {classOf[p]}, p});
        if (ids) forms.push_back({"id " + std::to_string(p + 1), {classOf[p]}, -1, p + 1});
    }
    if (sets && ids) {
        forms.push_back({"set {1}", {kinds::Solid}, -1, -1, {1}});
        forms.push_back({"set {1, 3}", {kinds::Solid, kinds::Beam}, -1, -1, {1, 3}});
        forms.push_back({"set {3, 1, 3}", {kinds::Solid, kinds::Beam}, -1, -1, {3, 1, 3}});
        forms.push_back({"set {2}", {kinds::Tshell}, -1, -1, {2}});
        forms.push_back({"set {4, 5}", {kinds::Shell}, -1, -1, {4, 5}});
    }
    return forms;
}

// The builder's archive: part 0 (id 11) solids, shells and beams; part 1 (22) shells and thick
// shells; part 2 (33) solids and beams.
std::vector<PartForm> ArchiveForms() {
    const std::set<Kind> holds[] = {{kinds::Solid, kinds::Shell, kinds::Beam},
                                    {kinds::Shell, kinds::Tshell},
                                    {kinds::Solid, kinds::Beam}};
    const int ids[] = {11, 22, 33};
    std::vector<PartForm> forms;
    for (int p = 0; p < 3; ++p) {
        forms.push_back({"index " + std::to_string(p), holds[p], p});
        forms.push_back({"id " + std::to_string(ids[p]), holds[p], -1, ids[p]});
    }
    return forms;
}

// Every item whose records are cut per element of a class.
std::vector<V7P_DataType> ElementItems() {
    std::vector<V7P_DataType> items;
    for (int t = 0; t < zqreader::kDataTypeCount; ++t) {
        const zqreader::DataTypeRow* row = zqreader::CatalogRow(t);
        if (row != nullptr && row->cut == zqreader::Cut::Element && row->elementClass != kinds::None)
            items.push_back(static_cast<V7P_DataType>(t));
    }
    return items;
}

std::optional<zqtest::Failure> Refusal(V7plotReader& r, V7P_DataType type, const V7P_Parameter& p) {
    std::vector<char> out(1 << 16);
    return zqtest::FailureOf<V7plotException, ZQDAWriterException>([&] { r.GetData(type, out.data(), p, false); });
}

// What a request answers: its length and data (the bytes written over a filled buffer), or their
// refusals.
struct Answer {
    std::optional<zqtest::Failure> lengthRefused, dataRefused;
    long long length = -1;
    std::vector<char> bytes;
    bool operator==(const Answer& o) const {
        return lengthRefused == o.lengthRefused && dataRefused == o.dataRefused && length == o.length &&
               bytes == o.bytes;
    }
};

std::ostream& operator<<(std::ostream& os, const std::optional<zqtest::Failure>& f) {
    if (f) return os << *f;
    return os << "answered";
}

std::ostream& operator<<(std::ostream& os, const Answer& a) {
    return os << "length " << a.lengthRefused << " (" << a.length << "), data " << a.dataRefused;
}

Answer Ask(V7plotReader& r, V7P_DataType type, const V7P_Parameter& p) {
    Answer a;
    a.lengthRefused = zqtest::FailureOf<V7plotException, ZQDAWriterException>([&] { a.length = r.GetDataLength(type, p); });
    // The families are small: a few hundred bytes hold any element item's answer.
    a.bytes.assign(1 << 12, static_cast<char>(0xA5));
    a.dataRefused =
        zqtest::FailureOf<V7plotException, ZQDAWriterException>([&] { r.GetData(type, a.bytes.data(), p, false); });
    return a;
}

// What refuses the whole model's request: a refusal that does not depend on records (its parts
// are refused as it is), or damage in records the parts do not read (they answer as on the
// sound family).
enum class Refused { Recordless, InRecords };

struct Tally {
    int refusedWhole = 0;  // whole-model requests refused
    int compared = 0;      // part requests held to them
    // The sound family's answers, by request: the same for every damage of a table.
    std::map<std::string, Answer> sound;
};

// Each form that holds no element of the item's class, asked where the whole model is refused:
// for a refusal that does not depend on records, it meets the same code and the whole model's text
// (a plot reader wraps it in the part's heading); for damage in records, it answers as the same
// request of `sound` (the family without the damage) answers.
void ExpectEmptyParts(V7plotReader& r, V7plotReader& sound, Refused why, const std::string& what,
                      const std::vector<PartForm>& forms, const std::vector<int>& states, Tally& tally) {
    for (V7P_DataType type : ElementItems()) {
        const Kind cls = zqreader::CatalogRow(type)->elementClass;
        for (int ist : states)
            for (int ipt : {-1, 0})
                for (int ihv : {-1, 0}) {
                    V7P_Parameter whole;
                    whole.ist = ist;
                    whole.ipt = ipt;
                    whole.ihv = ihv;
                    const std::optional<zqtest::Failure> refused = Refusal(r, type, whole);
                    if (!refused) continue;
                    ++tally.refusedWhole;
                    const size_t heading = refused->text.find(": ");
                    const std::string reason =
                        heading == std::string::npos ? refused->text : refused->text.substr(heading + 2);
                    for (const PartForm& form : forms) {
                        if (form.holds.count(cls) != 0) continue;
                        V7P_Parameter p = whole;
                        p.ipart = form.ipart;
                        p.ipart_user = form.ipartUser;
                        p.ipart_set = form.set;
                        const std::string asked = what + ": type " + std::to_string(type) + " ist " +
                                                  std::to_string(ist) + " ipt " + std::to_string(ipt) + " ihv " +
                                                  std::to_string(ihv) + " " + form.name +
                                                  "; the whole model: " + refused->text;
                        ++tally.compared;
                        if (why == Refused::InRecords) {
                            const std::string key = std::to_string(type) + " " + std::to_string(ist) + " " +
                                                    std::to_string(ipt) + " " + std::to_string(ihv) + " " + form.name;
                            auto known = tally.sound.find(key);
                            if (known == tally.sound.end())
                                known = tally.sound.emplace(key, Ask(sound, type, p)).first;
                            const Answer& asSound = known->second;
                            EXPECT_EQ(Ask(r, type, p), asSound) << asked;
                            continue;
                        }
                        const std::optional<zqtest::Failure> got = Refusal(r, type, p);
                        if (!got) {
                            ADD_FAILURE() << asked << "; the part answered";
                            continue;
                        }
                        EXPECT_EQ(got->code, refused->code) << asked << "; the part's: " << got->text;
                        EXPECT_NE(got->text.find(reason), std::string::npos) << asked << "; the part's: " << got->text;
                    }
                }
    }
}

// The plot family of one-class parts, two states, user ids; `edit` changes it.
template <class Edit>
zqtest::PlotFamilySpec OneClassParts(Edit edit) {
    zqtest::PlotFamilySpec spec;
    spec.mesh.numStates = 2;
    spec.mesh.partsRunOnAcrossClasses = true;
    edit(spec.mesh);
    spec.mesh.userNumbers = zqtest::SequentialUserIds(spec.mesh);
    return spec;
}

// The family and its archive (when the writer converts it), each held to the rule beside the
// same of `soundSpec`.
void ExpectFamilyAndArchive(const zqtest::PlotFamilySpec& spec, const zqtest::PlotFamilySpec& soundSpec,
                            Refused why, const std::string& what, Tally& plot, Tally& archive) {
    zqtest::TempDir dir{"empty-parts"};
    const std::string base = dir.file("family"), soundBase = dir.file("sound");
    zqtest::WritePlotFamily(spec, base);
    zqtest::WritePlotFamily(soundSpec, soundBase);
    const std::string converted = dir.file("family.zqda"), soundConverted = dir.file("sound.zqda");
    const bool ids = !spec.mesh.userNumbers.empty();
    bool written = false;
    {
        V7plotReader r(base.c_str(), "v7plot"), sound(soundBase.c_str(), "v7plot");
        r.SetMessageLevel(V7P_MESSAGE_NORMAL);
        sound.SetMessageLevel(V7P_MESSAGE_NORMAL);
        ExpectEmptyParts(r, sound, why, "plot, " + what, PlotForms(true, ids), {0, 1}, plot);
        try {
            written = r.WriteZqdaFile(converted.c_str(), "") && sound.WriteZqdaFile(soundConverted.c_str(), "");
        } catch (const std::exception&) {
        }
    }
    if (!written) return;
    // The archive reader takes single parts.
    V7plotReader r(converted.c_str(), "v7zqda"), sound(soundConverted.c_str(), "v7zqda");
    r.SetMessageLevel(V7P_MESSAGE_NORMAL);
    sound.SetMessageLevel(V7P_MESSAGE_NORMAL);
    ExpectEmptyParts(r, sound, why, "archive, " + what, PlotForms(false, ids), {0, 1}, archive);
}

// A family that stores neither node coordinates nor user ids (as a frequency family's): the whole
// model's centroids and element ids are refused as not stored, and so are those of a part of
// another class.
TEST(EmptyPartRefusals, ItemsNotStored) {
    Tally plot, archive;
    const zqtest::PlotFamilySpec spec = OneClassParts([](zqtest::MeshModel& m) { m.coordFlag = 0; });
    zqtest::PlotFamilySpec noIds = spec;
    noIds.mesh.userNumbers.clear();
    ExpectFamilyAndArchive(spec, spec, Refused::Recordless, "no coordinates", plot, archive);
    ExpectFamilyAndArchive(noIds, noIds, Refused::Recordless, "no coordinates, no ids", plot, archive);
    EXPECT_GT(plot.compared, 100);
    EXPECT_GT(archive.compared, 100);
}

// Connectivity that names a node past the mesh, node 0 or -1, in one element of each class: the
// whole model's measures of that class are refused once the whole read meets it; a part, or a
// set, of other classes reads none of the class's records and answers as on the sound family.
TEST(EmptyPartRefusals, ConnectivityOutOfTheMesh) {
    Tally plot, archive;
    for (int cls = 0; cls < 4; ++cls)
        for (int bad : {1000, 0, -1}) {
            const zqtest::PlotFamilySpec spec = OneClassParts([cls, bad](zqtest::MeshModel& m) {
                const zqtest::MeshModel sound = m;
                // The last element of the class names it, past what a check of the first would see.
                const int last[] = {m.numSolids - 1, m.numTshells - 1, m.numBeams - 1, m.numShells - 1};
                m.elements.connectivityWord = [sound, cls, bad, last](int c, int e, int k) {
                    if (c == cls && e == last[cls] && k == 1) return static_cast<int32_t>(bad);
                    return zqtest::ConnectivityWord(sound, c, e, k);
                };
            });
            ExpectFamilyAndArchive(spec, OneClassParts([](zqtest::MeshModel&) {}), Refused::InRecords,
                                   "class " + std::to_string(cls) + " names node " + std::to_string(bad), plot,
                                   archive);
        }
    EXPECT_GT(plot.compared, 100);
    EXPECT_GT(archive.compared, 0);
}

// The builder's archive damaged: a mesh's node count dropped (a count the whole model's centroids
// need, whatever the records), a second member deleted with the states' folders it held, the
// shells' part counts dropped; the
// connectivity of a class overwritten with a node outside the model, a state's result values
// missing (records a part of another class does not read).
TEST(EmptyPartRefusals, DamagedArchives) {
    struct Damage {
        const char* what;
        void (*edit)(zqtest::ConvertedArchiveSpec&);
        Refused why;
    } const damages[] = {
        {"node count dropped", [](zqtest::ConvertedArchiveSpec& s) { s.overrides["/nodes/|nums"] = zqtest::ItemOverride::Skip(); },
         Refused::Recordless},
        {"shell connectivity names node 999",
         [](zqtest::ConvertedArchiveSpec& s) {
             std::vector<int> words;
             for (int e = 0; e < zqtest::ArchiveElements(0, zqtest::kArchiveShell); ++e) {
                 std::vector<int> w = zqtest::ArchiveConnectivity(0, zqtest::kArchiveShell, e);
                 if (e == zqtest::ArchiveElements(0, zqtest::kArchiveShell) - 1) w[1] = 999;
                 words.insert(words.end(), w.begin(), w.end());
             }
             s.overrides["/shell/|connmat"] = zqtest::ItemOverride::Ints(words);
         },
         Refused::InRecords},
        {"thick shell stress of state 1 missing",
         [](zqtest::ConvertedArchiveSpec& s) { s.overrides["/state_data/1/tshell/stress0/|values"] = zqtest::ItemOverride::Skip(); },
         Refused::InRecords},
        {"members of 3000 bytes, the second deleted", [](zqtest::ConvertedArchiveSpec& s) { s.maxMemberSize = 3000; },
         Refused::Recordless},
        // The shells' part counts lost (as with the member that held them): a part of other classes
        // asking a shell item the archive does not store is refused as not stored, not for the
        // counts its own length would read.
        {"shell part counts dropped",
         [](zqtest::ConvertedArchiveSpec& s) { s.overrides["/shell/|elemsnum"] = zqtest::ItemOverride::Skip(); },
         Refused::Recordless},
    };
    Tally archive;
    for (const Damage& d : damages) {
        zqtest::ConvertedArchiveSpec spec;
        d.edit(spec);
        zqtest::TempDir dir{"empty-parts-archive"};
        const std::string path = dir.file("model.out"), soundPath = dir.file("sound.out");
        zqtest::WriteConvertedArchive(path, spec);
        zqtest::ConvertedArchiveSpec soundSpec;
        soundSpec.maxMemberSize = spec.maxMemberSize;
        zqtest::WriteConvertedArchive(soundPath, soundSpec);
        if (spec.maxMemberSize != 0) {
            const std::vector<std::string> members = zqtest::ArchiveMembers(path);
            ASSERT_GE(members.size(), 3u) << d.what;
            std::filesystem::remove(members[1]);
        }
        V7plotReader r(path.c_str(), "v7zqda"), sound(soundPath.c_str(), "v7zqda");
        r.SetMessageLevel(V7P_MESSAGE_NORMAL);
        sound.SetMessageLevel(V7P_MESSAGE_NORMAL);
        const int before = archive.refusedWhole;
        ExpectEmptyParts(r, sound, d.why, d.what, ArchiveForms(), {0, 1, 2, 3, 4}, archive);
        EXPECT_GT(archive.refusedWhole, before) << d.what << ": the damage refuses no whole-model request";
    }
    EXPECT_GT(archive.compared, 100);
}

}  // namespace
