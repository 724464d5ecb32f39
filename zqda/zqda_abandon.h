#pragma once

// For a writer that gives up an archive part-way: the handle is closed without writing anything
// more (no closeout, no symbol table). zqda_close would write what is pending first.

namespace zqda {

// 1 when an archive was open in that slot and the slot is free now, else -1.
int AbandonArchive(int handle);

// zqda_open in mode 1 of the archive writer's private copy, whose target's lock the writer holds:
// no lock of its own, no recovery.
int OpenStagedArchive(const char* path);

}  // namespace zqda
