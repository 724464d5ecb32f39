#pragma once

// The one place that turns a typed query's dst into the object its type's role names.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <zqreader/binout.h>

#include "binout/binout_type_table.h"

namespace zqbinout {

class TypedTarget {
public:
    TypedTarget(int type, char* dst) : dst_(dst) {
        const BinoutTypeInfo* info = FindBinoutType(type);
        kind_ = info && dst ? TargetOf(info->role) : BinoutTarget::NOTHING;
    }
    bool valid() const { return kind_ != BinoutTarget::NOTHING; }

    // Counts go to the first four bytes, whatever their alignment.
    bool WriteCount(std::size_t n) const {
        if (kind_ != BinoutTarget::INT) return false;
        const std::int32_t v = static_cast<std::int32_t>(n);
        std::memcpy(dst_, &v, sizeof v);
        return true;
    }
    // The count of a list the reader answered, written only when it answered: a refusal leaves the
    // caller's count as it was.
    bool AnswerCount(bool answer, std::size_t n) const { return answer && WriteCount(n); }
    // A list the reader answered, as the list or as its count, written only when it answered.
    bool AnswerUints(bool answer, const std::vector<unsigned int>& list) const {
        if (!answer) return false;
        if (std::vector<unsigned int>* out = Uints()) {
            *out = list;
            return true;
        }
        return WriteCount(list.size());
    }
    std::vector<double>* Doubles() const { return As<std::vector<double>>(BinoutTarget::DOUBLES); }
    std::vector<unsigned int>* Uints() const { return As<std::vector<unsigned int>>(BinoutTarget::UINTS); }
    std::vector<int>* Ints() const { return As<std::vector<int>>(BinoutTarget::INTS); }
    double* Double() const { return As<double>(BinoutTarget::DOUBLE); }
    std::vector<std::string>* Strings() const;

private:
    template <class T>
    T* As(BinoutTarget kind) const {
        return kind_ == kind ? reinterpret_cast<T*>(dst_) : nullptr;
    }

    char* dst_;
    BinoutTarget kind_;
};

}  // namespace zqbinout
