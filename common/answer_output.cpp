/*
 * Keeps two per-thread slots, null at first, handed out by reference so scopes can replace and
 * restore them.
 */
#include "common/answer_output.h"

namespace zqcommon {

OutputBuffer*& CurrentOutput() {
    static thread_local OutputBuffer* current = nullptr;
    return current;
}

const HeldRule*& CurrentHeldRule() {
    static thread_local const HeldRule* current = nullptr;
    return current;
}

}  // namespace zqcommon
