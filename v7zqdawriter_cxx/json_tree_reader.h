#pragma once

// Reads one JSON document into a property tree. The tree's parser recurses once per nesting
// level, so documents nested deeper than kMaxJsonDepth are refused as syntax errors first.

#include <istream>
#include <string>

#include <boost/property_tree/ptree.hpp>

constexpr int kMaxJsonDepth = 256;

// Throws boost::property_tree::json_parser_error naming `fileName` and the line.
void ReadJsonTree(std::istream& in, const std::string& fileName, boost::property_tree::ptree& tree);
