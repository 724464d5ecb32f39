#include "v7zqdareader_cxx/archive_refusals.h"

#include <cstring>

#include <zqreader/binout.h>
#include <zqreader/datatypes.h>
#include <zqreader/zqda.h>

#include "common/model_records.h"
#include "zqda/zqda_read_internal.h"

namespace zqarchive {

std::string DamagedText(const std::string& dir, const std::string& name, const std::string& what) {
    return "damaged archive: \"" + name + "\" in " + dir + " " + what + ";";
}

std::string ChangedText(const std::string& dir, const std::string& name) {
    // A member the system would not open again (no descriptor left, say) is no sign of a change:
    // its reason is said instead.
    if (const int err = zqda::ReadOpenError())
        return "\"" + name + "\" in " + dir + " cannot be read: a file of the archive cannot be opened again: " +
               std::strerror(err) + ";";
    return "the archive changed since it was opened: \"" + name + "\" in " + dir + " cannot be read;";
}

std::string MissingInStateText(const std::string& item, int ist, int holder) {
    return "damaged archive: \"" + item + "\" of state " + std::to_string(ist) +
           " is missing, though the archive holds it for state " + std::to_string(holder) + ";";
}

std::string MissingInPartialStateText(const std::string& item, int ist) {
    return "damaged archive: \"" + item + "\" of state " + std::to_string(ist) +
           " is missing, and a part of the archive that may have held it is lost;";
}

namespace {

struct KindRow {
    ArchiveKind kind;
    std::string witness;  // what every archive of the kind holds
    const char* name;
    const char* openAs;
};

const KindRow kKinds[] = {
    {ArchiveKind::kConverted, std::string(zqstore::kStateBlockFolder) + zqstore::ModelRecordName(V7P_NUM_STATES),
     "a converted plot archive", "open it as \"v7zqda\""},
    {ArchiveKind::kIspg, "/control/totalstate", "an ISPG archive", "open it as \"v7ispg\""},
};

bool HoldsVariable(int handle, const std::string& name) {
    int type = -1;
    std::size_t length = 0;
    zqda_query(handle, name.c_str(), &type, &length);
    return type > 0;
}

}  // namespace

KindRefusal WrongKind(int handle, const std::string& path, ArchiveKind wanted) {
    const KindRow* want = &kKinds[0];
    for (const KindRow& row : kKinds)
        if (row.kind == wanted) want = &row;
    if (HoldsVariable(handle, want->witness)) return {};
    const std::string quoted = "\"" + path + "\"";
    for (const KindRow& row : kKinds)
        if (&row != want && HoldsVariable(handle, row.witness))
            return {quoted + " is " + row.name + ", not " + want->name + ": " + row.openAs + ";",
                    KindRefusal::kOtherArchive};
    // Where a file of it broke off or is missing, the witness may have been lost with it.
    if (zqda::LostEntries(handle) || zqda::LostAnyFile(handle))
        return {quoted + " holds no \"" + want->witness + "\": a file of the archive is damaged or missing;"};
    // The binout reader's own test, so that what it opens is named as what it is.
    if (BinoutReader::IsValid(path.c_str()))
        return {quoted + " is a binout member, not " + want->name + ": open it with BinoutReader;",
                KindRefusal::kBinoutMember};
    return {quoted + " is not " + want->name + ": it holds no \"" + want->witness + "\";"};
}

const char kLostEntriesText[] = "is missing, and an entry table of the archive breaks off before its end";

}  // namespace zqarchive
