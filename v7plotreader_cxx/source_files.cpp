// The files behind a reader, for the writers' refusal to write onto their own source.
#include "v7plotreader_cxx/files_behind.h"
#include "v7plotreader_cxx/raw/family.h"
#include "v7plotreader_cxx/reader_access.h"

std::vector<std::string> V7plotReaderAccess::SourceFiles(const V7plotReader& reader) {
    std::vector<std::string> files;
    if (reader.behind_ && !reader.behind_->Path().empty()) {
        const std::string& path = reader.behind_->Path();
        files.push_back(path);
        // A plot database is a family: every member the reader would find is its source.
        if (reader.closeEnds_) {
            std::string directory, base;
            v7raw::PlaceFamilyPath(path, directory, base);
            std::vector<std::string> suffixes;
            if (!base.empty() && v7raw::ListFamilyMembers(directory, base, suffixes) > 0)
                for (const std::string& suffix : suffixes) files.push_back(directory + "/" + base + suffix);
        }
    }
    if (reader.companionBehind_ && !reader.companionBehind_->Path().empty())
        files.push_back(reader.companionBehind_->Path());
    return files;
}
