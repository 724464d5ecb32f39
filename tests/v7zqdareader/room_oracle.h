#pragma once
// The room an answer may fill, from the reader's own length and the catalog's record width, and
// what a request did with it: a true answer writes every byte of its room and none past it; a
// refusal leaves the buffer as it was.

#include <string>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/written_size.h"
#include "fixtures/failure.h"

namespace zqdareadertest {

// Bytes the catalog gives `n` records of type (`wide`: of 8-byte stored values, where the type's
// values are stored in 4 or 8 bytes); -1 when not known.
inline long long RoomOf(V7plotReader& reader, V7P_DataType type, long long n, const V7P_Parameter& param,
                        bool wide = false) {
    const zqreader::Written w = zqreader::WrittenFor(type, n,
                                [&](V7P_DataType flag) {
                                    char value = 0;
                                    zqtest::FailureOf([&] { reader.GetData(flag, &value, param, false); });
                                    return value != 0;
                                });
    return wide ? w.room : w.answer;
}

struct RoomUse {
    bool answered = false;  // true answer
    int code = 0;           // refusal code (0: none)
    std::string message;
    long long room = -1;
    std::string fault;  // empty: the answer kept to its room
};

// Asks twice, into buffers filled with two patterns: a byte is written when either call changed it.
// `zeroMeansOne`: a length of 0 stands for one value (the ISPG reader's single values).
inline RoomUse AskWithinRoom(V7plotReader& reader, V7P_DataType type, const V7P_Parameter& param,
                             bool wide = false, bool zeroMeansOne = false) {
    RoomUse use;
    long long n = -1;
    zqtest::FailureOf<ZQDAWriterException, V7plotException>([&] { n = reader.GetDataLength(type, param); });
    if (n == 0 && zeroMeansOne) n = 1;
    use.room = n > 0 ? RoomOf(reader, type, n, param, wide) : n;
    // An item the catalog sizes by no count is one record, whatever the length says.
    const zqreader::DataTypeRow* row = zqreader::CatalogRow(type);
    if (n == 0 && row != nullptr && row->length == zqreader::LEN_NONE && !zqreader::IsIspgType(type))
        use.room = RoomOf(reader, type, 1, param, wide);
    const std::size_t size = static_cast<std::size_t>(use.room > 0 ? use.room : 0) + 256;
    const unsigned char fills[2] = {0xA5, 0x5A};
    std::vector<unsigned char> bufs[2];
    bool results[2] = {false, false};
    for (int k = 0; k < 2; ++k) {
        bufs[k].assign(size, fills[k]);
        if (const auto failure = zqtest::FailureOf(
                [&] { results[k] = reader.GetData(type, reinterpret_cast<char*>(bufs[k].data()), param, false); })) {
            use.code = failure->code;
            use.message = failure->text;
        }
    }
    use.answered = results[0] && results[1] && use.code == 0;
    const auto written = [&](std::size_t i) { return bufs[0][i] != fills[0] || bufs[1][i] != fills[1]; };
    if (!use.answered) {
        for (std::size_t i = 0; i < size; ++i)
            if (written(i)) return use.fault = "refused with byte " + std::to_string(i) + " written", use;
        return use;
    }
    if (use.room < 0) return use.fault = "true, with no length", use;
    for (std::size_t i = 0; i < size; ++i) {
        const bool inside = static_cast<long long>(i) < use.room;
        if (inside != written(i))
            return use.fault = std::string(inside ? "left byte " : "wrote byte ") + std::to_string(i) + " of room " +
                               std::to_string(use.room) + (inside ? " unwritten" : ""),
                   use;
    }
    return use;
}

}  // namespace zqdareadertest
