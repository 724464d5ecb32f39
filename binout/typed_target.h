#pragma once

// The one place that turns a typed query's dst into the object its type's role names.

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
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
    std::vector<double>* Doubles() const { return As<std::vector<double>>(BinoutTarget::DOUBLES); }
    std::vector<unsigned int>* Uints() const { return As<std::vector<unsigned int>>(BinoutTarget::UINTS); }
    std::vector<int>* Ints() const { return As<std::vector<int>>(BinoutTarget::INTS); }
    double* Double() const { return As<double>(BinoutTarget::DOUBLE); }
    std::vector<std::string>* Strings() const;

    // A list a reader produced, answered as the value's role asks: the list itself, or its length
    // where the value is a count. A false answer leaves the destination as it was.
    template <class T>
    bool Put(bool answered, std::vector<T>& list) const {
        if (!answered) return false;
        if (kind_ == BinoutTarget::INT) return WriteCount(list.size());
        std::vector<T>* out = ListOf<T>();
        if (out == nullptr) return false;
        out->swap(list);
        return true;
    }

private:
    template <class T>
    std::vector<T>* ListOf() const {
        if constexpr (std::is_same<T, double>::value) return Doubles();
        else if constexpr (std::is_same<T, unsigned int>::value) return Uints();
        else if constexpr (std::is_same<T, int>::value) return Ints();
        else return Strings();
    }

    template <class T>
    T* As(BinoutTarget kind) const {
        return kind_ == kind ? reinterpret_cast<T*>(dst_) : nullptr;
    }

    char* dst_;
    BinoutTarget kind_;
};

}  // namespace zqbinout
