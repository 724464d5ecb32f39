// The flat JSON configuration that the archive writer obeys.
#include <zqreader/exceptions.h>
#include <zqreader/writer_config.h>

#include <cstdint>
#include <fstream>
#include <iostream>

#include <boost/property_tree/exceptions.hpp>
#include <boost/property_tree/ptree.hpp>

#include "v7plotreader_cxx/core/messages.h"
#include "v7zqdawriter_cxx/config_numbers.h"
#include "v7zqdawriter_cxx/flat_config_access.h"
#include "v7zqdawriter_cxx/flat_config_check.h"
#include "v7zqdawriter_cxx/flat_range_list.h"
#include "v7zqdawriter_cxx/config_file.h"
#include "v7zqdawriter_cxx/json_tree_reader.h"
#include "v7zqdawriter_cxx/var_item_tables.h"

namespace pt = boost::property_tree;

// Internal: hidden although the enclosing class is exported.
struct __attribute__((visibility("hidden"))) ZQDASimpleJsonWriterConfig::Impl {
    // Filled and checked once in the constructor, then only read by the query methods. A section
    // or key left out is answered by each query's own default.
    pt::ptree tree;
    // Default-constructed as "all", so both lists select everything until the constructor replaces
    // them.
    FlatRangeList states;
    FlatRangeList parts;
};

namespace {

using NameEntry = std::map<V7P_DataType, std::string>::value_type;

// The name-map entry of a data type, element variables first; nullptr when it has none.
const NameEntry* FindVarName(V7P_DataType type) {
    auto it = elemVarNameMap.find(type);
    if (it != elemVarNameMap.end()) return &*it;
    it = nodeVarNameMap.find(type);
    return it != nodeVarNameMap.end() ? &*it : nullptr;
}

// Called after FindVarName has found an entry, so a type missing from the element map is a node
// variable here.
const char* SectionOf(V7P_DataType type, const char* elemSection, const char* nodeSection) {
    return elemVarNameMap.count(type) ? elemSection : nodeSection;
}

// The answer of one section for a variable: a section written as the text "novalue" answers
// `novalueAnswer`; otherwise the variable's text, lower-cased, must equal `wanted`.
bool SectionAnswer(const pt::ptree& tree, const NameEntry& entry, const std::string& section, bool novalueAnswer,
                   const char* wanted) {
    // A section left out answers as the configuration that is not there: every variable written,
    // none compressed.
    const auto found = tree.get_child_optional(section);
    if (!found) return novalueAnswer;
    const pt::ptree& node = *found;
    // An object node has empty text of its own, so it goes on to the lookup below. The text must
    // match exactly: unlike the variables' values it is not lower-cased.
    if (node.get_value<std::string>("novalue") == "novalue" && node.empty()) return novalueAnswer;
    // A variable missing from a section that is present reads "none" and so answers false, whereas
    // a missing section answers `novalueAnswer`. With `wanted` "all", the text "ALL" answers true.
    return ToLowerAscii(tree.get<std::string>(section + "." + entry.second, "none")) == wanted;
}

// A number the configuration was checked to hold; 0 when the key is left out.
double Number(const pt::ptree& node, const char* key) {
    double value = 0.0;
    const auto found = node.get_child_optional(key);
    return found && ReadFiniteNumber(found->data(), value) ? value : 0.0;
}

bool IsAll(const pt::ptree& tree, const char* key) { return ToLowerAscii(tree.get<std::string>(key, "all")) == "all"; }

}  // namespace

// Without a configuration m_impl still holds an empty tree and "all" lists, so the copy
// constructor can dereference it. The queries test m_noconfig first and don't consult the tree
// then.
ZQDASimpleJsonWriterConfig::ZQDASimpleJsonWriterConfig(const std::string& configFile)
    : m_configFile(configFile), m_impl(new Impl) {
    std::ifstream in;
    if (!OpenConfiguration(configFile, in)) {
        m_noconfig = true;
        return;
    }
    // Keyed by the addresses of nodes in m_impl->tree, so it must be used before that tree is
    // changed or copied. It ends with the constructor, and later queries work on the tree's text
    // alone.
    JsonKinds kinds;
    try {
        ReadJsonTree(in, configFile, m_impl->tree, &kinds);
    } catch (const std::exception& e) {
        // The parser's detail goes out here because the exception that follows carries only a
        // fixed text.
        zqreader::Say("some error in config file;\n%s\n", e.what());
        throw ZQDAWriterException("some error in config file;", 10);
    }
    // Stands outside the try block so that its exception, which names the offending key's path,
    // reaches the caller unchanged. The same holds for the range lists below.
    CheckFlatConfiguration(m_impl->tree, kinds);
    // A list left out selects everything, as no configuration does.
    m_impl->states = FlatRangeList(m_impl->tree.get<std::string>("state_on", "all"), "state_on");
    m_impl->parts = FlatRangeList(m_impl->tree.get<std::string>("part_on", "all"), "part_on");
}

// Copies the whole Impl, so the two objects share no tree or lists and either may outlive the
// other.
ZQDASimpleJsonWriterConfig::ZQDASimpleJsonWriterConfig(const ZQDASimpleJsonWriterConfig& other)
    : m_noconfig(other.m_noconfig), m_configFile(other.m_configFile), m_impl(new Impl(*other.m_impl)) {}

ZQDASimpleJsonWriterConfig::~ZQDASimpleJsonWriterConfig() = default;

// The data type alone decides; the name and both numbers are ignored. A type in neither name map
// is not written once a configuration exists.
bool ZQDASimpleJsonWriterConfig::GetVarConfig(std::string, V7P_DataType type, int, int) const {
    if (m_noconfig) return true;
    const NameEntry* entry = FindVarName(type);
    if (!entry) return false;
    try {
        return SectionAnswer(m_impl->tree, *entry, SectionOf(type, "elem_vars", "node_vars"), true, "all");
    } catch (const pt::ptree_bad_path& e) {
        throw ZQDAWriterException(e.what(), 10);
    }
}

// The defaults are the reverse of GetVarConfig: no configuration, a missing section or "novalue"
// all mean uncompressed, and the variable's text must be "on".
bool ZQDASimpleJsonWriterConfig::GetVarCompressionFlag(std::string, V7P_DataType type, int) const {
    if (m_noconfig) return false;
    const NameEntry* entry = FindVarName(type);
    if (!entry) return false;
    try {
        return SectionAnswer(m_impl->tree, *entry, SectionOf(type, "elem_vars_compress", "node_vars_compress"), false,
                             "on");
    } catch (const std::runtime_error&) {
        return false;
    }
}

double ZQDASimpleJsonWriterConfig::GetReductionThreshold(V7P_DataType type) const {
    if (m_noconfig) return 0.0;
    const NameEntry* entry = FindVarName(type);
    if (!entry) return 0.0;
    auto reduction = m_impl->tree.get_child_optional("reduction");
    if (!reduction) return 0.0;
    // The '\0' separator keeps the variable name one key. With the default '.', a name containing
    // a dot would be looked up as nested levels.
    auto variable = reduction->get_child_optional(pt::ptree::path_type(entry->second, '\0'));
    return variable ? Number(*variable, "threshold") : 0.0;
}

// For "2:4" the list holds 1 to 3, so parts 2, 3 and 4 are selected and 5 is not; "2-4" holds 1
// and 2, so part 4 is left out. Widening before the subtraction keeps the lowest int from
// overflowing.
bool ZQDASimpleJsonWriterConfig::GetPartConfig(int part) const {
    if (m_noconfig) return true;
    // The list holds the written numbers minus 1; parts are compared as written.
    return m_impl->parts.Contains(std::int64_t(part) - 1);
}

// The state is already counted from 0 and needs no shift: "1:3" selects states 0, 1 and 2.
bool ZQDASimpleJsonWriterConfig::GetStateConfig(int state) const {
    if (m_noconfig) return true;
    return m_impl->states.Contains(state);
}

// Only builds the message: it does not test the list itself, so the caller must already know that
// none of the `held` items was selected.
std::string ZQDASimpleJsonWriterConfigAccess::NothingSelected(const ZQDASimpleJsonWriterConfig* config, bool parts,
                                                              std::size_t held, const std::string& plain) {
    // Without a configuration, or of a family that holds none, the list is not the reason.
    if (config == nullptr || config->m_noconfig || held == 0) return plain;
    const FlatRangeList& list = parts ? config->m_impl->parts : config->m_impl->states;
    return plain + " " + QuotedForMessage(list.Key()) + " is " + QuotedForMessage(list.Text()) + ": it selects none of the " +
           std::to_string(held) + (parts ? " part identifiers" : " states") + " of this family;";
}

bool ZQDASimpleJsonWriterConfig::GetGlobalVarMode() const { return m_noconfig || IsAll(m_impl->tree, "global_vars"); }

bool ZQDASimpleJsonWriterConfig::GetPartVarMode() const { return m_noconfig || IsAll(m_impl->tree, "part_vars"); }

// Clamped to 0 to 1: 1.7 gives 1 and -0.2 gives 0. The comparison is made on the double, so a
// value too large for float is never cast.
float ZQDASimpleJsonWriterConfig::GetThreshold() const {
    if (m_noconfig) return 0.0f;
    const double value = Number(m_impl->tree, "threshold");
    if (value > 1.0) return 1.0f;
    if (value < 0.0) return 0.0f;
    return static_cast<float>(value);
}

// Returns true after appending to the three vectors, whose earlier contents stay. On false or an
// exception from the checks they are untouched, because reading goes into local vectors first.
bool ZQDASimpleJsonWriterConfig::GetGroupedPartsByMat(std::vector<int>& parts, std::vector<int>& numParts,
                                                      std::vector<int>& partGroupTypes) const {
    if (m_noconfig) return false;
    std::vector<int> readParts, readNumParts, readTypes;
    try {
        // A missing key, or an element that does not convert to int, throws here and ends as
        // false, the same answer as no grouping at all.
        const pt::ptree& groups = m_impl->tree.get_child("elem_vars_by_mats_compress");
        const pt::ptree& partsNode = groups.get_child("parts");
        const pt::ptree& numNode = groups.get_child("numParts");
        const pt::ptree& typesNode = groups.get_child("partGroupTypes");
        for (const auto& child : partsNode) readParts.push_back(child.second.get_value<int>());
        for (const auto& child : numNode) readNumParts.push_back(child.second.get_value<int>());
        for (const auto& child : typesNode) readTypes.push_back(child.second.get_value<int>());
    } catch (const std::exception&) {
        return false;
    }
    // The writer cuts "parts" by these lengths: they must fit.
    std::int64_t total = 0;
    // Summed in 64 bits so that large lengths can't wrap around and pass the check below.
    for (int n : readNumParts) {
        if (n < 0) throw ZQDAWriterException("elem_vars_by_mats_compress error;", 10);
        total += n;
    }
    // Fewer than listed is accepted: with four parts, lengths 2 and 1 pass, while 3 and 2 make 5
    // and throw. Unlike a missing key, this reaches the caller as an exception.
    if (total > std::int64_t(readParts.size())) throw ZQDAWriterException("elem_vars_by_mats_compress error;", 10);
    parts.insert(parts.end(), readParts.begin(), readParts.end());
    numParts.insert(numParts.end(), readNumParts.begin(), readNumParts.end());
    partGroupTypes.insert(partGroupTypes.end(), readTypes.begin(), readTypes.end());
    return true;
}
