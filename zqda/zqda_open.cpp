// Opening archives for reading: testing a file, reading every member of one or more families into
// the directory tree, and opening several families as one archive.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <zqreader/zqda.h>

#include "platform/file_steps.h"
#include "platform/fs.h"
#include "platform/target_lock.h"
#include "zqda/archive_path.h"
#include "zqda/zqda_read_internal.h"

namespace zqda {

namespace {

// A DATA record holds its name's length in one byte, so a longer name cannot locate elements.
constexpr std::size_t kMaxStoredNameLength = 255;

bool IsAncestorOrSelf(const ZQDATable* node, const ZQDATable* of) {
    for (const ZQDATable* n = of; n; n = n->parent)
        if (n == node) return true;
    return false;
}

// Takes the records of one member's symbol tables into the tree. Links are never followed while
// a member is walked: that would move the stream being walked. A later definition replaces an
// earlier one of another kind (a variable where a directory was, or the reverse), as when the
// writer reuses a name after pruning.
class TreeSink : public ChainSink {
public:
    TreeSink(ZQDAFile& file, ZQDAFamilyMember& member) : file_(file), member_(member) {
        for (int id = 1; id <= kTypeCount; ++id) types_[id - 1] = TypeById(id);
    }

    int OnCd(std::string_view view) override {
        TakeInPending();
        cdPath_.assign(view.data(), view.size());
        const std::string& path = cdPath_;
        // A path is looked up as a C string: a NUL would cut it and name another directory.
        if (path.find('\0') != std::string::npos) {
            Diag("zqda_readsymbol: directory name %s cannot be represented in file %s\n", path.c_str(),
                 member_.Path().c_str());
            return kErrRead;
        }
        for (int attempt = 0; attempt < 64; ++attempt) {
            ZQDATable* node = Find(path, true);
            if (node && node->IsDirectory()) {
                file_.cwd = node;
                return 0;
            }
            ZQDATable* blocker = node ? node : FirstVariableOnPath(path);
            if (!blocker || !Replaceable(blocker)) break;
            file_.DeleteNode(blocker);
        }
        Diag("zqda_readsymbol: Cannot cd to %s in file %s\n", path.c_str(), member_.Path().c_str());
        Diag("Most likely a component of\nthe path is not a directory\n");
        return kErrCd;
    }

    int OnVariable(std::string_view name, int tid, std::uint64_t offset, std::uint64_t count) override {
        const ZQDAType* type = tid >= 1 && tid <= kTypeCount ? types_[tid - 1] : nullptr;
        if (!type) {
            Diag("zqda_readsymbol: No corresponding id for %d in file %s\n", tid, member_.Path().c_str());
            return kErrUnknownTypeId;
        }
        // A plain name of the current directory cannot fail to be placed: it waits to be taken in
        // with the rest of its table at once.
        if (IsPlainName(name)) {
            // Its node is made at once; it joins the directory when the batch is taken in.
            ZQDATable* node = file_.NewNode();
            if (!node) throw std::bad_alloc();
            node->name = file_.KeepName(name.data(), name.size());
            node->type = type;
            node->offset = offset;
            node->length = count;
            node->member = &member_;
            node->storedNameLength = static_cast<std::uint16_t>(name.size());
            pending_.push_back({NameKey(name), node});
            ++variables_;
            return 0;
        }
        TakeInPending();
        if (int e = Place(std::string(name), type, offset, count)) return e;
        ++variables_;
        return 0;
    }

    void OnTableEnd() override {
        TakeInPending();
        variablesInSoundTables_ = variables_;
    }
    // Variables that tables ending soundly listed.
    std::uint64_t VariablesInSoundTables() const { return variablesInSoundTables_; }

    // Takes the waiting variables into the current directory, as if each had been placed in turn:
    // a later definition of a name replaces an earlier one. A large batch is sorted once and merged
    // with the directory's entries into a rebuilt tree; a few go in one by one.
    void TakeInPending() {
        if (pending_.empty()) return;
        // The batch's buffer goes back for the next table when it is taken in.
        struct Reuse {
            TreeSink& sink;
            std::vector<Entry>& batch;
            ~Reuse() {
                batch.clear();
                sink.pending_.swap(batch);
            }
        };
        std::vector<Entry> batch;
        batch.swap(pending_);
        Reuse reuse{*this, batch};
        ZQDATable* dir = file_.cwd;
        if (dir->entries && batch.size() * 4 < static_cast<std::size_t>(dir->entries->Count())) {
            for (const Entry& p : batch) TakeIn(dir, p, dir->entries->Find(p.key, p.node->name));
            return;
        }
        if (!dir->entries && !(dir->entries = file_.NewEntries())) throw std::bad_alloc();
        // A directory met for the first time, its names listed in order, each once (as the writer
        // lists them): the batch is its list.
        if (dir->entries->Count() == 0 && DistinctInOrder(batch)) {
            for (const Entry& p : batch) p.node->parent = dir;
            merged_.assign(batch.begin(), batch.end());
            dir->entries->Assign(merged_);
            return;
        }
        // Sorted by name, a later definition after an earlier one; most names differ in their
        // first eight bytes, which decide without touching the strings. The writer lists a
        // directory's names in order, each once: one pass finds that, and nothing is sorted.
        std::vector<SortKey>& order = order_;
        order.resize(batch.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = {batch[i].key, i};
        auto compareNames = [&](const SortKey& a, const SortKey& b) {
            return CompareEntry(batch[a.index], b.prefix, batch[b.index].node->name);
        };
        bool distinctInOrder = true;
        for (std::size_t i = 1; i < order.size() && distinctInOrder; ++i)
            distinctInOrder = compareNames(order[i - 1], order[i]) < 0;
        if (!distinctInOrder)
            std::sort(order.begin(), order.end(), [&](const SortKey& a, const SortKey& b) {
                const int c = compareNames(a, b);
                return c != 0 ? c < 0 : a.index < b.index;
            });
        const std::vector<Entry>& existing = dir->entries->Sorted();
        std::vector<Entry>& merged = merged_;
        merged.clear();
        merged.reserve(existing.size() + batch.size());
        std::vector<ZQDATable*> replaced;
        std::size_t e = 0;
        for (std::size_t g = 0; g < order.size();) {
            const Entry& first = batch[order[g].index];
            std::size_t end = g + 1;
            bool oneType = true;
            if (!distinctInOrder)
                for (; end < order.size() && compareNames(order[g], order[end]) == 0; ++end)
                    oneType = oneType && batch[order[end].index].node->type == first.node->type;
            const Entry& last = batch[order[end - 1].index];
            int c = 1;
            for (; e < existing.size(); ++e) {
                c = CompareEntry(existing[e], last.key, last.node->name);
                if (c >= 0) break;
                merged.push_back(existing[e]);
            }
            // Earlier definitions of the name give their nodes back.
            for (std::size_t k = g; k + 1 < end; ++k) file_.ReleaseNode(batch[order[k].index].node);
            ZQDATable* node = c == 0 ? existing[e++].node : nullptr;
            // Defined again with the type it has: the entry stays and takes the last definition.
            // Otherwise the entry goes and the last definition's node takes its place.
            if (node && !(oneType && node->type == last.node->type)) {
                replaced.push_back(node);
                node = nullptr;
            }
            if (node) {
                Redefine(node, last.node);
                merged.push_back({last.key, node});
            } else {
                last.node->parent = dir;
                merged.push_back(last);
            }
            g = end;
        }
        merged.insert(merged.end(), existing.begin() + static_cast<std::ptrdiff_t>(e), existing.end());
        for (ZQDATable* old : replaced) file_.DeleteNode(old);
        dir->entries->Assign(merged);
    }

private:
    struct SortKey {
        std::uint64_t prefix;
        std::size_t index;
    };

    // A name of one component that is kept whole and names neither "." nor "..".
    static bool IsPlainName(std::string_view name) {
        const std::size_t n = name.size();
        if (n == 0 || n > kMaxNameLength || (name[0] == '.' && (n == 1 || (n == 2 && name[1] == '.')))) return false;
        // Eight bytes at a time: a word has a zero byte when some byte's high bit appears on
        // subtracting one from each byte and is not set in the byte itself.
        constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, name.data() + i, 8);
            const std::uint64_t slashes = word ^ (kOnes * '/');
            if (((word - kOnes) & ~word & kHighs) | ((slashes - kOnes) & ~slashes & kHighs)) return false;
        }
        for (; i < n; ++i)
            if (name[i] == '/' || name[i] == '\0') return false;
        return true;
    }

    static bool DistinctInOrder(const std::vector<Entry>& batch) {
        for (std::size_t i = 1; i < batch.size(); ++i)
            if (CompareEntry(batch[i - 1], batch[i].key, batch[i].node->name) >= 0) return false;
        return true;
    }

    // The existing entry of a name takes a later definition of the same type; the definition's
    // node goes back.
    void Redefine(ZQDATable* existing, ZQDATable* definition) {
        existing->offset = definition->offset;
        existing->length = definition->length;
        existing->member = definition->member;
        existing->storedNameLength = definition->storedNameLength;
        file_.ReleaseNode(definition);
    }

    // One waiting variable into a directory, as placing it would: over an entry of the same type,
    // or in place of an entry of another kind.
    void TakeIn(ZQDATable* dir, const Entry& p, ZQDATable* existing) {
        if (existing && existing->type == p.node->type) {
            Redefine(existing, p.node);
            return;
        }
        if (existing) file_.DeleteNode(existing);
        p.node->parent = dir;
        dir->entries->Insert(p.node);
    }

    // Another writer's name may be longer than a node's or hold a path: the node is found at the
    // path it names (components cut as for any name), its elements are located from the length
    // the record stores. A name that leads to no variable is refused.
    int Place(const std::string& name, const ZQDAType* type, std::uint64_t offset, std::uint64_t count) {
        ZQDATable* node = nullptr;
        if (!name.empty() && name.size() <= kMaxStoredNameLength && name.find('\0') == std::string::npos) {
            node = Create(type, name);
            if (!node) {
                ZQDATable* old = Find(name, false);
                if (old && Replaceable(old)) {
                    file_.DeleteNode(old);
                    node = Create(type, name);
                }
            }
        }
        if (!node) {
            Diag("zqda_readsymbol: variable name %s cannot be represented in file %s\n", name.c_str(),
                 member_.Path().c_str());
            return kErrRead;
        }
        node->offset = offset;
        node->length = count;
        node->member = &member_;
        node->storedNameLength = static_cast<std::uint16_t>(name.size());  // at most 255
        return 0;
    }

    ZQDATable* Find(const std::string& path, bool make) {
        bool failed = false;
        ZQDATable* n = file_.FindNode(path.c_str(), nullptr, make, false, &failed);
        if (failed) throw std::bad_alloc();
        return n;
    }
    ZQDATable* Create(const ZQDAType* type, const std::string& path) {
        bool failed = false;
        ZQDATable* n = file_.CreateVariable(type, path.c_str(), &failed);
        if (failed) throw std::bad_alloc();
        return n;
    }
    // The first variable that a path runs into before its last component, in one pass over the
    // components, so that a long path costs its length, not its length squared.
    ZQDATable* FirstVariableOnPath(const std::string& path) {
        if (path.empty()) return nullptr;
        PathSteps steps(path);
        ZQDATable* node = steps.Absolute() ? file_.root : file_.cwd;
        while (steps.Next() && steps.Slashed()) {
            if (steps.Here()) continue;
            if (steps.Up()) {
                if (node->parent) node = node->parent;
                continue;
            }
            const std::string c(steps.Name().substr(0, kMaxNameLength));
            ZQDATable* next = node->entries ? node->entries->Find(c.c_str()) : nullptr;
            if (!next || !next->IsDirectory()) return next;
            node = next;
        }
        return nullptr;
    }
    // The root, the current directory and the directories above it stay.
    bool Replaceable(const ZQDATable* node) const { return node->parent && !IsAncestorOrSelf(node, file_.cwd); }

    ZQDAFile& file_;
    ZQDAFamilyMember& member_;
    std::vector<Entry> pending_;  // nodes of plain names of the current directory, in file order
    std::vector<SortKey> order_;     // the batch being taken in, by name
    std::vector<Entry> merged_;      // the directory's entries with the batch, for the list
    const ZQDAType* types_[kTypeCount];  // by id - 1
    std::string cdPath_;  // the path of the CD record being taken in, with a terminator
    std::uint64_t variables_ = 0;
    std::uint64_t variablesInSoundTables_ = 0;
};

// Names a base that is there as a link but cannot be opened, with the system's reason.
void SayWhyNotOpened(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || stat(path.c_str(), &st) == 0) return;
    const int err = errno;
    Diag("read_initialize: Cannot open file %s: %s\n", path.c_str(), std::strerror(err));
}

// kPartial: the chain broke after sound tables that listed variables; those stay readable.
// kRefused: a writer's open or read of the member that the system refused (said, code set).
enum class MemberResult { kRead, kPassedOver, kBroken, kPartial, kRefused };

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// Reads one member's chain into the tree; `buffer` holds the member's bytes as they are read and
// serves the next member too.
MemberResult ReadMember(ZQDAFile& file, ZQDAFamilyMember& member, const ReadOptions& options,
                        std::uint64_t cutAt, std::vector<unsigned char>& buffer) {
    FdCloser fd{options.strict ? zqplatform::StepOpen(member.Path(), O_RDONLY)
                               : ::open(member.Path().c_str(), O_RDONLY | O_CLOEXEC)};
    if (fd.fd < 0) {
        // A file there that cannot be read is named with the reason (one that went is none).
        const int err = errno;
        if (err != ENOENT)
            Diag("read_initialize: Cannot open file %s: %s\n", member.Path().c_str(), std::strerror(err));
        // A writer that passed over a member it cannot open would write a family without it.
        if (options.strict && err != ENOENT) {
            SetError(kErrOpenFile);
            return MemberResult::kRefused;
        }
        return MemberResult::kPassedOver;
    }
    FieldReader reader(fd.fd, buffer);
    // A read the system refused is no damage in the member: a writer refuses rather than take the
    // entries it could not read for none.
    const auto refused = [&] {
        if (!options.strict || reader.error() == 0) return false;
        SetError(kErrRead);
        Diag("read_initialize: Cannot read file %s: %s\n", member.Path().c_str(), std::strerror(reader.error()));
        return true;
    };
    // The header with the first record after it, in one read.
    constexpr std::size_t kFirstRead = 4096;
    MemberLayout layout;
    const unsigned char* header = reader.span(0, 8, kFirstRead);
    if (refused()) return MemberResult::kRefused;
    if (!header || !ParseMemberHeader(header, 8, &layout)) return MemberResult::kPassedOver;
    reader.setLayout(layout);
    ApplyLayout(member, layout);
    RegisterTypes(file);
    std::uint64_t startLink = 0;
    if (ReadFirstRecord(reader, &startLink) != 0) {
        if (refused()) return MemberResult::kRefused;
        Diag("Error reading symbol table in file %s\n", member.fileName.c_str());
        Diag("  Skipping this file\n");
        return MemberResult::kPassedOver;
    }
    file.readMember = &member;
    TreeSink sink(file, member);
    std::vector<std::uint64_t> tableEnds;
    const ChainResult res = WalkChain(reader, startLink, sink, &tableEnds, cutAt);
    sink.TakeInPending();  // what a broken table listed before its break is read as before
    if (refused()) return MemberResult::kRefused;
    // What a read-only open checks the member against later: still the file read, or grown. Taken
    // once its tables are read, and grown from where they end: a writer that only adds to the
    // member appends a table and then links it in place, so a link made after the read may follow
    // an append made before it.
    member.identity = FileIdentity(fd.fd);
    if (res.code == 0 && !tableEnds.empty())
        member.identity.size = std::min(member.identity.size, *std::max_element(tableEnds.begin(), tableEnds.end()));
    // A member the archive reads from later keeps the file read (within the process's share).
    const auto keep = [&] {
        if (options.keepFiles > 0 && member.kept.Take(fd.fd, options.keepFiles)) fd.fd = -1;
    };
    if (res.code != 0) {
        Diag("zqda_readsymboltable: error %d on file %s at byte %ld\n", res.code, member.Path().c_str(),
             static_cast<long>(res.failPos));
        if (sink.VariablesInSoundTables() == 0) return MemberResult::kBroken;
        if (options.prune) file.Prune();
        keep();
        return MemberResult::kPartial;
    }
    member.linkPosition = res.linkPos;
    member.atEnd = 0;
    if (options.prune) file.Prune();
    keep();
    return MemberResult::kRead;
}

// The family members of several bases from one listing per directory: the regular files whose
// names begin with the bases' common prefix there, in byte order.
class FamilyListings {
public:
    FamilyListings(const std::vector<std::unique_ptr<ZQDAFamilyMember>>& bases, bool strict) : strict_(strict) {
        for (const auto& b : bases) {
            auto found = prefixes_.find(b->directory);
            if (found == prefixes_.end()) {
                prefixes_.emplace(b->directory, b->fileName);
                continue;
            }
            std::string& prefix = found->second;
            std::size_t n = 0;
            while (n < prefix.size() && n < b->fileName.size() && prefix[n] == b->fileName[n]) ++n;
            prefix.resize(n);
        }
    }

    // False when `directory` is none (looked at once per directory).
    bool IsDirectory(const std::string& directory) { return Of(directory).isDirectory; }
    // The errno of a writer's listing of `directory` that the system refused, or 0.
    int Error(const std::string& directory) { return Of(directory).error; }

    // Names of a base's family in the order they are read: the base file first, then the numbered
    // members by number (names of equal number by byte order), so that a redefinition in a later
    // member wins whatever order the file system lists them in.
    std::vector<std::string> FamilyNames(const std::string& directory, const std::string& base) {
        const std::vector<std::string>& all = Of(directory).names;
        std::vector<std::string> names;
        for (auto it = std::lower_bound(all.begin(), all.end(), base);
             it != all.end() && it->compare(0, base.size(), base) == 0; ++it)
            if (IsFamilyMemberName(*it, base)) names.push_back(*it);
        std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
            const bool aBase = a == base, bBase = b == base;
            if (aBase != bBase) return aBase;
            return MemberNumber(a) < MemberNumber(b);
        });
        return names;
    }

private:
    struct Listing {
        bool listed = false;
        bool isDirectory = false;
        int error = 0;
        std::vector<std::string> names;
    };
    Listing& Of(const std::string& directory) {
        Listing& l = listings_[directory];
        if (!l.listed) {
            l.listed = true;
            struct stat st;
            if (stat(directory.c_str(), &st) == 0) {
                l.isDirectory = S_ISDIR(st.st_mode);
            } else if (strict_ && errno != ENOENT && errno != ENOTDIR) {
                // A folder the system would not look at is not one that is missing.
                l.error = errno;
                return l;
            }
            if (l.isDirectory && strict_)
                l.error = zqplatform::StepListFiles(directory, prefixes_[directory], l.names);
            else if (l.isDirectory)
                l.names = zqplatform::ListFilesWithPrefix(directory, prefixes_[directory]);
        }
        return l;
    }

    bool strict_;

    std::map<std::string, std::string> prefixes_;  // directory: common prefix of its bases
    std::map<std::string, Listing> listings_;
};

}  // namespace

namespace {

// The names of one family as they were listed when it was read.
struct ListedFamily {
    std::string directory, base;
    std::vector<std::string> names;
};

int ReadListed(ZQDAFile& file, const ReadOptions& options, std::vector<ListedFamily>* listed) {
    std::vector<std::unique_ptr<ZQDAFamilyMember>> bases = std::move(file.members);
    file.members.clear();
    file.readMember = file.writeMember = nullptr;
    std::vector<std::unique_ptr<ZQDAFamilyMember>> kept, further;
    // Whatever way the reading ends, no record that tree nodes may point at is freed.
    auto retireAll = [&] {
        for (auto* list : {&bases, &kept, &further})
            for (auto& m : *list)
                if (m) file.retiredMembers.push_back(std::move(m));
        file.readMember = nullptr;
    };
    bool anyRead = false;
    file.lostEntries = false;
    file.lastLostPosition = -1;
    int position = 0;
    std::vector<unsigned char> buffer;
    try {
        FamilyListings listings(bases, options.strict);
        for (std::unique_ptr<ZQDAFamilyMember>& base : bases) {
            const std::string directory = base->directory;
            const std::string baseName = base->fileName;
            if (const int err = listings.Error(directory)) {
                SetError(kErrOpenDir);
                Diag("read_initialize: Cannot list directory %s: %s\n", directory.c_str(), std::strerror(err));
                retireAll();
                return -2;
            }
            if (!listings.IsDirectory(directory)) {
                SetError(kErrOpenDir);
                Diag("read_initialize: Cannot open directory %s: %s\n", directory.c_str(), FolderError(directory));
                retireAll();
                return -1;
            }
            std::vector<std::string> names = listings.FamilyNames(directory, baseName);
            if (options.baseOnly)
                names.erase(std::remove_if(names.begin(), names.end(), [&](const std::string& n) { return n != baseName; }),
                            names.end());
            if (listed) listed->push_back({directory, baseName, names});
            // A link at the base that leads nowhere (or round in a loop) is no member: said, with
            // the system's reason, rather than an archive with nothing in it.
            if (names.empty()) SayWhyNotOpened(JoinMemberPath(directory, baseName));
            bool baseKept = true;
            long long lastNumber = -1;
            for (const std::string& name : names) {
                const bool isBase = name == baseName;
                // The writer numbers a family's files one after another: a number skipped between
                // two files that remain is a file deleted, and what it held is lost with it (the
                // names come in order of number, so the difference cannot overflow).
                const long long number = isBase ? 0 : MemberNumber(name);
                if (lastNumber >= 0 && number - lastNumber > 1) file.lastLostPosition = position++;
                lastNumber = number;
                if (!isBase) {
                    further.push_back(std::make_unique<ZQDAFamilyMember>());
                    further.back()->directory = directory;
                    further.back()->fileName = name;
                }
                ZQDAFamilyMember& member = isBase ? *base : *further.back();
                member.readPosition = position++;
                const MemberResult r = ReadMember(file, member, options, isBase ? options.cutAt : 0, buffer);
                if (r == MemberResult::kRefused) {
                    retireAll();
                    return -2;
                }
                if (r != MemberResult::kRead) file.lastLostPosition = member.readPosition;
                if (r == MemberResult::kRead) {
                    anyRead = true;
                    continue;
                }
                SetError(kNoError);
                if (r != MemberResult::kPassedOver) file.lostEntries = true;
                // What the sound tables of a broken member entered is kept and opens the archive.
                if (r == MemberResult::kPartial) anyRead = true;
                std::unique_ptr<ZQDAFamilyMember> dropped = isBase ? std::move(base) : std::move(further.back());
                if (!isBase) further.pop_back();
                // Nodes taken in before a chain broke still point at the member: keep its record.
                if (r != MemberResult::kPassedOver) file.retiredMembers.push_back(std::move(dropped));
                if (isBase) {
                    baseKept = false;
                    // A base that is no archive at all hides its family; one whose chain broke
                    // partway does not hide the sound members after it.
                    if (r == MemberResult::kPassedOver) break;
                }
            }
            if (baseKept) kept.push_back(std::move(base));
        }
    } catch (...) {
        retireAll();
        throw;
    }
    for (auto& m : further) kept.push_back(std::move(m));
    file.members = std::move(kept);
    file.readMember = file.writeMember = nullptr;
    file.DropReadStream();
    file.pendingTableCount = 0;
    file.cwd = file.root;
    if (!anyRead) {
        SetError(kErrOpenFile);
        return -1;
    }
    return 1;
}

// Whether what was read of the families is what stands at their names now: no writer is between
// two renames of them, every name listed is still there (members added after the last one listed
// are the family as written since), and every file read is still the one at its name. Looked at
// in that order, the files read all stood at their names at the instant the first of them was
// looked at again: a writer moves the base aside first, and one that was halfway when the family
// was listed is still halfway at the first look, or has moved a file read. A writer's stage seen
// beside a family is looked into once more after the files. Each folder is listed once, however
// many families it holds; what that look saw of each family in `glances`.
bool StillAsRead(const ZQDAFile& file, const std::vector<ListedFamily>& listed,
                 std::vector<zqplatform::FamilyGlance>& glances) {
    std::map<std::string, std::vector<std::size_t>> byFolder;
    for (std::size_t i = 0; i < listed.size(); ++i) byFolder[listed[i].directory].push_back(i);
    glances.assign(listed.size(), {});
    for (const auto& folder : byFolder) {
        std::vector<std::string> bases;
        for (std::size_t i : folder.second) bases.push_back(listed[i].base);
        std::vector<zqplatform::FamilyGlance> now = zqplatform::GlanceAtFamilies(folder.first, bases);
        for (std::size_t k = 0; k < folder.second.size(); ++k) glances[folder.second[k]] = std::move(now[k]);
    }
    const auto underWay = [&](std::size_t i) {
        return glances[i].staged &&
               zqplatform::ReplacementUnderWay(JoinMemberPath(listed[i].directory, listed[i].base));
    };
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const ListedFamily& family = listed[i];
        const std::vector<std::string>& now = glances[i].names;
        if (underWay(i)) return false;
        long long last = -1;
        for (const std::string& name : family.names) {
            if (std::find(now.begin(), now.end(), name) == now.end()) return false;
            last = std::max(last, name == family.base ? 0 : MemberNumber(name));
        }
        for (const std::string& name : now) {
            if (!IsFamilyMemberName(name, family.base) ||
                std::find(family.names.begin(), family.names.end(), name) != family.names.end() ||
                (name != family.base && MemberNumber(name) > last))
                continue;
            // Only regular files were listed.
            struct stat st;
            if (stat(JoinMemberPath(family.directory, name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return false;
        }
    }
    const auto sameFile = [](const ZQDAFamilyMember& member) {
        if (!member.identity.known) return true;
        struct stat st;
        return stat(member.Path().c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == member.identity.device &&
               static_cast<std::uint64_t>(st.st_ino) == member.identity.inode;
    };
    for (const auto* list : {&file.members, &file.retiredMembers})
        for (const auto& member : *list)
            if (member && !sameFile(*member)) return false;
    for (std::size_t i = 0; i < listed.size(); ++i)
        if (underWay(i)) return false;
    return true;
}

// A family read without its base while a writer's stage tagged for it lies beside it: the base
// may be in that stage. As an open of the family does (RecoverFamily), a stage this process
// carries out is settled, and a family whose base one it does not carry out may hold is refused,
// naming the stage and its maker, never read as its members alone. Asked only of such a family:
// the look StillAsRead took (`glances`) tells which they are, without listing a folder again.
// 1 where a settle put a base back (the families are read again), 0 where they are read as they
// stand, -1 when refused (said as `who`, code set).
int SettleBasesAside(const std::vector<ListedFamily>& listed, const std::vector<zqplatform::FamilyGlance>& glances,
                     const char* who) {
    std::set<std::pair<std::string, std::string>> asked;
    int again = 0;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (!glances[i].staged) continue;
        // The family's base, also where a member was named for it.
        const std::string base = zqplatform::TargetLock::Covering(listed[i].base);
        const std::string path = JoinMemberPath(listed[i].directory, base);
        const std::vector<std::string>& there = glances[i].names;
        struct stat st;
        if (base == listed[i].base ? std::find(there.begin(), there.end(), base) != there.end()
                                   : stat(path.c_str(), &st) == 0 || errno != ENOENT)
            continue;
        if (!asked.insert({listed[i].directory, base}).second) continue;
        std::string refusal;
        if (!zqplatform::RecoverFamily(listed[i].directory, base, &refusal)) {
            SetError(kErrOpenFile);
            Diag("%s: Cannot open file %s: %s\n", who, path.c_str(),
                 refusal.empty() ? "another writer is replacing its family" : refusal.c_str());
            return -1;
        }
        if (stat(path.c_str(), &st) == 0) again = 1;
    }
    return again;
}

}  // namespace

int ReadInitialize(ZQDAFile& file, bool prune) {
    ReadOptions options;
    options.prune = prune;
    return ReadListed(file, options, nullptr);
}

int ReadInitialize(ZQDAFile& file, const ReadOptions& options) { return ReadListed(file, options, nullptr); }

int ReadInitializeUnlocked(ZQDAFile& file, const char* who, const std::function<bool(ZQDAFile&)>& placeBases) {
    using Clock = std::chrono::steady_clock;
    const Clock::duration wait = std::chrono::milliseconds(zqplatform::CommitWaitMs());
    Clock::time_point until = Clock::now() + wait;
    Clock::duration pause = std::chrono::milliseconds(1);
    const std::string path = file.members.empty() ? std::string() : file.members.front()->Path();
    const int keepFiles = KeptFileLimit();
    bool settled = false;
    for (;;) {
        std::vector<ListedFamily> listed;
        // A reader's read (not strict): it passes over what it cannot read, as before.
        ReadOptions options;
        options.keepFiles = keepFiles;
        const int read = ReadListed(file, options, &listed);
        std::vector<zqplatform::FamilyGlance> glances;
        const bool still = StillAsRead(file, listed, glances);
        const int aside = still ? SettleBasesAside(listed, glances, who) : 0;
        if (aside < 0) return -1;
        if (still && aside == 0) return read;
        const Clock::time_point now = Clock::now();
        if (aside > 0 && !settled) {
            // A base a settle put back is read at once, with the whole wait again for a writer
            // after it (the settle may have waited for one).
            settled = true;
            until = now + wait;
        } else if (now >= until) {
            SetError(kErrOpenFile);
            Diag("%s: Cannot open file %s: another writer is replacing its family\n", who, path.c_str());
            return -1;
        } else {
            // A writer's renames take moments: read again when they are likely done.
            std::this_thread::sleep_for(std::min(pause, until - now));
            pause = std::min<Clock::duration>(pause * 2, std::chrono::milliseconds(50));
        }
        ReleaseSlot(file);
        if (!InitSlot(file)) {
            SetError(kErrMalloc);
            return -1;
        }
        if (!placeBases(file)) return -1;
    }
}

namespace {

int OpenMany(const char* const* paths, int count) {
    SetError(kNoError);
    if (!paths || count <= 0) {
        SetError(kErrOpenFile);
        return -1;
    }
    for (int i = 0; i < count; ++i)
        if (!paths[i] || !*paths[i]) {
            SetError(kErrOpenFile);
            return -1;
        }
    for (int i = 0; i < count; ++i)
        if (RefuseNotRegular(paths[i], "zqda_open_many")) return -1;
    const int handle = TakeFreeSlot();
    if (handle < 0) return -1;
    // The slot is reserved: nothing else touches its record until it is published or freed.
    ZQDAFile& file = *SlotAt(handle);
    if (!InitSlot(file)) {
        FreeSlot(handle);
        SetError(kErrMalloc);
        return -1;
    }
    const auto placeBases = [&](ZQDAFile& f) {
        f.mode = 0;
        for (int i = 0; i < count; ++i) {
            auto m = std::make_unique<ZQDAFamilyMember>();
            PlaceFamilyPath(paths[i], m->directory, m->fileName);
            f.members.push_back(std::move(m));
        }
        return true;
    };
    try {
        placeBases(file);
        if (ReadInitializeUnlocked(file, "zqda_open_many", placeBases) < 0) {
            FreeSlot(handle);
            return -1;
        }
    } catch (...) {
        FreeSlot(handle);
        throw;
    }
    PublishSlot(handle);
    return handle;
}

int TestArchive(const char* path) {
    SetError(kNoError);
    if (!path || !*path) return 0;
    std::string directory, name;
    PlaceFamilyPath(path, directory, name);
    MemberLayout layout;
    UniqueFile f = OpenMemberFile(JoinMemberPath(directory, name), "rbe", &layout);
    if (!f) return 0;
    FieldReader reader(f.get(), layout);
    std::uint64_t startLink = 0;
    if (ReadFirstRecord(reader, &startLink) != 0) {
        SetError(kNoError);
        return 0;
    }
    return ProbeChain(reader, startLink, 5) ? 1 : 0;
}

}  // namespace

const char* FolderError(const std::string& directory) {
    struct stat st;
    if (stat(directory.c_str(), &st) != 0) return std::strerror(errno);
    return std::strerror(S_ISDIR(st.st_mode) ? EACCES : ENOTDIR);
}

bool RefuseNotRegular(const char* path, const char* caller) {
    if (!zqplatform::ExistsButNotRegular(path)) return false;
    SetError(kErrOpenFile);
    Diag("%s: %s is not a regular file\n", caller, path);
    return true;
}

}  // namespace zqda

using namespace zqda;

extern "C" {

ZQREADER_API int zqda_test(const char* path) {
    return Guarded(0, [&] { return TestArchive(path); });
}

ZQREADER_API int zqda_test_aes(const char* path, const char* /*key*/) {
    return Guarded(0, [&] { return TestArchive(path); });
}

ZQREADER_API int zqda_open_many(const char* const* paths, int count) {
    return Guarded(-1, [&] { return OpenMany(paths, count); });
}

ZQREADER_API int zqda_open_many_aes(const char* const* paths, int count, const char* /*key*/) {
    return Guarded(-1, [&] { return OpenMany(paths, count); });
}

}  // extern "C"
