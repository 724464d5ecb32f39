#pragma once

// Reads one JSON document into a property tree. The tree's parser recurses once per nesting
// level, so documents nested deeper than kMaxJsonDepth are refused as syntax errors first.

#include <istream>
#include <string>
#include <unordered_map>

#include <boost/property_tree/ptree.hpp>

constexpr int kMaxJsonDepth = 256;

// What each value of the document was. The tree keeps every value as text, so an empty array, an
// empty object and "" read alike, and so do null and "null": a reader that must tell them apart
// asks here.
enum class JsonKind { kObject, kArray, kText, kNumber, kBoolean, kNull };
// By node address: valid while the tree it was read with is neither changed nor copied.
using JsonKinds = std::unordered_map<const boost::property_tree::ptree*, JsonKind>;

// Throws boost::property_tree::json_parser_error naming `fileName` and the line. `kinds`, when
// given, receives the kind of every node of the tree.
void ReadJsonTree(std::istream& in, const std::string& fileName, boost::property_tree::ptree& tree,
                  JsonKinds* kinds = nullptr);
