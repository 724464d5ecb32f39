#include "v7plotreader_cxx/derived/part_index.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#if defined(__linux__)
#include <sys/mman.h>
#endif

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

void PartRunList::SetSizeInFreshRoom(size_t count) {
    constexpr size_t kHugePage = size_t{2} << 20;
    // From a quarter of a huge page up: below, most of the page would be room never used.
    constexpr size_t kHugeFrom = kHugePage / 4;
#if defined(__linux__)
    if (runs_ == nullptr && count <= (std::numeric_limits<size_t>::max() - kHugePage) / sizeof(Run) &&
        count * sizeof(Run) >= kHugeFrom) {
        const size_t bytes = (count * sizeof(Run) + kHugePage - 1) / kHugePage * kHugePage;
        void* room = nullptr;
        if (posix_memalign(&room, kHugePage, bytes) != 0 || room == nullptr) throw std::bad_alloc();
        madvise(room, bytes, MADV_HUGEPAGE);  // advice: refused, the room still works in small pages
        runs_ = static_cast<Run*>(room);
        capacity_ = bytes / sizeof(Run);
    }
#endif
    SetSize(count);
}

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

void Part::RefuseUnplaced() {
    // Every road to a part's runs places them first: a part met here unplaced is a fault of this
    // library, refused rather than answered from runs never written.
    throw V7plotException("The runs of a part were asked before they were read!", 2);
}

namespace {

// A class's part numbers as they stream by (ForEachPartNumber, pieces ascending), cut into runs of
// one part each: run(number, first element, count) for each, in element order, the last one at End.
template <class Run>
class RunScan {
public:
    explicit RunScan(Run run) : run_(run) {}
    void Take(const int* some, size_t stride, long long first, long long n) {
        long long i = 0;
        if (start_ < 0 && n > 0) {
            number_ = *some;
            start_ = first;
        }
        for (;;) {
            // The run goes on while the number stays: the tight loop of the scan.
            const int number = number_;
            while (i < n && some[static_cast<size_t>(i) * stride] == number) ++i;
            if (i >= n) return;
            run_(number, start_, first + i - start_);
            number_ = some[static_cast<size_t>(i) * stride];
            start_ = first + i;
        }
    }
    // The class ends after element count - 1.
    void End(long long count) {
        if (start_ >= 0) run_(number_, start_, count - start_);
        start_ = -1;
    }

private:
    Run run_;
    int number_ = 0;
    long long start_ = -1;  // first element of the run being read (-1: none)
};

// The parts met while a class's part numbers stream by, each by a slot of its own: a table by
// number for the numbers a model gives its parts (small, close together), a map for any other.
class PartSlots {
public:
    struct Tally {
        int number;
        int runs;
        long long elements;
        long long first;  // the first element of the part's first run
    };

    // The slot of part `number`, made at its first meeting.
    int SlotOf(int number) {
        if (number >= 0 && number < kTable) {
            const size_t at = static_cast<size_t>(number);
            if (at >= table_.size()) table_.resize(std::max(at + 1, 2 * table_.size()), -1);
            int& slot = table_[at];
            if (slot < 0) slot = Add(number);
            return slot;
        }
        const auto known = others_.find(number);
        if (known != others_.end()) return known->second;
        const int slot = Add(number);
        others_.emplace(number, slot);
        return slot;
    }
    std::vector<Tally>& tallies() { return tallies_; }

private:
    static constexpr int kTable = 1 << 16;
    int Add(int number) {
        tallies_.push_back(Tally{number, 0, 0, 0});
        return static_cast<int>(tallies_.size() - 1);
    }
    std::vector<int> table_;
    boost::unordered_map<int, int> others_;
    std::vector<Tally> tallies_;
};

// Counts a class's runs as RunScan cuts them: each part's runs, its elements and where its first
// run starts, and whether the class is in part order (each run of a part numbered above the last).
struct RunTally {
    PartSlots slots;
    bool inOrder = true;
    long long runs = 0;
    int lastNumber = 0;

    void operator()(int number, long long first, long long n) {
        inOrder = inOrder && (runs++ == 0 || number > lastNumber);
        lastNumber = number;
        PartSlots::Tally& t = slots.tallies()[static_cast<size_t>(slots.SlotOf(number))];
        if (t.runs == 0) t.first = first;
        ++t.runs;
        t.elements += n;
    }
};

// The ranges of a class in part order from each part's tally: each part one run of its elements.
void RangesInOrder(Part& part, const std::vector<PartSlots::Tally>& tallies, int elementClass) {
    for (const PartSlots::Tally& t : tallies) {
        const int first = static_cast<int>(t.first), last = static_cast<int>(t.first + t.elements - 1);
        part.ranges[t.number] = PartRange{first, last, last - first + 1, elementClass, 0, -1, first};
    }
}

// The ranges of a scattered class from each part's tally: places in the part order and in the
// grouped list, parts ascending, each part's runs ascending as met; no run placed yet.
void RangesFromTallies(Part& part, std::vector<PartSlots::Tally>& tallies, int elementClass) {
    std::sort(tallies.begin(), tallies.end(),
              [](const PartSlots::Tally& a, const PartSlots::Tally& b) { return a.number < b.number; });
    long long place = 0, run = 0, several = 0;
    for (const PartSlots::Tally& t : tallies) {
        part.ranges[t.number] =
            PartRange{static_cast<int>(place), static_cast<int>(place + t.elements - 1), static_cast<int>(t.elements),
                      elementClass,            static_cast<int>(run),   static_cast<int>(run + t.runs - 1),
                      static_cast<int>(t.first), false};
        place += t.elements;
        run += t.runs;
        if (t.runs > 1) ++several;
    }
    part.inPartOrder = false;
    part.runCount = run;
    part.unplaced = several;
}

// Writes the runs of some parts of a scattered index into its grouped list as the class's runs
// stream by, each at its place (the part's next slot), and tells whether they were the runs the
// index counted: no part met more runs than its slots (none is written past them), and each met
// exactly its runs and elements, its first run starting where the index says.
class RunPlacer {
public:
    // `numbers`: parts of `part`'s ranges, each once.
    RunPlacer(const Part& part, std::vector<int> numbers) : part_(part), numbers_(std::move(numbers)) {
        std::sort(numbers_.begin(), numbers_.end());
        if (part.runs.empty()) part.runs.SetSizeInFreshRoom(static_cast<size_t>(part.runCount));
        ranges_.reserve(numbers_.size());
        next_.reserve(numbers_.size());
        for (int number : numbers_) {
            ranges_.push_back(&part.ranges.at(number));
            next_.push_back(ranges_.back()->firstRun);
        }
        placed_.assign(numbers_.size(), 0);
        if (numbers_.empty()) return;
        lo_ = numbers_.front();
        hi_ = numbers_.back();
        const long long span = static_cast<long long>(hi_) - lo_ + 1;
        if (numbers_.size() > 1 && span <= 4 * static_cast<long long>(numbers_.size()) + 4096) {
            table_.assign(static_cast<size_t>(span), -1);
            for (size_t i = 0; i < numbers_.size(); ++i) table_[static_cast<size_t>(numbers_[i] - lo_)] = static_cast<int>(i);
        }
    }

    void Run(int number, long long first, long long n) {
        if (number < lo_ || number > hi_) return;
        size_t i = 0;
        if (!table_.empty()) {
            const int at = table_[static_cast<size_t>(number - lo_)];
            if (at < 0) return;
            i = static_cast<size_t>(at);
        } else if (numbers_.size() > 1) {
            const auto at = std::lower_bound(numbers_.begin(), numbers_.end(), number);
            if (*at != number) return;
            i = static_cast<size_t>(at - numbers_.begin());
        }
        const PartRange& range = *ranges_[i];
        int& next = next_[i];
        if (next > range.lastRun || (next == range.firstRun && first != range.firstElement)) {
            agreed_ = false;
            return;
        }
        part_.runs[static_cast<size_t>(next++)] = {static_cast<int>(first), static_cast<int>(n)};
        placed_[i] += n;
    }

    // Whether every part met its runs as counted; they are then marked placed (a part of one run
    // is counted unplaced by no one).
    bool Finish() {
        for (size_t i = 0; agreed_ && i < numbers_.size(); ++i)
            agreed_ = next_[i] == ranges_[i]->lastRun + 1 && placed_[i] == ranges_[i]->count;
        if (!agreed_) return false;
        for (const PartRange* range : ranges_) {
            if (range->firstRun < range->lastRun) --part_.unplaced;
            range->placed = true;
        }
        return true;
    }

private:
    const Part& part_;
    std::vector<int> numbers_;  // ascending
    std::vector<const PartRange*> ranges_;
    std::vector<int> next_;          // each part's next slot in the grouped list
    std::vector<long long> placed_;  // elements of each part's runs placed
    std::vector<int> table_;         // number - lo_ -> place in numbers_ (-1: none); empty: a search
    int lo_ = 1, hi_ = 0;
    bool agreed_ = true;
};

// The parts of a scattered index whose runs are not placed yet and are more than one (a part of one
// run is answered from its range).
std::vector<int> UnplacedParts(const Part& part) {
    std::vector<int> numbers;
    for (const auto& entry : part.ranges)
        if (!entry.second.placed && entry.second.firstRun < entry.second.lastRun) numbers.push_back(entry.first);
    return numbers;
}

// Builds `part`, the index of a class of `count` elements, from one pass of its part numbers
// (read(take) hands them as ForEachPartNumber does): its runs are listed in element order as they
// are counted, then placed from the list, every part's. What a class whose part words did not
// read the same twice is built by.
void BuildFromListedRuns(Part& part, int count, int elementClass,
                         const std::function<void(const zqderived::PartNumberTake&)>& read) {
    part.elements = count;
    // (part number, first element) of each run: room for a run an element, paged in only as runs
    // are found.
    PartRunList listed;
    listed.Reserve(static_cast<size_t>(count));
    RunTally tally;
    const auto run = [&](int number, long long first, long long n) {
        tally(number, first, n);
        listed.PushBack({number, static_cast<int>(first)});
    };
    RunScan<decltype(run)&> scan(run);
    read([&](const int* some, size_t stride, long long first, long long n) { scan.Take(some, stride, first, n); });
    scan.End(count);
    if (tally.inOrder) return RangesInOrder(part, tally.slots.tallies(), elementClass);
    RangesFromTallies(part, tally.slots.tallies(), elementClass);
    std::vector<int> numbers;
    for (const auto& entry : part.ranges) numbers.push_back(entry.first);
    RunPlacer placer(part, std::move(numbers));
    for (size_t r = 0; r < listed.size(); ++r)
        placer.Run(listed[r].first, listed[r].second, (r + 1 < listed.size() ? listed[r + 1].second : count) - listed[r].second);
    placer.Finish();  // the list's own runs, counted as they were listed
}

}  // namespace

const Part& PartProxy::File(int elementClass, int count, const V7P_Parameter& param, int mesh) {
    const zqreader::ElementClassRow* row = zqreader::ElementClassOf(elementClass);
    if (!row) throw V7plotException("Type error!", 2);
    V7plotReaderImp& from = *reader_;
    zqreader::RequestReader* requests = requests_;
    // Models mostly number a part's elements in one run: then the part order is the elements' own
    // and each part is one run of them. Elsewhere the class is kept as its runs of one part each,
    // grouped by part. The part numbers stream by, read from the stored records a piece at a time,
    // once: each part's runs and elements are counted, which is the index. Where the class is not
    // in part order, a part's runs are written into the grouped list at the first request that
    // needs them (PlaceRuns): a count or a part of one run needs none, and on a fresh reader each
    // page of fresh memory costs more than reading the class's part words again. Only a reader
    // that answered the class in a room of its own has every run written at once, from the room.
    std::unique_ptr<Part> part(NewPartOfClass(elementClass));
    part->elements = count;
    RunTally tally;
    std::vector<PartSlots::Tally>& tallies = tally.slots.tallies();
    std::unique_ptr<RunPlacer> placer;  // the pass from the room
    const auto run = [&](int number, long long first, long long n) {
        if (placer)
            placer->Run(number, first, n);
        else
            tally(number, first, n);
    };
    RunScan<decltype(run)&> scan(run);
    const auto again = [&](bool inRoom) {
        scan.End(count);
        if (placer || tally.inOrder || !inRoom) return false;
        RangesFromTallies(*part, tallies, elementClass);
        placer.reset(new RunPlacer(*part, UnplacedParts(*part)));
        return true;
    };
    zqderived::ForEachPartNumber(
        from, requests, *row, count, param,
        [&](const int* some, size_t stride, long long first, long long n) { scan.Take(some, stride, first, n); },
        again);
    if (tally.inOrder) {
        RangesInOrder(*part, tallies, elementClass);
    } else if (!placer) {
        RangesFromTallies(*part, tallies, elementClass);
    } else if (!placer->Finish()) {
        // The part words read twice were not the same (a file rewritten under the reader):
        // the class is read once more, its runs listed in element order and grouped after.
        placer.reset();
        part.reset(NewPartOfClass(elementClass));
        BuildFromListedRuns(*part, count, elementClass, [&](const zqderived::PartNumberTake& take) {
            zqderived::ForEachPartNumber(from, requests, *row, count, param, take);
        });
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

void PartProxy::PlaceRuns(const Part& part, const std::vector<int>& partNumbers, const V7P_Parameter& param) {
    if (part.InPartOrder() || part.unplaced == 0) return;
    const auto unplaced = [&part](int number) {
        const auto range = part.ranges.find(number);
        return range != part.ranges.end() && !range->second.placed && range->second.firstRun < range->second.lastRun;
    };
    if (std::none_of(partNumbers.begin(), partNumbers.end(), unplaced)) return;
    // Every part's runs are placed in the one pass: the class's part words are then read twice in
    // all, as when the index placed them itself, whichever parts are asked after.
    const zqreader::ElementClassRow* row = zqreader::ElementClassOf(part.GetElementClass());
    if (!row) throw V7plotException("Type error!", 2);
    RunPlacer placer(part, UnplacedParts(part));
    const auto run = [&placer](int number, long long first, long long n) { placer.Run(number, first, n); };
    RunScan<decltype(run)&> scan(run);
    zqderived::ForEachPartNumber(
        *reader_, requests_, *row, part.elements, param,
        [&](const int* some, size_t stride, long long first, long long n) { scan.Take(some, stride, first, n); });
    scan.End(part.elements);
    if (placer.Finish()) return;
    // The part words did not read as when the index was built (a family rewritten under the
    // reader): the class is listed once more. Its runs serve where they make the same ranges; the
    // index handed out may not be answered from runs of other ranges.
    std::unique_ptr<Part> listed(NewPartOfClass(part.GetElementClass()));
    BuildFromListedRuns(*listed, part.elements, part.GetElementClass(), [&](const zqderived::PartNumberTake& take) {
        zqderived::ForEachPartNumber(*reader_, requests_, *row, part.elements, param, take);
    });
    bool same = !listed->InPartOrder() && listed->runCount == part.runCount && listed->ranges.size() == part.ranges.size();
    for (auto entry = part.ranges.begin(); same && entry != part.ranges.end(); ++entry) {
        const auto other = listed->ranges.find(entry->first);
        const PartRange& a = entry->second;
        same = other != listed->ranges.end() && a.first == other->second.first && a.last == other->second.last &&
               a.count == other->second.count && a.firstRun == other->second.firstRun &&
               a.lastRun == other->second.lastRun && a.firstElement == other->second.firstElement;
    }
    if (!same)
        throw V7plotException(std::string("The family changed since it was opened: the part numbers of its ") +
                                  row->name + " elements read differently from the part index built from them!",
                              6);
    part.runs.Swap(listed->runs);
    for (const auto& entry : part.ranges) entry.second.placed = true;
    part.unplaced = 0;
}
