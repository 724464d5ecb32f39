#pragma once

// The elements of one element class and geometry state grouped by part, so that the part
// filters can cut one part's records out of a whole-model array.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <boost/unordered_map.hpp>

#include <zqreader/records.h>
#include <zqreader/tool.h>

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
};

class Part {
public:
    virtual int GetElementClass() const = 0;
    virtual ~Part() = default;

    // The class's elements grouped by part: the 0-based position among the class's connectivity
    // records of the element at each place of the part order.
    int ElementAt(int k) const { return order.empty() ? k : order[static_cast<size_t>(k)]; }

    // Where the class's elements do not come in part order already: the element at each place.
    // Empty where they do, as most models number them: the place is the element, and nothing
    // of the size of the class is kept.
    std::vector<int> order;
    boost::unordered_map<int, PartRange> ranges;  // part number -> its places in the part order

    // The element runs of the last part list asked of this index (see ElementRuns): a part
    // asked state after state has the same runs each time.
    struct Runs {
        std::vector<int> partNumbers;
        int numElements = -1;
        std::vector<std::pair<long long, long long>> runs;
    };
    mutable Runs lastRuns;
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

    // Builds the index of an element class, by its element kind, from the proxy's reader; a class
    // without elements is refused (code 2).
    bool BuildIndex(int elementClass, const V7P_Parameter& param);
    // Builds the index of an element class of `count` elements (above 0) from `from` (with its
    // internal overload `requests`, or null), files it under the mesh `geomState` answers (asked
    // once the elements are read) and answers it.
    const Part& File(int elementClass, int count, const V7P_Parameter& param, V7plotReaderImp& from,
                     zqreader::RequestReader* requests, const std::function<int()>& geomState);

    // The filed Part of a class and geometry state, or null.
    Part* Find(int elementClass, int geomState) const;
    // Releases every filed Part.
    void Clear();

    // element kind -> (geometry state -> index object)
    boost::unordered_map<int, boost::unordered_map<int, Part*>*> partsByClass;
    boost::unordered_map<int, std::string> classNames;
    boost::unordered_map<int, int> partClasses;  // part number -> element kind
    // The nodes of the parts asked in the mesh last asked, shared by both part filters.
    PartNodeLists nodeLists;

private:
    V7plotReaderImp* reader_ = nullptr;
    zqreader::RequestReader* requests_ = nullptr;
};
