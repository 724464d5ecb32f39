/*
 * Checks a parsed configuration tree against a fixed table of flat keys and throws
 * ZQDAWriterException with code 10 at the first thing out of form. Control runs from
 * CheckFlatConfiguration through the table to one check function per key, and those share the
 * helpers for objects, numbers and word lists. The JsonKinds map travels with the tree through the
 * checks, because a property tree node holds only text and children, not whether it was written as
 * an object, array, text or number. Paths grow by a dot at each level, so that a message names the
 * exact place.
 */
#include "v7zqdawriter_cxx/flat_config_check.h"

#include <zqreader/exceptions.h>

#include <initializer_list>
#include <map>
#include <set>
#include <string>

#include "v7zqdawriter_cxx/config_numbers.h"
#include "v7zqdawriter_cxx/var_item_tables.h"

namespace pt = boost::property_tree;

namespace {

[[noreturn]] void UnknownKey(const std::string& path) {
    throw ZQDAWriterException("unknown key " + QuotedForMessage(path) + " in config file;", 10);
}

[[noreturn]] void WrongValue(const std::string& path, const std::string& form) {
    throw ZQDAWriterException("value of " + QuotedForMessage(path) + " must be " + form + " in config file;", 10);
}

// The map is keyed by node address, so it answers only for the very nodes it was built from: a
// copied node is not found, counts as null, and then fails every test for an object, array, text
// or number.
JsonKind KindOf(const pt::ptree& node, const JsonKinds& kinds) {
    const auto it = kinds.find(&node);
    return it != kinds.end() ? it->second : JsonKind::kNull;
}

// Only the node's text is folded, so `words` must be given in lower case. "ALL" matches "all".
bool OneOf(const pt::ptree& node, std::initializer_list<const char*> words) {
    const std::string text = ToLowerAscii(node.data());
    for (const char* w : words)
        if (text == w) return true;
    return false;
}

std::set<std::string> Names(std::initializer_list<const std::map<V7P_DataType, std::string>*> maps) {
    std::set<std::string> names;
    for (const auto* m : maps)
        for (const auto& entry : *m) names.insert(entry.second);
    return names;
}

// Built at the first call, not at start-up, so it does not depend on the name maps being
// initialised before this file's statics.
const std::set<std::string>& ElementNames() {
    static const std::set<std::string> names = Names({&elemVarNameMap});
    return names;
}
const std::set<std::string>& NodeNames() {
    static const std::set<std::string> names = Names({&nodeVarNameMap});
    return names;
}
const std::set<std::string>& AllNames() {
    static const std::set<std::string> names = Names({&elemVarNameMap, &nodeVarNameMap});
    return names;
}

// The children of an object, each by a name of `names`; false when the node is no object.
template <class Each>
bool Members(const pt::ptree& node, const JsonKinds& kinds, const std::string& path, const std::set<std::string>& names,
             Each each) {
    // False leaves the wording of the refusal to the caller, who knows what form was expected
    // there. An empty object gives true.
    if (KindOf(node, kinds) != JsonKind::kObject) return false;
    for (const auto& child : node) {
        const std::string childPath = path + "." + child.first;
        // UnknownKey never returns, so `each` sees known names only. Names are compared exactly,
        // case included.
        if (!names.count(child.first)) UnknownKey(childPath);
        each(child.second, childPath);
    }
    return true;
}

void CheckNumber(const pt::ptree& node, const std::string& path) {
    double value = 0.0;
    // The reader comes first, as `value` means nothing unless it succeeds. "-0" passes, since
    // negative zero is not below 0.0; empty text fails for lack of digits.
    if (!ReadFiniteNumber(node.data(), value) || value < 0.0) WrongValue(path, "a number, 0 or more,");
}

bool IsWholeNumber(const std::string& text) {
    const std::size_t from = !text.empty() && text[0] == '-' ? 1 : 0;
    bool saturated = false;
    // Refuses "" and a lone "-", where no digit follows the optional sign, and any other
    // character, a leading '+' included.
    if (text.size() <= from || text.find_first_not_of("0123456789", from) != std::string::npos) return false;
    // Called for the flag alone: "2147483648" is refused, "-2147483648" is accepted.
    AtoiSaturated(text, &saturated);
    return !saturated;
}

void CheckWholeNumbers(const pt::ptree& node, const JsonKinds& kinds, const std::string& path) {
    // An empty array passes, as the loop then finds nothing to refuse.
    bool whole = KindOf(node, kinds) == JsonKind::kArray;
    for (const auto& child : node) whole = whole && IsWholeNumber(child.second.data());
    if (!whole) WrongValue(path, "an array of whole numbers");
}

// "elem_vars" and the like: an object of variables, each one of `words`, or the text "novalue"
// (every variable of the section on, or none compressed).
void CheckSection(const pt::ptree& node, const JsonKinds& kinds, const std::string& path,
                  const std::set<std::string>& names, std::initializer_list<const char*> words, const char* form) {
    // Compared exactly, unlike the words of the variables: "NoValue" goes on to Members, which is
    // false for a text, and is refused below.
    if (KindOf(node, kinds) == JsonKind::kText && node.data() == "novalue") return;
    const bool object = Members(node, kinds, path, names, [&](const pt::ptree& value, const std::string& at) {
        if (!OneOf(value, words)) WrongValue(at, form);
    });
    if (!object) WrongValue(path, "an object of variables or \"novalue\"");
}

void CheckReduction(const std::string& path, const pt::ptree& node, const JsonKinds& kinds) {
    static const std::set<std::string> kThreshold{"threshold"};
    const bool object = Members(node, kinds, path, AllNames(), [&](const pt::ptree& variable, const std::string& at) {
        // The second level: for a variable `x` the path reads "reduction.x.threshold" by the time
        // CheckNumber sees it. A variable with an empty object passes, as no key is required.
        const bool inner = Members(variable, kinds, at, kThreshold,
                                   [](const pt::ptree& value, const std::string& p) { CheckNumber(value, p); });
        if (!inner) WrongValue(at, "an object with \"threshold\"");
    });
    if (!object) WrongValue(path, "an object of variables");
}

void CheckGroups(const std::string& path, const pt::ptree& node, const JsonKinds& kinds) {
    static const std::set<std::string> kLists{"parts", "numParts", "partGroupTypes"};
    const bool object = Members(node, kinds, path, kLists, [&](const pt::ptree& list, const std::string& at) {
        CheckWholeNumbers(list, kinds, at);
    });
    if (!object) WrongValue(path, "an object of \"parts\", \"numParts\" and \"partGroupTypes\"");
}

// Only the kind is tested; what the text says is not read here.
void CheckRange(const std::string& key, const pt::ptree& node, const JsonKinds& kinds) {
    const JsonKind kind = KindOf(node, kinds);
    if (kind != JsonKind::kText && kind != JsonKind::kNumber) WrongValue(key, "a text or a number");
}
// This and the next three bind a name set and word list to CheckSection, giving each the signature
// the table needs.
void CheckElementSwitches(const std::string& key, const pt::ptree& node, const JsonKinds& kinds) {
    CheckSection(node, kinds, key, ElementNames(), {"all", "none"}, "\"all\" or \"none\"");
}
void CheckNodeSwitches(const std::string& key, const pt::ptree& node, const JsonKinds& kinds) {
    CheckSection(node, kinds, key, NodeNames(), {"all", "none"}, "\"all\" or \"none\"");
}
void CheckElementCompression(const std::string& key, const pt::ptree& node, const JsonKinds& kinds) {
    CheckSection(node, kinds, key, ElementNames(), {"on", "off", "none"}, "\"on\", \"off\" or \"none\"");
}
void CheckNodeCompression(const std::string& key, const pt::ptree& node, const JsonKinds& kinds) {
    CheckSection(node, kinds, key, NodeNames(), {"on", "off", "none"}, "\"on\", \"off\" or \"none\"");
}
// The kinds stay unnamed because the text alone decides; the parameter is there to fit the table's
// function type.
void CheckThreshold(const std::string& key, const pt::ptree& node, const JsonKinds&) { CheckNumber(node, key); }
void CheckMode(const std::string& key, const pt::ptree& node, const JsonKinds&) {
    if (!OneOf(node, {"all", "none"})) WrongValue(key, "\"all\" or \"none\"");
}

// The keys of the flat form and the form of each value.
const struct FlatKey {
    const char* key;
    // A row both makes its key known and checks its value, so a new key needs only a row and a
    // function of this type.
    void (*check)(const std::string& key, const pt::ptree& node, const JsonKinds& kinds);
} kFlatKeys[] = {
    {"state_on", CheckRange},
    {"part_on", CheckRange},
    {"elem_vars", CheckElementSwitches},
    {"node_vars", CheckNodeSwitches},
    {"elem_vars_compress", CheckElementCompression},
    {"node_vars_compress", CheckNodeCompression},
    {"reduction", CheckReduction},
    {"threshold", CheckThreshold},
    {"global_vars", CheckMode},
    {"part_vars", CheckMode},
    {"elem_vars_by_mats_compress", CheckGroups},
};

const FlatKey* FindFlatKey(const std::string& key) {
    for (const FlatKey& k : kFlatKeys)
        if (key == k.key) return &k;
    return nullptr;
}

// A key written twice in one object: the tree keeps both, and every question would take the first.
void RefuseRepeatedKeys(const pt::ptree& node, const std::string& path) {
    // A fresh set for each node: the same name may stand in two different objects, but not twice
    // in one.
    std::set<std::string> keys;
    for (const auto& child : node) {
        const std::string name = path.empty() ? child.first : path + "." + child.first;
        // Array elements have empty names in a property tree, so without this exception [1, 2]
        // would count as a repeated key.
        if (!child.first.empty() && !keys.insert(child.first).second)
            throw ZQDAWriterException("duplicate key " + QuotedForMessage(name) + " in config file;", 10);
        RefuseRepeatedKeys(child.second, name);
    }
}

}  // namespace

void CheckFlatConfiguration(const pt::ptree& tree, const JsonKinds& kinds) {
    if (KindOf(tree, kinds) != JsonKind::kObject) throw ZQDAWriterException("config file holds no JSON object;", 10);
    // Every top-level key first, so that another dialect is named by its first key: a key of no
    // meaning here (a typo, another dialect's) would leave every key out, and so convert everything.
    for (const auto& child : tree)
        if (!FindFlatKey(child.first)) UnknownKey(child.first);
    // Comes before the values are checked, so a repeated key is reported as such even when one of
    // its values is also wrong. The empty path keeps a leading dot off top-level names.
    RefuseRepeatedKeys(tree, "");
    // The lookup cannot give null here, because the first loop has thrown for any key without a
    // row; keep that loop ahead of this one.
    for (const auto& child : tree) FindFlatKey(child.first)->check(child.first, child.second, kinds);
}
