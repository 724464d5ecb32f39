#pragma once
// Marks the first and the last record of a reused buffer before a whole-model item is read into it:
// the items write all of their records or none, so a mark left in place says that the previous
// request's values are left, and the buffer reads as zero-filled without a pass over it.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstddef>

namespace zqderived {

class ZeroFilledRead {
public:
    // `words` 4-byte words at `out`, in records of `recordWords`.
    ZeroFilledRead(void* out, size_t words, size_t recordWords)
        : out_(static_cast<unsigned char*>(out)), words_(words), record_(recordWords) {
        if (words_ < 2 * record_) {
            std::fill(out_, out_ + 4 * words_, static_cast<unsigned char>(0));
            return;
        }
        Mark(0);
        Mark(words_ - record_);
    }
    // After the read: the buffer as if it had been zero-filled first.
    void Settle() {
        if (words_ >= 2 * record_ && (Marked(0) || Marked(words_ - record_)))
            std::fill(out_, out_ + 4 * words_, static_cast<unsigned char>(0));
    }

private:
    static constexpr uint32_t kMark = 0x7fc0dead;  // a quiet NaN payload no conversion produces
    void Mark(size_t at) {
        for (size_t i = at; i < at + record_; ++i) std::memcpy(out_ + 4 * i, &kMark, 4);
    }
    bool Marked(size_t at) const {
        for (size_t i = at; i < at + record_; ++i)
            if (std::memcmp(out_ + 4 * i, &kMark, 4) != 0) return false;
        return true;
    }
    unsigned char* out_;
    size_t words_;
    size_t record_;
};

}  // namespace zqderived
