// The order in which the archive writer walks the model and the selected states.
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/writer_config.h>
#include <zqreader/zqda.h>

#include "v7plotreader_cxx/messages.h"
#include "v7plotreader_cxx/reader_access.h"
#include "v7zqdawriter_cxx/zqda_writer_imp.h"

namespace {

using Items = std::initializer_list<V7P_DataType>;

// What one element class directory of a state holds, walked by one loop for the four classes.
struct StateClassPlan {
    int cls;
    Items beforeLoop;  // with ipt -1
    Items perIpt;      // for each integration point, before its history variables
    // After the loop: each item for each of these ipts (empty: once, with the last ipt of the loop).
    Items afterLoop;
    std::initializer_list<int> afterIpts;
};

const StateClassPlan kStatePlans[] = {
    {kWSolid,
     {},
     {V7P_SOLID_STRESS, V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN},
     {V7P_SOLID_STRAIN, V7P_SOLID_PLASTIC_STRAIN, V7P_SOLID_THERMAL_STRAIN},
     {}},
    {kWTshell, {}, {V7P_TSHELL_STRESS, V7P_TSHELL_EFFECTIVE_PLASTIC_STRAIN}, {V7P_TSHELL_STRAIN}, {1, 2}},
    {kWBeam,
     {V7P_BEAM_AXIAL_FORCE, V7P_BEAM_S_SHEAR_RESULTANT, V7P_BEAM_T_SHEAR_RESULTANT, V7P_BEAM_S_BENDING_MOMENT,
      V7P_BEAM_T_BENDING_MOMENT, V7P_BEAM_TORSIONAL_RESULTANT},
     {V7P_BEAM_AXIAL_STRESS, V7P_BEAM_RS_SHEAR_STRESS, V7P_BEAM_TR_SHEAR_STRESS, V7P_BEAM_AXIAL_PLASTIC_STRAIN,
      V7P_BEAM_AXIAL_STRAIN},
     {},
     {}},
    {kWShell,
     {V7P_SHELL_THICKNESS, V7P_SHELL_MX, V7P_SHELL_MY, V7P_SHELL_MXY, V7P_SHELL_QX, V7P_SHELL_QY, V7P_SHELL_NX,
      V7P_SHELL_NY, V7P_SHELL_NXY, V7P_SHELL_ELEMENT_DEPENDENT_VAR_1, V7P_SHELL_ELEMENT_DEPENDENT_VAR_2,
      V7P_SHELL_INTERNAL_ENERGY_DENSITY, V7P_SHELL_THERMAL_STRAIN},
     {V7P_SHELL_STRESS, V7P_SHELL_EFFECTIVE_PLASTIC_STRAIN, V7P_SHELL_THICKNESS},
     {V7P_SHELL_STRAIN, V7P_SHELL_PLASTIC_STRAIN},
     {0, 1, 2}},
};

// Model directories of the four classes, in the order solid, thick shell, beam, shell.
const int kClassOrder[] = {kWSolid, kWTshell, kWBeam, kWShell};

struct FlagDir {
    const char* dir;
    int cls;
    Items flags;
};
const FlagDir kFlagDirs[] = {
    {"./flags/solid/",
     kWSolid,
     {V7P_HAS_SOLID_STRESS, V7P_HAS_SOLID_EFFECTIVE_PLASTIC_STRAIN, V7P_HAS_SOLID_HISTORY_VAR, V7P_HAS_SOLID_STRAIN,
      V7P_HAS_SOLID_PLASTIC_STRAIN, V7P_HAS_SOLID_THERMAL_STRAIN}},
    {"./flags/shell/",
     kWShell,
     {V7P_HAS_SHELL_STRESS, V7P_HAS_SHELL_EFFECTIVE_PLASTIC_STRAIN, V7P_HAS_SHELL_HISTORY_VAR, V7P_HAS_SHELL_MX,
      V7P_HAS_SHELL_MY, V7P_HAS_SHELL_MXY, V7P_HAS_SHELL_QX, V7P_HAS_SHELL_QY, V7P_HAS_SHELL_NX, V7P_HAS_SHELL_NY,
      V7P_HAS_SHELL_NXY, V7P_HAS_SHELL_THICKNESS, V7P_HAS_SHELL_ELEMENT_DEPENDENT_VAR_1,
      V7P_HAS_SHELL_ELEMENT_DEPENDENT_VAR_2, V7P_HAS_SHELL_STRAIN, V7P_HAS_SHELL_INTERNAL_ENERGY_DENSITY}},
    {"./flags/beam/",
     kWBeam,
     {V7P_HAS_BEAM_RS_SHEAR_STRESS, V7P_HAS_BEAM_TR_SHEAR_STRESS, V7P_HAS_BEAM_AXIAL_STRESS,
      V7P_HAS_BEAM_AXIAL_PLASTIC_STRAIN, V7P_HAS_BEAM_AXIAL_STRAIN}},
    {"./flags/tshell/",
     kWTshell,
     {V7P_HAS_TSHELL_STRESS, V7P_HAS_TSHELL_EFFECTIVE_PLASTIC_STRAIN, V7P_HAS_TSHELL_HISTORY_VAR,
      V7P_HAS_TSHELL_STRAIN}},
};

void WriteItems(ZQDAv7WriterImp& w, Items types, const V7P_Parameter& param) {
    for (V7P_DataType t : types) w.WriteItem(t, param);
}

// Items written in a directory entered for them and left by `back`.
void WriteIn(ZQDAv7WriterImp& w, const char* dir, const char* back, Items types, const V7P_Parameter& param) {
    w.Cd(dir);
    WriteItems(w, types, param);
    w.Cd(back);
}

// The file type, control words, state list and flags of the model.
void WriteModelFlags(ZQDAv7WriterImp& w, const V7P_Parameter& def) {
    w.Cd("/");
    char filetype[20] = {'v', '7', 'p', 'l', 'o', 't'};
    w.Put("filetype", ZQDA_I1, sizeof filetype, filetype);
    WriteItems(w, {V7P_CONTROL, V7P_EXTRA_CONTROL, V7P_TITLE}, def);
    WriteIn(w, "./state_block/", "..", {V7P_NUM_STATES, V7P_TIMES, V7P_NEW_GEOM, V7P_NEW_GEOM_STATE}, def);
    WriteIn(w, "./flags/", "..",
            {V7P_IS_ADAPTIVE, V7P_HAS_TEMPERATURE, V7P_HAS_HEAT_FLUX, V7P_HAS_THERMAL_STRAIN, V7P_HAS_PLASTIC_STRAIN,
             V7P_HAS_STRAIN, V7P_HAS_THICKNESS, V7P_HAS_CPM_DATA, V7P_HAS_PROPERTY, V7P_HAS_PART_TITLE,
             V7P_HAS_NODE_IDS, V7P_HAS_SOLID_IDS, V7P_HAS_BEAM_IDS, V7P_HAS_SHELL_IDS, V7P_HAS_TSHELL_IDS,
             V7P_HAS_PART_IDS, INF_HAS_FRINGE_LABEL, V7P_NUM_TEMPERATURE},
            def);
    WriteIn(w, "./flags/usernumbercontrol/", "../..", {V7P_NUM_USER_NUMBER_CONTROL, V7P_USER_NUMBER_CONTROL}, def);
    for (const FlagDir& d : kFlagDirs) {
        if (w.AskInt(ClassItems(d.cls).count, def) > 0) WriteIn(w, d.dir, "../..", d.flags, def);
    }
}

// Parts, nodes, the element classes and the global values of the model directories.
void WriteModel(ZQDAv7WriterImp& w, const V7P_Parameter& def, const V7P_Parameter& geometry) {
    WriteIn(w, "./part/", "..", {V7P_NUM_PARTS, V7P_PART_IDS, V7P_NUM_PART_NAME, V7P_PART_NAME, V7P_PART_NAME_STRUCT},
            def);
    WriteIn(w, "./nodes/", "..", {V7P_NUM_NODES, V7P_NODE_INITIAL_COORDINATES, V7P_NODE_IDS}, geometry);
    for (int cls : kClassOrder) {
        if (w.GetElementCount(cls, geometry) <= 0) continue;
        const WriterClassItems& items = ClassItems(cls);
        w.Cd((std::string("./") + items.dir + "/").c_str());
        WriteItems(w, {items.count, items.connectivity, items.ids}, geometry);
        w.WriteElemsNum(cls, geometry);
        WriteItems(w, {items.maxint, items.historyNum}, geometry);
        w.Cd("..");
    }
    WriteIn(w, "./global/", "..",
            {V7P_GLOBAL_KINETIC_ENERGY, V7P_GLOBAL_INTERNAL_ENERGY, V7P_GLOBAL_TOTAL_ENERGY, V7P_GLOBAL_VELOCITY}, def);
}

void WriteStateNodes(ZQDAv7WriterImp& w, const V7P_Parameter& r, bool newGeometry) {
    w.Cd("./nodes/");
    if (newGeometry) WriteItems(w, {V7P_NUM_NODES, V7P_NODE_INITIAL_COORDINATES, V7P_NODE_IDS}, r);
    WriteItems(w, {V7P_NODE_COORDINATES, V7P_NODE_VELOCITIES, V7P_NODE_ACCELERATIONS, V7P_NODE_HEAT_FLUX}, r);
    const int temperatures = w.NeedInt(V7P_NUM_TEMPERATURE, r);
    for (int k = 0; k < temperatures; ++k) {
        V7P_Parameter rk = r;
        rk.ipt = k;
        w.WriteItem(V7P_NODE_TEMPERATURE, rk);
    }
    w.Cd("..");
}

// One element class directory of a state, walked as its plan says.
void WriteStateClass(ZQDAv7WriterImp& w, const StateClassPlan& plan, const V7P_Parameter& r, bool newGeometry) {
    if (w.GetElementCount(plan.cls, r) <= 0) return;
    const WriterClassItems& items = ClassItems(plan.cls);
    w.Cd((std::string("./") + items.dir + "/").c_str());
    if (newGeometry) {
        w.WriteElemsNum(plan.cls, r);
        WriteItems(w, {items.count, items.connectivity, items.ids, items.maxint, items.historyNum}, r);
    }
    ElementBatch batch(w);
    V7P_Parameter ri = r;
    WriteItems(w, plan.beforeLoop, ri);
    const int maxint = w.AskInt(items.maxint, r);
    const int histories = w.AskInt(items.historyNum, r);
    for (int i = 0; i < maxint; ++i) {
        ri.ipt = i;
        WriteItems(w, plan.perIpt, ri);
        for (int h = 0; h < histories; ++h) {
            ri.ihv = h;
            w.WriteItem(items.historyVar, ri);
        }
        ri.ihv = -1;
    }
    if (plan.afterIpts.size() == 0) {
        WriteItems(w, plan.afterLoop, ri);
    } else {
        for (int k : plan.afterIpts) {
            ri.ipt = k;
            WriteItems(w, plan.afterLoop, ri);
        }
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
    WriteIn(w, "./part/", "..",
            {V7P_PART_INTERNAL_ENERGY, V7P_PART_KINETIC_ENERGY, V7P_PART_VELOCITY, V7P_PART_MASS, V7P_PART_HOURGLASS},
            r);
    const bool newGeometry = s > 0 && w.m_geomStates[s] != w.m_geomStates[s - 1];
    WriteStateNodes(w, r, newGeometry);
    for (const StateClassPlan& plan : kStatePlans) WriteStateClass(w, plan, r, newGeometry);
    if (w.AskFlag(V7P_HAS_DELETION, r))
        WriteIn(w, "./deletion/", "..",
                {V7P_SOLID_DELETION, V7P_TSHELL_DELETION, V7P_SHELL_DELETION, V7P_BEAM_DELETION}, r);
    w.Cd("..");
    w.Flush();
}

}  // namespace

bool ZQDAv7WriterImp::WriteFile(std::string configPath) {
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
    if (m_reader == nullptr) throw ZQDAWriterException("the archive writer has no reader;", 10);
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
        V7plotReader& reader;
        bool was;
        explicit Quiet(V7plotReader& r) : reader(r), was(V7plotReaderAccess::SetQuiet(r, true)) {}
        ~Quiet() { V7plotReaderAccess::SetQuiet(reader, was); }
    } quiet(*m_reader);

    zqreader::Say("Writing Nodal Coord and Element Connectivity...\n");
    const V7P_Parameter def;
    WriteModelFlags(*this, def);
    // Geometry of the model directories: that of the first stored state, which the element
    // lists were built from (the same as state 0 unless an adaptive family starts later).
    V7P_Parameter geometry;
    geometry.ist = m_states.front();
    WriteModel(*this, def, geometry);

    zqreader::Say("Writing state data...\n");
    Cd("./state_data/");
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
