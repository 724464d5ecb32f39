/*
 * Turns packed single-precision records into their double-precision form, driven by a string with
 * one letter per field. The two size functions add up a record's bytes before and after widening,
 * while WidenRecords does the conversion, with a fast loop for records of floats or ints alone and
 * a field-by-field walk for the rest.
 */
#include "v7plotreader_cxx/core/widening_table.h"

#include <cstdint>
#include <cstring>

namespace zqreader {
namespace {

// Bytes of one field, single-precision or widened.
int FieldBytes(char f, bool wide) {
    switch (f) {
    case 'c': return 1;
    case 'd': return 8;
    case 's': return 16;
    case 't': return 80;
    // Numbers alone grow, so a record "is" takes 4 + 16 = 20 bytes narrow and 8 + 16 = 24 wide.
    default: return wide ? 8 : 4;
    }
}

}  // namespace

int NarrowRecordBytes(const char* fields) {
    int n = 0;
    for (const char* f = fields; *f; ++f) n += FieldBytes(*f, false);
    return n;
}

int WideRecordBytes(const char* fields) {
    int n = 0;
    for (const char* f = fields; *f; ++f) n += FieldBytes(*f, true);
    return n;
}

namespace {
// Records of one numeric kind only: one tight loop over all their values.
template <class From, class To>
void WidenAll(const void* in, void* out, long long values) {
    const auto* src = static_cast<const unsigned char*>(in);
    auto* dst = static_cast<unsigned char*>(out);
    for (long long i = 0; i < values; ++i) {
        From v;
        // Copied through memcpy because the byte buffers need not be aligned for either type.
        std::memcpy(&v, src + sizeof(From) * i, sizeof(From));
        const To w = static_cast<To>(v);
        std::memcpy(dst + sizeof(To) * i, &w, sizeof(To));
    }
}
}  // namespace

void WidenRecords(const char* fields, const void* in, void* out, long long n) {
    const std::size_t k = std::strlen(fields);
    // strspn equals the full length only when every field is a float; 10 records of "fff" then
    // become one run of 30 values. An empty field list falls through to the loop below and writes
    // nothing.
    if (k > 0 && std::strspn(fields, "f") == k) return WidenAll<float, double>(in, out, n * static_cast<long long>(k));
    if (k > 0 && std::strspn(fields, "i") == k)
        return WidenAll<std::int32_t, std::int64_t>(in, out, n * static_cast<long long>(k));
    const auto* src = static_cast<const unsigned char*>(in);
    auto* dst = static_cast<unsigned char*>(out);
    for (long long r = 0; r < n; ++r) {
        for (const char* f = fields; *f; ++f) {
            switch (*f) {
            case 'i': {
                std::int32_t v;
                std::memcpy(&v, src, 4);
                // Sign-extends, so -1 stays -1 in 8 bytes.
                const std::int64_t w = v;
                std::memcpy(dst, &w, 8);
                src += 4;
                dst += 8;
                break;
            }
            case 'f': {
                float v;
                std::memcpy(&v, src, 4);
                const double w = v;
                std::memcpy(dst, &w, 8);
                src += 4;
                dst += 8;
                break;
            }
            default: {
                const int b = FieldBytes(*f, false);
                std::memcpy(dst, src, static_cast<std::size_t>(b));
                src += b;
                dst += b;
                break;
            }
            }
        }
    }
}

}  // namespace zqreader
