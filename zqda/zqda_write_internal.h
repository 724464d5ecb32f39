#pragma once

// Operations shared by the writer's source files.

#include <cstddef>
#include <cstdio>
#include <string>

#include "zqda/zqda_model.h"

namespace zqda {

// Writes `size` bytes at the write stream's position; keeps the member's known end in step.
bool WriteBytes(ZQDAFile& file, const void* data, std::size_t size);

// A new, empty write member: header, SYMBOLTABLEOFFSET, CD "/". 0, or -1 (code 5) with the write
// stream closed and no write member.
int WriteInitialize(ZQDAFile& file);

// A data-stream CD record with `path`. 0 or -1.
int WriteCd(ZQDAFile& file, const std::string& path);

// The symbol table of everything written since the member's last one; prunes in mode 1. 0 or -1.
int WriteSymbolTable(ZQDAFile& file);

// Makes the file of a new write member at `path` (emptied where it cannot be removed; `flags`
// added to the open) with the family's member bits, open for reading and writing; null with errno
// set on a failure; `opened` (when given) is set once the file was opened, and so made.
std::FILE* CreateMemberFile(const ZQDAFile& file, const std::string& path, int flags, bool* opened = nullptr);

// Starts the next member: its number, or -1.
int NextFile(ZQDAFile& file);

// Ends the open variable and writes the pending symbol table, if any. 0 or -1.
int FinishPending(ZQDAFile& file);

// Where a write mode finds the family of `path` (a member's name: that member of its base's
// family). The readers' rule, but for one case: where no member of the name lies beside a link at
// the base, the family is the one beside the file the link leads to, whether or not it has members
// yet, so that a family made or grown through a link is the one both names read. Where members of
// both names exist it is refused before anything changes (false, code 8, both places named).
bool PlaceWrittenFamily(const char* path, std::string& directory, std::string& name, const char* caller);

// At the start of a writing call: true, with the failure's code set, where an earlier write,
// flush or member switch of the archive failed (the call then answers failure and does nothing).
bool AnswersFailure(ZQDAFile& file, const char* caller);
// At the end of a writing call that answered `failed`: a failure that may have left the member
// other than the archive's records say becomes the archive's lasting failure, with the call's code.
void SettleFailure(ZQDAFile& file, bool failed);

}  // namespace zqda
