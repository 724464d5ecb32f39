// One-value records: flags (one byte) and counts (one int), with the flags of switchable element
// variables following the configuration.
#include <cstring>

#include <zqreader/writer_config.h>
#include <zqreader/zqda.h>

#include "common/configured_flags.h"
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

bool ZQDAv7WriterImp::WriteByteValue(const char* name, V7P_DataType type, const V7P_Parameter& param) {
    char value = NeedFlag(type, param) ? 1 : 0;
    if (SwitchedOff(m_config, type)) value = 0;
    Put(name, ZQDA_I1, 1, &value);
    return true;
}

bool ZQDAv7WriterImp::WriteSingleValue(const char* name, int value) {
    Put(name, ZQDA_I4, 1, &value);
    return true;
}
