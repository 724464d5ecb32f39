#pragma once

// The elements of one element class and geometry state grouped by part, so that the part
// filters can cut one part's records out of a whole-model array.

#include <cstddef>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <boost/functional/hash.hpp>
#include <boost/unordered_map.hpp>

#include <zqreader/records.h>
#include <zqreader/tool.h>

#include "v7plotreader_cxx/core/element_selection.h"
#include "v7plotreader_cxx/derived/part_nodes.h"

class V7plotReaderImp;
namespace zqreader {
class RequestReader;
}

struct PartRange {
    int first = 0;  // place in the part order of the part's first element
    int last = 0;   // inclusive
    int count = 0;
    int elementClass = 0;  // the element kind of the class
    // Where the class's elements do not come in part order: the part's runs in Part::runs
    // (first..lastRun, inclusive), and the first element of its first run.
    int firstRun = 0;
    int lastRun = -1;
    int firstElement = 0;
    // Whether the part's runs are written in Part::runs (see Part::ForEachRun): an index built from
    // a streamed read writes them at the first request that needs them.
    mutable bool placed = true;
};

// The runs of a class whose elements do not come in part order: (first element, count) each. Held
// in memory of its own, taken with room for as many runs as the class may have and paged in only
// as runs are written: a list grown by doubling touches fresh memory of up to twice its size.
class PartRunList {
public:
    struct Run {
        int first;
        int second;
        friend bool operator<(const Run& a, const Run& b) {
            return a.first < b.first || (a.first == b.first && a.second < b.second);
        }
    };

    PartRunList() = default;
    PartRunList(const PartRunList&) = delete;
    PartRunList& operator=(const PartRunList&) = delete;
    ~PartRunList() { std::free(runs_); }
    PartRunList& operator=(std::initializer_list<std::pair<int, int>> runs) {
        Clear();
        Reserve(runs.size());
        for (const auto& run : runs) PushBack({run.first, run.second});
        return *this;
    }

    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    Run& operator[](size_t i) { return runs_[i]; }
    const Run& operator[](size_t i) const { return runs_[i]; }
    Run* begin() { return runs_; }
    Run* end() { return runs_ + size_; }
    const Run* begin() const { return runs_; }
    const Run* end() const { return runs_ + size_; }

    // Room for `count` runs in all (untouched until written).
    void Reserve(size_t count) {
        if (count > capacity_) Resize(count);
    }
    void PushBack(Run run) {
        if (size_ == capacity_) Resize(capacity_ == 0 ? 16 : 2 * capacity_);
        runs_[size_++] = run;
    }
    // Holds `count` runs (room taken before, Reserve), those past the runs written left to be
    // written in place.
    void SetSize(size_t count) {
        Reserve(count);
        size_ = count;
    }
    // The same for an empty list whose runs are written in place next, in room that a large list
    // pages in as huge pages where the system allows it: on a fresh reader each fresh small page of
    // a grouped list of many runs cost more than reading the class's part words again. The places
    // of parts whose runs are not placed (PartRange::placed) stay unwritten and are never read.
    void SetSizeInFreshRoom(size_t count);
    void Swap(PartRunList& other) {
        std::swap(runs_, other.runs_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }
    void Clear() {
        std::free(runs_);
        runs_ = nullptr;
        size_ = capacity_ = 0;
    }

private:
    void Resize(size_t count) {
        if (count > std::numeric_limits<size_t>::max() / sizeof(Run)) throw std::bad_alloc();
        void* grown = std::realloc(runs_, count * sizeof(Run));
        if (grown == nullptr) throw std::bad_alloc();  // the runs held so far stay
        runs_ = static_cast<Run*>(grown);
        capacity_ = count;
    }

    Run* runs_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

class Part {
public:
    virtual int GetElementClass() const = 0;
    virtual ~Part() = default;

    // Whether the class's elements come in part order, as most models number them: a part is then
    // one run, its places being its elements, and no run is listed.
    bool inPartOrder = true;
    bool InPartOrder() const { return inPartOrder; }
    // Where they do not: the class's runs of elements of one part each (first element, count), each
    // part's runs together and ascending, parts ascending. Never an entry per element: a scattered
    // class keeps a pair per run, whatever its count. A part's runs are written where its range says
    // placed (PartProxy::PlaceRuns writes them at the first request that needs them): a part of one
    // run is answered from its range and needs none.
    mutable PartRunList runs;
    boost::unordered_map<int, PartRange> ranges;  // part number -> its places in the part order
    // The class's elements when the index was built, and its runs (the grouped list's size).
    int elements = 0;
    long long runCount = 0;
    // Parts of several runs whose runs are not placed yet.
    mutable long long unplaced = 0;

    // Calls f(first element, count) for each run of the part of `range` (one of `ranges`), in
    // element order. A scattered part of several runs has them placed first (PartProxy::PlaceRuns).
    template <class F>
    void ForEachRun(const PartRange& range, F f) const {
        if (inPartOrder) {
            if (range.first <= range.last) f(range.first, range.last - range.first + 1);
            return;
        }
        if (!range.placed) {
            if (range.firstRun != range.lastRun) RefuseUnplaced();
            if (range.count > 0) f(range.firstElement, range.count);
            return;
        }
        for (int r = range.firstRun; r <= range.lastRun; ++r)
            f(runs[static_cast<size_t>(r)].first, runs[static_cast<size_t>(r)].second);
    }

    // The element runs of the last part list asked of this index (see PartRuns): a part
    // asked state after state has the same runs each time.
    struct Runs {
        Runs() = default;
        Runs(const Runs&) = delete;  // `runs` names the kept selection's runs
        Runs& operator=(const Runs&) = delete;

        std::vector<int> partNumbers;
        int numElements = -1;
        // The listed parts' elements as ascending disjoint runs (first..last, inclusive), held once,
        // as the request's selection: a part of thousands of runs would otherwise take fresh memory
        // for a second copy at its first request.
        zqreader::ElementSelection selection;
        std::vector<std::pair<long long, long long>>& runs = selection.runs;
        // The listed parts' elements in answer order as stretches that follow one another in the
        // whole model (first element, count), none across two parts, whatever the class's count.
        // Empty where runsInAnswerOrder: the runs are then the stretches.
        std::vector<std::pair<int, int>> stretches;
        // Whether the stretches lie in the class, ascending and apart: then the answer is the
        // runs' records one run after another.
        bool runsInAnswerOrder = false;
        // Elements the runs hold.
        long long records = 0;
        // The runs joined across gaps of at most `joinedGap` records (-1: not joined yet; see
        // JoinedSelection): made once for a part asked state after state, as a part of thousands of
        // runs would otherwise build them again at every request.
        mutable zqreader::ElementSelection joined;
        mutable long long joinedGap = -1;
    };
    mutable Runs lastRuns;

private:
    [[noreturn]] static void RefuseUnplaced();
};

// The index object of one element class; Create is its factory.
template <int Code, class Self>
class PartOfClass : public Part {
public:
    static Part* Create() { return new Self; }
    int GetElementClass() const override { return elementClass; }
    int elementClass = Code;
};

// Each index object reports its class as the tool's element kind.
class ShellPart : public PartOfClass<V7plotReaderTool::kElementShell, ShellPart> {};
class SolidPart : public PartOfClass<V7plotReaderTool::kElementSolid, SolidPart> {};
class BeamPart : public PartOfClass<V7plotReaderTool::kElementBeam, BeamPart> {};
class TShellPart : public PartOfClass<V7plotReaderTool::kElementTshell, TShellPart> {};
class SphPart : public PartOfClass<V7plotReaderTool::kElementSph, SphPart> {};

// The part indexes of a reader and what is found through them: one route builds and files a
// class's index, keyed by one mesh rule, and one rule says which class holds a part's nodes.
class PartProxy {
public:
    PartProxy() = default;
    ~PartProxy();  // releases every filed Part
    PartProxy(const PartProxy&) = delete;
    PartProxy& operator=(const PartProxy&) = delete;

    // The reader the indexes are built from, with its internal overload where it has one.
    void SetReader(V7plotReaderImp* reader, zqreader::RequestReader* requests = nullptr) {
        reader_ = reader;
        requests_ = requests;
    }

    // The mesh a request's indexes are filed under: 0 outside an adaptive family (its one mesh,
    // whatever state is asked), else the first state of the request's mesh.
    int MeshKey(const V7P_Parameter& param);
    // The index of an element class (by its element kind) in mesh `mesh` (MeshKey of `param`),
    // built from the reader's count and connectivity at the first request that needs it, and kept;
    // null where the class has no element there.
    const Part* IndexOf(int elementClass, const V7P_Parameter& param, int mesh);
    const Part* IndexOf(int elementClass, const V7P_Parameter& param) { return IndexOf(elementClass, param, MeshKey(param)); }
    // The class whose elements' nodes a part's node items answer in mesh `mesh`: the class the
    // part's number falls in where the model numbers its parts class after class and that class
    // holds it, else the first class in membership order that holds it (kinds::None: none does).
    // Kept by the part and the mesh.
    int NodeClassOf(int partNumber, const V7P_Parameter& param, int mesh);
    // Where a listed part of `part` (an index filed here, of the mesh of `param`) has runs not
    // written yet, writes every part's runs from one pass over the class's part words: the class
    // is read twice in all for its index, as when the index wrote them itself, but a count or a
    // part of one run never pays for the second pass and the list's pages. Runs that do not read as
    // the index counted them (a family rewritten under the reader) are listed once more from the
    // class; ranges that then differ from the index's are refused (code 6).
    void PlaceRuns(const Part& part, const std::vector<int>& partNumbers, const V7P_Parameter& param);

    // Releases every filed Part.
    void Clear();

    // Room of `bytes` bytes for a whole-model answer whose selected runs a part filter has the
    // layers below write: one per reader, the largest asked so far, shared by both part filters
    // (fresh memory of a whole model's size would cost a page fault per page the runs touch).
    char* WholeModelRoom(size_t bytes);
    // Room for a piece that holds several runs of a part, whose records are then placed in the
    // part's answer: kept between requests, as a part asked state after state would otherwise take
    // fresh memory for it at every request.
    std::vector<char> runsPiece;

    // element kind -> (geometry state -> index object)
    boost::unordered_map<int, boost::unordered_map<int, Part*>*> partsByClass;
    // The nodes of the parts asked in the mesh last asked, shared by both part filters.
    PartNodeLists nodeLists;

private:
    int AskInt(V7P_DataType type, const V7P_Parameter& param);
    // The class a part's number falls in where the control words count the parts of each class and
    // those counts add up to the model's parts; kinds::None otherwise.
    int NumberedClassOf(int partNumber, const V7P_Parameter& param);
    const Part& File(int elementClass, int count, const V7P_Parameter& param, int mesh);

    V7plotReaderImp* reader_ = nullptr;
    zqreader::RequestReader* requests_ = nullptr;
    // (part number, mesh) -> the class whose nodes its node items answer.
    boost::unordered_map<std::pair<int, int>, int> nodeClasses_;
    std::unique_ptr<char[]> room_;
    size_t roomBytes_ = 0;
};
