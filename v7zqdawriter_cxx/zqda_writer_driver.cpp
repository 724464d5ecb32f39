// The order in which the archive writer walks the model and the selected states.
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/writer_config.h>
#include <zqreader/zqda.h>

#include "common/model_records.h"
#include "common/stored_items.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/messages.h"
#include "v7plotreader_cxx/core/writer_source.h"
#include "v7zqdawriter_cxx/config_file.h"
#include "v7zqdawriter_cxx/zqda_writer_imp.h"

namespace {

using Items = std::initializer_list<V7P_DataType>;
namespace kinds = zqreader::kinds;

// Element class directories of the model and of each state, in the order solid, thick shell, beam,
// shell.
const zqreader::ElementKind kClassOrder[] = {kinds::Solid, kinds::Tshell, kinds::Beam, kinds::Shell};
// The classes' flags directories, in the order solid, shell, beam, thick shell.
const zqreader::ElementKind kFlagOrder[] = {kinds::Solid, kinds::Shell, kinds::Beam, kinds::Tshell};

// The element variables of a class that the writer writes in a pass, in table order.
std::vector<const zqstore::ElementItem*> PassItems(zqreader::ElementKind kind, unsigned pass) {
    std::vector<const zqstore::ElementItem*> items;
    for (const zqstore::ElementItem& item : zqstore::kElementItems)
        if (item.kind == kind && (item.passes & pass) != 0) items.push_back(&item);
    return items;
}

void WriteItems(ZQDAv7WriterImp& w, Items types, const V7P_Parameter& param) {
    for (V7P_DataType t : types) w.WriteItem(t, param);
}

void WriteItems(ZQDAv7WriterImp& w, const std::vector<const zqstore::ElementItem*>& items, const V7P_Parameter& param) {
    for (const zqstore::ElementItem* item : items) w.WriteItem(item->type, param);
}

using zqstore::Folder;
using zqstore::Place;

// "..", "../..": back up from a folder entered from the one above it.
std::string UpFrom(const char* folder) {
    std::string up;
    for (const char* c = folder + 1; *c != '\0'; ++c)
        if (*c == '/') up += up.empty() ? ".." : "/..";
    return up;
}

// The model-level records of a place's folder, written in that folder entered from above.
void WriteFolder(ZQDAv7WriterImp& w, Place place, Folder folder, const V7P_Parameter& param) {
    const char* path = zqstore::FolderPath(folder);
    w.Cd(zqstore::FromAbove(path).c_str());
    WriteModelRecords(w, place, folder, param);
    w.Cd(UpFrom(path).c_str());
}

// The file type, control words, state list and flags of the model.
void WriteModelFlags(ZQDAv7WriterImp& w, const V7P_Parameter& def) {
    w.Cd(zqstore::FolderPath(Folder::Root));
    char filetype[20] = {'v', '7', 'p', 'l', 'o', 't'};
    w.Put(zqstore::kFileTypeRecord, ZQDA_I1, sizeof filetype, filetype);
    WriteModelRecords(w, Place::Model, Folder::Root, def);
    WriteFolder(w, Place::Model, Folder::StateBlock, def);
    WriteFolder(w, Place::Model, Folder::Flags, def);
    WriteFolder(w, Place::Model, Folder::UserNumbers, def);
    for (zqreader::ElementKind kind : kFlagOrder) {
        const zqreader::ElementClassRow& c = zqreader::ElementClass(kind);
        if (w.AskInt(c.count, def) <= 0) continue;
        w.Cd((zqstore::FromAbove(zqstore::kFlagsFolder) + c.name + "/").c_str());
        for (const zqstore::ClassFlag& flag : zqstore::kClassFlags)
            if (flag.kind == kind && flag.archiveName != nullptr) w.WriteItem(flag.type, def);
        w.Cd("../..");
    }
}

// Parts, nodes, the element classes and the global values of the model directories.
void WriteModel(ZQDAv7WriterImp& w, const V7P_Parameter& def, const V7P_Parameter& geometry) {
    WriteFolder(w, Place::Model, Folder::Part, def);
    WriteFolder(w, Place::Geometry, Folder::Nodes, geometry);
    for (zqreader::ElementKind kind : kClassOrder) {
        if (w.GetElementCount(kind, geometry) <= 0) continue;
        const zqreader::ElementClassRow& items = zqreader::ElementClass(kind);
        w.Cd((std::string("./") + items.name + "/").c_str());
        WriteItems(w, {items.count, items.connectivity, items.ids}, geometry);
        w.WriteElemsNum(kind, geometry);
        WriteItems(w, {items.maxint, items.historyCount}, geometry);
        w.Cd("..");
    }
    WriteFolder(w, Place::Model, Folder::Global, def);
}

// The flags an adaptive source answers from each state's own mesh (the catalog's FollowsStateMesh),
// in a flags folder of the state, every class's: a state's mesh may hold a class the first mesh
// lacks, or lack one it holds. The model's flags folder keeps the first state's, as it always did.
void WriteStateFlags(ZQDAv7WriterImp& w, const V7P_Parameter& r) {
    // The id flags are judged on the ids the state's geometry is written with (those of its mesh's
    // first stored state): read once per mesh, not once per state.
    const int meshState = w.GetGeomKey(r);
    w.Cd(zqstore::FromAbove(zqstore::kFlagsFolder).c_str());
    for (const zqstore::ModelRecord& row : zqstore::kModelRecords)
        if (row.place == Place::Model && row.folder == Folder::Flags && zqreader::FollowsStateMesh(row.type))
            w.WriteFlagByte(row.name, row.type, r, meshState);
    for (zqreader::ElementKind kind : kFlagOrder) {
        w.Cd((std::string("./") + zqreader::ElementClass(kind).name + "/").c_str());
        for (const zqstore::ClassFlag& flag : zqstore::kClassFlags)
            if (flag.kind == kind && flag.archiveName != nullptr && zqreader::FollowsStateMesh(flag.type))
                w.WriteFlagByte(flag.archiveName, flag.type, r, meshState);
        w.Cd("..");
    }
    w.Cd("..");
}

// The node values of a state, after the nodes of the geometry it starts.
void WriteStateNodes(ZQDAv7WriterImp& w, const V7P_Parameter& r, bool newGeometry) {
    w.Cd(zqstore::FromAbove(zqstore::kNodesFolder).c_str());
    if (newGeometry) WriteModelRecords(w, Place::Geometry, Folder::Nodes, r);
    WriteModelRecords(w, Place::State, Folder::Nodes, r);
    w.Cd("..");
}

// One element class directory of a state: the element variables before the integration-point loop,
// at each point (the history variables last), and after the loop on their surfaces.
void WriteStateClass(ZQDAv7WriterImp& w, zqreader::ElementKind kind, const V7P_Parameter& r, bool newGeometry) {
    if (w.GetElementCount(kind, r) <= 0) return;
    const zqreader::ElementClassRow& items = zqreader::ElementClass(kind);
    w.Cd((std::string("./") + items.name + "/").c_str());
    if (newGeometry) {
        w.WriteElemsNum(kind, r);
        WriteItems(w, {items.count, items.connectivity, items.ids, items.maxint, items.historyCount}, r);
    }
    ElementBatch batch(w);
    V7P_Parameter ri = r;
    WriteItems(w, PassItems(kind, zqstore::kBeforePoints), ri);
    std::vector<const zqstore::ElementItem*> each, histories;
    for (const zqstore::ElementItem* item : PassItems(kind, zqstore::kEachPoint))
        (item->perHistory() ? histories : each).push_back(item);
    const int maxint = w.AskInt(items.maxint, r);
    const int historyCount = w.AskInt(items.historyCount, r);
    for (int i = 0; i < maxint; ++i) {
        ri.ipt = i;
        WriteItems(w, each, ri);
        for (int h = 0; h < historyCount; ++h) {
            ri.ihv = h;
            WriteItems(w, histories, ri);
        }
        ri.ihv = -1;
    }
    // After the loop: items without surfaces once, as asked without a point (a solid's strain is
    // answered point by point: the first point's, as the export keeps it), then each surface.
    const std::vector<const zqstore::ElementItem*> after = PassItems(kind, zqstore::kAfterPoints);
    unsigned surfaces = 0;
    V7P_Parameter once = ri;
    once.ipt = -1;
    for (const zqstore::ElementItem* item : after) {
        if (item->archivePoints == zqstore::kOnce) w.WriteItem(item->type, once);
        surfaces |= item->archivePoints;
    }
    for (int k = 0; surfaces >> k != 0; ++k) {
        if ((surfaces >> k & 1u) == 0) continue;
        ri.ipt = k;
        for (const zqstore::ElementItem* item : after)
            if (item->archivePoints >> k & 1u) w.WriteItem(item->type, ri);
    }
    batch.Finish();
    w.Cd("..");
}

// State s of the selection, in its own directory; the archive moves on to its next file first
// when the present one has grown past the rollover size.
void WriteState(ZQDAv7WriterImp& w, std::size_t s) {
    const int ist = w.m_states[s];
    zqreader::Say("Writing state %d data...\n", ist + 1);
    if (zqda_fsize(w.m_handle) > ZQDAv7WriterImp::RolloverBytes() && zqda_nextfile(w.m_handle) < 0) {
        throw ZQDAWriterException("zqda_nextfile failed before state " + std::to_string(ist + 1) + " (archive error " +
                                      std::to_string(*_zqda_errno()) + ");",
                                  10);
    }
    w.Cd(("./" + std::to_string(s) + "/").c_str());
    V7P_Parameter r;
    r.ist = ist;
    WriteFolder(w, Place::State, Folder::Part, r);
    const bool newGeometry = s > 0 && w.m_geomStates[s] != w.m_geomStates[s - 1];
    WriteStateNodes(w, r, newGeometry);
    for (zqreader::ElementKind kind : kClassOrder) WriteStateClass(w, kind, r, newGeometry);
    if (w.AskFlag(V7P_HAS_DELETION, r)) {
        w.Cd(zqstore::FromAbove(zqstore::kDeletionFolder).c_str());
        WriteItems(w, {V7P_SOLID_DELETION, V7P_TSHELL_DELETION, V7P_SHELL_DELETION, V7P_BEAM_DELETION}, r);
        w.Cd("..");
    }
    if (w.m_adaptive) WriteStateFlags(w, r);
    w.Cd("..");
    w.Flush();
}

}  // namespace

bool ZQDAv7WriterImp::WriteFile(std::string configPath) {
    // Never onto its own source: refused before anything beside the output is touched.
    if (m_source != nullptr && !m_path.empty() && ArchiveStage::Replaces(m_path, m_source->SourceFiles()))
        throw V7plotException("the archive \"" + m_path + "\" would replace a file of the family being converted", 2);
    RequireConfiguration(configPath);
    if (m_handle < 0) Open();  // a writer that wrote once writes its archive afresh
    if (m_handle < 0)
        throw ZQDAWriterException(
            "zqda_open failed for \"" + m_path + "\" (" +
                (m_openFailure.empty() ? "archive error " + std::to_string(m_openError) : m_openFailure) + ");",
            10);
    try {
        WriteArchive(configPath);
        Commit();
    } catch (...) {
        Abandon();
        throw;
    }
    return true;
}

void ZQDAv7WriterImp::WriteArchive(const std::string& configPath) {
    if (m_source == nullptr) throw ZQDAWriterException("the archive writer has no reader;", 10);
    ForgetIds();
    ZQDASimpleJsonWriterConfig config(configPath);
    struct Detach {
        ZQDAv7WriterImp* w;
        ~Detach() { w->m_config = nullptr; }
    } detach{this};
    SetConfig(&config);
    zqreader::Say("preparations are in progress...\n");
    if (!m_prepared) PrepareOutput();

    // The reader's own console messages are dropped while the archive is written; nothing else
    // in the process loses its standard output.
    struct Quiet {
        zqreader::WriterSource& source;
        bool was;
        explicit Quiet(zqreader::WriterSource& s) : source(s), was(s.SetQuiet(true)) {}
        ~Quiet() { source.SetQuiet(was); }
    } quiet(*m_source);

    zqreader::Say("Writing Nodal Coord and Element Connectivity...\n");
    const V7P_Parameter def;
    m_adaptive = AskFlag(V7P_IS_ADAPTIVE, def);
    WriteModelFlags(*this, def);
    // Geometry of the model directories: that of the first stored state, which the element
    // lists were built from (the same as state 0 unless an adaptive family starts later).
    V7P_Parameter geometry;
    geometry.ist = m_states.front();
    WriteModel(*this, def, geometry);

    zqreader::Say("Writing state data...\n");
    Cd(zqstore::FromAbove(zqstore::kStatesFolder).c_str());
    Flush();
    for (std::size_t s = 0; s < m_states.size(); ++s) WriteState(*this, s);
    Cd("..");
    zqreader::Say("Done writing data.\n");
    Flush();
}

bool ZQDAv7WriterImp::WriteItem(V7P_DataType type, const V7P_Parameter& param) {
    const auto& table = TypeWritelist();
    const auto found = table.find(type);
    if (found == table.end()) return false;
    // Records of other kinds keep their place after the element variables added before them.
    if (m_batching && found->second.writer != &ZQDAv7WriterImp::RecordElementVariable) FlushElementBatch();
    return (this->*(found->second.writer))(found->second, param);
}
