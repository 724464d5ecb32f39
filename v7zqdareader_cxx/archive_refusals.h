#pragma once

// The texts both archive readers ("v7zqda" and "v7ispg") refuse a damaged or changed archive with;
// each throws them as its own exception, with code 10.

#include <string>

namespace zqarchive {

// `name` in `dir` does not fit the rest of the archive: "damaged archive: "<name>" in <dir> <what>;".
std::string DamagedText(const std::string& dir, const std::string& name, const std::string& what);
// `name` in `dir`, found, cannot be read from the archive as it was opened: changed since, or (said
// with the system's reason) a file of it that the system would not open again.
std::string ChangedText(const std::string& dir, const std::string& name);
// `item`, missing from state ist, is held by state `holder`: every state holds the same items.
std::string MissingInStateText(const std::string& item, int ist, int holder);
// `item`, missing from state ist, may have been lost with a part of the archive that held that
// state's folder.
std::string MissingInPartialStateText(const std::string& item, int ist);
// The kinds of archive the two readers open.
enum class ArchiveKind { kConverted, kIspg };
// Why the archive open at `handle`, opened from `path` as `wanted`, is not of that kind: empty
// when it holds the variable every archive of that kind holds. `found` tells what the text names:
// the other kind of archive, a binout member, or only the witness missing (lost with a damaged
// file, or never there).
struct KindRefusal {
    enum Found { kWitnessMissing, kOtherArchive, kBinoutMember };
    std::string text;
    Found found = kWitnessMissing;
};
KindRefusal WrongKind(int handle, const std::string& path, ArchiveKind wanted);

// What a refusal says of an item found missing where an entry table broke off before its end.
extern const char kLostEntriesText[];

}  // namespace zqarchive
