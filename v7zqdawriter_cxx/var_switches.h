#pragma once

// Per-variable switches of the plain-text configuration: the whole variable, each component,
// and named sub-variables (such as stress3 of "stress") for the per-point kinds.

#include <memory>
#include <string>
#include <vector>

#include <zqreader/writer_config.h>

class IVarConfig {
public:
    IVarConfig(std::string name, V7P_DataType type, int ncomp, bool on);
    virtual ~IVarConfig();
    IVarConfig(const IVarConfig&) = delete;
    IVarConfig& operator=(const IVarConfig&) = delete;

    virtual void SetCompConfig(const std::string& name, int comp, bool on) = 0;
    virtual bool GetCompConfig(const std::string& name, int comp) const = 0;
    virtual void SetVarConfig(const std::string& name, bool on) = 0;
    virtual bool GetVarConfig(const std::string& name) const = 0;
    virtual bool IsVarName(const std::string& name) const = 0;
    virtual bool MatchVarName(const std::string& name) const = 0;
    void SetDefaultMode(bool mode) { m_defaultMode = mode; }
    V7P_DataType GetVarType() const { return m_type; }

protected:
    // The whole-variable answer of the variable's own switch.
    bool OwnAnswer() const { return m_explicitSet ? m_on : m_defaultMode; }
    // Refuses a component index outside the switch vector.
    virtual void CheckComp(const std::string& name, int comp) const;

    int m_ncomp;
    bool m_on;
    bool m_defaultMode = true;
    V7P_DataType m_type;
    std::string m_name;
    std::vector<char> m_flags;
    bool m_explicitSet = false;
    bool m_compSet = false;
};

// Kind 0: one switch record; the name is not examined.
class NormalVarConfig : public IVarConfig {
public:
    using IVarConfig::IVarConfig;
    void SetCompConfig(const std::string& name, int comp, bool on) override;
    bool GetCompConfig(const std::string& name, int comp) const override;
    void SetVarConfig(const std::string& name, bool on) override;
    bool GetVarConfig(const std::string& name) const override;
    bool IsVarName(const std::string& name) const override;
    bool MatchVarName(const std::string& name) const override;
};

struct SubVarConfig {
    bool on;
    bool compSet;
    std::string name;
    std::vector<char> flags;
};

// Kind 1: the variable's own switches plus sub-variables, any name that contains the own name.
class MultiVarConfig : public IVarConfig {
public:
    using IVarConfig::IVarConfig;
    void SetCompConfig(const std::string& name, int comp, bool on) override;
    bool GetCompConfig(const std::string& name, int comp) const override;
    void SetVarConfig(const std::string& name, bool on) override;
    bool GetVarConfig(const std::string& name) const override;
    bool IsVarName(const std::string& name) const override;
    bool MatchVarName(const std::string& name) const override;

private:
    // The entry of a sub-variable; nullptr when it has none. Throws for a foreign name.
    SubVarConfig* FindSub(const std::string& name, bool* own) const;

    mutable std::vector<SubVarConfig> m_subVars;
};

// Kind 2: as kind 1 with one component only.
class HistoryVarConfig : public MultiVarConfig {
public:
    HistoryVarConfig(std::string name, V7P_DataType type, int ncomp, bool on);

protected:
    void CheckComp(const std::string& name, int comp) const override;
};

class VarConfigFactory {
public:
    static VarConfigFactory& GetInstance();
    // Throws for a kind other than 0, 1 or 2.
    std::unique_ptr<IVarConfig> CreateVarConfig(const ConfigVarItem& item) const;
};

// One switch object per row of one element group, found by data type.
class TypeVarConfig {
public:
    explicit TypeVarConfig(const std::vector<ConfigVarItem>& items);
    virtual ~TypeVarConfig();
    void Init(const std::vector<ConfigVarItem>& items);
    // comp < 0: the whole variable; otherwise one component.
    bool GetVarConfig(const std::string& name, V7P_DataType type, int comp) const;
    void SetVarConfig(const std::string& name, V7P_DataType type, bool on, int comp);
    void SetDefaultMode(bool mode);

private:
    IVarConfig& Find(const std::string& name, V7P_DataType type) const;

    std::vector<std::unique_ptr<IVarConfig>> m_varConfigs;
};

class IStateConfig {
public:
    IStateConfig(int index, bool mode) : m_index(index), m_mode(mode) {}
    int GetStateIndex() const { return m_index; }
    bool GetMode() const { return m_mode; }
    void SetMode(bool mode) { m_mode = mode; }

private:
    int m_index;
    bool m_mode;
};
