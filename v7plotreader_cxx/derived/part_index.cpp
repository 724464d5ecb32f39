#include "v7plotreader_cxx/derived/part_index.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <zqreader/exceptions.h>
#include <zqreader/readerimp.h>

#include "v7plotreader_cxx/derived/part_types.h"

namespace {

Part* NewPartOfClass(int kind) {
    switch (kind) {
    case zqreader::kinds::Shell: return ShellPart::Create();
    case zqreader::kinds::Solid: return SolidPart::Create();
    case zqreader::kinds::Beam: return BeamPart::Create();
    case zqreader::kinds::Tshell: return TShellPart::Create();
    default: return SphPart::Create();
    }
}

}  // namespace

PartProxy::~PartProxy() { Clear(); }

void PartProxy::Clear() {
    for (auto& byClass : partsByClass) {
        for (auto& byGeom : *byClass.second) delete byGeom.second;
        delete byClass.second;
    }
    partsByClass.clear();
    nodeClasses_.clear();
    nodeLists.Clear();
}

int PartProxy::AskInt(V7P_DataType type, const V7P_Parameter& param) {
    int value = 0;
    reader_->GetData(type, reinterpret_cast<char*>(&value), param, false);
    return value;
}

int PartProxy::MeshKey(const V7P_Parameter& param) { return zqderived::MeshOfRequest(*reader_, param); }

const Part* PartProxy::IndexOf(int elementClass, const V7P_Parameter& param, int mesh) {
    const auto byClass = partsByClass.find(elementClass);
    if (byClass != partsByClass.end()) {
        const auto filed = byClass->second->find(mesh);
        if (filed != byClass->second->end()) return filed->second;
    }
    const zqreader::ElementClassRow* row = zqreader::ElementClassOf(elementClass);
    if (!row) throw V7plotException("Type error!", 2);
    const int count = AskInt(row->count, param);
    if (count <= 0) return nullptr;
    return &File(elementClass, count, param, mesh);
}

int PartProxy::NumberedClassOf(int partNumber, const V7P_Parameter& param) {
    std::int32_t words[64] = {};
    V7P_Parameter mesh;
    mesh.ist = param.ist;
    long long parts = 0;
    try {
        if (!reader_->GetData(V7P_CONTROL, reinterpret_cast<char*>(words), mesh, false)) return zqreader::kinds::None;
        parts = AskInt(V7P_NUM_PARTS, V7P_Parameter());
    } catch (...) {
        // A reader that cannot tell (a stand-in, a family without the block) leaves the part to
        // the membership order.
        return zqreader::kinds::None;
    }
    long long first = 1, total = 0;
    int found = zqreader::kinds::None;
    for (zqreader::ElementKind kind : zqreader::kPartNumberingOrder) {
        const long long n = words[zqreader::ElementClass(kind).materialsWord];
        if (n < 0) return zqreader::kinds::None;
        if (partNumber >= first && partNumber < first + n) found = kind;
        first += n;
        total += n;
    }
    // Counts that are not the model's parts (words stored as floats, a damaged block) say nothing.
    return total == parts ? found : zqreader::kinds::None;
}

int PartProxy::NodeClassOf(int partNumber, const V7P_Parameter& param, int mesh) {
    const auto known = nodeClasses_.find({partNumber, mesh});
    if (known != nodeClasses_.end()) return known->second;
    const auto holds = [&](int kind) {
        const Part* part = IndexOf(kind, param, mesh);
        return part != nullptr && part->ranges.find(partNumber) != part->ranges.end();
    };
    int found = NumberedClassOf(partNumber, param);
    if (found == zqreader::kinds::None || !holds(found)) {
        found = zqreader::kinds::None;
        for (zqreader::ElementKind kind : zqreader::kMembershipOrder) {
            if (holds(kind)) {
                found = kind;
                break;
            }
        }
    }
    nodeClasses_[{partNumber, mesh}] = found;
    return found;
}

char* PartProxy::WholeModelRoom(size_t bytes) {
    if (roomBytes_ < bytes) {
        // The old room goes first (a process near its limit may hold one of the two, not both),
        // and with it its size: a refused allocation leaves no room, known to be none.
        room_.reset();
        roomBytes_ = 0;
        room_.reset(new char[bytes]);
        roomBytes_ = bytes;
    }
    return room_.get();
}

namespace {

// Groups a scattered class's runs by part, in place: `runs` holds (part number, first element) of
// each run in element order (the class's `count` elements), and is left holding each part's runs
// (first element, count), parts ascending and each part's runs ascending, with each part's range.
// Sorting puts the runs of a part together; merging the parts' runs by first element then meets
// them in element order again, where each run's successor tells its count. The index then takes
// no room of its size besides its own, and no pass over it per run.
void GroupRunsByPart(Part& part, int count, int elementClass) {
    PartRunList& runs = part.runs;
    boost::unordered_map<int, int> counts;  // part number -> its runs
    for (const PartRunList::Run& run : runs) ++counts[run.first];
    std::vector<int> numbers;
    numbers.reserve(counts.size());
    for (const auto& number : counts) numbers.push_back(number.first);
    std::sort(numbers.begin(), numbers.end());
    std::sort(runs.begin(), runs.end());
    // Each part's next run not yet met in element order, and one past its last.
    std::vector<std::pair<int, int>> cursors;
    cursors.reserve(numbers.size());
    int slot = 0;
    for (int number : numbers) {
        const int n = counts[number];
        part.ranges[number] = PartRange{0, 0, 0, elementClass, slot, slot + n - 1};
        cursors.emplace_back(slot, slot + n);
        slot += n;
    }
    // (first element of a part's next run, the part's cursor): the least first.
    using Head = std::pair<int, int>;
    std::vector<Head> heads;
    heads.reserve(cursors.size());
    for (size_t p = 0; p < cursors.size(); ++p)
        heads.emplace_back(runs[static_cast<size_t>(cursors[p].first)].second, static_cast<int>(p));
    const auto later = std::greater<Head>();
    std::make_heap(heads.begin(), heads.end(), later);
    PartRunList::Run* previous = nullptr;  // the run met last, still (part number, first element)
    const auto endPrevious = [&previous](int next) {
        if (previous != nullptr) *previous = {previous->second, next - previous->second};
    };
    while (!heads.empty()) {
        std::pop_heap(heads.begin(), heads.end(), later);
        auto& cursor = cursors[static_cast<size_t>(heads.back().second)];
        PartRunList::Run& run = runs[static_cast<size_t>(cursor.first++)];
        endPrevious(run.second);
        previous = &run;
        if (cursor.first < cursor.second) {
            heads.back().first = runs[static_cast<size_t>(cursor.first)].second;
            std::push_heap(heads.begin(), heads.end(), later);
        } else {
            heads.pop_back();
        }
    }
    endPrevious(count);
    runs.Fit();
    int place = 0;
    for (int number : numbers) {
        PartRange& range = part.ranges[number];
        range.first = place;
        for (int r = range.firstRun; r <= range.lastRun; ++r) place += runs[static_cast<size_t>(r)].second;
        range.last = place - 1;
        range.count = place - range.first;
    }
}

}  // namespace

const Part& PartProxy::File(int elementClass, int count, const V7P_Parameter& param, int mesh) {
    const zqreader::ElementClassRow* row = zqreader::ElementClassOf(elementClass);
    if (!row) throw V7plotException("Type error!", 2);
    V7plotReaderImp& from = *reader_;
    zqreader::RequestReader* requests = requests_;
    // Models mostly number a part's elements in one run: then the part order is the elements' own
    // and each part is one run of them. Elsewhere the class is kept as its runs of one part each,
    // grouped by part after: found while the part numbers stream by, never a word per element.
    std::unique_ptr<Part> part(NewPartOfClass(elementClass));
    // The runs in element order as they are found, (part number, first element) each, in the
    // index's own list: room for a run an element, taken once the class's size is checked against
    // the file and paged in only as runs are found.
    PartRunList& runs = part->runs;
    bool inOrder = true;
    const auto found = [&](const int* some, long long first, long long n) {
        runs.Reserve(static_cast<size_t>(count));
        for (long long i = 0; i < n; ++i) {
            const int number = some[i];
            if (!runs.empty() && number == runs[runs.size() - 1].first) continue;
            inOrder = inOrder && (runs.empty() || number > runs[runs.size() - 1].first);
            runs.PushBack({number, static_cast<int>(first + i)});
        }
    };
    zqderived::ForEachPartNumber(from, requests, *row, count, param, found);
    if (inOrder) {
        for (size_t r = 0; r < runs.size(); ++r) {
            const int first = runs[r].second, last = (r + 1 < runs.size() ? runs[r + 1].second : count) - 1;
            part->ranges[runs[r].first] = PartRange{first, last, last - first + 1, elementClass};
        }
        runs.Clear();
    } else {
        GroupRunsByPart(*part, count, elementClass);
    }

    // Filed only once every allocation is made: a refused one leaves no class without its map.
    auto byClass = partsByClass.find(elementClass);
    if (byClass == partsByClass.end()) {
        std::unique_ptr<boost::unordered_map<int, Part*>> fresh(new boost::unordered_map<int, Part*>);
        byClass = partsByClass.emplace(elementClass, fresh.get()).first;
        fresh.release();
    }
    Part*& slot = (*byClass->second)[mesh];
    delete slot;  // a rebuilt index replaces the one filed before
    slot = part.release();
    return *slot;
}
