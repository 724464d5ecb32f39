// Road 3 of the precision adapter: a double-precision request on a family of 4-byte words is
// asked in single precision and its answer widened by the rule of the type's row.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>
#include <zqreader/records.h>

#include "v7plotreader_cxx/chain/facade.h"
#include "v7plotreader_cxx/chain/precision_adapter.h"
#include "v7plotreader_cxx/chain/widen_answer.h"
#include "v7plotreader_cxx/chain/widening_table.h"
#include "v7plotreader_cxx/extract/cpm_columns.h"
#include "v7plotreader_cxx/extract/piece_sink.h"

namespace {

using zqchain::WidenRule;

[[noreturn]] void DataTypeError() { throw V7plotException("DataType error", 2); }

void PutInt64(char* buf, std::int64_t v) { std::memcpy(buf, &v, 8); }
void PutDouble(char* buf, double v) { std::memcpy(buf, &v, 8); }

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

bool WidenSpecial(zqchain::NarrowAnswers& source, V7P_DataType type, WidenRule rule, char* buf,
                  const V7P_Parameter& param);

// Widens `count` floats to doubles in a large answer that is not read again soon: stores that
// bypass the cache, so that no line of the answer is fetched only to be overwritten.
void WidenFloatsStreaming(const char* in, char* out, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i < count && reinterpret_cast<std::uintptr_t>(out + 8 * i) % 16 != 0; ++i) {
        float f;
        std::memcpy(&f, in + 4 * i, 4);
        PutDouble(out + 8 * i, f);
    }
    for (; i + 4 <= count; i += 4) {
        const __m128 f = _mm_loadu_ps(reinterpret_cast<const float*>(in + 4 * i));
        _mm_stream_pd(reinterpret_cast<double*>(out + 8 * i), _mm_cvtps_pd(f));
        _mm_stream_pd(reinterpret_cast<double*>(out + 8 * i + 16), _mm_cvtps_pd(_mm_movehl_ps(f, f)));
    }
    _mm_sfence();
#endif
    for (; i < count; ++i) {
        float f;
        std::memcpy(&f, in + 4 * i, 4);
        PutDouble(out + 8 * i, f);
    }
}

// Whether widened records of `fields` are stored past the cache: float records of an answer of a
// few MiB or more, which leaves the cache before the host reads it anyway.
bool StreamsWide(const char* fields, std::size_t n) {
    return n * static_cast<std::size_t>(zqchain::WideRecordBytes(fields)) >= (std::size_t(8) << 20) &&
           std::strspn(fields, "f") == std::strlen(fields);
}

// Widens n records of `fields` from `in` to `out`, past the cache when `stream`.
void WidenInto(const char* fields, const char* in, char* out, std::size_t n, bool stream) {
    if (stream)
        WidenFloatsStreaming(in, out, n * std::strlen(fields));
    else
        zqchain::WidenRecords(fields, in, out, static_cast<long long>(n));
}

// Takes the records of a pick a run at a time, in a reused piece, and widens each run into its
// place in the caller's buffer while it is in cache.
class WidenSink final : public zqextract::PieceSink {
public:
    // A sink for the n records asked into `answer`, widened into `buf`.
    WidenSink(const char* answer, char* buf, std::size_t n, const char* fields, std::vector<char>& piece)
        : PieceSink(answer, n * static_cast<std::size_t>(zqchain::NarrowRecordBytes(fields)),
                    static_cast<std::size_t>(zqchain::NarrowRecordBytes(fields))),
          buf_(buf),
          fields_(fields),
          wide_(static_cast<std::size_t>(zqchain::WideRecordBytes(fields))),
          piece_(piece),
          stream_(StreamsWide(fields, n)) {}
    void* Place(long long, long long n) override {
        const std::size_t need = static_cast<std::size_t>(n) * elementBytes();
        if (piece_.size() < need) piece_.resize(need);
        return piece_.data();
    }
    void Done(long long first, long long n) override {
        WidenInto(fields_, piece_.data(), buf_ + static_cast<std::size_t>(first) * wide_, static_cast<std::size_t>(n),
                  stream_);
        covered_ += static_cast<std::size_t>(n);
    }
    std::size_t covered() const { return covered_; }

private:
    char* buf_;
    const char* fields_;
    std::size_t wide_;
    std::vector<char>& piece_;
    bool stream_;
    std::size_t covered_ = 0;
};

// Frees, when the request ends, the widening buffers that grew past what the reader keeps: one
// huge answer must not stay with the reader for its life.
class TrimWhenDone {
public:
    explicit TrimWhenDone(zqchain::WidenMemory& memory) : memory_(memory) {}
    ~TrimWhenDone() {
        for (std::vector<char>* v : {&memory_.answer, &memory_.piece})
            if (v->capacity() > memory_.keptBytes) std::vector<char>().swap(*v);
    }
    TrimWhenDone(const TrimWhenDone&) = delete;
    TrimWhenDone& operator=(const TrimWhenDone&) = delete;

private:
    zqchain::WidenMemory& memory_;
};

// n records of `fields`, asked into the reader's reused answer and widened into `buf`; the host's
// buffer is written by the widening alone, so a request that fails leaves it as it was. Records
// the reader leaves unwritten widen to zeros: an answer written whole starts from zeros, an answer
// handed over piece by piece is widened from each piece and needs none.
bool WidenRecordsOf(zqchain::NarrowAnswers& source, V7P_DataType type, const char* fields, std::size_t n, char* buf,
                    const V7P_Parameter& param) {
    zqchain::WidenMemory local;
    zqchain::WidenMemory& memory = source.Memory() ? *source.Memory() : local;
    const TrimWhenDone trim(memory);
    const std::size_t room = n * static_cast<std::size_t>(zqchain::NarrowRecordBytes(fields)) + 8;
    std::vector<char>& narrow = memory.answer;
    if (narrow.size() < room) narrow.resize(room);
    const std::pair<int, bool> key{type, zqchain::NamesPart(param)};
    const bool streamed = memory.streamed.count(key) != 0;
    if (!streamed) std::memset(narrow.data(), 0, room);
    WidenSink sink(narrow.data(), buf, n, fields, memory.piece);
    bool result;
    {
        const zqextract::SinkScope scope(&sink);
        result = source.Ask(type, narrow.data(), room, param);
    }
    if (sink.covered() == n) {
        memory.streamed.insert(key);
        return result;
    }
    if (streamed) {
        // Answered whole after all: asked again from zeros.
        memory.streamed.erase(key);
        std::memset(narrow.data(), 0, room);
        result = source.Ask(type, narrow.data(), room, param);
    }
    WidenInto(fields, narrow.data(), buf, n, StreamsWide(fields, n));
    return result;
}

// The chain of a "v7plot" reader as the single-precision side.
class ChainAnswers : public zqchain::NarrowAnswers {
public:
    ChainAnswers(V7plotReaderFacade* chain, V7plotReaderImp* sizer, zqchain::WidenMemory* memory)
        : chain_(chain), sizer_(sizer), memory_(memory) {}
    zqchain::WidenMemory* Memory() override { return memory_; }
    bool Ask(V7P_DataType type, char* buf, std::size_t, const V7P_Parameter& param) override {
        return chain_->GetData(type, buf, param, false);
    }
    long long Length(V7P_DataType type, const V7P_Parameter& param) override {
        return sizer_->GetDataLength(type, param);
    }

private:
    V7plotReaderFacade* chain_;
    V7plotReaderImp* sizer_;
    zqchain::WidenMemory* memory_;
};

}  // namespace

bool V7plotReaderVersion::Widen(V7P_DataType type, char* buf, const V7P_Parameter& param) {
    ChainAnswers source(Chain(), this, &widenMemory_);
    return zqchain::WidenAnswer(source, type, buf, param);
}

bool zqchain::WidenAnswer(NarrowAnswers& source, V7P_DataType type, char* buf, const V7P_Parameter& param) {
    if (type < 0 || type > 901) DataTypeError();
    const zqchain::WidenRow& row = zqchain::WidenRowOf(type);
    switch (row.rule) {
    case WidenRule::Error: DataTypeError();
    case WidenRule::Forward: return source.Ask(type, buf, kHostSized, param);
    case WidenRule::Count64: {
        std::int64_t v = 0;
        const bool result = source.Ask(type, reinterpret_cast<char*>(&v), sizeof v, param);
        PutInt64(buf, v);
        return result;
    }
    case WidenRule::One:
    case WidenRule::Records: {
        const std::size_t n = row.rule == WidenRule::One ? 1 : Count(source.Length(type, param));
        const std::size_t narrowBytes = n * static_cast<std::size_t>(zqchain::NarrowRecordBytes(row.fields));
        if (row.rule == WidenRule::Records) return WidenRecordsOf(source, type, row.fields, n, buf, param);
        // Zero-filled: records the reader leaves unwritten widen to zeros.
        std::vector<char> narrow(narrowBytes + 8, 0);
        const bool result = source.Ask(type, narrow.data(), narrow.size(), param);
        zqchain::WidenRecords(row.fields, narrow.data(), buf, static_cast<long long>(n));
        return result;
    }
    default: return WidenSpecial(source, type, row.rule, buf, param);
    }
}

namespace {

bool WidenSpecial(zqchain::NarrowAnswers& source, V7P_DataType type, WidenRule rule, char* buf,
                  const V7P_Parameter& param) {
    auto ask = [&](int t, void* out, std::size_t room) {
        return source.Ask(static_cast<V7P_DataType>(t), static_cast<char*>(out), room, param);
    };
    auto askInt = [&](int t) {
        std::int32_t v = 0;
        ask(t, &v, sizeof v);
        return v;
    };
    auto length = [&](int t) { return Count(source.Length(static_cast<V7P_DataType>(t), param)); };
    auto vars = [&](int listType) {
        std::vector<V7P_VAR> list(length(listType));
        if (!list.empty()) ask(listType, list.data(), list.size() * sizeof(V7P_VAR));
        return list;
    };
    switch (rule) {
    case WidenRule::Control: {
        std::vector<char> words(64 * 4, 0);
        const bool result = ask(type, words.data(), words.size());
        std::memset(buf, 0, 80);
        std::memcpy(buf, words.data(), 40);
        for (std::size_t i = 10; i < 64; ++i) {
            if (i == 14)
                PutDouble(buf + 8 * i, FloatAt(words, i));
            else
                PutInt64(buf + 8 * i, IntAt(words, i));
        }
        return result;
    }
    case WidenRule::UserCount: {
        std::int64_t bytes = 0;
        const bool result = ask(type, &bytes, sizeof bytes);
        PutInt64(buf, 2 * bytes);
        return result;
    }
    case WidenRule::UserData: {
        const std::size_t bytes = length(type);
        std::vector<char> narrow(bytes + 4, 0);
        const bool result = ask(type, narrow.data(), narrow.size());
        for (std::size_t i = 0; i < bytes / 4; ++i) PutInt64(buf + 8 * i, IntAt(narrow, i));
        return result;
    }
    case WidenRule::CpmState: {
        const std::vector<V7P_VAR> list = vars(V7P_CPM_VAR_LIST_IN_STATE);
        const long long nvar = static_cast<long long>(list.size());
        const std::size_t n = length(type);
        std::vector<char> values(4 * n + 4, 0);
        ask(type, values.data(), values.size());
        std::int32_t particles = 0;
        const bool result = ask(V7P_NUM_CPM_PARTICLE_IN_STATE, &particles, sizeof particles);
        const bool matched = static_cast<long long>(particles) * nvar == static_cast<long long>(n);
        const long long stride = matched ? nvar : nvar - 2;
        if (stride <= 0) throw V7plotException("V7P_CPM_STATE_ALL_DATA: cannot read cpm data!", 8);
        for (std::size_t i = 0; i < n; ++i) {
            const long long k = static_cast<long long>(i) % stride;
            const bool isInt = matched ? k <= 2 : k == 0;
            PutDouble(buf + 8 * i, isInt ? static_cast<double>(IntAt(values, i)) : FloatAt(values, i));
        }
        return result;
    }
    case WidenRule::CpmGeom: {
        const std::int64_t nvar = askInt(V7P_NUM_CPM_VAR_IN_STATE_GEOM);
        const std::int64_t np = askInt(V7P_NUM_CPM_PARTICLE_IN_GEOM);
        const std::size_t total = nvar > 0 && np > 0 ? static_cast<std::size_t>(nvar * np) : 0;
        std::vector<V7P_VAR> list(Count(nvar));
        if (!list.empty()) ask(V7P_CPM_VAR_LIST_IN_STATE_GEOM, list.data(), list.size() * sizeof(V7P_VAR));
        std::vector<char> values(4 * total + 4, 0);
        const bool result = ask(type, values.data(), values.size());
        for (std::size_t i = 0; i < total; ++i) {
            const bool isInt = zqextract::CpmVarIsInteger(list[i % list.size()].type);
            PutDouble(buf + 8 * i, isInt ? static_cast<double>(IntAt(values, i)) : FloatAt(values, i));
        }
        return result;
    }
    case WidenRule::ByName: {
        const int listType = type == V7P_DES_DATA_IN_STATE ? V7P_DES_ELEM_VAR_LIST_IN_STATE
                             : type == V7P_CPM_STATE_DATA  ? V7P_CPM_VAR_LIST_IN_STATE
                                                           : V7P_CPM_VAR_LIST_IN_STATE_GEOM;
        const std::string wanted = param.var_name ? param.var_name : "";
        for (const V7P_VAR& v : vars(listType)) {
            if (VarName(v) != wanted) continue;
            bool isInt;
            if (type == V7P_DES_DATA_IN_STATE) {
                const int units = v.type % 10;
                if (units != 1 && units != 2) return false;
                isInt = units == 1;
            } else {
                isInt = zqextract::CpmVarIsInteger(v.type);
            }
            const std::size_t n = length(type);
            std::vector<char> narrow(4 * n + 4, 0);
            const bool result = ask(type, narrow.data(), narrow.size());
            zqchain::WidenRecords(isInt ? "i" : "f", narrow.data(), buf, static_cast<long long>(n));
            return result;
        }
        throw V7plotException("var_name error", 2);
    }
    case WidenRule::Domain: {
        // A variable without stored values: the chain writes nothing, so nothing is widened.
        if (param.id_var_multisolver == 201) return ask(type, buf, zqchain::kHostSized);
        char isVector = 0, isScalar = 0, isTensor = 0;
        ask(V7P_MS_VAR_IS_VECTOR, &isVector, 1);
        ask(V7P_MS_VAR_IS_SCALAR, &isScalar, 1);
        ask(V7P_MS_VAR_IS_TENSOR, &isTensor, 1);
        const char* fields = isVector ? "fff" : isScalar ? "f" : isTensor ? "ffffff" : nullptr;
        if (!fields) return false;
        const std::size_t n = length(type);
        std::vector<char> narrow(n * static_cast<std::size_t>(zqchain::NarrowRecordBytes(fields)) + 8, 0);
        const bool result = ask(type, narrow.data(), narrow.size());
        zqchain::WidenRecords(fields, narrow.data(), buf, static_cast<long long>(n));
        return result;
    }
    default: DataTypeError();
    }
}

}  // namespace
