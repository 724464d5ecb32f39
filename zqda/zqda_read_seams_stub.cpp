// Stand-ins for the reading half of the library, so that the writing half builds and runs on its
// own: reading a family fails (code 8) and links lead nowhere (code 14). The reading side replaces
// this whole file with its implementations of ReadInitialize and ResolveLink.

#include "zqda/zqda_model.h"

namespace zqda {

int ReadInitialize(ZQDAFile& /*file*/, bool /*prune*/) {
    SetError(kErrOpenFile);
    return -1;
}

ZQDATable* ResolveLink(ZQDAFile& /*file*/, ZQDATable* /*link*/) {
    SetError(kErrNoVariable);
    return nullptr;
}

}  // namespace zqda
