#include <zqreader/exceptions.h>
#include <zqreader/ispg_reader.h>
#include <zqreader/readerimp.h>
#include <zqreader/v7plotreader.h>
#include <zqreader/zqda.h>

#include "v7plotreader_cxx/answer_room.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/datatype_names.h"
#include "v7plotreader_cxx/core/widening_table.h"
#include "v7plotreader_cxx/files_behind.h"
#include "v7plotreader_cxx/front_refusal.h"
#include "v7plotreader_cxx/reader_access.h"
#include "v7plotreader_cxx/core/written_size.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace {

template <class T>
char* Bytes(std::vector<T>& records) {
    return reinterpret_cast<char*>(records.data());
}

// The record a getter's values make, in the catalog's field letters: 'T' is a text of any length;
// 'q' (an 8-byte int) and 'V' (an ISPG data record) are records no catalog row names.
template <class T>
constexpr const char* GetterRecord() {
    if (std::is_same<T, int>::value) return "i";
    if (std::is_same<T, float>::value) return "f";
    if (std::is_same<T, double>::value) return "d";
    if (std::is_same<T, long long>::value) return "q";
    if (std::is_same<T, char>::value) return "T";
    if (std::is_same<T, V7P_Vector>::value) return "fff";
    if (std::is_same<T, V7P_VectorDouble>::value) return "ddd";
    if (std::is_same<T, V7P_Tensor>::value) return "ffffff";
    if (std::is_same<T, V7P_VAR>::value) return "is";
    return "V";
}

// The catalog's record of an item, a counted run of characters as 'T'; empty where the catalog
// does not know it (records that follow a variable list, or not written down). The rules of
// 8-byte counts (the state-data counts, the user numbers' byte count) write one 'q'; an ISPG
// listing's count is one int the reader counts, whatever the archive stores.
std::string RecordOfRow(V7P_DataType type) {
    if (type == V7P_ISPG_NODE_DATA || type == V7P_ISPG_ELEMENT_DATA) return "V";
    if (type == V7P_ISPG_NUM_NODE_DATA || type == V7P_ISPG_NUM_ELEMENT_DATA) return "i";
    const zqreader::DataTypeRow* row = zqreader::CatalogRow(type);
    if (row != nullptr && (row->widen.rule == zqreader::WidenRule::Count64 ||
                           row->widen.rule == zqreader::WidenRule::UserCount))
        return "q";
    if (row == nullptr || *row->widen.fields == '\0' || !zqreader::WideningOf(row->widen.rule).WritesFields())
        return {};
    const std::string fields = row->widen.fields;
    // A lone character is a flag byte; one per counted unit is a text.
    if (fields.find_first_not_of("ts") == std::string::npos || (fields == "c" && row->length != zqreader::LEN_NONE))
        return "T";
    return fields;
}

// The records of every type, made once: every getter asks them.
const std::string& ItemRecord(V7P_DataType type) {
    static const std::vector<std::string> records = [] {
        std::vector<std::string> all(zqreader::kDataTypeCount);
        for (int t = 0; t < zqreader::kDataTypeCount; ++t) all[t] = RecordOfRow(static_cast<V7P_DataType>(t));
        return all;
    }();
    static const std::string none;
    return type >= 0 && type < zqreader::kDataTypeCount ? records[type] : none;
}

// "3 floats", "one int + one 16-byte name": a record as a host reads it.
std::string Described(const std::string& record) {
    if (record == "T") return "a text";
    const auto noun = [](char f) -> std::string {
        switch (f) {
        case 'i': return "int";
        case 'f': return "float";
        case 'd': return "double";
        case 'c': return "flag byte";
        case 's': return "16-byte name";
        case 't': return "80-byte text";
        case 'q': return "8-byte int";
        default: return "ISPG data record";
        }
    };
    std::string out;
    for (std::size_t i = 0; i < record.size();) {
        std::size_t run = 1;
        while (i + run < record.size() && record[i + run] == record[i]) ++run;
        if (!out.empty()) out += " + ";
        out += run == 1 ? "one " + noun(record[i]) : std::to_string(run) + " " + noun(record[i]) + "s";
        i += run;
    }
    return out;
}

// Whether values of the getter's record read the item's records whole: the same record, or for
// a getter of plain numbers (`GetDataFloatArray`), records made of nothing but such numbers.
bool Reads(const std::string& wanted, const std::string& record, bool plainNumbers) {
    if (record == wanted) return true;
    return plainNumbers && wanted.size() == 1 && record.find_first_not_of(wanted) == std::string::npos;
}

// Refuses (code 2) an item whose records (`record`, as the catalog gives them; empty: not known)
// are not the getter's: its bytes would be answered as values of another kind or width.
void RefuseOtherRecords(V7P_DataType type, const char* getter, const std::string& wanted, const std::string& record,
                        bool plainNumbers, int level) {
    if (record.empty() || Reads(wanted, record, plainNumbers)) return;
    zqreader::ThrowFrontRefusal(type,
                                (std::string(getter) + " cannot answer it: its records are " + Described(record) +
                                 ", the getter's " + Described(wanted) + "!")
                                    .c_str(),
                                2, level);
}

// The number type of a getter's values, for stored values converted one by one; void where the
// getter's records are not made of one number type.
template <class T>
struct NumberOf {
    using type = void;
};
template <>
struct NumberOf<int> {
    using type = int;
};
template <>
struct NumberOf<long long> {
    using type = long long;
};
template <>
struct NumberOf<float> {
    using type = float;
};
template <>
struct NumberOf<double> {
    using type = double;
};
template <>
struct NumberOf<V7P_Vector> {
    using type = float;
};
template <>
struct NumberOf<V7P_Tensor> {
    using type = float;
};
template <>
struct NumberOf<V7P_VectorDouble> {
    using type = double;
};

template <class From, class To>
bool ConvertEach(const char* in, long long values, To* out) {
    for (long long i = 0; i < values; ++i) {
        From v;
        std::memcpy(&v, in + i * static_cast<long long>(sizeof v), sizeof v);
        if (std::is_integral<To>::value &&
            !(v >= static_cast<From>(std::numeric_limits<To>::lowest()) &&
              static_cast<long double>(v) <= static_cast<long double>(std::numeric_limits<To>::max())))
            return false;
        out[i] = static_cast<To>(v);
    }
    return true;
}

// Values an archive stores as `typeId`, converted by value; false for a type no number getter
// reads, or a value the getter's type cannot hold.
template <class To>
bool ConvertStored(int typeId, const char* in, long long values, To* out) {
    switch (typeId) {
    case ZQDA_I1: return ConvertEach<std::int8_t>(in, values, out);
    case ZQDA_I2:
    case ZQDA_SHORT: return ConvertEach<std::int16_t>(in, values, out);
    case ZQDA_I4:
    case ZQDA_INT: return ConvertEach<std::int32_t>(in, values, out);
    case ZQDA_I8:
    case ZQDA_LONG: return ConvertEach<std::int64_t>(in, values, out);
    case ZQDA_U1: return ConvertEach<std::uint8_t>(in, values, out);
    case ZQDA_U2:
    case ZQDA_USHORT: return ConvertEach<std::uint16_t>(in, values, out);
    case ZQDA_U4:
    case ZQDA_UINT: return ConvertEach<std::uint32_t>(in, values, out);
    case ZQDA_U8:
    case ZQDA_ULONG: return ConvertEach<std::uint64_t>(in, values, out);
    case ZQDA_R4:
    case ZQDA_FLOAT: return ConvertEach<float>(in, values, out);
    case ZQDA_R8:
    case ZQDA_DOUBLE: return ConvertEach<double>(in, values, out);
    default: return false;
    }
}

// Whether an archive type holds reals; the getters of ints and flags read no reals, those of
// reals no ints, so that no value is truncated or answered as another kind.
bool StoresReals(int typeId) {
    return typeId == ZQDA_R4 || typeId == ZQDA_R8 || typeId == ZQDA_FLOAT || typeId == ZQDA_DOUBLE;
}

// Bytes of a scalar getter's value: 'i' int, 'f' float, 'b' flag, 'v' V7P_Vector.
std::size_t ScalarBytes(char kind) {
    switch (kind) {
    case 'b': return 1;
    case 'v': return sizeof(V7P_Vector);
    default: return 4;
    }
}

// The getter's letters for a scalar kind.
const char* ScalarRecord(char kind) { return kind == 'i' ? "i" : kind == 'f' ? "f" : kind == 'b' ? "c" : "fff"; }

// A getter of records of several numbers reads a companion's item only by whole units of it (the
// three values of a node): records across units would mix nodes.
template <class T>
void RefuseOtherUnits(V7P_DataType type, const char* getter, int level) {
    using Number = typename NumberOf<T>::type;
    if constexpr (!std::is_void<Number>::value) {
        const int per = static_cast<int>(sizeof(T) / sizeof(Number));
        const int unit = zqreader::IspgValuesPerUnit(type);
        if (per > 1 && per != unit)
            zqreader::ThrowFrontRefusal(type,
                                        (std::string(getter) + " cannot answer it: its records are " +
                                         (unit == 1 ? std::string("one value") : std::to_string(unit) + " values") +
                                         ", the getter's " + std::to_string(per) + "!")
                                            .c_str(),
                                        2, level);
    }
}

[[noreturn]] void RefuseForGetter(V7P_DataType type, const char* getter, const std::string& what, int level) {
    zqreader::ThrowFrontRefusal(type, (std::string(getter) + " cannot answer it: " + what).c_str(), 2, level);
}

// An answer of `bytes` that is not whole records of `record` bytes: answered as records, its
// last would be cut, or read across what the reader wrote.
[[noreturn]] void RefuseBroken(V7P_DataType type, const char* getter, long long bytes, long long record, int level) {
    RefuseForGetter(type, getter,
                    "its answer of " + std::to_string(bytes) + " bytes is not a whole number of " +
                        std::to_string(record) + "-byte records!",
                    level);
}

}  // namespace

template <class T>
std::vector<T> V7plotReader::Room(V7P_DataType type, long long n) {
    if (n <= 0) return {};
    Behind(type).CheckRoom(type, n, static_cast<long long>(sizeof(T)), messageLevel_);
    // A count that passes the files' bound may still be more than this process can hold.
    try {
        return std::vector<T>(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {}
    throw V7plotException(std::string(zqreader::DataTypeName(type)) + ": the answer is too large to hold!", 2);
}

// The record of `type`'s answer to `param`, as the catalog gives it (ItemRecord), where the reader
// does not decide it otherwise: a component of an archive's element result is one float an element.
const std::string& V7plotReader::RequestRecord(V7P_DataType type, const V7P_Parameter& param) const {
    static const std::string oneFloat = "f";
    const std::string& record = ItemRecord(type);
    if (param.icomp >= 0 && !record.empty() && record.find_first_not_of('f') == std::string::npos &&
        V7plotReaderAccess::KindAsked(*this, type) == "v7zqda")
        return oneFloat;
    return record;
}

// The one request every getter makes, as GetData makes it: the room is what the request's length
// gives a true answer (the length asked once), made by `make(bytes)` (never null). `fits(bytes)`
// refuses (code 2) an answer the getter cannot give: the one the room states, before the reader
// is asked for it. False: the reader's false answer; `bytes`, what a true one wrote (the room, which
// `fits` has judged already).
template <class Make, class Fits>
bool V7plotReader::Ask(V7P_DataType type, const V7P_Parameter& param, Fits fits, Make make, long long& bytes) {
    auto place = [&](const zqreader::AnswerRoom& room) {
        // A refused length, or a request the reader states no bytes for, gives no room: the
        // reader is asked all the same (its answer meets the refusal, or writes nothing), and what
        // it wrote is judged after.
        if (!room.lengthRefused && room.answer > 0) fits(room.answer);
        bytes = room.answer;
        return make(room.answer);
    };
    return V7plotReaderAccess::GetDataPlaced(*this, type, param, place);
}

// Room for `bytes` in records of T, at least one: never a null buffer, also for no bytes.
template <class T>
char* V7plotReader::RecordRoom(V7P_DataType type, long long bytes, std::vector<T>& records) {
    const long long size = static_cast<long long>(sizeof(T));
    records = Room<T>(type, std::max(1LL, (bytes + size - 1) / size));
    return Bytes(records);
}

// The records a true answer wrote.
template <class T>
std::vector<T> V7plotReader::Records(V7P_DataType type, const V7P_Parameter& param, const char* getter,
                                     bool* answered) {
    const long long size = static_cast<long long>(sizeof(T));
    const auto whole = [&](long long bytes) {
        if (bytes % size != 0) RefuseBroken(type, getter, bytes, size, messageLevel_);
    };
    std::vector<T> records;
    long long bytes = 0;
    const bool ok = Ask(
        type, param, whole, [&](long long room) { return RecordRoom(type, room, records); }, bytes);
    if (answered) *answered = ok;
    if (!ok) return {};
    records.resize(static_cast<std::size_t>(bytes / size));
    return records;
}

// Refused (code 2) before anything is asked when the item's records are not T.
template <class T>
std::vector<T> V7plotReader::ReadByLength(V7P_DataType type, const V7P_Parameter& param, const char* getter,
                                          bool* answered) {
    const auto turn = TakeTurn();
    RefuseOtherRecords(type, getter, GetterRecord<T>(), RequestRecord(type, param), std::is_arithmetic<T>::value,
                       messageLevel_);
    if (zqreader::IsIspgType(type) && IspgTarget(type)) {
        RefuseOtherUnits<T>(type, getter, messageLevel_);
        const int stored = IspgStoredType(type, param);
        if (stored >= 0) return ReadStored<T>(type, param, getter, stored, answered);
    }
    return Records<T>(type, param, getter, answered);
}

V7ISPGReaderImp* V7plotReader::IspgTarget(V7P_DataType type) const {
    return dynamic_cast<V7ISPGReaderImp*>(&Target(type));
}

int V7plotReader::IspgStoredType(V7P_DataType type, const V7P_Parameter& param) {
    V7ISPGReaderImp* ispg = IspgTarget(type);
    return ispg != nullptr ? ispg->StoredType(type, param) : -1;
}

// An ISPG archive stores each variable at a width of its own (4 or 8 bytes, integer or real): the
// values are read as stored and converted to the getter's.
template <class T>
std::vector<T> V7plotReader::ReadStored(V7P_DataType type, const V7P_Parameter& param, const char* getter, int stored,
                                        bool* answered) {
    using Number = typename NumberOf<T>::type;
    if constexpr (std::is_void<Number>::value) {
        RefuseForGetter(type, getter, "the archive stores its values as numbers, not as the getter's records!",
                        messageLevel_);
    } else {
        if (StoresReals(stored) == std::is_integral<Number>::value)
            RefuseForGetter(type, getter,
                            StoresReals(stored) ? "the archive stores reals, the getter reads ints!"
                                                : "the archive stores ints, the getter reads reals!",
                            messageLevel_);
        const int width = zqda_type_size(stored);
        if (width <= 0)
            RefuseForGetter(type, getter, "the archive stores it as a type no getter reads!", messageLevel_);
        const long long per = static_cast<long long>(sizeof(T) / sizeof(Number));
        const auto whole = [&](long long bytes) {
            if (bytes % (width * per) != 0) RefuseBroken(type, getter, bytes, width * per, messageLevel_);
        };
        std::vector<char> raw;
        long long bytes = 0;
        const bool ok =
            Ask(type, param, whole, [&](long long room) { return RecordRoom(type, room, raw); }, bytes);
        if (answered) *answered = ok;
        if (!ok) return {};
        const long long values = bytes / width;
        std::vector<T> records = Room<T>(type, values / per);
        if (!ConvertStored(stored, raw.data(), values, reinterpret_cast<Number*>(records.data())))
            RefuseForGetter(type, getter, "the archive stores values of this item that the getter's type cannot hold!",
                            messageLevel_);
        return records;
    }
}

template <class T>
std::vector<T> V7plotReader::ReadRecords(V7P_DataType recordType, const V7P_Parameter& param, const char* getter) {
    const auto turn = TakeTurn();
    return Records<T>(recordType, param, getter, nullptr);
}

// Inside the caller's turn.
bool V7plotReader::ReadOne(V7P_DataType type, const V7P_Parameter& param, const char* getter, char kind, void* value) {
    const std::size_t valueBytes = ScalarBytes(kind);
    const long long bytes = static_cast<long long>(valueBytes);
    if (zqreader::IsIspgType(type) && IspgTarget(type)) return ReadOneStored(type, param, getter, kind, value);
    const std::string& record = RequestRecord(type, param);
    // An int reads a flag byte exactly: the flag's value.
    if (kind == 'i' && record == "c") {
        unsigned char flag = 0;
        const bool ok = ReadOne(type, param, getter, 'b', &flag);
        const int widened = flag;
        std::memcpy(value, &widened, sizeof widened);
        return ok;
    }
    RefuseOtherRecords(type, getter, ScalarRecord(kind), record, false, messageLevel_);
    // An item the catalog counts answers one value where the request counts exactly one record:
    // the count the host's GetDataLength gives, asked without a word to the host. Any other count
    // is refused before anything is asked; a request whose count is refused is GetData's to
    // answer (its refusal, or its false), in the room GetData gives it.
    const zqreader::DataTypeRow* row = zqreader::CatalogRow(type);
    bool uncounted = false;
    if (row != nullptr && row->length != zqreader::LEN_NONE && !record.empty()) {
        std::optional<long long> records;
        const bool wasQuiet = V7plotReaderAccess::SetQuiet(*this, true);
        try {
            records = V7plotReaderAccess::CountedLength(*this, type, param);
        } catch (...) {
        }
        V7plotReaderAccess::SetQuiet(*this, wasQuiet);
        if (records && *records != 1)
            RefuseForGetter(type, getter,
                            "the request counts " + std::to_string(*records) + " records, the getter holds one!",
                            messageLevel_);
        uncounted = !records;
    }
    const auto one = [&](long long answer) {
        if (answer != bytes)
            RefuseForGetter(type, getter, "its answer is not one " + std::to_string(valueBytes) + "-byte value!",
                            messageLevel_);
    };
    // One value needs no room beyond its own; a request without a count is held to the room its
    // answer is sized to, and judged once answered.
    char room[16] = {};
    std::vector<char> sized;
    const auto fits = [&](long long answer) {
        if (!uncounted) one(answer);
    };
    const auto place = [&](long long answer) {
        if (answer <= static_cast<long long>(sizeof room)) return room;
        sized.resize(static_cast<std::size_t>(answer));
        return sized.data();
    };
    long long written = 0;
    if (!Ask(type, param, fits, place, written)) return false;
    one(written);
    std::memcpy(value, room, valueBytes);
    return true;
}

// One value an ISPG archive stores (4 or 8 bytes, integer or real), converted to the getter's
// int, float or flag; the counts of result listings are ints the reader counts.
bool V7plotReader::ReadOneStored(V7P_DataType type, const V7P_Parameter& param, const char* getter, char kind,
                                 void* value) {
    if (kind == 'v')
        RefuseForGetter(type, getter, "its records are single values, the getter's 3 floats!", messageLevel_);
    const int storedType = IspgStoredType(type, param);
    const int stored = storedType >= 0 ? storedType : static_cast<int>(ZQDA_I4);
    if (StoresReals(stored) != (kind == 'f'))
        RefuseForGetter(type, getter,
                        StoresReals(stored) ? "the archive stores a real, the getter reads an int or a flag!"
                                            : "the archive stores an int, the getter reads a real!",
                        messageLevel_);
    const int width = zqda_type_size(stored);
    if (width <= 0 || width > 8)
        RefuseForGetter(type, getter, "the archive stores it as a type no getter reads!", messageLevel_);
    const auto one = [&](long long answer) {
        if (answer != width)
            RefuseForGetter(type, getter, "its answer is not one value of the getter's kind!", messageLevel_);
    };
    char room[16] = {};
    long long written = 0;
    if (!Ask(type, param, one, [&](long long) { return room; }, written)) return false;
    one(written);
    bool held = true;
    if (kind == 'f') {
        held = ConvertStored(stored, room, 1, static_cast<float*>(value));
    } else {
        long long number = 0;
        held = ConvertStored(stored, room, 1, &number);
        if (kind == 'b') {
            *static_cast<unsigned char*>(value) = number != 0 ? 1 : 0;
        } else {
            int narrow = 0;
            held = held && ConvertStored(ZQDA_I8, reinterpret_cast<const char*>(&number), 1, &narrow);
            std::memcpy(value, &narrow, sizeof narrow);
        }
    }
    if (!held) RefuseForGetter(type, getter, "the archive stores a value its type cannot hold!", messageLevel_);
    return true;
}

int V7plotReader::GetDataInt(V7P_DataType type, const V7P_Parameter& param) {
    const auto turn = TakeTurn();
    int value = 0;
    return ReadOne(type, param, "GetDataInt", 'i', &value) ? value : -1;
}

float V7plotReader::GetDataFloat(V7P_DataType type, const V7P_Parameter& param) {
    const auto turn = TakeTurn();
    float value = 0.0f;
    return ReadOne(type, param, "GetDataFloat", 'f', &value) ? value : -1.0f;
}

// No sentinel: a false answer is a flag not set.
bool V7plotReader::GetDataBool(V7P_DataType type, const V7P_Parameter& param) {
    const auto turn = TakeTurn();
    unsigned char flag = 0;
    ReadOne(type, param, "GetDataBool", 'b', &flag);
    return flag != 0;
}

V7P_Vector V7plotReader::GetDataVector(V7P_DataType type, const V7P_Parameter& param) {
    const auto turn = TakeTurn();
    V7P_Vector value{};
    if (!ReadOne(type, param, "GetDataVector", 'v', &value)) value = V7P_Vector{{-1.0f, -1.0f, -1.0f}};
    return value;
}

std::string V7plotReader::GetDataString(V7P_DataType type, const V7P_Parameter& param) {
    bool answered = true;
    const std::vector<char> text = ReadByLength<char>(type, param, "GetDataString", &answered);
    if (!answered) return "error";
    // An empty answer has no storage to look into.
    if (text.empty()) return std::string();
    return std::string(text.data(), strnlen(text.data(), text.size()));
}

std::vector<int> V7plotReader::GetDataIntArray(V7P_DataType type, const V7P_Parameter& param) {
    return ReadByLength<int>(type, param, "GetDataIntArray");
}

std::vector<float> V7plotReader::GetDataFloatArray(V7P_DataType type, const V7P_Parameter& param) {
    return ReadByLength<float>(type, param, "GetDataFloatArray");
}

std::vector<long long> V7plotReader::GetDataLongLongArray(V7P_DataType type, const V7P_Parameter& param) {
    return ReadByLength<long long>(type, param, "GetDataLongLongArray");
}

std::vector<double> V7plotReader::GetDataDoubleArray(V7P_DataType type, const V7P_Parameter& param) {
    return ReadByLength<double>(type, param, "GetDataDoubleArray");
}

std::vector<V7P_Vector> V7plotReader::GetDataVectorArray(V7P_DataType type, const V7P_Parameter& param) {
    return ReadByLength<V7P_Vector>(type, param, "GetDataVectorArray");
}

std::vector<V7P_VectorDouble> V7plotReader::GetDataVectorDoubleArray(V7P_DataType type, const V7P_Parameter& param) {
    return ReadByLength<V7P_VectorDouble>(type, param, "GetDataVectorDoubleArray");
}

std::vector<V7P_Tensor> V7plotReader::GetDataTensorArray(V7P_DataType type, const V7P_Parameter& param) {
    return ReadByLength<V7P_Tensor>(type, param, "GetDataTensorArray");
}

std::vector<V7P_VAR> V7plotReader::GetDataVarArray(V7P_DataType type, const V7P_Parameter& param) {
    return ReadByLength<V7P_VAR>(type, param, "GetDataVarArray");
}

std::vector<V7DAT_DATA> V7plotReader::GetDataV7datArray(V7P_DataType type, const V7P_Parameter& param) {
    return ReadByLength<V7DAT_DATA>(type, param, "GetDataV7datArray");
}

std::vector<V7P_Solid> V7plotReader::GetDataSolidArray(const V7P_Parameter& param) {
    return ReadRecords<V7P_Solid>(V7P_SOLID_CONNECTIVITY_MAT, param, "GetDataSolidArray");
}

std::vector<V7P_Tshell> V7plotReader::GetDataTshellArray(const V7P_Parameter& param) {
    return ReadRecords<V7P_Tshell>(V7P_TSHELL_CONNECTIVITY_MAT, param, "GetDataTshellArray");
}

std::vector<V7P_Beam> V7plotReader::GetDataBeamArray(const V7P_Parameter& param) {
    return ReadRecords<V7P_Beam>(V7P_BEAM_CONNECTIVITY_THIRD_MAT, param, "GetDataBeamArray");
}

std::vector<V7P_Shell> V7plotReader::GetDataShellArray(const V7P_Parameter& param) {
    return ReadRecords<V7P_Shell>(V7P_SHELL_CONNECTIVITY_MAT, param, "GetDataShellArray");
}

std::vector<V7P_Sph> V7plotReader::GetDataSphArray(const V7P_Parameter& param) {
    return ReadRecords<V7P_Sph>(V7P_SPH_NODE_MAT, param, "GetDataSphArray");
}

std::vector<V7P_DES> V7plotReader::GetDataDesArray(const V7P_Parameter& param) {
    return ReadRecords<V7P_DES>(V7P_DES_NODAL_MAT_RADIUS_MASS_INERTIA, param, "GetDataDesArray");
}

std::vector<V7P_Solid> V7plotReader::GetDataMSSolidArray(const V7P_Parameter& param) {
    return ReadRecords<V7P_Solid>(V7P_MS_SOLID_CONNECTIVITY_MAT_IN_STATE, param, "GetDataMSSolidArray");
}

std::vector<V7P_Shell> V7plotReader::GetDataMSShellArray(const V7P_Parameter& param) {
    return ReadRecords<V7P_Shell>(V7P_MS_SHELL_CONNECTIVITY_MAT_IN_STATE, param, "GetDataMSShellArray");
}

std::vector<V7P_Beam> V7plotReader::GetDataMSBeamArray(const V7P_Parameter& param) {
    return ReadRecords<V7P_Beam>(V7P_MS_BEAM_CONNECTIVITY_MAT_IN_STATE, param, "GetDataMSBeamArray");
}

std::vector<V7P_Shell> V7plotReader::GetDataSegmentArray(const V7P_Parameter& param) {
    return ReadRecords<V7P_Shell>(INF_SEGMENT_CONNECTIVITY_MAT, param, "GetDataSegmentArray");
}

std::vector<V7P_RBodyMotion> V7plotReader::GetDataRBodyMotionArray(const V7P_Parameter& param) {
    return ReadRecords<V7P_RBodyMotion>(V7P_RIGID_BODY_STATE_DATA_IN_RIGID_BODY_MOTION, param,
                                        "GetDataRBodyMotionArray");
}

std::vector<V7P_RBodyMotionDouble> V7plotReader::GetDataRBodyMotionDoubleArray(const V7P_Parameter& param) {
    return ReadRecords<V7P_RBodyMotionDouble>(V7P_RIGID_BODY_STATE_DATA_DOUBLE_IN_RIGID_BODY_MOTION, param,
                                               "GetDataRBodyMotionDoubleArray");
}

std::vector<V7P_SegmentOfRoadSurf> V7plotReader::GetDataSegmentOfRoadSurfArray(const V7P_Parameter& param) {
    return ReadRecords<V7P_SegmentOfRoadSurf>(V7P_SEGMENT_CONNECTIVITY_OF_SURFACE_IN_RIGID_ROAD_SURFACE, param,
                                              "GetDataSegmentOfRoadSurfArray");
}
