#include <zqreader/exceptions.h>
#include <zqreader/readerimp.h>
#include <zqreader/tool.h>
#include <zqreader/v7plotreader.h>

#include "v7plotreader_cxx/answer_room.h"
#include "v7plotreader_cxx/companion.h"
#include "platform/wide_path.h"
#include "v7plotreader_cxx/files_behind.h"
#include "v7plotreader_cxx/front_refusal.h"
#include "v7plotreader_cxx/core/block_pass.h"
#include "v7plotreader_cxx/core/checked_count.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/messages.h"
#include "v7plotreader_cxx/reader_access.h"
#include "v7plotreader_cxx/core/reader_seams.h"
#include "v7plotreader_cxx/core/written_size.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>
#include <iostream>
#include <new>
#include <stdexcept>
#include <optional>
#include <string>

namespace {

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// Recursive because a host's message callback, called inside a request's or a write's turn, may ask the reader.
std::shared_ptr<std::recursive_mutex> NewTurn() { return std::make_shared<std::recursive_mutex>(); }

// Failures of the decorator chain, turned into what the host receives at a message level.

void MapRaw(const V7plotExceptionRaw& e, int level, std::ostream& console) {
    if (level == V7P_MESSAGE_NONE) throw V7plotException("", e.GetCode());
    console << std::endl << e.what() << std::endl;
    throw V7plotException(e.what(), e.GetCode());
}

// Returns (the failure is swallowed) only at a level outside 0..2.
template <class Wrapped>
void MapWrapped(const Wrapped& e, int level, const char* verboseHeading, std::ostream& console, int* swallowed) {
    switch (level) {
    case V7P_MESSAGE_NONE: throw V7plotException("", e.GetCode());
    case V7P_MESSAGE_NORMAL:
        console << std::endl
                << "The raw error(more detail use V7P_MESSAGE_VERBOSE): \n"
                << e.GetTraceback() << std::endl;
        throw V7plotException(e.GetTraceback(), e.GetCode());
    case V7P_MESSAGE_VERBOSE:
        console << std::endl << verboseHeading << e.what() << std::endl;
        throw V7plotException(e.what(), e.GetCode());
    default: *swallowed = e.GetCode(); return;
    }
}

constexpr const char* kProcessHeading = "The current variable depends on other variables: \n";
constexpr const char* kSinglePartHeading =
    "The extracting by part for the current variable depends on other variable: \n";
constexpr const char* kMultiPartHeading =
    "The extracting by part set for the current variable depends on other variables: \n";

// Runs a request of the chain; nothing when a wrapped failure is swallowed at this level, its code
// in `swallowed`.
template <class Request>
auto CallMapped(int level, Request&& request, int* swallowed = nullptr) -> std::optional<decltype(request())> {
    std::ostream& console = zqreader::Console();
    int code = 0;
    try {
        return request();
    } catch (const V7plotExceptionRaw& e) {
        MapRaw(e, level, console);
    } catch (const V7plotExceptionProcess& e) {
        MapWrapped(e, level, kProcessHeading, console, &code);
    } catch (const V7plotExceptionSinglePart& e) {
        MapWrapped(e, level, kSinglePartHeading, console, &code);
    } catch (const V7plotExceptionMultiPart& e) {
        MapWrapped(e, level, kMultiPartHeading, console, &code);
    }
    if (swallowed != nullptr) *swallowed = code;
    return std::nullopt;
}

// An allocation that fails on the way is refused with the reader's damage code, never handed to
// the host. Every count is bounded by the files before it sizes room, so a refused allocation
// says the process lacks memory; a size past any the library can make says the count is damaged.
[[noreturn]] void RefuseAllocation(V7P_DataType type, const std::string& kind, int level) {
    zqreader::ThrowFrontFailure(type, "the process lacks the memory the answer needs!", zqreader::DamageCode(kind),
                                level);
}
[[noreturn]] void RefuseSize(V7P_DataType type, const std::string& kind, int level) {
    zqreader::ThrowFrontFailure(type, "the answer needs more memory than the process can give: the file is damaged!",
                                zqreader::DamageCode(kind), level);
}

// Each reader refuses room its files cannot fill with its own code for data the files do not
// hold. One stored byte answers at most a few; an HDF5 file may be deflated.
constexpr long long kExpansion = zqreader::kPlotAnswerExpansion;

std::shared_ptr<const zqreader::FilesBehind> FilesOf(const std::string& path, int code,
                                                     long long expansion = kExpansion) {
    return std::make_shared<const zqreader::FilesBehind>(path, code, expansion);
}

std::string Narrow(const std::wstring& path) { return zqplatform::WideToUtf8(path).value_or(std::string()); }

// The readers take a path in either form; the files behind them are named in UTF-8.
std::string Utf8(const std::string& path) { return path; }
std::string Utf8(const std::wstring& path) { return Narrow(path); }
std::optional<std::string> CompanionPath(V7plotReaderImp& imp, const std::string&) { return QueryCompanionPath(imp); }
std::optional<std::wstring> CompanionPath(V7plotReaderImp& imp, const std::wstring&) {
    return QueryCompanionPathW(imp);
}
std::unique_ptr<V7plotReaderImp> ZqdaReader(const std::string& path) { return CreateZqdaReader(path.c_str()); }
std::unique_ptr<V7plotReaderImp> ZqdaReader(const std::wstring& path) { return CreateZqdaReader(path); }

}  // namespace

template <class Path>
void V7plotReaderAccess::Open(V7plotReader& reader, const Path& where) {
    reader.pathChar_ = static_cast<int>(sizeof(typename Path::value_type));
    using Opener = void (*)(V7plotReader&, const Path&);
    struct Kind {
        const char* name;
        Opener open;
    };
    static const Kind kinds[] = {
        {"v7plot",
         [](V7plotReader& r, const Path& at) {
             BuiltReader chain = CreateV7plotReaderChain(at.c_str());
             if (const auto companion = CompanionPath(*chain.reader, at)) {
                 r.companion_ = CreateIspgReader(*companion);
                 r.companionBehind_ = FilesOf(Utf8(*companion), 10);
             }
             r.imp_ = std::move(chain.reader);
             r.requests_ = std::shared_ptr<zqreader::RequestReader>(r.imp_, chain.requests);
             r.closeEnds_ = true;
             r.behind_ = FilesOf(Utf8(at), 4);
         }},
        {"v7zqda",
         [](V7plotReader& r, const Path& at) {
             r.imp_ = ZqdaReader(at);
             r.behind_ = FilesOf(Utf8(at), 10);
         }},
        {"v7hdf5",
         [](V7plotReader& r, const Path& at) {
             // A text that has no UTF-8 form gives an empty path, which fails to open.
             const std::string utf8 = Utf8(at);
             r.imp_ = CreateHdf5Reader(utf8.c_str());
             r.behind_ = FilesOf(utf8, 2, kExpansion * zqreader::kDeflateLimit);
         }},
        {"v7ispg",
         [](V7plotReader& r, const Path& at) {
             r.imp_ = CreateIspgReader(at);
             r.behind_ = FilesOf(Utf8(at), 10);
         }},
        {"v7iga", [](V7plotReader&, const Path&) { throw V7plotException("Undefined file type!", 2); }},
    };
    for (const Kind& kind : kinds)
        if (reader.kind_ == kind.name) return kind.open(reader, where);
}

V7plotReader::V7plotReader(const char* path, const char* type) : turn_(NewTurn()) {
    const zqreader::MessageScope messages(V7plotReaderAccess::Messages(*this));
    kind_ = OrEmpty(type);
    V7plotReaderAccess::Open(*this, std::string(OrEmpty(path)));
}

V7plotReader::V7plotReader(const wchar_t* path, const char* type) : turn_(NewTurn()) {
    const zqreader::MessageScope messages(V7plotReaderAccess::Messages(*this));
    kind_ = OrEmpty(type);
    V7plotReaderAccess::Open(*this, std::wstring(path != nullptr ? path : L""));
}

V7plotReader::V7plotReader(std::shared_ptr<V7plotReaderImp> imp, std::shared_ptr<V7plotReaderImp> companion)
    : imp_(std::move(imp)), companion_(std::move(companion)), turn_(NewTurn()) {}

V7plotReader::V7plotReader(const V7plotReader& other) = default;

V7plotReader& V7plotReader::operator=(const V7plotReader& other) = default;

V7plotReader::~V7plotReader() = default;

V7plotReader::Turn::Turn(std::recursive_mutex& reader, bool library) : reader_(reader), library_(library) {
    if (library_) TakeHdf5Library();
}

V7plotReader::Turn::~Turn() {
    if (library_) ReleaseHdf5Library();
}

V7plotReader::Turn V7plotReader::TakeTurn() const { return Turn(*turn_, kind_ == "v7hdf5"); }

V7plotReaderImp& V7plotReader::Target(V7P_DataType type) const {
    if (companion_ && zqreader::IsIspgType(type)) return *companion_;
    if (!imp_) throw V7plotException("Undefined file type!", 2);
    // Past Close the plot reader holds no family: what it would read there is not the file's.
    if (*closed_) zqreader::ThrowFrontRefusal(type, "V7plotReader has been closed!", 4, messageLevel_);
    return *imp_;
}

const zqreader::FilesBehind& V7plotReader::Behind(V7P_DataType type) const {
    static const zqreader::FilesBehind unknown;
    const auto& behind = companion_ && zqreader::IsIspgType(type) ? companionBehind_ : behind_;
    return behind ? *behind : unknown;
}

template <class Ask>
bool V7plotReaderAccess::Answer(V7plotReader& reader, V7P_DataType type, char* buffer, const V7P_Parameter& sized,
                                bool wantDouble, Ask ask) {
    const auto turn = reader.TakeTurn();
    return AnswerInTurn(reader, type, buffer, sized, wantDouble, ask);
}

template <class Ask>
bool V7plotReaderAccess::AnswerInTurn(V7plotReader& reader, V7P_DataType type, char* buffer, const V7P_Parameter& sized,
                                      bool wantDouble, Ask ask, zqreader::BlockPass* pass) {
    // Refused before routing, so that no reader (the companion included) writes through it; the
    // archive readers refuse it themselves, with their own text and code.
    if (buffer == nullptr) {
        const bool ispg = reader.companion_ && zqreader::IsIspgType(type);
        const V7plotReaderImp* target = ispg ? reader.companion_.get() : reader.imp_.get();
        if (target == nullptr || !RefusesNullBuffer(*target))
            zqreader::ThrowFrontRefusal(type, "the buffer is null!", 3, reader.messageLevel_);
    }
    return AnswerPlaced(
        reader, type, sized, wantDouble, pass, [&](const zqreader::AnswerRoom&) { return buffer; },
        [&](V7plotReaderImp& target, char*) { return ask(target); });
}

template <class Place, class Ask>
bool V7plotReaderAccess::AnswerPlaced(V7plotReader& reader, V7P_DataType type, const V7P_Parameter& sized,
                                      bool wantDouble, zqreader::BlockPass* pass, Place place, Ask ask) {
    const zqreader::MessageScope messages(Messages(reader));
    V7plotReaderImp& target = reader.Target(type);
    const std::string kind = KindAsked(reader, type);
    const int level = reader.messageLevel_;
    try {
        // An answer the reader asks of itself into a buffer of its own is held as this request is.
        const zqreader::FrontHeldRule held(kind, Messages(reader), reader.pathChar_);
        const zqcommon::HeldRuleScope holding(&held);
        // Every request has its room before the reader is asked: the bytes its length gives, of
        // the width asked.
        const zqreader::AnswerRoom room = SizeInTurn(reader, target, type, sized, wantDouble);
        char* const buffer = place(room);
        const std::exception_ptr& lengthRefused = room.lengthRefused;
        // A pick kept for a later walk fills exactly what the pass expects: only the room.
        if (pass != nullptr && pass->Expected() != 0 && static_cast<long long>(pass->Expected()) != room.room)
            pass->Expect(0, false);
        zqcommon::AnswerOutput output(buffer, room.room, zqreader::DamageCode(kind), room.answer, lengthRefused);
        const zqcommon::OutputScope scope(&output);
        int swallowed = 0;
        const std::optional<bool> answered = CallMapped(
            level, [&] { return ask(target, buffer); }, &swallowed);
        // A failure the level swallows answers false, where nothing was stored: else it is refused.
        if (!answered && output.Claimed().Touched()) throw V7plotException("", swallowed);
        if (!answered.value_or(false)) return false;
        // A true answer whose length the reader refused: the two must agree, so the answer is
        // refused as the length was.
        if (lengthRefused)
            return CallMapped(level, [&]() -> bool { std::rethrow_exception(lengthRefused); }).value_or(false);
        // Kept by the pass: a later walk fills it.
        if (pass != nullptr && pass->Unfilled(buffer)) return true;
        zqreader::CheckFilled(output, type, room.answer, level);
        return true;
    } catch (const ZQDAWriterException& e) {
        throw V7plotException(e.what(), e.GetCode());
    } catch (const V7ISPGReaderException& e) {
        throw V7plotException(e.what(), e.GetCode());
    } catch (const std::bad_alloc&) {
        RefuseAllocation(type, kind, level);
    } catch (const std::length_error&) {
        RefuseSize(type, kind, level);
    }
}

zqreader::AnswerRoom V7plotReaderAccess::SizeInTurn(V7plotReader& reader, V7plotReaderImp& target, V7P_DataType type,
                                                    const V7P_Parameter& param, bool wantDouble) {
    // Sizing says nothing to the host: the request's own texts follow.
    zqreader::MessageRoute silent = Messages(reader);
    silent.quiet = true;
    const zqreader::MessageScope sizing(silent);
    zqreader::AnswerRoom room = zqreader::RoomOf(target, KindAsked(reader, type), type, param, wantDouble,
                                                 reader.messageLevel_, reader.pathChar_);
    // Room the files behind the reader could never fill comes from a damaged count.
    reader.Behind(type).CheckRoom(type, room.room, 1, reader.messageLevel_);
    return room;
}

bool V7plotReader::GetData(V7P_DataType type, char* buffer, const V7P_Parameter& param, bool wantDouble) {
    return V7plotReaderAccess::Answer(*this, type, buffer, param, wantDouble, [&](V7plotReaderImp& target) {
        return target.GetData(type, buffer, param, wantDouble);
    });
}

bool V7plotReaderAccess::GetDataPlaced(V7plotReader& reader, V7P_DataType type, const V7P_Parameter& param,
                                       PlaceRef place) {
    return AnswerPlaced(reader, type, param, false, nullptr, place, [&](V7plotReaderImp& target, char* buffer) {
        return target.GetData(type, buffer, param, false);
    });
}

bool V7plotReaderAccess::GetData(V7plotReader& reader, V7P_DataType type, char* buffer,
                                 const zqreader::Request& request) {
    const auto turn = reader.TakeTurn();
    return GetDataInTurn(reader, type, buffer, request);
}

bool V7plotReaderAccess::GetDataInTurn(V7plotReader& reader, V7P_DataType type, char* buffer,
                                       const V7P_Parameter& param) {
    return AnswerInTurn(reader, type, buffer, param, false,
                        [&](V7plotReaderImp& target) { return target.GetData(type, buffer, param, false); });
}

bool V7plotReaderAccess::GetDataInTurn(V7plotReader& reader, V7P_DataType type, char* buffer,
                                       const zqreader::Request& request) {
    // An answer handed to a sink, or in words of a width other than the request's own, has no room
    // the front could state: no caller asks for one here, and none is answered.
    if (request.sink != nullptr || (request.wordBytes != 0 && request.wordBytes != 4))
        zqreader::ThrowFrontRefusal(
            type, "a request that hands its answer to a sink or asks 8-byte words is not answered here!", 2,
            reader.messageLevel_);
    return AnswerInTurn(
        reader, type, buffer, request.param, false,
        [&](V7plotReaderImp& target) {
            // The companion has no internal overload.
            zqreader::RequestReader* requests = &target == reader.imp_.get() ? reader.requests_.get() : nullptr;
            return zqreader::Pass(target, requests, type, buffer, request);
        },
        request.pass);
}

// The archive and ISPG exceptions pass through here unchanged.
long long V7plotReader::GetDataLength(V7P_DataType type, const V7P_Parameter& param) {
    const auto turn = TakeTurn();
    return V7plotReaderAccess::CountedLength(*this, type, param);
}

namespace {

// What the first store of a request asked into no room meets: the reader has passed every check it
// makes before it writes.
struct Admitted {};

bool PartGiven(const V7P_Parameter& param) {
    return param.ipart >= 0 || param.ipart_user >= 0 || !param.ipart_set.empty();
}

}  // namespace

void V7plotReaderAccess::RefuseAsData(V7plotReader& reader, V7P_DataType type, const V7P_Parameter& param) {
    AnswersAsData(reader, type, param);
}

bool V7plotReaderAccess::AnswersAsData(V7plotReader& reader, V7P_DataType type, const V7P_Parameter& param) {
    const zqreader::MessageScope messages(Messages(reader));
    V7plotReaderImp& target = reader.Target(type);
    const int level = reader.messageLevel_;
    const std::string kind = KindAsked(reader, type);
    // The request GetData makes, its checks included, ended at its first store. No store reaches
    // this buffer (the room is none).
    alignas(16) char none[64] = {};
    try {
        const zqreader::FrontHeldRule held(kind, Messages(reader), reader.pathChar_);
        const zqcommon::HeldRuleScope holding(&held);
        zqcommon::AnswerOutput output(none, 0, zqreader::DamageCode(kind), 0, std::make_exception_ptr(Admitted{}));
        const zqcommon::OutputScope scope(&output);
        return CallMapped(level, [&] { return target.GetData(type, none, param, false); }).value_or(false);
    } catch (const Admitted&) {
        return true;
    } catch (const std::bad_alloc&) {
        RefuseAllocation(type, kind, level);
    } catch (const std::length_error&) {
        RefuseSize(type, kind, level);
    }
    return false;
}

namespace {

// The count items, asked as the host asks them (through the front's own checks), inside the turn
// the length holds.
class FrontCounts final : public V7plotReaderImp {
public:
    explicit FrontCounts(V7plotReader& reader) : reader_(reader) {}
    bool GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool) override {
        return V7plotReaderAccess::GetDataInTurn(reader_, type, buf, param);
    }

private:
    V7plotReader& reader_;
};

// Nothing is told while it lives; the setting before it comes back however it ends.
struct QuietScope {
    V7plotReader& reader;
    bool was;
    explicit QuietScope(V7plotReader& r) : reader(r), was(V7plotReaderAccess::SetQuiet(r, true)) {}
    ~QuietScope() { V7plotReaderAccess::SetQuiet(reader, was); }
};

}  // namespace

long long V7plotReaderAccess::CountedLength(V7plotReader& reader, V7P_DataType type, const V7P_Parameter& param) {
    const bool ispg = KindAsked(reader, type) == "v7ispg";
    const zqreader::DataTypeRow* row = zqreader::CatalogRow(type);
    // Decided from the request's own fields: a type the catalog does not hold, a part named for
    // an item that takes none (its catalog row has no record a part could cut). No count is asked
    // for either.
    const bool partless = row != nullptr && row->cut == zqreader::Cut::Refuse;
    if (row == nullptr || (!ispg && partless && PartGiven(param))) RefuseAsData(reader, type, param);
    if (ispg) {
        // The ISPG reader's own table.
        try {
            const QuietScope quiet(reader);
            return GetDataLengthInTurn(reader, type, param);
        } catch (...) {
            RefuseAsData(reader, type, param);
            return GetDataLengthInTurn(reader, type, param);
        }
    }
    // An item of one value (a count among them) is sized by no count: 0, whatever the request,
    // with nothing asked of the reader. A closed reader is still refused as closed.
    if (row->length == zqreader::LEN_NONE) {
        reader.Target(type);
        return 0;
    }
    std::optional<long long> counted, own;
    bool refused = false, answered = false;
    {
        const QuietScope quiet(reader);
        // What the item's count type answers for the same request (80 for a text).
        try {
            FrontCounts counts(reader);
            V7plotReaderTool tool;
            tool.SetReader(&counts);
            counted = tool.GetDataLength(type, param);
        } catch (...) {
        }
        // What the reader states its answer holds: the count, or fewer records where the file
        // holds fewer for the request (a block the family does not store answers true with
        // nothing).
        try {
            own = GetDataLengthInTurn(reader, type, param);
        } catch (...) {
        }
        if (counted && own && *counted == *own) return *own;
        // They differ: a true answer writes the records the reader states; a request GetData
        // refuses or answers false has none to fit, and its length is its count's. The point or
        // history variable the host chose (or has not chosen yet) is no reason: GetData is asked
        // with the first one.
        V7P_Parameter chosen(param);
        chosen.ipt = 0;
        chosen.ihv = 0;
        try {
            answered = AnswersAsData(reader, type, chosen);
        } catch (...) {
            refused = true;
        }
    }
    if (counted && answered && own) return *own;
    if (counted) {
        // Bounded as the reader's own lengths are.
        if (*counted < 0) zqreader::RefuseNegativeLength(type, *counted, KindAsked(reader, type), reader.messageLevel_);
        reader.Behind(type).CheckRoom(type, *counted, 1, reader.messageLevel_);
        return *counted;
    }
    // The count refuses the request: so does the length, told as GetData tells it, where GetData
    // refuses it too. A request GetData answers (true, or false) keeps the reader's own length.
    if (refused) RefuseAsData(reader, type, param);
    if (own) return *own;
    return GetDataLengthInTurn(reader, type, param);
}

long long V7plotReaderAccess::GetDataLengthInTurn(V7plotReader& reader, V7P_DataType type,
                                                  const V7P_Parameter& param) {
    return GetDataLengthInTurn(reader, type, param, Messages(reader));
}

long long V7plotReaderAccess::GetDataLengthInTurn(V7plotReader& reader, V7P_DataType type, const V7P_Parameter& param,
                                                  const zqreader::MessageRoute& route) {
    const zqreader::MessageScope messages(route);
    V7plotReaderImp& target = reader.Target(type);
    long long n = 0;
    try {
        n = CallMapped(reader.messageLevel_, [&] { return target.GetDataLength(type, param); }).value_or(0);
    } catch (const std::bad_alloc&) {
        RefuseAllocation(type, KindAsked(reader, type), reader.messageLevel_);
    } catch (const std::length_error&) {
        RefuseSize(type, KindAsked(reader, type), reader.messageLevel_);
    }
    // A length below 0, or of more records than the files behind the reader hold bytes, comes
    // from a damaged count: the host would allocate by it.
    if (n < 0) zqreader::RefuseNegativeLength(type, n, KindAsked(reader, type), reader.messageLevel_);
    reader.Behind(type).CheckRoom(type, n, 1, reader.messageLevel_);
    return n;
}

void V7plotReaderAccess::CheckRoom(const V7plotReader& reader, V7P_DataType type, long long n,
                                   long long recordBytes) {
    reader.Behind(type).CheckRoom(type, n, recordBytes, reader.messageLevel_);
}

void V7plotReader::Close() {
    const auto turn = TakeTurn();
    if (imp_) imp_->Close();
    if (imp_ && closeEnds_) *closed_ = true;
}

// The writers read the reader through a source that asks inside the turn the write holds.
bool V7plotReader::WriteZqdaFile(const char* outputPath, const char* configPath) {
    const auto turn = TakeTurn();
    WriterSourceOf source(*this);
    return RunZqdaWriter(source, outputPath, configPath);
}

bool V7plotReader::WriteHdf5File(const char* file, bool compress, bool reduce, float ratio) {
    const auto turn = TakeTurn();
    // Told at the host's level before the export quiets the reader, naming the item the export
    // reads first, as the archive writer's refusal does; the export's failures keep their code.
    if (imp_ && *closed_)
        zqreader::ThrowFrontRefusal(V7P_NUM_STATES, "V7plotReader has been closed!", 2, messageLevel_);
    WriterSourceOf source(*this);
    // The writer quiets the reader while it writes; the host's level comes back however it ends.
    struct RestoreLevel {
        V7plotReader& reader;
        int saved;
        ~RestoreLevel() { reader.messageLevel_ = saved; }
    } restore{*this, messageLevel_};
    return RunHdf5Writer(source, file, compress, reduce, ratio);
}

void V7plotReader::SetMessageLevel(V7P_MessageType level) { messageLevel_ = level; }

V7P_MessageType V7plotReader::GetMessageLevel() const { return static_cast<V7P_MessageType>(messageLevel_); }

void V7plotReader::SetMessageCallback(void (*callback)(const char*, float)) { messageCallback_ = callback; }

void V7plotReader::PrintMessage(const char* text, float value) {
    zqreader::CallHost(messageCallback_, text, value);
}

void V7plotReader::CacheByPartRawData() {
    const auto turn = TakeTurn();
    if (imp_) imp_->CacheByPartRawData();
}

void V7plotReader::StopCacheByPartRawData() {
    const auto turn = TakeTurn();
    if (imp_) imp_->StopCacheByPartRawData();
}

// A closed "v7plot" reader hands out no implementation: reading through it would pass the front's
// refusal of a closed reader.
V7plotReaderImp* V7plotReader::getImp() const { return imp_ && !(closed_ && *closed_) ? imp_.get() : nullptr; }
