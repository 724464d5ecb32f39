// The precision adapter's widening: a double-precision request on a family of 4-byte words is
// asked in single precision and its answer widened by the rule of the type's row.
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>
#include <zqreader/records.h>

#include "common/answer_output.h"
#include "common/word_stores.h"
#include "v7plotreader_cxx/chain/facade.h"
#include "v7plotreader_cxx/chain/precision_adapter.h"
#include "v7plotreader_cxx/core/widen_answer.h"
#include "v7plotreader_cxx/core/widening_table.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/extract/cpm_columns.h"
#include "v7plotreader_cxx/extract/multisolver_items.h"
#include "v7plotreader_cxx/core/request.h"
#include "common/streamed_records.h"

namespace {

using zqreader::FlagAsk;
using zqreader::WidenRule;
using zqreader::DataTypeRow;
using zqreader::Exactly;
using zqreader::Times;
using zqreader::Written;

[[noreturn]] void DataTypeError() { throw V7plotException("DataType error", 2); }

constexpr int kDamaged = 6;  // the plot reader's code for a damaged file

// A length no buffer can hold (a damaged count), refused before it sizes a claim or an allocation,
// with the code of the reader kind the front asked (the plot reader's where none did).
[[noreturn]] void TooLong() {
    const zqcommon::HeldRule* rule = zqcommon::CurrentHeldRule();
    throw V7plotException("the length of the answer is more than any buffer holds: the file is damaged!",
                          rule != nullptr ? rule->Code() : kDamaged);
}

// n records of `width` bytes and `extra` more.
std::size_t Bytes(std::size_t n, std::size_t width, std::size_t extra = 0) {
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(n, width, &bytes) || __builtin_add_overflow(bytes, extra, &bytes) ||
        bytes > static_cast<std::size_t>(std::numeric_limits<long long>::max()))
        TooLong();
    return bytes;
}

std::int32_t IntAt(const std::vector<char>& b, std::size_t word) {
    std::int32_t v;
    std::memcpy(&v, b.data() + 4 * word, 4);
    return v;
}
float FloatAt(const std::vector<char>& b, std::size_t word) {
    float v;
    std::memcpy(&v, b.data() + 4 * word, 4);
    return v;
}

std::size_t Count(long long n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

// The 16-character name field of a variable record, up to its first NUL.
std::string VarName(const V7P_VAR& v) { return std::string(v.name, strnlen(v.name, sizeof v.name)); }

// Whether widened records of `fields` are stored past the cache: float records of an answer of a
// few MiB or more, which leaves the cache before the host reads it anyway.
bool StreamsWide(const char* fields, std::size_t n) {
    return Bytes(n, static_cast<std::size_t>(zqreader::WideRecordBytes(fields))) >= (std::size_t(8) << 20) &&
           std::strspn(fields, "f") == std::strlen(fields);
}

// Widens n records of `fields` from `in` to `out`, past the cache when `stream`.
void WidenInto(const char* fields, const char* in, char* out, std::size_t n, bool stream) {
    if (stream)
        zqreader::WidenFloatsStreaming(in, out, n * std::strlen(fields));
    else
        zqreader::WidenRecords(fields, in, out, static_cast<long long>(n));
}

// Frees, when the request ends, the widening buffers that grew past what the reader keeps: one
// huge answer must not stay with the reader for its life.
class TrimWhenDone {
public:
    explicit TrimWhenDone(zqreader::WidenMemory& memory) : memory_(memory) {}
    ~TrimWhenDone() {
        for (std::vector<char>* v : {&memory_.answer, &memory_.piece})
            if (v->capacity() > memory_.keptBytes) std::vector<char>().swap(*v);
    }
    TrimWhenDone(const TrimWhenDone&) = delete;
    TrimWhenDone& operator=(const TrimWhenDone&) = delete;

private:
    zqreader::WidenMemory& memory_;
};

// n records of `fields`, asked into the reader's reused answer and widened into `buf`; the host's
// buffer is written by the widening alone, so a request that fails leaves it as it was. A true
// answer is held to fill as in single precision (ChainAnswers); records an answer need not fill
// widen to zeros: an answer written whole starts from zeros, an answer handed over piece by piece
// is widened from each piece and needs none.
bool WidenRecordsOf(zqreader::NarrowAnswers& source, V7P_DataType type, const char* fields, std::size_t n, char* buf,
                    const V7P_Parameter& param) {
    zqreader::WidenMemory local;
    zqreader::WidenMemory& memory = source.Memory() ? *source.Memory() : local;
    const TrimWhenDone trim(memory);
    // The widened records' room in the host's buffer, claimed before the first is written.
    zqcommon::Claim(buf, 0, static_cast<long long>(Bytes(n, zqreader::WideRecordBytes(fields))));
    const std::size_t room = Bytes(n, zqreader::NarrowRecordBytes(fields), 8);
    std::vector<char>& narrow = memory.answer;
    if (narrow.size() < room) narrow.resize(room);
    const std::pair<int, bool> key{type, zqreader::NamesPart(param)};
    const bool streamed = memory.streamed.count(key) != 0;
    if (!streamed) std::memset(narrow.data(), 0, room);
    // Each piece handed over is widened into its place in the host's buffer while it is in cache.
    const std::size_t wide = static_cast<std::size_t>(zqreader::WideRecordBytes(fields));
    const bool stream = StreamsWide(fields, n);
    zqreader::WidenPieces sink(static_cast<long long>(n), static_cast<std::size_t>(zqreader::NarrowRecordBytes(fields)),
                               [&](const char* piece, long long first, long long count) {
                                   WidenInto(fields, piece, buf + static_cast<std::size_t>(first) * wide,
                                             static_cast<std::size_t>(count), stream);
                               });
    sink.UseRoom(memory.piece);
    bool result = source.AskInPieces(type, narrow.data(), room, param, sink);
    sink.Rethrow();
    if (static_cast<std::size_t>(sink.covered()) == n) {
        memory.streamed.insert(key);
        return result;
    }
    if (streamed) {
        // Answered whole after all: asked again from zeros.
        memory.streamed.erase(key);
        std::memset(narrow.data(), 0, room);
        result = source.Ask(type, narrow.data(), room, param);
    }
    if (result) WidenInto(fields, narrow.data(), buf, n, StreamsWide(fields, n));
    return result;
}

// Asks of one request, by type.
class Asker {
public:
    Asker(zqreader::NarrowAnswers& source, const V7P_Parameter& param) : source_(source), param_(param) {}
    bool operator()(int t, void* out, std::size_t room) const {
        return source_.Ask(static_cast<V7P_DataType>(t), static_cast<char*>(out), room, param_);
    }
    std::int32_t Int(int t) const {
        std::int32_t v = 0;
        (*this)(t, &v, sizeof v);
        return v;
    }
    std::size_t Length(int t) const { return Count(source_.Length(static_cast<V7P_DataType>(t), param_)); }
    // The records of a variable list.
    std::vector<V7P_VAR> Vars(int list) const {
        std::vector<V7P_VAR> vars(Bytes(Length(list), sizeof(V7P_VAR)) / sizeof(V7P_VAR));
        if (!vars.empty()) (*this)(list, vars.data(), vars.size() * sizeof(V7P_VAR));
        return vars;
    }

private:
    zqreader::NarrowAnswers& source_;
    const V7P_Parameter& param_;
};

// n 4-byte values of a single-precision answer as 8-byte doubles in `buf`, whose room is claimed
// whole before the first is stored: ints where `isInt(i)`.
template <class IsInt>
void StoreWidened(const std::vector<char>& values, std::size_t n, char* buf, IsInt isInt) {
    zqcommon::Claim(buf, 0, static_cast<long long>(Bytes(n, 8)));
    for (std::size_t i = 0; i < n; ++i)
        zqcommon::StoreAt<double>(buf, i, isInt(i) ? static_cast<double>(IntAt(values, i)) : FloatAt(values, i));
}

// n values asked into a zeroed temporary and widened: ints where `isInt(i)`. Like every rule
// below, a false answer leaves the host's buffer as it was.
template <class IsInt>
bool WidenValues(const Asker& ask, int type, std::size_t n, char* buf, IsInt isInt) {
    std::vector<char> values(Bytes(n, 4, 4), 0);
    if (!ask(type, values.data(), values.size())) return false;
    StoreWidened(values, n, buf, isInt);
    return true;
}

// n records of `fields` asked into a zeroed temporary of `slack` bytes more (records the reader
// leaves unwritten widen to zeros) and widened.
bool WidenFew(const Asker& ask, int type, const char* fields, std::size_t n, char* buf, std::size_t slack = 8) {
    zqcommon::Claim(buf, 0, static_cast<long long>(Bytes(n, zqreader::WideRecordBytes(fields))));
    std::vector<char> narrow(Bytes(n, zqreader::NarrowRecordBytes(fields), slack), 0);
    const bool result = ask(type, narrow.data(), narrow.size());
    if (result) zqreader::WidenRecords(fields, narrow.data(), buf, static_cast<long long>(n));
    return result;
}

// The rules whose rows' fields are what the item writes: one record per counted unit, one in
// all where no count sizes the row; unknown without fields.
class AsWritten : public zqreader::Widening {
public:
    Written Writes(const DataTypeRow& row, long long n, const FlagAsk&) const override {
        if (*row.widen.fields == '\0') return zqreader::kUnknown;
        return Exactly(Times(row.length == zqreader::LEN_NONE ? 1 : n, zqreader::NarrowRecordBytes(row.widen.fields)));
    }
    bool WritesFields() const override { return true; }
};

class ErrorRule final : public AsWritten {
public:
    bool Widen(zqreader::NarrowAnswers&, V7P_DataType, const DataTypeRow&, char*, const V7P_Parameter&) const override {
        DataTypeError();
    }
};

class ForwardRule final : public AsWritten {
public:
    bool Widen(zqreader::NarrowAnswers& source, V7P_DataType type, const DataTypeRow&, char* buf,
               const V7P_Parameter& param) const override {
        return source.Ask(type, buf, zqreader::kHostSized, param);
    }
};

class OneRule final : public zqreader::Widening {
public:
    Written Writes(const DataTypeRow& row, long long, const FlagAsk&) const override {
        return Exactly(zqreader::NarrowRecordBytes(row.widen.fields));
    }
    bool WritesFields() const override { return true; }
    bool Widen(zqreader::NarrowAnswers& source, V7P_DataType type, const DataTypeRow& row, char* buf,
               const V7P_Parameter& param) const override {
        return WidenFew(Asker(source, param), type, row.widen.fields, 1, buf);
    }
};

class RecordsRule final : public zqreader::Widening {
public:
    Written Writes(const DataTypeRow& row, long long n, const FlagAsk&) const override {
        return Exactly(Times(n, zqreader::NarrowRecordBytes(row.widen.fields)));
    }
    bool WritesFields() const override { return true; }
    bool Widen(zqreader::NarrowAnswers& source, V7P_DataType type, const DataTypeRow& row, char* buf,
               const V7P_Parameter& param) const override {
        return WidenRecordsOf(source, type, row.widen.fields, Count(source.Length(type, param)), buf, param);
    }
};

// The rules below state what they write in both precisions: the front bounds their answers by it
// and holds a true one to fill it, every store claiming its bytes.

class Count64Rule final : public zqreader::Widening {
public:
    Written Writes(const DataTypeRow&, long long, const FlagAsk&) const override { return Exactly(8); }
    Written WritesWide(const DataTypeRow&, long long, const FlagAsk&) const override { return Exactly(8); }
    bool Widen(zqreader::NarrowAnswers& source, V7P_DataType type, const DataTypeRow&, char* buf,
               const V7P_Parameter& param) const override {
        std::int64_t v = 0;
        if (!source.Ask(type, reinterpret_cast<char*>(&v), sizeof v, param)) return false;
        zqcommon::Store<std::int64_t>(buf, v);
        return true;
    }
};

// 64 words: ten words of text copied as they are into the first ten 8-byte slots (the rest of
// them zeros), then ints, word 14 a float.
class ControlRule final : public zqreader::Widening {
public:
    static constexpr std::size_t kWords = 64;
    Written Writes(const DataTypeRow&, long long, const FlagAsk&) const override { return Exactly(kWords * 4); }
    Written WritesWide(const DataTypeRow&, long long, const FlagAsk&) const override { return Exactly(kWords * 8); }
    bool Widen(zqreader::NarrowAnswers& source, V7P_DataType type, const DataTypeRow&, char* buf,
               const V7P_Parameter& param) const override {
        std::vector<char> words(kWords * 4, 0);
        if (!Asker(source, param)(type, words.data(), words.size())) return false;
        std::memset(zqcommon::Claim(buf, 0, kWords * 8), 0, 80);
        std::memcpy(buf, words.data(), 40);
        for (std::size_t i = 10; i < kWords; ++i) {
            if (i == 14)
                zqcommon::StoreAt<double>(buf, i, FloatAt(words, i));
            else
                zqcommon::StoreAt<std::int64_t>(buf, i, IntAt(words, i));
        }
        return true;
    }
};

// The bytes of the user numbers: twice as many once they are widened.
class UserCountRule final : public zqreader::Widening {
public:
    Written Writes(const DataTypeRow&, long long, const FlagAsk&) const override { return Exactly(8); }
    Written WritesWide(const DataTypeRow&, long long, const FlagAsk&) const override { return Exactly(8); }
    bool Widen(zqreader::NarrowAnswers& source, V7P_DataType type, const DataTypeRow&, char* buf,
               const V7P_Parameter& param) const override {
        std::int64_t bytes = 0;
        if (!Asker(source, param)(type, &bytes, sizeof bytes)) return false;
        std::int64_t doubled = 0;
        if (__builtin_mul_overflow(bytes, std::int64_t(2), &doubled)) TooLong();
        zqcommon::Store<std::int64_t>(buf, doubled);
        return true;
    }
};

// The length counts bytes: the single-precision ones, twice as many widened (as the widened
// count says).
class UserDataRule final : public zqreader::Widening {
public:
    Written Writes(const DataTypeRow&, long long n, const FlagAsk&) const override { return Exactly(n); }
    Written WritesWide(const DataTypeRow&, long long n, const FlagAsk&) const override { return Exactly(Times(n, 2)); }
    bool Widen(zqreader::NarrowAnswers& source, V7P_DataType type, const DataTypeRow&, char* buf,
               const V7P_Parameter& param) const override {
        const Asker ask(source, param);
        const std::size_t bytes = ask.Length(type);
        std::vector<char> narrow(Bytes(bytes, 1, 4), 0);
        if (!ask(type, narrow.data(), narrow.size())) return false;
        zqcommon::Claim(buf, 0, static_cast<long long>(Bytes(bytes / 4, 8)));
        for (std::size_t i = 0; i < bytes / 4; ++i) zqcommon::StoreAt<std::int64_t>(buf, i, IntAt(narrow, i));
        return true;
    }
};

// The rules that widen by variable: the length counts values of 4 bytes, 8 widened.
class ByVariable : public zqreader::Widening {
public:
    Written Writes(const DataTypeRow&, long long n, const FlagAsk&) const override { return Exactly(Times(n, 4)); }
    Written WritesWide(const DataTypeRow&, long long n, const FlagAsk&) const override { return Exactly(Times(n, 8)); }
};

// Each particle's values in the order of the variable list; where the particle count times the
// list's length is not the answer's, the list's first two entries are not stored and only the
// first value of a particle is an int.
class CpmStateRule final : public ByVariable {
public:
    bool Widen(zqreader::NarrowAnswers& source, V7P_DataType type, const DataTypeRow& row, char* buf,
               const V7P_Parameter& param) const override {
        const Asker ask(source, param);
        const long long nvar = static_cast<long long>(ask.Vars(row.widen.list).size());
        const std::size_t n = ask.Length(type);
        std::vector<char> values(Bytes(n, 4, 4), 0);
        // Values the single-precision answer does not give are not widened as zeros.
        if (!ask(type, values.data(), values.size()) && n > 0) return false;
        std::int32_t particles = 0;
        const bool result = ask(V7P_NUM_CPM_PARTICLE_IN_STATE, &particles, sizeof particles);
        if (!result) return false;
        const bool matched = static_cast<long long>(particles) * nvar == static_cast<long long>(n);
        const long long stride = matched ? nvar : nvar - 2;
        if (stride <= 0) throw V7plotException("V7P_CPM_STATE_ALL_DATA: cannot read cpm data!", 8);
        StoreWidened(values, n, buf, [&](std::size_t i) {
            const long long k = static_cast<long long>(i) % stride;
            return matched ? k <= 2 : k == 0;
        });
        return result;
    }
};

// Each particle's values in the order of the variable list: as many as the length counts (the
// answer's own count, so that what is widened is what the front bounds).
class CpmGeomRule final : public ByVariable {
public:
    bool Widen(zqreader::NarrowAnswers& source, V7P_DataType type, const DataTypeRow& row, char* buf,
               const V7P_Parameter& param) const override {
        const Asker ask(source, param);
        const std::size_t n = ask.Length(type);
        const std::vector<V7P_VAR> vars = ask.Vars(row.widen.list);
        if (n > 0 && vars.empty()) throw V7plotException("V7P_CPM_STATE_GEOM_ALL_DATA: cannot read cpm data!", 8);
        return WidenValues(ask, type, n, buf,
                           [&](std::size_t i) { return zqextract::CpmVarIsInteger(vars[i % vars.size()].type); });
    }
};

// The values of the variable var_name of the row's list, all of its kind. The kind comes from
// the variable's code, read by `Kind` (true: int; false: float; refused: the answer is false).
template <class Kind>
class ByNameRule final : public ByVariable {
public:
    bool Widen(zqreader::NarrowAnswers& source, V7P_DataType type, const DataTypeRow& row, char* buf,
               const V7P_Parameter& param) const override {
        const Asker ask(source, param);
        const std::string wanted = param.var_name ? param.var_name : "";
        for (const V7P_VAR& v : ask.Vars(row.widen.list)) {
            if (VarName(v) != wanted) continue;
            bool isInt;
            if (!Kind()(v.type, isInt)) return false;
            return WidenFew(ask, type, isInt ? "i" : "f", ask.Length(type), buf, 4);
        }
        throw V7plotException("var_name error", 2);
    }
};

// The units digit of a discrete-element variable's code: 1 int, 2 float, any other not widened.
struct DesKind {
    bool operator()(int code, bool& isInt) const {
        const int units = code % 10;
        isInt = units == 1;
        return units == 1 || units == 2;
    }
};

struct CpmKind {
    bool operator()(int code, bool& isInt) const {
        isInt = zqextract::CpmVarIsInteger(code);
        return true;
    }
};

// The record of a domain variable's shape; empty when no shape flag is set.
const char* DomainRecord(const FlagAsk& is) {
    return is(V7P_MS_VAR_IS_VECTOR) ? "fff" : is(V7P_MS_VAR_IS_SCALAR) ? "f" : is(V7P_MS_VAR_IS_TENSOR) ? "ffffff" : "";
}

class DomainRule final : public zqreader::Widening {
public:
    // Room for the largest shape whatever the flags say.
    Written Writes(const DataTypeRow&, long long n, const FlagAsk& askFlag) const override {
        return {Times(n, zqreader::NarrowRecordBytes(DomainRecord(askFlag))), Times(n, 24)};
    }
    bool Widen(zqreader::NarrowAnswers& source, V7P_DataType type, const DataTypeRow&, char* buf,
               const V7P_Parameter& param) const override {
        const Asker ask(source, param);
        // A variable without stored values: the chain writes nothing, so nothing is widened.
        if (param.id_var_multisolver == kQualityIndexFactor) return ask(type, buf, zqreader::kHostSized);
        char flags[3] = {0, 0, 0};
        const V7P_DataType shapes[3] = {V7P_MS_VAR_IS_VECTOR, V7P_MS_VAR_IS_SCALAR, V7P_MS_VAR_IS_TENSOR};
        for (int k = 0; k < 3; ++k) ask(shapes[k], &flags[k], 1);
        const char* fields = DomainRecord([&](V7P_DataType t) {
            for (int k = 0; k < 3; ++k)
                if (shapes[k] == t) return flags[k] != 0;
            return false;
        });
        if (*fields == '\0') return false;
        return WidenFew(ask, type, fields, ask.Length(type), buf);
    }
};

// The chain of a "v7plot" reader as the single-precision side. An answer asked into a widening
// buffer is held as the front holds the same request asked in single precision (the rule it hands
// down, answer_output.h): bounded by the buffer, a short true answer refused before a byte is
// widened into the host's.
class ChainAnswers : public zqreader::NarrowAnswers {
public:
    ChainAnswers(V7plotReaderFacade* chain, V7plotReaderImp* sizer, zqreader::WidenMemory* memory)
        : chain_(chain), sizer_(sizer), memory_(memory) {}
    zqreader::WidenMemory* Memory() override { return memory_; }
    bool Ask(V7P_DataType type, char* buf, std::size_t room, const V7P_Parameter& param) override {
        if (room == zqreader::kHostSized) return chain_->GetData(type, buf, param, false);
        const zqcommon::HeldAnswer held(*sizer_, type, param, buf, static_cast<long long>(room), kDamaged);
        return held.Checked(chain_->GetData(type, buf, param, false));
    }
    bool AskInPieces(V7P_DataType type, char* buf, std::size_t room, const V7P_Parameter& param,
                     zqreader::WidenPieces& sink) override {
        const zqcommon::HeldAnswer held(*sizer_, type, param, buf, static_cast<long long>(room), kDamaged);
        zqreader::Request request(param);
        request.sink = &sink;
        const bool answered = chain_->GetData(type, buf, request);
        // An answer handed over piece by piece is whole by the sink's count (WidenRecordsOf), not
        // by what reached the buffer.
        return sink.Taken() ? answered : held.Checked(answered);
    }
    long long Length(V7P_DataType type, const V7P_Parameter& param) override {
        return sizer_->GetDataLength(type, param);
    }
    // The single-precision request, its checks included, ended at its first store: it throws the
    // refusal the host would meet without want-double, and nothing where that request passes
    // them (no store reaches the host's buffer: the room is none).
    void RefuseAsAsked(V7P_DataType type, const V7P_Parameter& param) {
        alignas(16) char none[64] = {};
        try {
            const zqcommon::OutputBuffer* outer = zqcommon::CurrentOutput();
            zqcommon::AnswerOutput output(none, 0, outer != nullptr ? outer->Code() : kDamaged, 0,
                                          std::make_exception_ptr(Admitted{}));
            const zqcommon::OutputScope scope(&output);
            chain_->GetData(type, none, param, false);
        } catch (const Admitted&) {
        }
    }

private:
    // What the first store of a request asked into no room meets: it has passed every check it
    // makes before it writes.
    struct Admitted {};

    V7plotReaderFacade* chain_;
    V7plotReaderImp* sizer_;
    zqreader::WidenMemory* memory_;
};

}  // namespace

bool V7plotReaderVersion::Widen(V7P_DataType type, char* buf, const V7P_Parameter& param) {
    ChainAnswers source(Chain(), this, &widenMemory_);
    try {
        return zqreader::WidenAnswer(source, type, buf, param);
    } catch (const std::runtime_error&) {
        // A widening asks what sizes its answer (the item's count, a variable list and its count)
        // before the request's own checks: a part of another class is refused by its class's count
        // before the state, point or history variable is checked. Refused on the way, the request
        // is refused as in single precision, where that one is refused; the types the widening
        // refuses whatever is asked keep their refusal.
        const zqreader::DataTypeRow* row = zqreader::CatalogRow(type);
        if (row != nullptr && row->widen.rule != zqreader::WidenRule::Error) source.RefuseAsAsked(type, param);
        throw;
    }
}

// No line of the answer is fetched only to be overwritten.
void zqreader::WidenFloatsStreaming(const char* in, char* out, std::size_t count) {
    const auto one = [&](std::size_t i) {
        float f;
        std::memcpy(&f, in + 4 * i, 4);
        zqcommon::StoreAt<double>(out, i, f);
    };
#if defined(__SSE2__)
    const auto four = [&](std::size_t i, auto store) {
        const __m128 f = _mm_loadu_ps(reinterpret_cast<const float*>(in + 4 * i));
        store(out + 8 * i, _mm_castpd_ps(_mm_cvtps_pd(f)));
        store(out + 8 * i + 16, _mm_castpd_ps(_mm_cvtps_pd(_mm_movehl_ps(f, f))));
    };
#else
    const zqstore::NoGroups four;
#endif
    zqstore::WriteRecords(out, count, sizeof(double), true, one, four);
}

const zqreader::Widening& zqreader::WideningOf(WidenRule rule) {
    static const ErrorRule error;
    static const ForwardRule forward;
    static const OneRule one;
    static const Count64Rule count64;
    static const RecordsRule records;
    static const ControlRule control;
    static const UserCountRule userCount;
    static const UserDataRule userData;
    static const CpmStateRule cpmState;
    static const CpmGeomRule cpmGeom;
    static const ByNameRule<DesKind> desByName;
    static const ByNameRule<CpmKind> cpmByName;
    static const DomainRule domain;
    switch (rule) {
    case WidenRule::Error: return error;
    case WidenRule::Forward: return forward;
    case WidenRule::One: return one;
    case WidenRule::Count64: return count64;
    case WidenRule::Records: return records;
    case WidenRule::Control: return control;
    case WidenRule::UserCount: return userCount;
    case WidenRule::UserData: return userData;
    case WidenRule::CpmState: return cpmState;
    case WidenRule::CpmGeom: return cpmGeom;
    case WidenRule::DesByName: return desByName;
    case WidenRule::CpmByName: return cpmByName;
    case WidenRule::Domain: return domain;
    }
    return error;
}

// Values outside the catalog are refused like its Error rows.
bool zqreader::WidenAnswer(NarrowAnswers& source, V7P_DataType type, char* buf, const V7P_Parameter& param) {
    const DataTypeRow* row = zqreader::CatalogRow(type);
    if (row == nullptr) DataTypeError();
    return WideningOf(row->widen.rule).Widen(source, type, *row, buf, param);
}
