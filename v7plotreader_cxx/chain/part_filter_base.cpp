#include "v7plotreader_cxx/chain/part_filter_base.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <zqreader/exceptions.h>
#include <zqreader/tool.h>

#include "common/answer_output.h"
#include "common/word_stores.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/datatype_names.h"
#include "v7plotreader_cxx/core/holding_flags.h"
#include "v7plotreader_cxx/core/runs_in_answer.h"
#include "v7plotreader_cxx/chain/element_runs.h"
#include "v7plotreader_cxx/chain/facade.h"
#include "v7plotreader_cxx/derived/part_index.h"
#include "v7plotreader_cxx/derived/part_types.h"
#include "v7plotreader_cxx/derived/processed_data.h"
#include "v7plotreader_cxx/derived/recorded_read.h"

bool V7plotReaderPartFilterBase::GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool) {
    return GetData(type, buf, zqreader::Request(param));
}

void V7plotReaderPartFilterBase::SetInner(V7plotReaderProcessedData* inner) {
    m_inner = inner;
    m_innerRequests = inner;
}

int V7plotReaderPartFilterBase::IsAdaptive() { return m_inner->IsAdaptive(); }

long long V7plotReaderPartFilterBase::GetDataLength(V7P_DataType type, const V7P_Parameter& param) {
    // An item of which the file holds nothing answers true with nothing written, of a part the
    // mesh holds: one it lacks is refused as the item's data is.
    if (!zqreader::HoldsAnything(*this, type, param)) {
        const bool onePart = param.ipart_set.empty() && (param.ipart >= 0 || param.ipart_user >= 0);
        if (onePart && IsCutPerPart(type) && !zqderived::IsUncuttableWithPart(type)) {
            try {
                RequestGeometry geom;
                RequireParts(type, param, geom);
            } catch (...) {
                zqderived::RethrowAsPartFailure(zqreader::ItemName(type), false);
                throw;
            }
        }
        return 0;
    }
    return m_tool->GetDataLength(type, param);
}

bool V7plotReaderPartFilterBase::IsCutPerPart(V7P_DataType type) {
    return zqderived::IsNodeType(type) || zqderived::IsElementType(type) || zqderived::IsUncuttableWithPart(type);
}

namespace {

// What the first store of a whole-model request asked into no room meets: it has passed every
// check it makes before it writes.
struct Admitted {};

}  // namespace

void V7plotReaderPartFilterBase::RequireAsWholeModel(V7P_DataType type, const zqreader::Request& request) {
    V7P_Parameter whole(request.param);
    whole.ipart = -1;
    whole.ipart_user = -1;
    whole.ipart_set.clear();
    zqreader::Request asked(request, whole);
    asked.sink = nullptr;
    asked.pass = nullptr;
    // An element item computes and reads no element: the selection holds none. What the whole
    // model's request refuses whatever its records hold (the state, the point, the item not
    // stored, the class absent, the counts) is met; damage in records the part does not read is
    // not looked for.
    zqreader::ElementSelection none;
    asked.selection = nullptr;
    if (zqderived::IsElementType(type)) {
        const zqreader::ElementKind cls = zqderived::ElementClassOfType(type);
        if (cls != zqreader::kinds::None) {
            // A count refused says nothing of the item: its own request tells the refusal.
            try {
                none.elements = AskInt(zqreader::ElementClassOf(cls)->count, whole);
                asked.selection = &none;
            } catch (const std::runtime_error&) {
            }
        }
    }
    alignas(16) char room[64] = {};
    try {
        const zqcommon::OutputBuffer* outer = zqcommon::CurrentOutput();
        zqcommon::AnswerOutput output(room, 0, outer != nullptr ? outer->Code() : 6, 0,
                                      std::make_exception_ptr(Admitted{}));
        const zqcommon::OutputScope scope(&output);
        PassOn(type, room, asked);
    } catch (const Admitted&) {
    }
}

bool V7plotReaderPartFilterBase::Extract(V7P_DataType type, char* buf, const zqreader::Request& request,
                                         bool partSet) {
    const V7P_Parameter& param = request.param;
    RequestGeometry geom;
    try {
        // Counted per part but not cut: refused rather than overrunning a part-sized buffer.
        if (zqderived::IsUncuttableWithPart(type)) throw V7plotException("Type error!", 2);
        // The request is refused as the whole model's is, before anything of its parts counts: a
        // part's share read below meets the item's own checks as the whole model's read does; a
        // refusal on the way, or an answer of nothing, is told only once the whole model's
        // request has passed them (the state, the point, the history variable, whether the
        // family stores the item), however few elements the parts hold.
        try {
            // A part the mesh lacks is refused alike whether or not the family holds the item.
            RequireParts(type, param, geom);
            if (m_facade != nullptr) {
                m_facade->RequireStored(type, param);
                // A part's share of what the family does not hold is nothing.
                if (m_facade->HoldsNothing(type, param)) {
                    RequireAsWholeModel(type, request);
                    return true;
                }
            }
            // Nothing of the whole model to cut: the part's share holds nothing either.
            if (!zqreader::HoldsAnything(*this, type, param)) {
                RequireAsWholeModel(type, request);
                return true;
            }
            return zqderived::IsNodeType(type) ? ExtractNodes(type, buf, param, geom)
                                             : ExtractElements(type, buf, param, geom);
        } catch (const std::runtime_error&) {
            RequireAsWholeModel(type, request);
            throw;
        }
    } catch (...) {
        return zqderived::RethrowAsPartFailure(zqreader::ItemName(type), partSet);
    }
}

bool V7plotReaderPartFilterBase::CutOrPassOn(V7P_DataType type, char* buf, const zqreader::Request& request,
                                             bool partSet, bool answeredBelow) {
    V7P_Parameter local(request.param);
    local.idmin = -1;
    local.idmax = -1;
    if (IsCutPerPart(type)) return Extract(type, buf, zqreader::Request(request, local), partSet);
    if (!answeredBelow) {
        local.ipart = -1;
        local.ipart_user = -1;
    }
    return PassOn(type, buf, zqreader::Request(request, local));
}

bool V7plotReaderPartFilterBase::PassOn(V7P_DataType type, char* buf, const zqreader::Request& request) {
    return zqreader::Pass(*m_inner, m_innerRequests, type, buf, request);
}

bool V7plotReaderPartFilterBase::HandTo(V7plotReaderPartFilterBase* next, V7P_DataType type, char* buf,
                                        const zqreader::Request& request) {
    next->SetTool(m_tool);
    m_tool->SetReader(next);
    V7plotReaderProcessedData* processed = m_facade->GetProcessedData();
    next->SetInner(processed);
    next->SetFacade(m_facade);
    m_facade->SetFront(next);
    return m_facade->GetData(type, buf, request);
}

int V7plotReaderPartFilterBase::AskInt(V7P_DataType type, const V7P_Parameter& param) {
    int value = 0;
    m_inner->GetData(type, reinterpret_cast<char*>(&value), param, false);
    return value;
}

int V7plotReaderPartFilterBase::PartNumberOfUserId(int userId) {
    V7P_Parameter byUser;
    byUser.iuser = userId;
    return AskInt(V7P_PART_INTERNAL_ID, byUser) + 1;
}

const Part& V7plotReaderPartFilterBase::IndexFor(int elementClass, const V7P_Parameter& param, RequestGeometry& geom) {
    const Part* part = m_partProxy->IndexOf(elementClass, param, MeshOf(param, geom));
    if (part == nullptr)
        throw V7plotException(std::string("No ") + zqreader::ElementClassOf(elementClass)->name + " element!", 2);
    return *part;
}

const char* V7plotReaderPartFilterBase::WholeModel(V7P_DataType type, const V7P_Parameter& param, long long records,
                                                   int recordBytes, std::vector<char>& scratch) {
    if (records < 0) records = 0;
    scratch.assign(static_cast<size_t>(records) * recordBytes, 0);
    if (records > 0) m_inner->GetData(type, scratch.data(), param, false);
    return scratch.data();
}

namespace {

using Runs = std::vector<std::pair<long long, long long>>;

[[noreturn]] void MismatchedIndex() {
    throw V7plotException("The part index does not match the element count of the state!", 2);
}

// Calls fn(first, count) for each run: the one walk over the runs every path takes.
template <class Fn>
void EachRun(const Runs& runs, Fn fn) {
    for (const auto& run : runs) fn(run.first, run.second - run.first + 1);
}

// What every way of cutting the records of some parts out of their class knows.
struct ElementCut {
    const Part::Runs& kept;  // the parts' runs and stretches
    long long elements;      // of the class
    int recordBytes;
    long long records;       // of the answer
    long long AnswerBytes() const { return records > 0 ? records * recordBytes : 0; }
};

// The records the listed parts hold, by the index's ranges.
long long RecordsOf(const Part& part, const std::vector<int>& partNumbers) {
    long long records = 0;
    for (int number : partNumbers) records += part.ranges.at(number).last - part.ranges.at(number).first + 1;
    return records;
}

// A part's request of an element type, asked of the layers below with the part's runs as its
// selection: the records land in the reader's whole-model room (only the runs' places are touched,
// so the room is never given memory of the class's size) unless a sink takes them on the way.
struct RunsRequest {
    using Ask = std::function<void(char* room, const zqreader::Request& request)>;
    Ask ask;                  // passes a request on to the layers below
    const Runs& runs;         // the part's runs
    long long elements;       // of the class
    size_t recordBytes;
    char* room;               // elements * recordBytes bytes
    zqreader::Request request;

    // `selected` covers the class's `n` elements (ElementSelection::elements).
    RunsRequest(Ask a, const Runs& r, long long n, size_t bytes, char* into, const V7P_Parameter& param,
                const zqreader::ElementSelection& selected)
        : ask(std::move(a)), runs(r), elements(n), recordBytes(bytes), room(into), request(param) {
        request.selection = &selected;
    }
    RunsRequest(const RunsRequest&) = delete;
    RunsRequest& operator=(const RunsRequest&) = delete;

    size_t RoomBytes() const { return static_cast<size_t>(elements) * recordBytes; }

    // The runs answered in the room; what the layers below did not write there reads as zeros,
    // never as the room's old bytes.
    void AnswerInRoom() {
        request.sink = nullptr;
        EachRun(runs, [&](long long first, long long count) {
            std::memset(room + static_cast<size_t>(first) * recordBytes, 0, static_cast<size_t>(count) * recordBytes);
        });
        ask(room, request);
    }

    // Asks with `sink` on the request, recording what the layers below wrote in the room instead;
    // `placed()` tells how many of `records` records the sink took. Where it took none, the room
    // holds the answer (settled to zeros where nothing was written); where it took some but not
    // all, the request is asked again into the room alone, or `partly()` refuses it. Answers
    // whether the sink took every record.
    template <class Placed, class Partly>
    bool ThroughSink(zqreader::PieceSink& sink, long long records, Placed placed, Partly partly) {
        zqderived::RecordedRead read(room, RoomBytes());
        request.sink = &sink;
        read([&] { ask(room, request); });
        const long long taken = placed();
        if (taken == records) return true;
        if (taken != 0) {
            partly();
            AnswerInRoom();
            return false;
        }
        EachRun(runs, [&](long long first, long long count) {
            read.ZeroUnwritten(static_cast<size_t>(first) * recordBytes, static_cast<size_t>(first + count) * recordBytes);
        });
        return false;
    }
};

// The runs joined where fewer records than about 16 KB lie between them: a layer below that reads a
// selection run by run then reads a scattered part in a few reads, and the records between the runs
// are never taken into the answer.
const zqreader::ElementSelection& JoinedRuns(const Part::Runs& kept, int recordBytes) {
    return zqchain::JoinedSelection(kept, (16 << 10) / std::max(recordBytes, 1));
}

// The selection a cut asks the layers below for: the runs, joined across the records between them
// where those records are read and never answered. Not for a consumer, which takes every record it
// is handed, nor for a measure, which checks and computes each element it reads.
const zqreader::ElementSelection& SelectionToAsk(V7P_DataType type, const ElementCut& cut, bool consumer) {
    const bool join = !consumer && zqreader::CatalogRow(type) != nullptr &&
                      zqreader::CatalogRow(type)->derived == zqreader::DERIVED_NONE;
    return join ? JoinedRuns(cut.kept, cut.recordBytes) : cut.kept.selection;
}

// Copies the part's stretches, in answer order, out of a whole-model array into its answer,
// claimed whole before its first record is copied (common/answer_output.h).
void CopyStretches(const ElementCut& cut, const char* whole, char* buf) {
    char* out = zqcommon::Claim(buf, 0, cut.AnswerBytes());
    const auto copy = [&](long long first, long long count) {
        if (first < 0 || first + count > cut.elements) MismatchedIndex();
        const size_t bytes = static_cast<size_t>(count) * cut.recordBytes;
        std::memcpy(out, whole + static_cast<size_t>(first) * cut.recordBytes, bytes);
        out += bytes;
    };
    // In answer order the runs are the stretches (and none is kept besides).
    if (cut.kept.runsInAnswerOrder) {
        for (const auto& run : cut.kept.runs) copy(run.first, run.second - run.first + 1);
        return;
    }
    for (const auto& stretch : cut.kept.stretches) copy(stretch.first, stretch.second);
}

// How a cut answers.
enum class CutTo {
    WholeModel,  // copies out of the whole model's records (kept for later parts, or a class of none)
    Consumer,    // streams the runs to a consumer as the layers below read them
    Answer,      // has the layers below place the runs straight into the answer
    Room,        // copies out of the room the layers below answered the runs in
};

CutTo ChooseCut(const ElementCut& cut, bool keepsWholeModel, bool consumer, const char* buf) {
    if (keepsWholeModel || cut.elements <= 0) return CutTo::WholeModel;
    // A consumer takes the runs when they hold every record asked (each once, none past the class).
    if (cut.records > 0 && consumer && cut.kept.records == cut.records) return CutTo::Consumer;
    // The answer is the runs' records in element order, and its words lie where the records' words
    // may be taken.
    if (cut.records > 0 && !consumer && cut.kept.runsInAnswerOrder &&
        reinterpret_cast<std::uintptr_t>(buf) % alignof(double) == 0)
        return CutTo::Answer;
    return CutTo::Room;
}

// The layers below stream the runs' records to `take`: answers true, buf untouched. Where they
// stream none, the room holds the records and they are copied into buf; one that streamed only some
// means the part index does not match the state.
// The records are taken where the layers below read them; their words are 4 bytes (see PlaceInAnswer).
template <class Take>
bool StreamToConsumer(RunsRequest& runs, const ElementCut& cut, const Take& take, char* buf) {
    zqreader::RecordPieces<const Take&> sink(cut.elements, static_cast<size_t>(cut.recordBytes), take);
    sink.TakeInPlace(4);
    // What the consumer threw is thrown here, before its count is asked.
    const auto handed = [&] {
        sink.Rethrow();
        return sink.covered();
    };
    if (runs.ThroughSink(sink, cut.records, handed, [] { MismatchedIndex(); })) return true;
    CopyStretches(cut, runs.room, buf);
    return false;
}

// The layers below that stream the runs place them straight into the answer: checked against the
// answer's room before a record is placed, claimed once whole, so that a request refused on the way
// has stored nothing. Where they place none, or not in record order, the room holds the records.
// A plain copy's records are taken where the layers below read them: their words are 4 bytes, as
// every answer of the chain a part filter stands in (8-byte answers are widened above it).
bool PlaceInAnswer(RunsRequest& runs, const ElementCut& cut, std::vector<char>& piece, char* buf) {
    zqreader::RunsInAnswer<Runs::value_type> sink(cut.kept.runs, cut.elements, static_cast<size_t>(cut.recordBytes),
                                                  zqcommon::Reserve(buf, 0, cut.AnswerBytes()), true, piece, 4);
    const bool placed = runs.ThroughSink(sink, cut.records, [&] { return sink.PlacedOrSpoiled(); }, [] {});
    // A piece kept between requests stays small: one of a megabyte or more is given back.
    if (piece.capacity() >= (1u << 20)) std::vector<char>().swap(piece);
    if (placed) {
        zqcommon::Claim(buf, 0, cut.AnswerBytes());
        return false;
    }
    CopyStretches(cut, runs.room, buf);
    return false;
}

// The runs answered in the room, and copied into the answer.
bool CopyThroughRoom(RunsRequest& runs, const ElementCut& cut, char* buf) {
    runs.AnswerInRoom();
    CopyStretches(cut, runs.room, buf);
    return false;
}

}  // namespace

bool V7plotReaderPartFilterBase::CutElements(V7P_DataType type, int elementClass, const Part& part,
                                             const std::vector<int>& partNumbers, const V7P_Parameter& param,
                                             char* buf, const RecordTake* take) {
    const int recordBytes = zqderived::ElementRecordBytes(type);
    if (recordBytes == 0) throw V7plotException("Type error!", 2);
    const int numElements = AskInt(zqreader::ElementClassOf(elementClass)->count, param);
    // A part set none of whose parts holds an element of the class answers nothing, and the whole
    // model's request has checked the request (RequireAsWholeModel): nothing is asked again.
    if (partNumbers.empty()) return false;
    const long long records = RecordsOf(part, partNumbers);
    m_partProxy->PlaceRuns(part, partNumbers, param);
    const ElementCut cut{zqchain::PartRuns(part, partNumbers, numElements), numElements, recordBytes, records};
    const CutTo to = ChooseCut(cut, KeepsWholeModel(), take != nullptr, buf);
    if (to == CutTo::WholeModel) {
        std::vector<char> scratch;
        CopyStretches(cut, WholeModel(type, param, numElements, recordBytes, scratch), buf);
        return false;
    }
    // Only the runs of the asked parts are read. Their records read as zeros, as a whole-model
    // answer's do, for items that write nothing.
    RunsRequest runs([this, type](char* room, const zqreader::Request& request) { PassOn(type, room, request); },
                     cut.kept.runs, numElements, static_cast<size_t>(recordBytes),
                     m_partProxy->WholeModelRoom(static_cast<size_t>(numElements) * recordBytes), param,
                     SelectionToAsk(type, cut, take != nullptr));
    switch (to) {
    case CutTo::Consumer: return StreamToConsumer(runs, cut, *take, buf);
    case CutTo::Answer: return PlaceInAnswer(runs, cut, m_partProxy->runsPiece, buf);
    default: return CopyThroughRoom(runs, cut, buf);
    }
}

int V7plotReaderPartFilterBase::NodeClassOf(int partNumber, const V7P_Parameter& param, RequestGeometry& geom) {
    return m_partProxy->NodeClassOf(partNumber, param, MeshOf(param, geom));
}

int V7plotReaderPartFilterBase::MeshOf(const V7P_Parameter& param, RequestGeometry& geom) {
    return geom.Of(param, [&] { return zqderived::MeshOfRequest(*m_inner, param); });
}

void V7plotReaderPartFilterBase::FindShareNodes(int elementClass, const Part& part, int partNumber,
                                                const V7P_Parameter& param, int numNodes, std::vector<int>& nodes) {
    const zqreader::ElementClassRow& row = *zqreader::ElementClassOf(elementClass);
    const auto range = part.ranges.find(partNumber);
    if (range == part.ranges.end() || range->second.count <= 0) return;
    zqderived::NodeSet found(numNodes);
    const RecordTake take = [&](const char* records, size_t strideBytes, long long, long long n) {
        found.AddRecords(elementClass, reinterpret_cast<const int*>(records), n, strideBytes / sizeof(int));
    };
    // Room for the part's records, written only where the layers below do not stream them.
    const long long count = range->second.count;
    std::unique_ptr<int[]> records(new int[static_cast<size_t>(count) * static_cast<size_t>(row.recordWords)]);
    if (!CutElements(row.connectivity, elementClass, part, {partNumber}, param, reinterpret_cast<char*>(records.get()),
                     &take))
        found.AddRecords(elementClass, records.get(), count);
    found.AppendTo(nodes);
}
