#pragma once

// The texts both archive readers ("v7zqda" and "v7ispg") refuse a damaged or changed archive with;
// each throws them as its own exception, with code 10.

#include <string>

namespace zqarchive {

// `name` in `dir` does not fit the rest of the archive: "damaged archive: "<name>" in <dir> <what>;".
std::string DamagedText(const std::string& dir, const std::string& name, const std::string& what);
// `name` in `dir`, found, cannot be read from the archive as it was opened.
std::string ChangedText(const std::string& dir, const std::string& name);
// `item`, missing from state ist, is held by state `holder`: every state holds the same items.
std::string MissingInStateText(const std::string& item, int ist, int holder);
// What a refusal says of an item found missing where an entry table broke off before its end.
extern const char kLostEntriesText[];

}  // namespace zqarchive
