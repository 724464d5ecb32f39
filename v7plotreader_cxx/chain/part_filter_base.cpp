#include "v7plotreader_cxx/chain/part_filter_base.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <zqreader/exceptions.h>
#include <zqreader/tool.h>

#include "common/word_stores.h"
#include "v7plotreader_cxx/core/datatype_names.h"
#include "v7plotreader_cxx/core/holding_flags.h"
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

bool V7plotReaderPartFilterBase::Extract(V7P_DataType type, char* buf, const V7P_Parameter& param, bool partSet) {
    RequestGeometry geom;
    try {
        // Counted per part but not cut: refused rather than overrunning a part-sized buffer.
        if (zqderived::IsUncuttableWithPart(type)) throw V7plotException("Type error!", 2);
        // A part the mesh lacks is refused alike whether or not the family holds the item.
        RequireParts(type, param, geom);
        if (m_facade != nullptr) {
            m_facade->RequireStored(type, param);
            // A part's share of what the family does not hold is nothing.
            if (m_facade->HoldsNothing(type, param)) return true;
        }
        // Nothing of the whole model to cut: the part's share holds nothing either.
        if (!zqreader::HoldsAnything(*this, type, param)) return true;
        return zqderived::IsNodeType(type) ? ExtractNodes(type, buf, param, geom)
                                         : ExtractElements(type, buf, param, geom);
    } catch (...) {
        return zqderived::RethrowAsPartFailure(zqreader::ItemName(type), partSet);
    }
}

bool V7plotReaderPartFilterBase::CutOrPassOn(V7P_DataType type, char* buf, const zqreader::Request& request,
                                             bool partSet, bool answeredBelow) {
    V7P_Parameter local(request.param);
    local.idmin = -1;
    local.idmax = -1;
    if (IsCutPerPart(type)) return Extract(type, buf, local, partSet);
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

// Places the records of a part's runs straight into its answer, where the answer is those runs'
// records one run after another: nothing of the class's size is touched. A piece outside the runs
// (a pick that leaves the selection) goes to a room of its own and spoils the count.
class RunsInAnswer final : public zqreader::PieceSink {
public:
    using Runs = std::vector<std::pair<long long, long long>>;
    RunsInAnswer(const Runs& runs, long long elements, size_t recordBytes, char* out)
        : PieceSink(static_cast<size_t>(elements) * recordBytes, recordBytes), runs_(runs), out_(out) {}
    void* Place(long long first, long long n) override {
        // Pieces come in element order: the runs are walked once.
        while (run_ < runs_.size() && runs_[run_].second < first) {
            before_ += runs_[run_].second - runs_[run_].first + 1;
            ++run_;
        }
        stray_ = n <= 0 || run_ == runs_.size() || first < runs_[run_].first || first + n - 1 > runs_[run_].second;
        if (!stray_) return out_ + static_cast<size_t>(before_ + first - runs_[run_].first) * elementBytes();
        spoiled_ = true;
        piece_.resize(static_cast<size_t>(std::max(n, 1LL)) * elementBytes());
        return piece_.data();
    }
    void Done(long long, long long n) override {
        if (!stray_) covered_ += n;
    }
    // Records placed in the answer; -1 once a piece fell outside the runs.
    long long covered() const { return spoiled_ ? -1 : covered_; }

private:
    const Runs& runs_;
    char* out_;
    size_t run_ = 0;        // the run the last piece fell in
    long long before_ = 0;  // records of the runs before it
    bool stray_ = false, spoiled_ = false;
    long long covered_ = 0;
    std::vector<char> piece_;
};

[[noreturn]] void MismatchedIndex() {
    throw V7plotException("The part index does not match the element count of the state!", 2);
}

}  // namespace

bool V7plotReaderPartFilterBase::CutElements(V7P_DataType type, int elementClass, const Part& part,
                                             const std::vector<int>& partNumbers, const V7P_Parameter& param,
                                             char* buf, const RecordTake* take) {
    const int recordBytes = zqderived::ElementRecordBytes(type);
    if (recordBytes == 0) throw V7plotException("Type error!", 2);
    const int numElements = AskInt(zqreader::ElementClassOf(elementClass)->count, param);
    long long records = 0;
    for (int number : partNumbers) records += part.ranges.at(number).last - part.ranges.at(number).first + 1;
    const long long answerBytes = records > 0 ? records * recordBytes : 0;
    const Part::Runs& kept = zqchain::PartRuns(part, partNumbers, numElements);
    std::vector<char> scratch;
    const char* whole = nullptr;
    if (KeepsWholeModel() || numElements <= 0) {
        whole = WholeModel(type, param, numElements, recordBytes, scratch);
    } else {
        // Only the runs of the asked parts are read; the rest of the whole-model sized answer is
        // never touched (and so never given memory). Their records read as zeros, as a
        // whole-model answer's do, for items that write nothing.
        zqreader::ElementSelection selection;
        selection.elements = numElements;
        selection.runs = kept.runs;
        // The reader's one whole-model room, kept for the next part.
        const size_t bytes = static_cast<size_t>(numElements) * recordBytes;
        char* selected = m_partProxy->WholeModelRoom(bytes);
        const auto& runs = selection.runs;
        long long inRuns = 0;
        for (const auto& run : runs) inRuns += run.second - run.first + 1;
        zqreader::Request request(param);
        request.selection = &selection;
        // A consumer takes the runs as the layers below stream them, when they hold every record
        // asked (each once, none past the class); so does the answer itself, when it is the runs'
        // records in element order. Otherwise the runs are answered in the room, and what the
        // layers below did not write there reads as zeros, never as the room's old bytes.
        // (The answer must take the records' words where they lie.)
        const bool direct =
            take == nullptr && kept.runsInAnswerOrder && reinterpret_cast<std::uintptr_t>(buf) % alignof(double) == 0;
        const auto answerInRoom = [&] {
            request.sink = nullptr;
            for (const auto& run : runs)
                std::memset(selected + static_cast<size_t>(run.first) * recordBytes, 0,
                            static_cast<size_t>(run.second - run.first + 1) * recordBytes);
            PassOn(type, selected, request);
        };
        if (records > 0 && ((take != nullptr && inRuns == records) || direct)) {
            zqderived::RecordedRead read(selected, bytes);
            long long covered = 0;
            if (take != nullptr) {
                zqreader::RecordPieces sink(numElements, static_cast<size_t>(recordBytes), *take);
                request.sink = &sink;
                read([&] { PassOn(type, selected, request); });
                sink.Rethrow();
                covered = sink.covered();
            } else {
                // Checked against the answer's room before a record is placed; claimed once whole,
                // so that a request refused on the way has stored nothing.
                RunsInAnswer sink(runs, numElements, static_cast<size_t>(recordBytes),
                                  zqcommon::Reserve(buf, 0, answerBytes));
                request.sink = &sink;
                read([&] { PassOn(type, selected, request); });
                covered = sink.covered();
            }
            if (covered == records) {
                if (take == nullptr) zqcommon::Claim(buf, 0, answerBytes);
                return take != nullptr;
            }
            if (covered != 0 && take != nullptr) MismatchedIndex();
            if (covered == 0) {
                for (const auto& run : runs)
                    read.ZeroUnwritten(static_cast<size_t>(run.first) * recordBytes,
                                       static_cast<size_t>(run.second + 1) * recordBytes);
            } else {
                // A pick that placed records outside the runs is asked again, into the room alone.
                answerInRoom();
            }
        } else {
            answerInRoom();
        }
        whole = selected;
    }
    // The share is claimed whole before its first record is copied (common/answer_output.h).
    char* out = zqcommon::Claim(buf, 0, answerBytes);
    for (const auto& stretch : kept.stretches) {
        if (stretch.first < 0 || stretch.first + static_cast<long long>(stretch.second) > numElements)
            MismatchedIndex();
        const size_t bytes = static_cast<size_t>(stretch.second) * recordBytes;
        std::memcpy(out, whole + static_cast<size_t>(stretch.first) * recordBytes, bytes);
        out += bytes;
    }
    return false;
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
    const RecordTake take = [&](const char* records, long long, long long n) {
        found.AddRecords(elementClass, reinterpret_cast<const int*>(records), n);
    };
    // Room for the part's records, written only where the layers below do not stream them.
    const long long count = range->second.count;
    std::unique_ptr<int[]> records(new int[static_cast<size_t>(count) * static_cast<size_t>(row.recordWords)]);
    if (!CutElements(row.connectivity, elementClass, part, {partNumber}, param, reinterpret_cast<char*>(records.get()),
                     &take))
        found.AddRecords(elementClass, records.get(), count);
    found.AppendTo(nodes);
}

namespace {

// Picks the listed nodes' records out of a whole-model node answer piece by piece, while each piece
// is in cache, into their places in the part's answer.
class NodePicker final : public zqreader::PieceSink {
public:
    NodePicker(const std::vector<int>& nodes, int numNodes, size_t recordBytes, char* out)
        : PieceSink(static_cast<size_t>(numNodes) * recordBytes, recordBytes), nodes_(nodes), rec_(recordBytes),
          out_(out) {}
    void* Place(long long, long long n) override {
        taken_ = true;
        const size_t need = static_cast<size_t>(n) * rec_;
        if (piece_.size() < need) piece_.resize(need);
        return piece_.data();
    }
    void Done(long long first, long long n) override { Pick(piece_.data(), first, n); }
    // Records [first, first + n) of the whole model, the first of them at `records`.
    void Pick(const char* records, long long first, long long n) {
        const size_t size = nodes_.size();
        size_t i = static_cast<size_t>(std::lower_bound(nodes_.begin(), nodes_.end(), first + 1) - nodes_.begin());
        while (i < size && nodes_[i] <= first + n) {
            // Nodes that follow one another are copied as one stretch.
            size_t j = i + 1;
            while (j < size && nodes_[j] == nodes_[j - 1] + 1 && nodes_[j] <= first + n) ++j;
            std::memcpy(out_ + i * rec_, records + static_cast<size_t>(nodes_[i] - 1 - first) * rec_, (j - i) * rec_);
            i = j;
        }
    }
    bool Taken() const { return taken_; }

private:
    const std::vector<int>& nodes_;
    size_t rec_;
    char* out_;
    std::vector<char> piece_;
    bool taken_ = false;
};

}  // namespace

void V7plotReaderPartFilterBase::AnswerNodes(V7P_DataType type, const std::vector<int>& nodes,
                                             const V7P_Parameter& nodeParam, int numNodes, char* buf) {
    if (type == V7P_NUM_NODES) return zqcommon::Store<int>(buf, nodes.size());
    if (!nodes.empty() && nodes.back() > numNodes)
        throw V7plotException("Connectivity names a node beyond the number of nodes!", 3);
    const int recordBytes = zqderived::NodeRecordBytes(type);
    // The share is claimed whole before its first record is picked (common/answer_output.h).
    char* out = zqcommon::Claim(buf, 0, static_cast<long long>(nodes.size()) * recordBytes);
    NodePicker picker(nodes, numNodes, static_cast<size_t>(recordBytes), out);
    if (KeepsWholeModel() || numNodes <= 0) {
        std::vector<char> scratch;
        picker.Pick(WholeModel(type, nodeParam, numNodes, recordBytes, scratch), 0, numNodes);
        return;
    }
    // A reader that streams the item hands it to the picker piece by piece and leaves the
    // whole-model room untouched (never given memory); any other answers there in full, or writes
    // nothing (an item the family does not store): then the room reads as zeros, as a zero-filled
    // one would, never as what the memory held before.
    const size_t bytes = static_cast<size_t>(numNodes) * static_cast<size_t>(recordBytes);
    std::unique_ptr<char[]> whole(new char[bytes]);
    zqderived::RecordedRead read(whole.get(), bytes);
    zqreader::Request request(nodeParam);
    request.sink = &picker;
    read([&] { PassOn(type, whole.get(), request); });
    if (picker.Taken()) return;
    read.ZeroUnwritten();
    picker.Pick(whole.get(), 0, numNodes);
}
