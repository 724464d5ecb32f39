// One-value records: flags (one byte) and counts (one int), with the flags of switchable element
// variables following the configuration.
#include <cstring>
#include <vector>

#include <zqreader/writer_config.h>
#include <zqreader/zqda.h>

#include "common/configured_flags.h"
#include "v7plotreader_cxx/core/writer_source.h"
#include "v7zqdawriter_cxx/zqda_writer_imp.h"

namespace {

bool SwitchedOff(const ZQDASimpleJsonWriterConfig* config, V7P_DataType type) {
    if (config == nullptr) return false;
    const zqstore::ConfiguredFlag* f = zqstore::ConfiguredFlagOf(type);
    return f != nullptr && !config->GetVarConfig(f->name, f->asked, 1, -1);
}

}  // namespace

bool ZQDAv7WriterImp::WriteIntValue(const char* name, V7P_DataType type, const V7P_Parameter& param) {
    int value = NeedInt(type, param);
    if (SwitchedOff(m_config, type)) value = 0;
    Put(name, ZQDA_I4, 1, &value);
    return true;
}

// The id lists' flags say whether the archive holds each list: the writer writes a list only where
// the source gives an id for each of its entries.
bool ZQDAv7WriterImp::IdsWritten(V7P_DataType flag, int geometryState) {
    struct IdsOf {
        V7P_DataType flag, count, ids;
    };
    static const IdsOf kIds[] = {{V7P_HAS_NODE_IDS, V7P_NUM_NODES, V7P_NODE_IDS},
                                 {V7P_HAS_SOLID_IDS, V7P_NUM_SOLID, V7P_SOLID_IDS},
                                 {V7P_HAS_TSHELL_IDS, V7P_NUM_TSHELL, V7P_TSHELL_IDS},
                                 {V7P_HAS_BEAM_IDS, V7P_NUM_BEAM, V7P_BEAM_IDS},
                                 {V7P_HAS_SHELL_IDS, V7P_NUM_SHELL, V7P_SHELL_IDS}};
    for (const IdsOf& row : kIds) {
        if (row.flag != flag) continue;
        V7P_Parameter geometry;
        geometry.ist = geometryState;
        std::vector<int> ids;
        return SourceIds(row.ids, AskInt(row.count, geometry), geometry, ids);
    }
    if (flag == V7P_HAS_PART_IDS) {
        std::vector<int> ids;
        return SourcePartIds(ids);
    }
    return true;
}

bool ZQDAv7WriterImp::SourceIds(V7P_DataType type, int n, const V7P_Parameter& param, std::vector<int>& ids) {
    // Kept only for a list of a whole state: a part or an id range is another list.
    const bool whole = param.ipart == -1 && param.ipart_user == -1 && param.ipart_set.empty() &&
                       param.idmin == -1 && param.idmax == -1;
    IdsRead* known = nullptr;
    for (IdsRead& k : m_idsRead)
        if (k.type == type) known = &k;
    if (whole && known && known->ist == param.ist && known->n == n) {
        if (known->held) ids = known->ids;
        return known->held;
    }
    bool held = n > 0 && m_source->GetDataLength(type, param) == n;
    if (held) {
        ids.assign(static_cast<std::size_t>(n), 0);
        held = NeedIfHeld(type, ids.data(), param);
    }
    if (whole) {
        if (!known) {
            m_idsRead.push_back(IdsRead{type, 0, 0, false, {}});
            known = &m_idsRead.back();
        }
        known->ist = param.ist;
        known->n = n;
        known->held = held;
        known->ids = held ? ids : std::vector<int>();
    }
    return held;
}

bool ZQDAv7WriterImp::WriteByteValue(const char* name, V7P_DataType type, const V7P_Parameter& param) {
    // The model's ids are those of the first stored state's geometry.
    return WriteFlagByte(name, type, param, m_states.empty() ? 0 : m_states.front());
}

bool ZQDAv7WriterImp::WriteFlagByte(const char* name, V7P_DataType type, const V7P_Parameter& param,
                                    int geometryState) {
    char value = NeedFlag(type, param) ? 1 : 0;
    if (SwitchedOff(m_config, type) || (value != 0 && !IdsWritten(type, geometryState))) value = 0;
    Put(name, ZQDA_I1, 1, &value);
    return true;
}

bool ZQDAv7WriterImp::WriteSingleValue(const char* name, int value) {
    Put(name, ZQDA_I4, 1, &value);
    return true;
}
