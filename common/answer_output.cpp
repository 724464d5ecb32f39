#include "common/answer_output.h"

namespace zqcommon {

AnswerOutput*& CurrentOutput() {
    static thread_local AnswerOutput* current = nullptr;
    return current;
}

const HeldRule*& CurrentHeldRule() {
    static thread_local const HeldRule* current = nullptr;
    return current;
}

}  // namespace zqcommon
