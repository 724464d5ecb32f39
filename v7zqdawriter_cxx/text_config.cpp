// The plain-text writer configuration: built by calls, or read line by line from a file whose
// lines the parser states carry out.
#include <zqreader/exceptions.h>
#include <zqreader/writer_config.h>

#include <fstream>

#include "v7zqdawriter_cxx/config_numbers.h"
#include "v7zqdawriter_cxx/index_intervals.h"
#include "v7zqdawriter_cxx/text_config_access.h"
#include "v7zqdawriter_cxx/text_parser_states.h"
#include "v7zqdawriter_cxx/var_item_tables.h"
#include "v7zqdawriter_cxx/var_switches.h"

// Internal: hidden although the enclosing class is exported.
struct __attribute__((visibility("hidden"))) ZQDAWriterConfig::Impl {
    bool defaultMode = true;
    bool globalVarMode = true;
    bool partVarMode = true;
    std::vector<std::unique_ptr<TypeVarConfig>> typeVarConfigs;
    // Explicit choices; an index without one answers defaultMode.
    IndexModes partConfigs;
    IndexModes stateConfigs;
    // The parser state that receives the next line of this configuration's file.
    const DealState* dealState = OtherDealState::Instance();

    TypeVarConfig& Group(int group) const {
        if (group < 0 || group >= kNumVarGroups) throw ZQDAWriterException("element group error;", 10);
        return *typeVarConfigs[group];
    }
};

ZQDAWriterConfig::ZQDAWriterConfig(std::string configFile) : m_configFile(std::move(configFile)), m_impl(new Impl) {
    Init();
}

ZQDAWriterConfig::~ZQDAWriterConfig() = default;

void ZQDAWriterConfig::Init() {
    m_impl->typeVarConfigs.reserve(kNumVarGroups);
    for (const std::vector<ConfigVarItem>& items : varItemGroups)
        m_impl->typeVarConfigs.push_back(std::make_unique<TypeVarConfig>(items));
    DealConfigFile();
}

void ZQDAWriterConfig::DealConfigFile() {
    if (m_configFile.empty()) return;
    std::ifstream in(m_configFile);
    if (!in.is_open()) throw ZQDAWriterException("open config file eorr;", 10);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '!') continue;
        DealConfileLine(line);
    }
}

void ZQDAWriterConfig::DealConfileLine(std::string line) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return;
    line = ToLowerAscii(line.substr(start));
    m_impl->dealState = m_impl->dealState->Deal(line, this);
}

void ZQDAWriterConfig::SetVarConfig(std::string name, V7P_DataType type, int group, int comp, bool on) {
    m_impl->Group(group).SetVarConfig(name, type, on, comp);
}

bool ZQDAWriterConfig::GetVarConfig(std::string name, V7P_DataType type, int group, int comp) const {
    return m_impl->Group(group).GetVarConfig(name, type, comp);
}

void ZQDAWriterConfig::SetPartConfig(int index, bool on) { m_impl->partConfigs.Set(index, index, on); }
void ZQDAWriterConfig::SetStateConfig(int index, bool on) { m_impl->stateConfigs.Set(index, index, on); }

bool ZQDAWriterConfig::GetPartConfig(int index) const {
    const bool* mode = m_impl->partConfigs.Find(index);
    return mode ? *mode : m_impl->defaultMode;
}

bool ZQDAWriterConfig::GetStateConfig(int index) const {
    const bool* mode = m_impl->stateConfigs.Find(index);
    return mode ? *mode : m_impl->defaultMode;
}

void ZQDAWriterConfig::SetDefaultMode(bool mode) {
    if (mode == m_impl->defaultMode) return;
    for (const auto& group : m_impl->typeVarConfigs) group->SetDefaultMode(mode);
    m_impl->defaultMode = mode;
}

void ZQDAWriterConfig::SetGlobalVarMode(bool mode) { m_impl->globalVarMode = mode; }
bool ZQDAWriterConfig::GetGlobalVarMode() const { return m_impl->globalVarMode; }
void ZQDAWriterConfig::SetPartVarMode(bool mode) { m_impl->partVarMode = mode; }
bool ZQDAWriterConfig::GetPartVarMode() const { return m_impl->partVarMode; }

void ZQDAWriterConfigAccess::SetStateRange(ZQDAWriterConfig& config, std::int64_t lo, std::int64_t hi, bool on) {
    config.m_impl->stateConfigs.Set(lo, hi, on);
}

void ZQDAWriterConfigAccess::SetPartRange(ZQDAWriterConfig& config, std::int64_t lo, std::int64_t hi, bool on) {
    config.m_impl->partConfigs.Set(lo, hi, on);
}
