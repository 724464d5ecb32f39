// One-value records: flags (one byte) and counts (one int), with the flags of switchable element
// variables following the configuration.
#include <cstring>

#include <zqreader/writer_config.h>
#include <zqreader/zqda.h>

#include "v7zqdawriter_cxx/zqda_writer_imp.h"

namespace {

// A flag written 0 when the configuration switches its variable off.
struct FlagOverride {
    std::initializer_list<V7P_DataType> flags;
    const char* name;
    V7P_DataType asked;
};
const FlagOverride kOverrides[] = {
    {{V7P_HAS_SOLID_STRESS, V7P_HAS_SHELL_STRESS, V7P_HAS_TSHELL_STRESS}, "solidstress", V7P_SOLID_STRESS},
    {{V7P_HAS_SOLID_EFFECTIVE_PLASTIC_STRAIN, V7P_HAS_SHELL_EFFECTIVE_PLASTIC_STRAIN,
      V7P_HAS_TSHELL_EFFECTIVE_PLASTIC_STRAIN},
     "solideffectiveplasticstrain",
     V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN},
    {{V7P_HAS_SOLID_STRAIN, V7P_HAS_SHELL_STRAIN, V7P_HAS_TSHELL_STRAIN}, "solidstrain", V7P_SOLID_STRAIN},
    {{V7P_HAS_SHELL_THICKNESS}, "shellthickness", V7P_SHELL_THICKNESS},
    {{V7P_HAS_SHELL_MX}, "shellmx", V7P_SHELL_MX},
    {{V7P_HAS_SHELL_MY}, "shellmy", V7P_SHELL_MY},
    {{V7P_HAS_SHELL_MXY}, "shellmxy", V7P_SHELL_MXY},
    {{V7P_HAS_SHELL_NX}, "shellnx", V7P_SHELL_NX},
    {{V7P_HAS_SHELL_NY}, "shellny", V7P_SHELL_NY},
    {{V7P_HAS_SHELL_NXY}, "shellnxy", V7P_SHELL_NXY},
    {{V7P_HAS_SHELL_QX}, "shellqx", V7P_SHELL_QX},
    {{V7P_HAS_SHELL_QY}, "shellqy", V7P_SHELL_QY},
};

bool SwitchedOff(const ZQDASimpleJsonWriterConfig* config, V7P_DataType type) {
    if (config == nullptr) return false;
    for (const FlagOverride& o : kOverrides)
        for (V7P_DataType f : o.flags)
            if (f == type) return !config->GetVarConfig(o.name, o.asked, 1, -1);
    return false;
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
