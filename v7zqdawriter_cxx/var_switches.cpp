/*
 * Keeps the on/off switches of output variables and answers whether a variable, or one component
 * of it, is on. A TypeVarConfig builds one switch object per table row through the factory, then
 * routes a get or set to the first object of the asked data type; a negative comp means the whole
 * variable. A whole switch that was never set answers the default mode. A refused name, component
 * or kind throws ZQDAWriterException with code 10.
 */
#include "v7zqdawriter_cxx/var_switches.h"

#include <zqreader/exceptions.h>

namespace {

[[noreturn]] void NotInList(const std::string& name) {
    throw ZQDAWriterException(name + " do not exist in variable list", 10);
}

}  // namespace

// A negative ncomp would become a huge size_t, so it gives an empty flag vector; the base
// CheckComp then refuses every index.
IVarConfig::IVarConfig(std::string name, V7P_DataType type, int ncomp, bool on)
    : m_ncomp(ncomp),
      m_on(on),
      m_type(type),
      m_name(std::move(name)),
      m_flags(static_cast<std::size_t>(ncomp > 0 ? ncomp : 0), 0) {}

IVarConfig::~IVarConfig() = default;

void IVarConfig::CheckComp(const std::string& name, int comp) const {
    if (comp < 0 || comp >= m_ncomp)
        throw ZQDAWriterException(name + " has only " + std::to_string(m_ncomp) + " components;", 10);
}

void NormalVarConfig::SetVarConfig(const std::string&, bool on) {
    m_explicitSet = true;
    m_on = on;
}

bool NormalVarConfig::GetVarConfig(const std::string&) const { return OwnAnswer(); }

// Switching a component on also switches the variable on, while switching one off leaves the whole
// switch alone. From the first call the flags answer for every component: with six components,
// setting 2 on gives 0,0,1,0,0,0.
void NormalVarConfig::SetCompConfig(const std::string& name, int comp, bool on) {
    CheckComp(name, comp);
    if (on) SetVarConfig(name, true);
    m_compSet = true;
    m_flags[comp] = on;
}

bool NormalVarConfig::GetCompConfig(const std::string& name, int comp) const {
    CheckComp(name, comp);
    return m_compSet ? m_flags[comp] != 0 : GetVarConfig(name);
}

bool NormalVarConfig::IsVarName(const std::string& name) const { return name == m_name; }
bool NormalVarConfig::MatchVarName(const std::string& name) const { return name == m_name; }

// Three outcomes: the own name (own true, nullptr), a known sub-variable, or an acceptable name
// without an entry (own false, nullptr). The pointer leads into m_subVars, so a push_back there
// invalidates it.
SubVarConfig* MultiVarConfig::FindSub(const std::string& name, bool* own) const {
    *own = name == m_name;
    if (*own) return nullptr;
    for (SubVarConfig& sub : m_subVars)
        if (sub.name == name) return &sub;
    if (name.find(m_name) == std::string::npos) NotInList(name);
    return nullptr;
}

void MultiVarConfig::SetVarConfig(const std::string& name, bool on) {
    bool own;
    if (SubVarConfig* sub = FindSub(name, &own)) {
        sub->on = on;
    } else if (own) {
        m_explicitSet = true;
        m_on = on;
    } else {
        // All flags start equal to the switch, so stress3 on and then component 2 off leaves
        // 1,1,0,1,1,1.
        m_subVars.push_back({on, true, name, std::vector<char>(m_flags.size(), on)});
    }
}

void MultiVarConfig::SetCompConfig(const std::string& name, int comp, bool on) {
    CheckComp(name, comp);
    bool own;
    if (SubVarConfig* sub = FindSub(name, &own)) {
        sub->compSet = true;
        if (on) sub->on = true;
        sub->flags[comp] = on;
    } else if (own) {
        if (on) {
            m_explicitSet = true;
            m_on = true;
        }
        m_compSet = true;
        m_flags[comp] = on;
    } else {
        // Named first by a component, a sub-variable starts with its other components off.
        std::vector<char> flags(m_flags.size(), 0);
        flags[comp] = on;
        m_subVars.push_back({on, true, name, std::move(flags)});
    }
}

// A sub-variable without an entry follows the variable: stress3 answers as stress does until it is
// set itself.
bool MultiVarConfig::GetVarConfig(const std::string& name) const {
    bool own;
    if (const SubVarConfig* sub = FindSub(name, &own)) return sub->on;
    return OwnAnswer();
}

bool MultiVarConfig::GetCompConfig(const std::string& name, int comp) const {
    CheckComp(name, comp);
    bool own;
    if (const SubVarConfig* sub = FindSub(name, &own)) return sub->compSet ? sub->flags[comp] != 0 : sub->on;
    return m_compSet ? m_flags[comp] != 0 : OwnAnswer();
}

bool MultiVarConfig::IsVarName(const std::string& name) const {
    if (name == m_name) return true;
    for (const SubVarConfig& sub : m_subVars)
        if (sub.name == name) return true;
    return false;
}

// A containing name matches only after some sub-variable has an entry; IsVarName wants an exact
// name.
bool MultiVarConfig::MatchVarName(const std::string& name) const {
    return name == m_name || (!m_subVars.empty() && name.find(m_name) != std::string::npos);
}

HistoryVarConfig::HistoryVarConfig(std::string name, V7P_DataType type, int, bool on)
    : MultiVarConfig(std::move(name), type, 1, on) {}

void HistoryVarConfig::CheckComp(const std::string& name, int comp) const {
    if (comp != 0) throw ZQDAWriterException(name + " just have 1 compoent (component 0);", 10);
}

VarConfigFactory& VarConfigFactory::GetInstance() {
    static VarConfigFactory factory;
    return factory;
}

// The false passed here does not show at first: m_explicitSet is still false, so OwnAnswer returns
// the default mode.
std::unique_ptr<IVarConfig> VarConfigFactory::CreateVarConfig(const ConfigVarItem& item) const {
    switch (item.kind) {
    case 0: return std::make_unique<NormalVarConfig>(item.name, item.type, item.ncomp, false);
    case 1: return std::make_unique<MultiVarConfig>(item.name, item.type, item.ncomp, false);
    case 2: return std::make_unique<HistoryVarConfig>(item.name, item.type, item.ncomp, false);
    default: throw ZQDAWriterException(item.name + " has some problem to create var config.", 10);
    }
}

TypeVarConfig::TypeVarConfig(const std::vector<ConfigVarItem>& items) { Init(items); }

TypeVarConfig::~TypeVarConfig() = default;

void TypeVarConfig::Init(const std::vector<ConfigVarItem>& items) {
    m_varConfigs.reserve(items.size());
    for (const ConfigVarItem& item : items)
        m_varConfigs.push_back(VarConfigFactory::GetInstance().CreateVarConfig(item));
}

// The name serves just for the error text; whether it fits is left to the switch object.
IVarConfig& TypeVarConfig::Find(const std::string& name, V7P_DataType type) const {
    for (const auto& config : m_varConfigs)
        if (config->GetVarType() == type) return *config;
    NotInList(name);
}

bool TypeVarConfig::GetVarConfig(const std::string& name, V7P_DataType type, int comp) const {
    IVarConfig& config = Find(name, type);
    return comp < 0 ? config.GetVarConfig(name) : config.GetCompConfig(name, comp);
}

void TypeVarConfig::SetVarConfig(const std::string& name, V7P_DataType type, bool on, int comp) {
    IVarConfig& config = Find(name, type);
    if (comp < 0)
        config.SetVarConfig(name, on);
    else
        config.SetCompConfig(name, comp, on);
}

// Variables set explicitly keep their own answer, as OwnAnswer falls back to the default last.
void TypeVarConfig::SetDefaultMode(bool mode) {
    for (const auto& config : m_varConfigs) config->SetDefaultMode(mode);
}
