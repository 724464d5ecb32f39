// The structured JSON writer configuration: a "base" object of modes and ranges, and one section
// per element class listing the variables (down to integration points and history variables)
// that answer the opposite of the default mode.
#include <zqreader/exceptions.h>
#include <zqreader/writer_config.h>

#include <fstream>

#include <boost/property_tree/exceptions.hpp>
#include <boost/property_tree/ptree.hpp>

#include "v7zqdawriter_cxx/config_numbers.h"
#include "v7zqdawriter_cxx/index_intervals.h"
#include "v7zqdawriter_cxx/config_file.h"
#include "v7zqdawriter_cxx/json_tree_reader.h"
#include "v7zqdawriter_cxx/v7zqdawritertool.h"
#include "v7zqdawriter_cxx/var_item_tables.h"

namespace pt = boost::property_tree;

namespace {

// Selection codes of integration points and history variables.
enum { kListed = 0, kAll = 1, kNone = 2 };

struct VarConfig {
    std::string name;
    bool on = false;
    int iptMode = kListed;
    int ihvMode = kListed;
    IndexIntervals iptList;
    IndexIntervals ihvList;
};

struct JsonBaseConfig {
    bool defaultMode = true;
    bool globalVarMode = true;
    bool partVarMode = true;
    IndexIntervals stateRange;
    IndexIntervals partRange;
};

// Sections in list order, with their tables and element-group numbers.
struct Section {
    const char* key;
    const std::vector<ConfigVarItem>* table;
    int group;
};
const Section kSections[] = {
    {"shell", &shellVarItems, kGroupShell},
    {"solid", &solidVarItems, kGroupSolid},
    {"tshell", &tshellVarItems, kGroupTshell},
    {"beam", &beamVarItems, kGroupBeam},
};

bool IsDigits(const std::string& text) { return text.find_first_not_of("0123456789") == std::string::npos; }

[[noreturn]] void RangeFormatError() { throw ZQDAWriterException("state range format error;", 10); }

// A number of a list; an empty bound reads 0, anything but digits (or a number past the int range)
// is refused rather than read up to its first other character.
int RangeNumber(const std::string& text) {
    int n = 0;
    bool past = false;
    if (!ReadListNumber(text, n, &past) || past) RangeFormatError();
    return n;
}

// Comma-separated numbers (digits only) and ranges a-b (b excluded), in any order.
IndexIntervals ParseRangeString(const std::string& text) {
    IndexIntervals list;
    std::vector<std::string> pieces;
    SplitString(text, pieces, ",");
    for (const std::string& piece : pieces) {
        if (IsDigits(piece)) {
            const int n = RangeNumber(piece);
            list.Add(n, n);
            continue;
        }
        const std::size_t dash = piece.find('-');
        if (dash == std::string::npos) RangeFormatError();
        list.Add(RangeNumber(piece.substr(0, dash)), std::int64_t(RangeNumber(piece.substr(dash + 1))) - 1);
    }
    list.Finish();
    return list;
}

void SetVarConfigIptIhv(const std::string& text, int& mode, IndexIntervals& list) {
    if (text == "none") {
        mode = kNone;
    } else if (text == "all") {
        mode = kAll;
    } else {
        mode = kListed;
        list = ParseRangeString(text);
    }
}

// The number behind the first `marker` of `suffix`; 0 without the marker.
int NumberAfter(const std::string& suffix, const char* marker) {
    const std::size_t at = suffix.find(marker);
    return at == std::string::npos ? 0 : AtoiSaturated(suffix.c_str() + at + 3);
}

}  // namespace

// Internal: hidden although the enclosing class is exported.
struct __attribute__((visibility("hidden"))) ZQDAWriterJsonConfig::Impl {
    JsonBaseConfig base;
    std::vector<std::vector<VarConfig>> elemVarConfigs;

    void JsonParse(const std::string& path);
    void JsonParseBase(const pt::ptree& tree);
    std::vector<VarConfig> JsonParseElementType(const pt::ptree& section,
                                                const std::vector<ConfigVarItem>& table) const;
    bool GetVarItemConfig(const std::string& name, const ConfigVarItem& row, const VarConfig& record) const;
};

void ZQDAWriterJsonConfig::Impl::JsonParse(const std::string& path) {
    std::ifstream in;
    if (!OpenConfiguration(path, in)) throw ZQDAWriterException("open config file error!", 10);
    pt::ptree tree;
    try {
        ReadJsonTree(in, path, tree);
        JsonParseBase(tree);
        for (const Section& section : kSections)
            elemVarConfigs.push_back(JsonParseElementType(tree.get_child(section.key), *section.table));
    } catch (const pt::ptree_error& e) {
        // The parser's and the tree's own texts (file and line, or the missing path).
        throw ZQDAWriterException(e.what(), 10);
    }
}

void ZQDAWriterJsonConfig::Impl::JsonParseBase(const pt::ptree& tree) {
    base.defaultMode = tree.get<bool>("base.defaultmode", true);
    base.globalVarMode = tree.get<bool>("base.globalvarmode", base.defaultMode);
    base.partVarMode = tree.get<bool>("base.partvarmode", base.defaultMode);
    base.stateRange = ParseRangeString(tree.get<std::string>("base.staterange", ""));
    base.partRange = ParseRangeString(tree.get<std::string>("base.partrange", ""));
}

std::vector<VarConfig> ZQDAWriterJsonConfig::Impl::JsonParseElementType(const pt::ptree& section,
                                                                        const std::vector<ConfigVarItem>& table) const {
    std::vector<VarConfig> varsConfig(table.size());
    for (std::size_t row = 0; row < table.size(); ++row) {
        const pt::ptree& entry = section.get_child(pt::ptree::path_type(table[row].name, '\0'));
        VarConfig& record = varsConfig[row];
        record.name = table[row].name;
        if (entry.empty()) continue;  // present but not listed
        record.on = !base.defaultMode;
        if (table[row].kind == 1 || table[row].kind == 2)
            SetVarConfigIptIhv(entry.get<std::string>("ipt", ""), record.iptMode, record.iptList);
        if (table[row].kind == 2) SetVarConfigIptIhv(entry.get<std::string>("ihv", ""), record.ihvMode, record.ihvList);
    }
    return varsConfig;
}

bool ZQDAWriterJsonConfig::Impl::GetVarItemConfig(const std::string& name, const ConfigVarItem& row,
                                                  const VarConfig& record) const {
    const bool d = base.defaultMode;
    // A name no longer than the row name has an empty suffix: integration point and history
    // variable 0.
    const std::string suffix = name.size() > row.name.size() ? name.substr(row.name.size()) : std::string();
    switch (row.kind) {
    case 0: return record.on;
    case 1:
        if (record.iptMode == kAll) return !d;
        if (record.iptMode == kNone) return d;
        return record.iptList.Contains(AtoiSaturated(suffix)) ? !d : d;
    case 2: {
        if (record.iptMode == kAll) return !d;
        if (record.iptMode == kNone) return d;
        if (record.ihvMode == kAll) return !d;
        if (record.ihvMode == kNone) return d;
        if (record.iptList.Contains(NumberAfter(suffix, "ipt"))) return !d;
        if (record.ihvList.Contains(NumberAfter(suffix, "ihv"))) return !d;
        return d;
    }
    default: return d;
    }
}

ZQDAWriterJsonConfig::ZQDAWriterJsonConfig(const std::string& configFile) : m_configFile(configFile), m_impl(new Impl) {
    m_impl->JsonParse(m_configFile);
}

ZQDAWriterJsonConfig::~ZQDAWriterJsonConfig() = default;

bool ZQDAWriterJsonConfig::GetVarConfig(std::string name, V7P_DataType type, int group, int) const {
    for (std::size_t list = 0; list < std::size(kSections); ++list) {
        if (kSections[list].group != group) continue;
        const std::vector<ConfigVarItem>& table = *kSections[list].table;
        for (std::size_t row = 0; row < table.size(); ++row)
            if (table[row].type == type)
                return m_impl->GetVarItemConfig(name, table[row], m_impl->elemVarConfigs[list][row]);
    }
    return m_impl->base.defaultMode;
}

bool ZQDAWriterJsonConfig::GetPartConfig(int index) const {
    return m_impl->base.partRange.Contains(index) != m_impl->base.defaultMode;
}

bool ZQDAWriterJsonConfig::GetStateConfig(int index) const {
    return m_impl->base.stateRange.Contains(index) != m_impl->base.defaultMode;
}

bool ZQDAWriterJsonConfig::GetGlobalVarMode() const { return m_impl->base.globalVarMode; }
bool ZQDAWriterJsonConfig::GetPartVarMode() const { return m_impl->base.partVarMode; }
