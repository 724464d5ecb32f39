#pragma once

// Writer configurations: which states, parts and variables an archive conversion writes.
// Three independent readers: the flat JSON file the archive writer obeys, a structured JSON
// dialect and a plain-text language (or calls). Every failure is a ZQDAWriterException, code 10.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/export.h>

// One writable variable: its configuration name, the data type that holds it, its components
// per value (1, 3 or 6) and its kind (0 per element or node, 1 per integration point, 2 per
// integration point and history variable).
struct ZQREADER_API ConfigVarItem {
    ConfigVarItem(std::string varName, V7P_DataType varType, int components, int varKind)
        : name(std::move(varName)), type(varType), ncomp(components), kind(varKind) {}
    ConfigVarItem(const ConfigVarItem&) = default;
    ConfigVarItem(ConfigVarItem&&) = default;
    ConfigVarItem& operator=(const ConfigVarItem&) = default;
    ConfigVarItem& operator=(ConfigVarItem&&) = default;
    ~ConfigVarItem() = default;

    std::string name;
    V7P_DataType type;
    int ncomp;
    int kind;
};

// The configuration the archive writer reads. A file that cannot be opened means no
// configuration: everything is written, nothing reduced or grouped.
class ZQREADER_API ZQDASimpleJsonWriterConfig {
public:
    explicit ZQDASimpleJsonWriterConfig(const std::string& configFile = "");
    ZQDASimpleJsonWriterConfig(const ZQDASimpleJsonWriterConfig& other);
    ZQDASimpleJsonWriterConfig& operator=(const ZQDASimpleJsonWriterConfig&) = delete;
    ~ZQDASimpleJsonWriterConfig();

    bool GetVarConfig(std::string name, V7P_DataType type, int ipt, int ihv) const;
    bool GetVarCompressionFlag(std::string name, V7P_DataType type, int ipt) const;
    double GetReductionThreshold(V7P_DataType type) const;
    // Part by identifier; state by zero-based index.
    bool GetPartConfig(int part) const;
    bool GetStateConfig(int state) const;
    bool GetGlobalVarMode() const;
    bool GetPartVarMode() const;
    float GetThreshold() const;
    // Appends the part groups; false (vectors untouched) when there are none or they do not read.
    bool GetGroupedPartsByMat(std::vector<int>& parts, std::vector<int>& numParts,
                              std::vector<int>& partGroupTypes) const;
    bool GetNoconfigFlag() const { return m_noconfig; }

    struct Impl;

private:
    friend struct ZQDASimpleJsonWriterConfigAccess;
    bool m_noconfig = false;
    std::string m_configFile;
    std::unique_ptr<Impl> m_impl;
};

// An explicit (part index, wanted) choice of a ZQDAWriterConfig.
class ZQREADER_API IPartConfig {
public:
    IPartConfig(int index, bool mode) : m_index(index), m_mode(mode) {}
    IPartConfig(const IPartConfig&) = default;
    IPartConfig(IPartConfig&&) = default;
    IPartConfig& operator=(const IPartConfig&) = default;
    IPartConfig& operator=(IPartConfig&&) = default;
    int GetPartIndex() const { return m_index; }
    bool GetMode() const { return m_mode; }
    void SetMode(bool mode) { m_mode = mode; }

private:
    int m_index;
    bool m_mode;
};

// The structured JSON dialect: a "base" object and one section per element class, read once.
class ZQREADER_API ZQDAWriterJsonConfig {
public:
    explicit ZQDAWriterJsonConfig(const std::string& configFile = "");
    ZQDAWriterJsonConfig(const ZQDAWriterJsonConfig&) = delete;
    ZQDAWriterJsonConfig& operator=(const ZQDAWriterJsonConfig&) = delete;
    ~ZQDAWriterJsonConfig();

    // group: 0 beam, 1 solid, 2 shell, 3 thick shell (4 node and others answer the default).
    bool GetVarConfig(std::string name, V7P_DataType type, int group, int unused) const;
    bool GetPartConfig(int index) const;
    bool GetStateConfig(int index) const;
    bool GetGlobalVarMode() const;
    bool GetPartVarMode() const;

    struct Impl;

private:
    std::string m_configFile;
    std::unique_ptr<Impl> m_impl;
};

// Built by calls, or read from a plain-text configuration file at construction.
class ZQREADER_API ZQDAWriterConfig {
public:
    explicit ZQDAWriterConfig(std::string configFile = "");
    ZQDAWriterConfig(const ZQDAWriterConfig&) = delete;
    ZQDAWriterConfig& operator=(const ZQDAWriterConfig&) = delete;
    ~ZQDAWriterConfig();

    // group: 0 beam, 1 solid, 2 shell, 3 thick shell, 4 node; comp < 0 is the whole variable.
    void SetVarConfig(std::string name, V7P_DataType type, int group, int comp, bool on);
    bool GetVarConfig(std::string name, V7P_DataType type, int group, int comp) const;
    void SetPartConfig(int index, bool on);
    void SetStateConfig(int index, bool on);
    bool GetPartConfig(int index) const;
    bool GetStateConfig(int index) const;
    void SetDefaultMode(bool mode);
    void SetGlobalVarMode(bool mode);
    bool GetGlobalVarMode() const;
    void SetPartVarMode(bool mode);
    bool GetPartVarMode() const;

    struct Impl;

private:
    friend struct ZQDAWriterConfigAccess;
    void Init();
    void DealConfigFile();
    void DealConfileLine(std::string_view line);  // one line of the file, lower-cased

    std::string m_configFile;
    std::unique_ptr<Impl> m_impl;
};
