// The exported reader: forwards to its implementation, answers false once it is closed, and lets
// nothing escape (an allocation that fails is a false answer).

#include <zqreader/binout.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <zqreader/zqda.h>

#include "binout/binout_reader_imp.h"
#include "binout/family_files.h"
#include "platform/family_replace.h"
#include "platform/file_steps.h"
#include "platform/fs.h"
#include "platform/path_split.h"
#include "zqda/zqda_format.h"

namespace {

template <class R, class F>
R Forward(const std::shared_ptr<BinoutReaderImp>& imp, R closedAnswer, F&& f) {
    if (!imp) return closedAnswer;
    const auto turn = imp->TakeTurn();
    if (imp->IsClosed()) return closedAnswer;
    try {
        return f(*imp);
    } catch (...) {
        return closedAnswer;
    }
}

std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

// The families the readers of this process have open: Write never replaces a file of one.
std::mutex g_openMutex;
std::vector<std::weak_ptr<BinoutReaderImp>> g_open;

void Register(const std::shared_ptr<BinoutReaderImp>& family) {
    const std::lock_guard<std::mutex> hold(g_openMutex);
    g_open.erase(std::remove_if(g_open.begin(), g_open.end(), [](const auto& w) { return w.expired(); }),
                 g_open.end());
    g_open.push_back(family);
}

// Whether `path` would be taken as a file of `family` by the family finder: a name of the family's
// rule in its folder, whether or not the file exists yet. Links are followed as the write follows them.
bool JoinsFamily(const std::string& path, const BinoutReaderImp& family) {
    if (family.Members().empty()) return false;
    std::string resolved, reason;
    if (!zqplatform::FollowLinks(path, resolved, reason)) return false;
    const std::string& member = family.Members().front();
    const std::string name = zqplatform::SplitPath(resolved).name;
    if (!zqbinout::IsFamilyFileName(name, zqbinout::GetFamilyBase(member))) return false;
    const std::string folder = zqbinout::GetPathDirectory(zqbinout::AbsoluteDatabasePath(resolved));
    return zqplatform::IsAnyOf(folder, {zqbinout::GetPathDirectory(member)});
}

// Whether `path` is a file (a member or one of its continuation files) of a family that a reader
// of this process reads, or a new name that would join one.
bool ReadByAReader(const char* path) {
    std::vector<std::shared_ptr<BinoutReaderImp>> open;
    {
        const std::lock_guard<std::mutex> hold(g_openMutex);
        for (const auto& w : g_open)
            if (auto family = w.lock()) open.push_back(std::move(family));
    }
    for (const auto& family : open) {
        {
            const auto turn = family->TakeTurn();
            if (family->IsClosed()) continue;
            if (JoinsFamily(path, *family)) return true;
        }
        std::vector<std::string> files;
        for (const std::string& member : family->Members()) {
            std::string directory, name;
            zqda::SplitFamilyPath(member, directory, name);
            for (const std::string& file : zqplatform::ListFilesWithPrefix(directory, name))
                if (zqda::IsFamilyMemberName(file, name)) files.push_back(zqda::JoinMemberPath(directory, file));
            files.push_back(member);
        }
        if (zqplatform::IsAnyOf(path, files)) return true;
    }
    return false;
}

// A family is built only where IsValid would answer true: an archive without a branch (a
// converted or ISPG archive) is no binout family.
std::shared_ptr<BinoutReaderImp> Open(const char* path) {
    try {
        auto family = std::make_shared<BinoutReaderImp>(Text(path));
        if (!family->HoldsBranch())
            throw BinoutException("File Open Failure! " + zqbinout::AbsoluteDatabasePath(Text(path)) +
                                  " is an archive that holds no binout branch");
        Register(family);
        return family;
    } catch (const std::bad_alloc&) {
        throw BinoutException("Memory Allocation Failure!");
    }
}

}  // namespace

BinoutReader::BinoutReader(const char* path) : imp_(Open(path)) {}
BinoutReader::~BinoutReader() = default;
BinoutReader::BinoutReader(const BinoutReader& other) = default;
BinoutReader& BinoutReader::operator=(const BinoutReader& other) = default;

// An archive is a binout family when it holds what every binout family holds: a branch, a
// directory with "metadata" beside its states. Converted and ISPG archives hold none.
bool BinoutReader::IsValid(const char* path) {
    if (!path || zqplatform::ExistsButNotRegular(path) || zqda_test(path) == 0) return false;
    try {
        BinoutReaderImp family(path);
        return family.HoldsBranch();
    } catch (...) {
        return false;
    }
}

bool BinoutReader::Write(const char* path, const std::vector<double>& x, const std::vector<double>& y) {
    if (!path) return false;
    const std::size_t n = x.size() < y.size() ? x.size() : y.size();
    if (n > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
    // Never onto a family being read: refused before anything beside it is made.
    try {
        if (ReadByAReader(path)) return false;
    } catch (...) {
        return false;
    }
    // Written beside the old history and renamed onto it once whole: a failure, or a kill midway,
    // leaves the old file as it was.
    zqplatform::FileReplace replace;
    std::string reason;
    if (!replace.Begin(path, reason)) return false;
    const int fd = fcntl(replace.Descriptor(), F_DUPFD_CLOEXEC, 0);
    std::FILE* f = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!f) {
        if (fd >= 0) close(fd);
        return false;
    }
    bool ok = std::fprintf(f, "%10d\n", static_cast<int>(n)) >= 0;
    for (std::size_t i = 0; ok && i < n; ++i) ok = std::fprintf(f, "%20.6e%20.6e\n", x[i], y[i]) >= 0;
    ok = std::ferror(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    return ok && replace.Commit(reason);
}

void BinoutReader::Close() {
    if (!imp_) return;
    const auto turn = imp_->TakeTurn();
    imp_->Close();
}

bool BinoutReader::SetBranch(const char* path) {
    return Forward(imp_, false, [&](BinoutReaderImp& r) { return r.SetBranch(Text(path)); });
}
bool BinoutReader::GetBranch(BinoutStringArray& names) {
    return Forward(imp_, false, [&](BinoutReaderImp& r) { return r.GetBranch(names.strings()); });
}
bool BinoutReader::GetXArray(std::vector<double>& x) {
    return Forward(imp_, false, [&](BinoutReaderImp& r) { return r.OnBranch() && r.GetXArray(x); });
}
bool BinoutReader::GetYArray(std::vector<double>& y) {
    return Forward(imp_, false, [&](BinoutReaderImp& r) { return r.GetYArray(y); });
}
// The setters take only what the branch holds: a name, id or position it does not hold answers
// false and changes nothing.
bool BinoutReader::SetId(const char* datasetName) {
    return Forward(imp_, false, [&](BinoutReaderImp& r) {
        return datasetName && r.HoldsIdDataset(datasetName) && r.SetIdName(datasetName);
    });
}
bool BinoutReader::SetId(unsigned int id) {
    return Forward(imp_, false, [&](BinoutReaderImp& r) { return r.SetId(id); });
}
bool BinoutReader::SetId(unsigned int id, bool side) {
    return Forward(imp_, false, [&](BinoutReaderImp& r) { return r.SetIdSide(id, side); });
}
// A position past the branch's id list does not exist; a branch without an id list (values per
// state, such as "/glstat") takes any position, as before.
bool BinoutReader::SetIdIndex(unsigned int index) {
    return Forward(imp_, false, [&](BinoutReaderImp& r) {
        // The look at the list leaves the id dataset name as the host chose it.
        const std::string idName = r.m_idName;
        std::vector<unsigned int> ids;
        const bool past = r.GetId(ids) && !ids.empty() && index >= ids.size();
        r.m_idName = idName;
        return !past && r.SetIdIndex(index);
    });
}
bool BinoutReader::GetId(std::vector<unsigned int>& ids) {
    return Forward(imp_, false, [&](BinoutReaderImp& r) { return r.OnBranch() && r.GetId(ids); });
}
bool BinoutReader::GetId(BinoutStringArray& datasetNames) {
    return Forward(imp_, false,
                   [&](BinoutReaderImp& r) { return r.OnBranch() && r.GetIdNames(datasetNames.strings()); });
}
bool BinoutReader::SetLegend(const std::string& title) {
    return Forward(imp_, false, [&](BinoutReaderImp& r) { return r.SetLegend(title); });
}
unsigned int BinoutReader::GetLegendNum() {
    return Forward(imp_, 0u, [&](BinoutReaderImp& r) { return r.GetLegendNum(); });
}
bool BinoutReader::GetLegend(std::vector<unsigned int>& ids, std::vector<std::string>& titles) {
    return Forward(imp_, false, [&](BinoutReaderImp& r) { return r.GetLegend(ids, titles); });
}
bool BinoutReader::SetComponent(const char* name) {
    return Forward(imp_, false,
                   [&](BinoutReaderImp& r) { return name && r.HoldsComponent(name) && r.SetComponent(name); });
}
bool BinoutReader::GetComponent(BinoutStringArray& names) {
    return Forward(imp_, false, [&](BinoutReaderImp& r) { return r.OnBranch() && r.GetComponent(names.strings()); });
}
bool BinoutReader::SetIpt(unsigned int n) {
    return Forward(imp_, false, [&](BinoutReaderImp& r) { return r.SetIpt(n); });
}
bool BinoutReader::SetNpl(unsigned int n) {
    return Forward(imp_, false, [&](BinoutReaderImp& r) { return r.SetNpl(n); });
}
bool BinoutReader::SetNqt(unsigned int value) {
    return Forward(imp_, false, [&](BinoutReaderImp& r) { return r.SetNqt(value); });
}
bool BinoutReader::SetDataSub(unsigned int value) {
    return Forward(imp_, false, [&](BinoutReaderImp& r) { return r.SetDataSub(value); });
}
// A mode past the branch's listed frequencies does not exist.
bool BinoutReader::SetFrequencyMode(unsigned int n) {
    return Forward(imp_, false, [&](BinoutReaderImp& r) {
        std::vector<double> modes;
        if (r.GetFrequencyMode(modes) && !modes.empty() && (n < 1 || n > modes.size())) return false;
        return r.SetFrequencyMode(n);
    });
}
bool BinoutReader::GetIpt(std::vector<unsigned int>& list) {
    return Forward(imp_, false, [&](BinoutReaderImp& r) { return r.GetIpt(list); });
}
bool BinoutReader::GetNpl(std::vector<unsigned int>& list) {
    return Forward(imp_, false, [&](BinoutReaderImp& r) { return r.GetNpl(list); });
}
bool BinoutReader::GetNqt(std::vector<unsigned int>& list) {
    return Forward(imp_, false, [&](BinoutReaderImp& r) { return r.GetNqt(list); });
}
bool BinoutReader::GetDataSub(std::vector<unsigned int>& list) {
    return Forward(imp_, false, [&](BinoutReaderImp& r) { return r.GetDataSub(list); });
}
bool BinoutReader::GetFrequencyMode(std::vector<double>& frequencies) {
    return Forward(imp_, false, [&](BinoutReaderImp& r) { return r.GetFrequencyMode(frequencies); });
}

BinoutStringArray::BinoutStringArray() : list_(std::make_shared<std::vector<std::string>>()) {}
BinoutStringArray::~BinoutStringArray() = default;
BinoutStringArray::BinoutStringArray(const BinoutStringArray& other) = default;
BinoutStringArray& BinoutStringArray::operator=(const BinoutStringArray& other) = default;

unsigned long long BinoutStringArray::size() const { return list_->size(); }

const char* BinoutStringArray::operator[](unsigned long long i) const {
    return i < list_->size() ? (*list_)[static_cast<std::size_t>(i)].c_str() : "";
}
