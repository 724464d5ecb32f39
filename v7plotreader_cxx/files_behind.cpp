#include "v7plotreader_cxx/files_behind.h"

#include "platform/fs.h"
#include "v7plotreader_cxx/core/checked_count.h"
#include "platform/path_split.h"
#include "v7plotreader_cxx/front_refusal.h"

#include <algorithm>
#include <string>

namespace zqreader {

// Every file beside the path whose name begins as the path's does: the family members of a plot
// database ("name", "name01", ...) and of an archive ("name.zqda", "name0001.zqda", ...), or the
// one file. Counting a stranger's file too only loosens the bound.
FilesBehind::FilesBehind(const std::string& path, int code, long long expansion)
    : path_(path), code_(code), expansion_(expansion), counted_(std::make_shared<std::atomic<long long>>(-1)) {
    // '/' alone: a reader may open the path as it stands (an HDF5 file), a backslash and all.
    zqplatform::PathSplit split = zqplatform::SplitPath(path, "/");
    dir_ = split.hasFolder ? split.folder : ".";
    std::string name = std::move(split.name);
    name.resize(std::min(name.size(), name.find('.')));
    while (!name.empty() && name.back() >= '0' && name.back() <= '9') name.pop_back();
    prefix_ = name;
    if (zqplatform::IsDirectory(path)) {
        dir_ = path;
        prefix_.clear();
    }
}

long long FilesBehind::Count() const {
    long long total = 0;
    for (const std::string& name : zqplatform::ListFilesWithPrefix(dir_, prefix_))
        total += zqplatform::FileSize(dir_ + "/" + name).value_or(0);
    return total;
}

bool FilesBehind::CanFill(long long storedBytes, long long records, long long recordBytes) const {
    return CountFits(records, recordBytes, storedBytes, expansion_, kFixedRecordSlack);
}

void FilesBehind::CheckRoom(V7P_DataType type, long long records, long long recordBytes, int level) const {
    if (!counted_ || records <= 0) return;
    if (counted_->load() >= 0 && CanFill(counted_->load(), records, recordBytes)) return;
    // The opened file is one of the files counted, so its size alone is a lower bound: where it can
    // fill the room, a fresh reader's first request need not list the folder and look at every
    // member. A bound that falls short is counted in full before anything is refused.
    if (counted_->load() < 0 && !prefix_.empty()) {
        const long long opened = zqplatform::FileSize(path_).value_or(-1);
        if (opened >= 0 && CanFill(opened, records, recordBytes)) {
            long long unknown = -1;
            counted_->compare_exchange_strong(unknown, opened);
            return;
        }
    }
    const long long stored = Count();
    counted_->store(stored);
    if (CanFill(stored, records, recordBytes)) return;
    ThrowFrontRefusal(type,
                      ("the count of " + std::to_string(records) + " records is more than the " +
                       std::to_string(stored) + " bytes of the files behind the reader can hold: the file is damaged!")
                          .c_str(),
                      code_, level);
}

}  // namespace zqreader
