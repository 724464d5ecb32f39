// The plain-text writer configuration: built by calls, or read line by line from a file whose
// lines the parser states carry out.
#include <zqreader/exceptions.h>
#include <zqreader/writer_config.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "v7zqdawriter_cxx/config_file.h"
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
    // What the file's lines switch on, gathered while it is read and made choices at its end
    // (every line of a file switches on, so their order does not matter).
    IndexIntervals selectedStates;
    IndexIntervals selectedParts;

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

namespace {

void ApplySelections(IndexIntervals& selected, IndexModes& modes) {
    selected.Finish();
    for (const auto& span : selected.Spans()) modes.Set(span.first, span.second, true);
    selected = IndexIntervals();
}

}  // namespace

void ZQDAWriterConfig::DealConfigFile() {
    if (m_configFile.empty()) return;
    std::ifstream in;
    if (!OpenConfiguration(m_configFile, in)) throw ZQDAWriterException("open config file eorr;", 10);
    // Read in pieces, cut into lines as getline cuts them: a last line needs no line feed.
    auto deal = [this](std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && line[0] == '!') return;
        DealConfileLine(line);
    };
    std::vector<char> piece(std::size_t(1) << 16);
    std::string carried;  // the start of a line that goes on in the next piece
    std::size_t total = 0;
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        CheckConfigurationBytes(m_configFile, total += static_cast<std::size_t>(in.gcount()));
        // Lines are carried out lower-cased: a byte's case does not depend on the line it is in.
        ToLowerAsciiInPlace(piece.data(), static_cast<std::size_t>(in.gcount()));
        const std::string_view text(piece.data(), static_cast<std::size_t>(in.gcount()));
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            if (end == std::string_view::npos) {
                carried.append(text.substr(at));
                break;
            }
            if (carried.empty()) {
                deal(text.substr(at, end - at));
            } else {
                carried.append(text.substr(at, end - at));
                deal(carried);
                carried.clear();
            }
            at = end + 1;
        }
    }
    if (!carried.empty()) deal(carried);
    ApplySelections(m_impl->selectedStates, m_impl->stateConfigs);
    ApplySelections(m_impl->selectedParts, m_impl->partConfigs);
}

void ZQDAWriterConfig::DealConfileLine(std::string_view line) {
    std::size_t start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
    if (start == line.size()) return;
    m_impl->dealState = m_impl->dealState->Deal(line.substr(start), this);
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

void ZQDAWriterConfigAccess::SelectStates(ZQDAWriterConfig& config, std::int64_t lo, std::int64_t hi) {
    config.m_impl->selectedStates.Add(lo, hi);
}

void ZQDAWriterConfigAccess::SelectParts(ZQDAWriterConfig& config, std::int64_t lo, std::int64_t hi) {
    config.m_impl->selectedParts.Add(lo, hi);
}
