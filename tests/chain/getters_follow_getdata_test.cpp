// Every typed getter, and GetDataLength, against GetData of the same request, for every data type,
// on families of every kind the builders make and on their archives and HDF5 exports: a true answer
// is the getter's records byte for byte (an ISPG archive's values converted to the getter's
// numbers), a false one its empty answer (-1, "error", an empty vector), a refusal the same refusal.
// A getter refuses on its own (code 2, naming itself) only what it cannot answer: an item whose
// records are of another kind, the same for every request of the item; for a getter of one value,
// a request of a counted item whose length (the host's) is not one record; an answer that is not
// whole records of its own (one value for a scalar getter); bytes written where nothing states their
// size.
// A length is the count the catalog names for the request, refused only as GetData refuses (its
// code and text) and only where no count can be given; a true answer writes the records its length
// counts.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/ispg_reader.h>
#include <zqreader/v7plotreader.h>
#include <zqreader/zqda.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <streambuf>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "chain/counting_reader.h"
#include "fixtures/catalog_families.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/user_ids.h"
#include "fixtures/failure.h"
#include "fixtures/stated_answer.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/datatype_names.h"
#include "v7plotreader_cxx/derived/check_file_type.h"
#include "v7plotreader_cxx/derived/processed_data.h"
#include "v7plotreader_cxx/chain/facade.h"
#include "v7plotreader_cxx/extract/item_table.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/reader_access.h"

namespace {

// An answer as a host sees it: the bytes a true GetData wrote, or a getter's value; or the refusal.
struct Seen {
    int outcome = 0;  // 1 true (a getter: answered), 0 false, -1 refused
    int code = 0;
    std::string text;
    std::vector<unsigned char> bytes;
};

template <class F>
Seen Caught(F&& call) {
    Seen s;
    if (const auto failure = zqtest::FailureOf([&] { call(s); })) {
        s.outcome = -1;
        s.code = failure->code;
        s.text = failure->text;
        s.bytes.clear();
    }
    return s;
}

template <class T>
std::vector<unsigned char> BytesOf(const T* values, std::size_t n) {
    const auto* p = reinterpret_cast<const unsigned char*>(values);
    return std::vector<unsigned char>(p, p + n * sizeof(T));
}

// GetData asked twice, into two fills: a byte written with one fill's own value still shows in
// the other.
Seen AskData(V7plotReader& r, V7P_DataType type, const V7P_Parameter& p) {
    constexpr std::size_t kRoom = 1 << 20;
    static std::vector<unsigned char> a(kRoom, 0xA5), b(kRoom, 0x5A);
    bool ok[2] = {false, false};
    Seen s = Caught([&](Seen&) {
        ok[0] = r.GetData(type, reinterpret_cast<char*>(a.data()), p, false);
        ok[1] = r.GetData(type, reinterpret_cast<char*>(b.data()), p, false);
    });
    // Up to the first 4 KiB block both calls left as it was (a true answer leaves no gap), then
    // back to the last byte changed.
    constexpr std::size_t kBlock = 4096;
    static const std::vector<unsigned char> fillA(kBlock, 0xA5), fillB(kBlock, 0x5A);
    std::size_t end = 0;
    while (end < kRoom && (std::memcmp(a.data() + end, fillA.data(), kBlock) != 0 ||
                           std::memcmp(b.data() + end, fillB.data(), kBlock) != 0))
        end += kBlock;
    while (end > 0 && a[end - 1] == 0xA5 && b[end - 1] == 0x5A) --end;
    if (s.outcome == 0) {
        s.outcome = ok[0] ? 1 : 0;
        if (ok[0] != ok[1]) s.text = "two calls answered differently";
        for (std::size_t i = 0; i < end; ++i) s.bytes.push_back(a[i] != 0xA5 ? a[i] : b[i]);
    }
    std::memset(a.data(), 0xA5, end);
    std::memset(b.data(), 0x5A, end);
    return s;
}

enum class Shape { Array, Scalar, Text, Flag, IntOrFlag };

struct Getter {
    const char* name;
    std::size_t width;  // bytes of one record
    Shape shape;
    std::vector<unsigned char> sentinel;  // a scalar's answer to false
    std::function<std::vector<unsigned char>(V7plotReader&, V7P_DataType, const V7P_Parameter&)> ask;
    // The numbers its records are made of: 'i' int, 'q' long long, 'f' float, 'd' double, 'b' a
    // flag; 0 for records of anything else.
    char number = 0;
};

template <class T>
constexpr char NumberOf() {
    return std::is_same<T, int>::value              ? 'i'
           : std::is_same<T, long long>::value      ? 'q'
           : std::is_same<T, float>::value          ? 'f'
           : std::is_same<T, double>::value         ? 'd'
           : std::is_same<T, V7P_Vector>::value     ? 'f'
           : std::is_same<T, V7P_Tensor>::value     ? 'f'
           : std::is_same<T, V7P_VectorDouble>::value ? 'd'
                                                    : 0;
}

template <class T>
Getter ArrayGetter(const char* name,
                   std::vector<T> (V7plotReader::*getter)(V7P_DataType, const V7P_Parameter&)) {
    return {name,
            sizeof(T),
            Shape::Array,
            {},
            [getter](V7plotReader& r, V7P_DataType t, const V7P_Parameter& p) {
                const std::vector<T> v = (r.*getter)(t, p);
                return BytesOf(v.data(), v.size());
            },
            NumberOf<T>()};
}

template <class T>
std::vector<unsigned char> One(T value) {
    return BytesOf(&value, 1);
}

const std::vector<Getter>& Getters() {
    using R = V7plotReader;
    static const std::vector<Getter> getters = {
        {"GetDataInt", 4, Shape::IntOrFlag, One(-1),
         [](R& r, V7P_DataType t, const V7P_Parameter& p) { return One(r.GetDataInt(t, p)); }, 'i'},
        {"GetDataFloat", 4, Shape::Scalar, One(-1.0f),
         [](R& r, V7P_DataType t, const V7P_Parameter& p) { return One(r.GetDataFloat(t, p)); }, 'f'},
        {"GetDataBool", 1, Shape::Flag, One<unsigned char>(0),
         [](R& r, V7P_DataType t, const V7P_Parameter& p) { return One<unsigned char>(r.GetDataBool(t, p)); }, 'b'},
        {"GetDataVector", 12, Shape::Scalar, One(V7P_Vector{{-1.0f, -1.0f, -1.0f}}),
         [](R& r, V7P_DataType t, const V7P_Parameter& p) { return One(r.GetDataVector(t, p)); }},
        {"GetDataString", 1, Shape::Text, {'e', 'r', 'r', 'o', 'r'},
         [](R& r, V7P_DataType t, const V7P_Parameter& p) {
             const std::string s = r.GetDataString(t, p);
             return BytesOf(s.data(), s.size());
         }},
        ArrayGetter<int>("GetDataIntArray", &R::GetDataIntArray),
        ArrayGetter<float>("GetDataFloatArray", &R::GetDataFloatArray),
        ArrayGetter<long long>("GetDataLongLongArray", &R::GetDataLongLongArray),
        ArrayGetter<double>("GetDataDoubleArray", &R::GetDataDoubleArray),
        ArrayGetter<V7P_Vector>("GetDataVectorArray", &R::GetDataVectorArray),
        ArrayGetter<V7P_VectorDouble>("GetDataVectorDoubleArray", &R::GetDataVectorDoubleArray),
        ArrayGetter<V7P_Tensor>("GetDataTensorArray", &R::GetDataTensorArray),
        ArrayGetter<V7P_VAR>("GetDataVarArray", &R::GetDataVarArray),
        ArrayGetter<V7DAT_DATA>("GetDataV7datArray", &R::GetDataV7datArray),
    };
    return getters;
}

// The getters of one record type, by that type.
template <class T>
Getter RecordGetter(const char* name, std::vector<T> (V7plotReader::*getter)(const V7P_Parameter&)) {
    return {name, sizeof(T), Shape::Array, {}, [getter](V7plotReader& r, V7P_DataType, const V7P_Parameter& p) {
                const std::vector<T> v = (r.*getter)(p);
                return BytesOf(v.data(), v.size());
            }};
}

const std::map<int, Getter>& RecordGetters() {
    using R = V7plotReader;
    static const std::map<int, Getter> getters = {
        {V7P_SOLID_CONNECTIVITY_MAT, RecordGetter("GetDataSolidArray", &R::GetDataSolidArray)},
        {V7P_TSHELL_CONNECTIVITY_MAT, RecordGetter("GetDataTshellArray", &R::GetDataTshellArray)},
        {V7P_BEAM_CONNECTIVITY_THIRD_MAT, RecordGetter("GetDataBeamArray", &R::GetDataBeamArray)},
        {V7P_SHELL_CONNECTIVITY_MAT, RecordGetter("GetDataShellArray", &R::GetDataShellArray)},
        {V7P_SPH_NODE_MAT, RecordGetter("GetDataSphArray", &R::GetDataSphArray)},
        {V7P_DES_NODAL_MAT_RADIUS_MASS_INERTIA, RecordGetter("GetDataDesArray", &R::GetDataDesArray)},
        {V7P_MS_SOLID_CONNECTIVITY_MAT_IN_STATE, RecordGetter("GetDataMSSolidArray", &R::GetDataMSSolidArray)},
        {V7P_MS_SHELL_CONNECTIVITY_MAT_IN_STATE, RecordGetter("GetDataMSShellArray", &R::GetDataMSShellArray)},
        {V7P_MS_BEAM_CONNECTIVITY_MAT_IN_STATE, RecordGetter("GetDataMSBeamArray", &R::GetDataMSBeamArray)},
        {INF_SEGMENT_CONNECTIVITY_MAT, RecordGetter("GetDataSegmentArray", &R::GetDataSegmentArray)},
        {V7P_RIGID_BODY_STATE_DATA_IN_RIGID_BODY_MOTION,
         RecordGetter("GetDataRBodyMotionArray", &R::GetDataRBodyMotionArray)},
        {V7P_RIGID_BODY_STATE_DATA_DOUBLE_IN_RIGID_BODY_MOTION,
         RecordGetter("GetDataRBodyMotionDoubleArray", &R::GetDataRBodyMotionDoubleArray)},
        {V7P_SEGMENT_CONNECTIVITY_OF_SURFACE_IN_RIGID_ROAD_SURFACE,
         RecordGetter("GetDataSegmentOfRoadSurfArray", &R::GetDataSegmentOfRoadSurfArray)},
    };
    return getters;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Named(int type) { return std::to_string(type) + " " + zqreader::DataTypeName(type); }

// Values of an ISPG archive's stored type `stored`, or of a getter's number; empty for a type that
// holds no numbers.
std::vector<long double> Values(int stored, const std::vector<unsigned char>& bytes) {
    const auto each = [&](auto zero) {
        std::vector<long double> out(bytes.size() / sizeof zero);
        for (std::size_t i = 0; i < out.size(); ++i) {
            std::memcpy(&zero, bytes.data() + i * sizeof zero, sizeof zero);
            out[i] = static_cast<long double>(zero);
        }
        return out;
    };
    switch (stored) {
    case ZQDA_I1: return each(std::int8_t{});
    case ZQDA_I2:
    case ZQDA_SHORT: return each(std::int16_t{});
    case ZQDA_I4:
    case ZQDA_INT: return each(std::int32_t{});
    case ZQDA_I8:
    case ZQDA_LONG: return each(std::int64_t{});
    case ZQDA_U1: return each(std::uint8_t{});
    case ZQDA_U2:
    case ZQDA_USHORT: return each(std::uint16_t{});
    case ZQDA_U4:
    case ZQDA_UINT: return each(std::uint32_t{});
    case ZQDA_U8:
    case ZQDA_ULONG: return each(std::uint64_t{});
    case ZQDA_R4:
    case ZQDA_FLOAT: return each(float{});
    case ZQDA_R8:
    case ZQDA_DOUBLE: return each(double{});
    default: return {};
    }
}

std::vector<long double> GetterValues(char number, const std::vector<unsigned char>& bytes) {
    switch (number) {
    case 'i': return Values(ZQDA_I4, bytes);
    case 'q': return Values(ZQDA_I8, bytes);
    case 'f': return Values(ZQDA_R4, bytes);
    case 'd': return Values(ZQDA_R8, bytes);
    case 'b': return Values(ZQDA_U1, bytes);
    default: return {};
    }
}

bool IspgItem(V7plotReader& r, V7P_DataType type) {
    return dynamic_cast<V7ISPGReaderImp*>(r.getImp()) != nullptr && type >= V7P_ISPG_VERSION &&
           type <= V7P_ISPG_ELEMENT_DATA;
}

// The archive type an ISPG reader stores `type`'s values as (a single value the reader counts, an
// int); -1 for another reader or item, or a variable the archive does not hold for the request.
int StoredType(V7plotReader& r, V7P_DataType type, const V7P_Parameter& p, const Getter& g) {
    if (!IspgItem(r, type)) return -1;
    const int stored = dynamic_cast<V7ISPGReaderImp*>(r.getImp())->StoredType(type, p);
    return stored >= 0 || g.shape == Shape::Array || g.shape == Shape::Text ? stored : ZQDA_I4;
}

bool Real(int stored) {
    return stored == ZQDA_R4 || stored == ZQDA_R8 || stored == ZQDA_FLOAT || stored == ZQDA_DOUBLE;
}

// Whether `bytes` are what the getter answers: whole records, one value for a scalar.
bool Fits(const Getter& g, long long bytes) {
    switch (g.shape) {
    case Shape::Array: return bytes % static_cast<long long>(g.width) == 0;
    case Shape::Text: return true;
    case Shape::IntOrFlag: return bytes == 4 || bytes == 1;
    default: return bytes == static_cast<long long>(g.width);
    }
}

// What the getter answers for a true GetData that wrote `bytes`.
std::vector<unsigned char> Expected(const Getter& g, const std::vector<unsigned char>& bytes) {
    if (g.shape == Shape::Text) {
        std::size_t n = 0;
        while (n < bytes.size() && bytes[n] != 0) ++n;
        return std::vector<unsigned char>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    }
    if (g.shape == Shape::IntOrFlag && bytes.size() == 1) return One<int>(bytes[0]);
    if (g.shape == Shape::Flag && bytes.size() == 1) return One<unsigned char>(bytes[0] != 0);
    return bytes;
}

// The getter's refusals of its own, and how each is judged.
enum class Own { None, Kind, Count, Stored, Size, Unsized };

Own OwnRefusal(const Getter& g, const Seen& got) {
    if (got.outcome != -1 || got.code != 2 || !Has(got.text, std::string(g.name) + " cannot answer it")) return Own::None;
    if (Has(got.text, "its records are")) return Own::Kind;
    if (Has(got.text, "the request counts")) return Own::Count;
    if (Has(got.text, "the archive stores")) return Own::Stored;
    if (Has(got.text, "is not known")) return Own::Unsized;
    return Own::Size;
}

struct Sweep {
    std::vector<std::string> faults;
    // (an ISPG reader's item, type, getter) -> requests refused as of another kind, and requests
    // answered otherwise. An ISPG reader tells the units of its own items.
    std::map<std::tuple<bool, int, std::string>, std::pair<int, int>> kinds;
    int compared = 0;
    std::set<std::string> answeredTrue;  // getters that answered a true GetData with records

    void Judge(const std::string& where, V7plotReader& r, V7P_DataType type, const V7P_Parameter& p,
               const Seen& data, const Getter& g) {
        const Seen got = Caught([&](Seen& s) { s.bytes = g.ask(r, type, p); });
        ++compared;
        const Own own = OwnRefusal(g, got);
        auto& kind = kinds[{IspgItem(r, type), type, g.name}];
        (own == Own::Kind ? kind.first : kind.second) += 1;
        const auto fault = [&](const std::string& what) {
            faults.push_back(where + " " + Named(type) + " " + g.name + ": " + what);
        };
        if (own == Own::Kind) return;
        if (own == Own::Count) {
            // The count the host is told for the request, and not the one record the getter holds.
            long long n = -1;
            const auto lengthRefused = zqtest::FailureOf([&] { n = r.GetDataLength(type, p); });
            if (lengthRefused || n == 1 || g.shape == Shape::Array || g.shape == Shape::Text ||
                !Has(got.text, ": the request counts " + std::to_string(n) + " records, the getter holds one!"))
                fault("refused a count other than the request's length (" +
                      (lengthRefused ? "refused" : std::to_string(n)) + "): " + got.text);
            return;
        }
        if (own == Own::Stored) {
            // Ints for the getters of ints and flags, reals for those of reals, numbers for numbers.
            const int stored = StoredType(r, type, p, g);
            if (stored >= 0 && g.number != 0 && Real(stored) == (g.number == 'f' || g.number == 'd'))
                fault("refused what the archive stores as its own numbers: " + got.text);
            return;
        }
        if (own == Own::Size) {
            // The bytes a true answer wrote, or, where GetData did not answer, those the reader's
            // length states (the getter's room; the host's length is refused where GetData is).
            long long bytes = data.outcome == 1 ? static_cast<long long>(data.bytes.size()) : -1;
            if (data.outcome != 1) {
                const zqtest::StatedAnswer stated = zqtest::RoomStated(r, type, p);
                bytes = stated.refused ? -1 : stated.bytes;
            }
            if (bytes < 0 || Fits(g, bytes)) fault("refused an answer it can give (" + std::to_string(bytes) + " bytes): " + got.text);
            return;
        }
        if (own == Own::Unsized) {
            if (data.outcome != 1 || data.bytes.empty()) fault("refused as of unknown size: " + got.text);
            return;
        }
        if (data.outcome == -1) {
            if (got.outcome != -1 || got.code != data.code || got.text != data.text)
                fault(got.outcome == -1 ? "refused with code " + std::to_string(got.code) + " \"" + got.text +
                                              "\" where GetData refused with code " + std::to_string(data.code) +
                                              " \"" + data.text + "\""
                                        : "answered where GetData refused with code " + std::to_string(data.code));
            return;
        }
        if (got.outcome == -1) {
            fault("refused with code " + std::to_string(got.code) + " \"" + got.text + "\" where GetData answered " +
                  (data.outcome == 1 ? "true" : "false"));
            return;
        }
        if (data.outcome == 0) {
            const std::vector<unsigned char>& empty = g.shape == Shape::Array ? std::vector<unsigned char>() : g.sentinel;
            if (got.bytes != empty) fault("answered " + std::to_string(got.bytes.size()) + " bytes where GetData false");
            return;
        }
        const int stored = StoredType(r, type, p, g);
        if (stored >= 0 && g.number != 0) {
            // An archive's values, converted one by one to the getter's numbers.
            std::vector<long double> want = Values(stored, data.bytes);
            if (g.number == 'b')
                for (long double& v : want) v = v != 0;
            if (GetterValues(g.number, got.bytes) != want)
                fault("answered other values than the " + std::to_string(want.size()) + " the archive stores");
            else if (!want.empty())
                answeredTrue.insert(g.name);
            return;
        }
        if (!Fits(g, static_cast<long long>(data.bytes.size()))) {
            fault("answered " + std::to_string(got.bytes.size()) + " bytes where GetData wrote " +
                  std::to_string(data.bytes.size()) + ", not its records");
            return;
        }
        if (got.bytes != Expected(g, data.bytes)) {
            fault("answered " + std::to_string(got.bytes.size()) + " bytes other than the " +
                  std::to_string(data.bytes.size()) + " GetData wrote");
            return;
        }
        if (!data.bytes.empty()) answeredTrue.insert(g.name);
    }

    void Request(const std::string& where, V7plotReader& r, V7P_DataType type, const V7P_Parameter& p,
                 const Seen& data) {
        for (const Getter& g : Getters()) Judge(where, r, type, p, data, g);
        const auto record = RecordGetters().find(type);
        if (record != RecordGetters().end()) Judge(where, r, type, p, data, record->second);
    }
};

// Texts of failures go to standard output at the level the sweep asks at: nowhere, here.
class Discard : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

struct Reader {
    std::string label;
    V7plotReader* reader;
    int states;
};

// The readers of one kind over the families: the families themselves ("v7plot", and "v7ispg" for
// the ISPG archive), or the conversions of those that convert.
std::vector<Reader> ReadersOf(const std::string& kind, const zqtest::TempDir& dir,
                              const std::vector<zqchaintest::Family>& families,
                              std::vector<std::unique_ptr<V7plotReader>>& converted) {
    std::vector<Reader> readers;
    for (const zqchaintest::Family& f : families) {
        if (kind == "v7plot") {
            readers.push_back({f.label + "/" + (f.stateOnly ? "v7ispg" : "v7plot"), f.reader.get(), f.states});
            continue;
        }
        if (f.stateOnly) continue;
        const std::string path = dir.file(f.label + "." + kind);
        bool wrote = false;
        const auto failure = zqtest::FailureOf<V7plotException, ZQDAWriterException>([&] {
            wrote = kind == "v7zqda" ? f.reader->WriteZqdaFile(path.c_str(), "")
                                     : f.reader->WriteHdf5File(path.c_str(), false, false, 0.0f);
        });
        if (failure || !wrote) continue;
        converted.push_back(std::make_unique<V7plotReader>(path.c_str(), kind.c_str()));
        readers.push_back({f.label + "/" + kind, converted.back().get(), f.states});
    }
    return readers;
}

void SweepEveryType(const std::vector<Reader>& readers, Sweep& sweep) {
    const std::vector<V7P_Parameter> bases = zqchaintest::Bases();
    Discard discard;
    std::streambuf* console = std::cout.rdbuf(&discard);
    for (const Reader& reader : readers) {
        V7plotReader& r = *reader.reader;
        r.SetMessageLevel(V7P_MESSAGE_NORMAL);
        r.SetMessageCallback([](const char*, float) {});
        for (int t = 0; t < zqreader::kDataTypeCount; ++t) {
            const auto type = static_cast<V7P_DataType>(t);
            // The default request, the first request that answers true, that one for a part, at the
            // last state and for the first id alone (one record of an item an id range cuts).
            std::vector<V7P_Parameter> requests{bases[0]};
            std::vector<Seen> answers{AskData(r, type, bases[0])};
            for (std::size_t b = answers[0].outcome == 1 ? bases.size() : 1; b < bases.size(); ++b) {
                Seen data = AskData(r, type, bases[b]);
                if (data.outcome != 1) continue;
                requests.push_back(bases[b]);
                answers.push_back(std::move(data));
                break;
            }
            std::vector<V7P_Parameter> more(3, requests.back());
            more[0].ipart = 0;
            more[1].ist = reader.states - 1;
            more[2].idmin = more[2].idmax = 0;
            for (const V7P_Parameter& p : more) {
                requests.push_back(p);
                answers.push_back(AskData(r, type, p));
            }
            for (std::size_t k = 0; k < requests.size(); ++k) {
                if (!answers[k].text.empty() && answers[k].outcome != -1) {
                    sweep.faults.push_back(reader.label + " " + Named(t) + ": GetData " + answers[k].text);
                    continue;
                }
                sweep.Request(reader.label, r, type, requests[k], answers[k]);
            }
        }
    }
    std::cout.rdbuf(console);
    // A refusal of another kind is the item's, whatever the request.
    for (const auto& [key, counts] : sweep.kinds)
        if (counts.first > 0 && counts.second > 0)
            sweep.faults.push_back(Named(std::get<1>(key)) + " " + std::get<2>(key) + ": refused as of another kind " +
                                   std::to_string(counts.first) + " times, not " + std::to_string(counts.second) +
                                   " times");
}

std::string Listed(const std::vector<std::string>& faults) {
    std::string all;
    for (std::size_t i = 0; i < faults.size() && i < 200; ++i) all += faults[i] + "\n";
    return std::to_string(faults.size()) + " faults, the first:\n" + all;
}

// The families of the sweeps: those of every kind, and families with user ids, which the archive
// writer reads: solids, shells and beams, one mesh and two.
std::vector<zqchaintest::Family> SweptFamilies(const zqtest::TempDir& dir) {
    std::vector<zqchaintest::Family> families = zqchaintest::Families(dir);
    for (const bool adaptive : {false, true}) {
        zqtest::PlotFamilySpec spec;
        spec.mesh.numTshells = spec.mesh.numTshellMats = 0;
        spec.mesh.userNumbers = zqtest::SequentialUserIds(spec.mesh);
        if (adaptive) {
            spec.mesh.numStates = 2;
            spec.adaptiveMeshes.push_back(spec.mesh);
            spec.adaptiveMeshes[0].numNodes += 4;
            spec.adaptiveMeshes[0].numShells += 2;
            spec.adaptiveMeshes[0].userNumbers = zqtest::SequentialUserIds(spec.adaptiveMeshes[0]);
        }
        const std::string label = adaptive ? "ids-adaptive" : "ids";
        zqtest::WritePlotFamily(spec, dir.file(label));
        families.push_back({label, std::make_unique<V7plotReader>(dir.file(label).c_str(), "v7plot"),
                            adaptive ? 4 : spec.mesh.numStates, adaptive, false, dir.file(label)});
    }
    return families;
}

// The swept families in a folder of their own and the readers of one kind over them.
struct SweptReaders {
    zqtest::TempDir dir;
    std::vector<zqchaintest::Family> families;
    std::vector<std::unique_ptr<V7plotReader>> converted;
    std::vector<Reader> readers;
    SweptReaders(const char* name, const std::string& kind)
        : dir{name}, families(SweptFamilies(dir)), readers(ReadersOf(kind, dir, families, converted)) {}
};

class GettersFollowGetData : public testing::TestWithParam<const char*> {};

TEST_P(GettersFollowGetData, EveryTypeOnEveryFamily) {
    const SweptReaders swept("getters-follow", GetParam());
    const std::vector<Reader>& readers = swept.readers;
    ASSERT_FALSE(readers.empty());
    Sweep sweep;
    SweepEveryType(readers, sweep);
    EXPECT_GT(sweep.compared, zqreader::kDataTypeCount);
    // Every getter answers records somewhere: the plot families hold every record kind but a
    // multisolver domain of beams; each conversion holds node vectors, tensors, ids and texts.
    std::vector<std::string> answering;
    if (std::string(GetParam()) == "v7plot") {
        for (const Getter& g : Getters()) answering.push_back(g.name);
        for (const auto& [type, g] : RecordGetters())
            if (type != V7P_MS_BEAM_CONNECTIVITY_MAT_IN_STATE) answering.push_back(g.name);
    } else {
        answering = {"GetDataInt", "GetDataFloat", "GetDataString", "GetDataIntArray", "GetDataFloatArray",
                     "GetDataVectorArray", "GetDataTensorArray", "GetDataSolidArray", "GetDataShellArray"};
    }
    for (const std::string& name : answering) EXPECT_TRUE(sweep.answeredTrue.count(name)) << name;
    EXPECT_TRUE(sweep.faults.empty()) << Listed(sweep.faults);
}

INSTANTIATE_TEST_SUITE_P(Readers, GettersFollowGetData, testing::Values("v7plot", "v7zqda", "v7hdf5"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A getter of one value is GetData into one record: a request that counts one record answers it,
// on every reader (the model's one thick shell; on the plot reader, an id range of one node); a
// request of several, or the whole model's nodes, is refused with the count the host's length
// gives, before the item is asked.
TEST(GettersOfOneValue, OneRecordOfACountedItemIsItsValue) {
    zqtest::TempDir dir{"one-record"};
    zqtest::PlotFamilySpec spec;
    ASSERT_EQ(spec.mesh.numTshells, 1);
    spec.mesh.userNumbers = zqtest::SequentialUserIds(spec.mesh);
    // Node ids that no index equals: 1000, 1007, 1014, ...; the thick shell's id 77.
    for (int n = 0; n < spec.mesh.numNodes; ++n) spec.mesh.userNumbers[10 + n] = 1000 + 7 * n;
    spec.mesh.userNumbers.back() = 77;
    const std::string base = dir.file("plot");
    zqtest::WritePlotFamily(spec, base);
    const int nodes = spec.mesh.numNodes;
    ASSERT_GT(nodes, 4);

    CountingReader* counting = new CountingReader(new V7plotReaderImpRaw(base, zqextract::PlotItems()));
    V7plotReader plot = V7plotReaderAccess::Make(
        std::make_shared<V7plotReaderFacade>(new V7plotReaderProcessedData(new V7plotReaderCheckFileType(counting))));
    V7plotReader source(base.c_str(), "v7plot");
    ASSERT_TRUE(source.WriteZqdaFile(dir.file("arch").c_str(), ""));
    ASSERT_TRUE(source.WriteHdf5File(dir.file("plot.h5").c_str(), false, false, 0.0f));
    V7plotReader zqda(dir.file("arch").c_str(), "v7zqda"), hdf5(dir.file("plot.h5").c_str(), "v7hdf5");

    V7P_Parameter whole;
    whole.ist = 1;
    const auto range = [&](int first, int last) {
        V7P_Parameter p = whole;
        p.idmin = first;
        p.idmax = last;
        return p;
    };
    const auto refusedWith = [](const char* item, const char* getter, long long records,
                                const std::function<void()>& ask) {
        return zqtest::FailsWith(ask, 2,
                                 std::string(item) + ": " + getter + " cannot answer it: the request counts " +
                                     std::to_string(records) + " records, the getter holds one!");
    };
    for (V7plotReader* r : {&plot, &zqda, &hdf5}) {
        SCOPED_TRACE(r == &plot ? "v7plot" : r == &zqda ? "v7zqda" : "v7hdf5");
        r->SetMessageLevel(V7P_MESSAGE_NORMAL);
        r->SetMessageCallback([](const char*, float) {});
        // The thick shell's records, whole model: one each.
        ASSERT_EQ(r->GetDataLength(V7P_TSHELL_IDS, whole), 1);
        EXPECT_EQ(r->GetDataInt(V7P_TSHELL_IDS, whole), 77);
        // A tensor measure is the plot reader's alone.
        std::vector<V7P_DataType> items{V7P_TSHELL_EFFECTIVE_PLASTIC_STRAIN};
        if (r == &plot) items.push_back(V7P_TSHELL_MAX_PRINCIPAL_STRAIN);
        for (const V7P_DataType item : items) {
            V7P_Parameter p = whole;
            p.ipt = 0;
            const std::vector<float> one = r->GetDataFloatArray(item, p);
            ASSERT_EQ(one.size(), 1u);
            const float value = r->GetDataFloat(item, p);
            EXPECT_EQ(std::memcmp(&value, &one[0], sizeof value), 0) << zqreader::DataTypeName(item);
        }
        // The whole model's nodes: refused with their count, the item never asked.
        if (r == &plot) counting->asked.clear();
        ASSERT_EQ(r->GetDataLength(V7P_NODE_COORDINATES, whole), nodes);
        EXPECT_TRUE(refusedWith("V7P_NODE_COORDINATES", "GetDataVector", nodes,
                                [&] { r->GetDataVector(V7P_NODE_COORDINATES, whole); }));
        EXPECT_TRUE(refusedWith("V7P_NODE_IDS", "GetDataInt", nodes, [&] { r->GetDataInt(V7P_NODE_IDS, whole); }));
        if (r == &plot) {
            EXPECT_EQ(counting->asked[V7P_NODE_COORDINATES], 0);
            EXPECT_EQ(counting->asked[V7P_NODE_IDS], 0);
        }
    }
    // An id range of the plot reader: one node answers its vector and id; three are refused.
    const std::vector<V7P_Vector> all = plot.GetDataVectorArray(V7P_NODE_COORDINATES, whole);
    ASSERT_EQ(all.size(), static_cast<std::size_t>(nodes));
    for (const int node : {0, 3, nodes - 1}) {
        SCOPED_TRACE("node " + std::to_string(node));
        ASSERT_EQ(plot.GetDataLength(V7P_NODE_COORDINATES, range(node, node)), 1);
        const V7P_Vector v = plot.GetDataVector(V7P_NODE_COORDINATES, range(node, node));
        EXPECT_EQ(std::memcmp(&v, &all[node], sizeof v), 0);
        EXPECT_EQ(plot.GetDataInt(V7P_NODE_IDS, range(node, node)), 1000 + 7 * node);
    }
    counting->asked.clear();
    EXPECT_TRUE(refusedWith("V7P_NODE_COORDINATES", "GetDataVector", 3,
                            [&] { plot.GetDataVector(V7P_NODE_COORDINATES, range(1, 3)); }));
    EXPECT_TRUE(refusedWith("V7P_NODE_IDS", "GetDataInt", 3, [&] { plot.GetDataInt(V7P_NODE_IDS, range(1, 3)); }));
    EXPECT_EQ(counting->asked[V7P_NODE_COORDINATES], 0);
    EXPECT_EQ(counting->asked[V7P_NODE_IDS], 0);
}

// What the catalog's length column asks of the reader for a request: the answer of the row's
// count type, asked as a host asks it (GetData into a zeroed 8-byte count, a 4-byte count filling
// its low half), or the documented combination of several counts. None where a count refuses the
// request; 0 for an item of one value, 80 for a text.
struct CountAnswer {
    bool refused = false;
    long long n = 0;
};

CountAnswer CountOf(V7plotReader& r, const zqreader::DataTypeRow& row, int type, const V7P_Parameter& p) {
    CountAnswer out;
    const auto ask = [&](int countType) {
        long long n = 0;
        if (zqtest::FailureOf<V7plotException, ZQDAWriterException, V7ISPGReaderException>([&] {
                r.GetData(static_cast<V7P_DataType>(countType), reinterpret_cast<char*>(&n), p, false);
            }))
            out.refused = true;
        return n;
    };
    if (row.length == zqreader::LEN_NONE) return out;
    if (row.length == zqreader::LEN_TEXT) {
        out.n = 80;
        return out;
    }
    if (row.length >= 0) {
        out.n = ask(row.length);
        return out;
    }
    // The catalog's LEN_RULE rows, as doc/datatypes.md states each.
    switch (type) {
    case V7P_ALL_DELETION:
        out.n = ask(V7P_NUM_SOLID) + ask(V7P_NUM_TSHELL) + ask(V7P_NUM_SHELL) + ask(V7P_NUM_BEAM);
        break;
    case V7P_MS_ELEMENT_CONNECTIVITY_SHELL: out.n = ask(V7P_MS_NUM_TRIA) + ask(V7P_MS_NUM_QUAD); break;
    case V7P_MS_PARTS_LIST: out.n = 2 * ask(V7P_MS_NUMBER_OF_PARTS); break;
    case V7P_MS_DOMAIN_NODE_IDS:
        out.n = ask(V7P_MS_DOMAIN_IS_FOLLOW_SURFACE_METHOD) ? ask(V7P_MS_DOMAIN_NUM_NODE_ON_SURFACE)
                                                             : ask(V7P_MS_DOMAIN_NUM_NODE);
        break;
    case V7P_MS_DOMAIN_NODE_IDS_IN_STATE:
        out.n = ask(V7P_MS_DOMAIN_IS_FOLLOW_SURFACE_METHOD) ? ask(V7P_MS_DOMAIN_NUM_NODE_ON_SURFACE_IN_STATE)
                                                             : ask(V7P_MS_DOMAIN_NUM_NODE_IN_STATE);
        break;
    case V7P_MS_ARRAY_ENERGY_GROUP_NODES: out.n = ask(V7P_MS_NUMBER_OF_ENERGY_GROUPS) + 1; break;
    case INF_FRINGE_LABEL_LIST: out.n = ask(INF_NUM_FRINGE_LABEL) * ask(INF_NUM_FRINGE_LABEL_8CHARACTERS); break;
    default: ADD_FAILURE() << "a LEN_RULE row the sweep has no rule for: " << type;
    }
    return out;
}

// GetDataLength of a request, judged against the count the catalog names for it and GetData of the
// same request. A length is refused only as GetData refuses the request (its code and text), and
// then only for a type the catalog does not hold, a part named for an item whose catalog row cuts
// no record, or a request its count refuses; a selector GetData alone needs (ipt, ihv) never
// refuses it. Else it is 0 for an item of one value and the count for a counted item, or, where
// GetData answers true, the records that answer writes (fewer where the file holds fewer: 0).
// The ISPG archive's items are sized by its own table (IspgReaderAnswersItsOwnTable).
struct LengthSweep {
    std::vector<std::string> faults;
    int refused = 0;   // requests GetData refused
    int counted = 0;   // of those, requests whose length answered a count
    int answered = 0;  // requests GetData answered true with records

    void Judge(const std::string& where, V7plotReader& r, int type, const V7P_Parameter& p, const Seen& data) {
        const auto t = static_cast<V7P_DataType>(type);
        long long length = -1;
        const auto failure = zqtest::FailureOf<V7plotException, ZQDAWriterException, V7ISPGReaderException>(
            [&] { length = r.GetDataLength(t, p); });
        const auto fault = [&](const std::string& what) {
            faults.push_back(where + " " + std::to_string(type) + " " + zqreader::DataTypeName(type) + " " +
                             Request(p) + ": " + what);
        };
        if (data.outcome == -1) ++refused;
        const zqreader::DataTypeRow* row = zqreader::CatalogRow(type);
        const bool ispgTable = dynamic_cast<V7ISPGReaderImp*>(r.getImp()) != nullptr ||
                               (type >= V7P_V7ISPG_FILE_NAME && type <= V7P_ISPG_ELEMENT_DATA);
        const bool part = p.ipart >= 0 || p.ipart_user >= 0 || !p.ipart_set.empty();
        const bool partless = row != nullptr && row->cut == zqreader::Cut::Refuse;
        // Refused, whatever the count: an unknown type; a part of an item that takes none.
        const bool noCount = row == nullptr || (!ispgTable && part && partless);
        CountAnswer count;
        if (row != nullptr && !ispgTable) count = CountOf(r, *row, type, p);
        if (failure) {
            if (data.outcome != -1)
                fault("length refused with code " + std::to_string(failure->code) + " \"" + failure->text +
                      "\" where GetData answered " + (data.outcome == 1 ? "true" : "false"));
            else if (failure->code != data.code || failure->text != data.text)
                fault("length refused with code " + std::to_string(failure->code) + " \"" + failure->text +
                      "\" where GetData refused with code " + std::to_string(data.code) + " \"" + data.text + "\"");
            if (!noCount && !ispgTable && !count.refused)
                fault("length refused (\"" + failure->text + "\") where its count answers " + std::to_string(count.n));
            // What selects within a record has no part in the count: the request without it, or
            // with its first values, is refused too.
            for (const int selector : {-1, 0}) {
                V7P_Parameter q(p);
                q.ipt = q.ihv = q.icomp = selector;
                long long n = -1;
                if (!zqtest::FailureOf<V7plotException, ZQDAWriterException, V7ISPGReaderException>(
                        [&] { n = r.GetDataLength(t, q); }))
                    fault("length refused (\"" + failure->text + "\") but answered " + std::to_string(n) +
                          " with ipt, ihv and icomp " + std::to_string(selector));
            }
            return;
        }
        if (noCount && data.outcome == -1) {
            fault("length " + std::to_string(length) + " where no count can be given: GetData refused with code " +
                  std::to_string(data.code) + " \"" + data.text + "\"");
            return;
        }
        if (data.outcome == -1) ++counted;
        if (!ispgTable && row != nullptr) {
            if (row->length == zqreader::LEN_NONE && length != 0)
                fault("an item of one value answered length " + std::to_string(length));
            else if (count.refused && data.outcome == -1)
                fault("length " + std::to_string(length) + " where its count and GetData refuse the request");
            else if (count.refused && data.outcome == 0 && length != 0)
                fault("length " + std::to_string(length) + " of a false answer whose count refuses the request");
            else if (!count.refused && length != count.n && !(data.outcome == 1 && length == 0 && data.bytes.empty()))
                fault("length " + std::to_string(length) + " where its count answers " + std::to_string(count.n) +
                      " and GetData " + (data.outcome == 1 ? "wrote " + std::to_string(data.bytes.size()) + " bytes"
                                                           : data.outcome == 0 ? std::string("answered false")
                                                                               : "refused with code " +
                                                                                     std::to_string(data.code)));
        }
        if (data.outcome != 1) return;
        // The records the length counts, of the width the catalog documents.
        const zqtest::StatedAnswer stated = zqtest::StateOf(r, t, p);
        if (stated.bytes >= 0 && stated.bytes != static_cast<long long>(data.bytes.size()))
            fault("true with " + std::to_string(data.bytes.size()) + " bytes where its length " +
                  std::to_string(length) + " states " + std::to_string(stated.bytes));
        if (!data.bytes.empty()) ++answered;
    }

    // The fields of a request that are not a default request's.
    static std::string Request(const V7P_Parameter& p) {
        const V7P_Parameter d;
        std::string out = "ist=" + std::to_string(p.ist);
        const std::pair<const char*, int V7P_Parameter::*> fields[] = {
            {"ipt", &V7P_Parameter::ipt},           {"ipart", &V7P_Parameter::ipart},
            {"ipart_user", &V7P_Parameter::ipart_user}, {"ihv", &V7P_Parameter::ihv},
            {"iuser", &V7P_Parameter::iuser},       {"ides", &V7P_Parameter::ides},
            {"ifieldpoint", &V7P_Parameter::ifieldpoint}, {"index_multisolver", &V7P_Parameter::index_multisolver},
        };
        for (const auto& [name, field] : fields)
            if (p.*field != d.*field) out += std::string(" ") + name + "=" + std::to_string(p.*field);
        if (!p.ipart_set.empty()) out += " ipart_set";
        if (p.HasVarName()) out += std::string(" var_name=") + p.var_name;
        return out;
    }
};

// The requests of a type the length is judged on beyond the bases: the first base that answers
// (the default request where none does) at the last state and past it, for parts of each class
// (a part of a class the item's has no element in among them) and a set of two, at integration
// points and history variables inside and past what the families hold.
std::vector<V7P_Parameter> Varied(const V7P_Parameter& base, int states) {
    std::vector<V7P_Parameter> out;
    const auto add = [&](auto change) {
        out.push_back(base);
        change(out.back());
    };
    add([&](V7P_Parameter& p) { p.ist = states - 1; });
    add([&](V7P_Parameter& p) { p.ist = states; });
    for (int part = 0; part < 4; ++part) add([&](V7P_Parameter& p) { p.ipart = part; });
    add([&](V7P_Parameter& p) { p.ipart = 1; p.ipt = 0; p.ihv = 0; });
    add([&](V7P_Parameter& p) { p.ipart_set = {1, 2}; });
    for (int point : {0, 1, 5}) add([&](V7P_Parameter& p) { p.ipt = point; });
    for (int history : {0, 1, 9}) add([&](V7P_Parameter& p) { p.ipt = 0; p.ihv = history; });
    return out;
}

// Each reader kind's sweep runs in two halves (every other family each), so that no one test
// holds a core for minutes under the sanitizers.
class LengthFollowsGetData : public testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(LengthFollowsGetData, EveryTypeOnEveryFamily) {
    const auto [kind, half] = GetParam();
    const SweptReaders swept("length-follows", kind);
    const std::vector<Reader>& readers = swept.readers;
    ASSERT_GT(readers.size(), 1u);
    const std::vector<V7P_Parameter> bases = zqchaintest::Bases();
    LengthSweep sweep;
    Discard discard;
    std::streambuf* console = std::cout.rdbuf(&discard);
    for (std::size_t i = static_cast<std::size_t>(half); i < readers.size(); i += 2) {
        const Reader& reader = readers[i];
        V7plotReader& r = *reader.reader;
        r.SetMessageLevel(V7P_MESSAGE_NORMAL);
        r.SetMessageCallback([](const char*, float) {});
        // Every catalog type, and values the catalog does not hold.
        std::vector<int> types{-1, zqreader::kDataTypeCount, 100000};
        for (int t = 0; t < zqreader::kDataTypeCount; ++t) types.push_back(t);
        for (int t : types) {
            const auto type = static_cast<V7P_DataType>(t);
            // The bases up to the first that answers, then that one varied.
            const V7P_Parameter* answering = nullptr;
            for (std::size_t b = 0; b < bases.size() && answering == nullptr; ++b) {
                const Seen data = AskData(r, type, bases[b]);
                sweep.Judge(reader.label, r, t, bases[b], data);
                if (data.outcome == 1) answering = &bases[b];
            }
            for (const V7P_Parameter& p : Varied(answering != nullptr ? *answering : bases[0], reader.states))
                sweep.Judge(reader.label, r, t, p, AskData(r, type, p));
        }
    }
    std::cout.rdbuf(console);
    EXPECT_GT(sweep.refused, zqreader::kDataTypeCount);
    EXPECT_GT(sweep.counted, 0);
    EXPECT_LT(sweep.counted, sweep.refused);
    EXPECT_GT(sweep.answered, zqreader::kDataTypeCount);
    EXPECT_TRUE(sweep.faults.empty()) << Listed(sweep.faults);
}

INSTANTIATE_TEST_SUITE_P(Readers, LengthFollowsGetData,
                         testing::Combine(testing::Values("v7plot", "v7zqda", "v7hdf5"), testing::Values(0, 1)),
                         [](const testing::TestParamInfo<std::tuple<const char*, int>>& info) {
                             return std::string(std::get<0>(info.param)) + "_half" +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace
