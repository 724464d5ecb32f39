// Symbol tables: the index of every variable written since a member's previous table, chained from
// the member's link position.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "zqda/zqda_write_internal.h"

namespace zqda {

namespace {

void AppendU64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    std::uint8_t b[8];
    PutU64(b, v);
    out.insert(out.end(), b, b + 8);
}

void AppendCd(std::vector<std::uint8_t>& out, const std::string& path) {
    AppendU64(out, CdRecordLength(path.size()));
    out.push_back(static_cast<std::uint8_t>(Rec::Cd));
    out.insert(out.end(), path.begin(), path.end());
}

void AppendVariable(std::vector<std::uint8_t>& out, const ZQDATable& v) {
    const std::size_t n = std::strlen(v.name);
    AppendU64(out, VariableRecordLength(n));
    out.push_back(static_cast<std::uint8_t>(Rec::Variable));
    out.insert(out.end(), v.name, v.name + n);
    out.push_back(v.type->id);
    AppendU64(out, v.offset);
    AppendU64(out, v.length);
}

// Depth first from the root through dirty directories only; in each directory its dirty variables
// by name, then its dirty subdirectories by name. Clears the dirty flags on the way.
void AppendSymbols(ZQDAFile& file, std::vector<std::uint8_t>& out) {
    std::string lastPath;  // the table's first CD carries the absolute path
    // Each directory with its path, built from its parent's, so deep trees cost no more than their
    // paths' length.
    std::vector<std::pair<ZQDATable*, std::string>> pending;
    pending.emplace_back(file.root, file.NodePath(file.root));
    std::vector<ZQDATable*> subdirs;
    while (!pending.empty()) {
        ZQDATable* dir = pending.back().first;
        const std::string dirPath = std::move(pending.back().second);
        pending.pop_back();
        if (!dir->dirty) continue;
        dir->dirty = 0;
        if (!dir->entries) continue;
        subdirs.clear();
        for (const Entry& entry : dir->entries->Sorted()) {
            ZQDATable* e = entry.node;
            if (!e->dirty) continue;
            if (e->IsDirectory()) {
                subdirs.push_back(e);
                continue;
            }
            if (dirPath != lastPath) {
                std::string cd;
                if (CompressPath(lastPath, dirPath, cd)) AppendCd(out, cd);
                lastPath = dirPath;
            }
            AppendVariable(out, *e);
            e->dirty = 0;
        }
        const std::string prefix = dirPath == "/" ? std::string() : dirPath;
        for (auto it = subdirs.rbegin(); it != subdirs.rend(); ++it)
            pending.emplace_back(*it, prefix + "/" + (*it)->name);
    }
}

}  // namespace

int WriteSymbolTable(ZQDAFile& file) {
    if (EndOpenVariable(file) < 0) {
        Diag("zqda_writesymboltable: error processing file %s\n",
             file.writeMember ? file.writeMember->Path().c_str() : "");
        return -1;
    }
    if (!file.writeStream || !file.writeMember) {
        SetError(kErrWrite);
        return -1;
    }
    ZQDAFamilyMember& m = *file.writeMember;
    if (!SeekWriteEnd(file)) return -1;
    const std::uint64_t start = m.endOffset;

    // The table is assembled in memory, so its length is known before it is written.
    std::vector<std::uint8_t> table;
    AppendU64(table, 0);
    table.push_back(static_cast<std::uint8_t>(Rec::BeginSymbolTable));
    AppendSymbols(file, table);
    AppendU64(table, kEndSymbolTableSize);
    table.push_back(static_cast<std::uint8_t>(Rec::EndSymbolTable));
    AppendU64(table, 0);
    PutU64(table.data(), table.size());
    const std::uint64_t endPointer = start + table.size() - 8;

    std::uint8_t link[8];
    PutU64(link, start);
    errno = 0;
    bool ok = WriteBytes(file, table.data(), table.size());
    if (ok) {
        m.atEnd = 0;
        // What the stream holds is written out before the seek: a failure there is the write's.
        ok = std::fflush(file.writeStream) == 0;
    }
    if (ok) {
        if (fseeko(file.writeStream, static_cast<off_t>(m.linkPosition), SEEK_SET) != 0) {
            const int err = errno;
            file.ioFailed = true;
            SetError(kErrSeek);
            Diag("zqda_writesymboltable: write error on file %s: %s\n", m.Path().c_str(), std::strerror(err));
            return -1;
        }
        ok = WriteBytes(file, link, sizeof link);
    }
    if (!ok) {
        const int err = errno;
        SetError(kErrWrite);
        Diag("zqda_writesymboltable: write error on file %s: %s\n", m.Path().c_str(), std::strerror(err));
        return -1;
    }
    m.linkPosition = endPointer;
    file.pendingTableCount = 0;
    if (file.mode == 1) file.Prune();
    return 0;
}

int FinishPending(ZQDAFile& file) {
    if (EndOpenVariable(file) < 0) return -1;
    if (file.pendingTableCount != 0 && WriteSymbolTable(file) < 0) return -1;
    return 0;
}

}  // namespace zqda
