#pragma once

// The value-to-name table of V7P_DataType. Some values the readers answer have no entry there:
// their name is the empty text, which is also what messages built from the table show.

#include <zqreader/datatypes.h>

#include <string>

namespace zqreader {

constexpr int kDataTypeCount = 929;

// The enumerator name of value, or "" when the table has none (or value is out of range).
const char* DataTypeName(int value);

// How messages name an item: its enumerator name, or "type <value>" where it has none, so that a
// refusal of a value the table leaves out still says what was asked.
std::string ItemName(int value);

}  // namespace zqreader
