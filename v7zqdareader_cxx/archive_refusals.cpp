#include "v7zqdareader_cxx/archive_refusals.h"

namespace zqarchive {

std::string DamagedText(const std::string& dir, const std::string& name, const std::string& what) {
    return "damaged archive: \"" + name + "\" in " + dir + " " + what + ";";
}

std::string ChangedText(const std::string& dir, const std::string& name) {
    return "the archive changed since it was opened: \"" + name + "\" in " + dir + " cannot be read;";
}

std::string MissingInStateText(const std::string& item, int ist, int holder) {
    return "damaged archive: \"" + item + "\" of state " + std::to_string(ist) +
           " is missing, though the archive holds it for state " + std::to_string(holder) + ";";
}

const char kLostEntriesText[] = "is missing, and an entry table of the archive breaks off before its end";

}  // namespace zqarchive
