#pragma once

// What the flat JSON configuration may hold. Every key it does not know, at any level, and every
// value that is not of its key's form is refused by its key's path (ZQDAWriterException, 10): left
// to the queries, a typo in a variable name would switch every variable of its section off, and a
// value of the wrong form would answer as the key left out.

#include <boost/property_tree/ptree.hpp>

#include "v7zqdawriter_cxx/json_tree_reader.h"

void CheckFlatConfiguration(const boost::property_tree::ptree& tree, const JsonKinds& kinds);
