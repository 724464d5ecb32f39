#include "v7plotreader_cxx/derived/part_index.h"

#include <algorithm>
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

int AskInt(V7plotReaderImp* reader, V7P_DataType type, const V7P_Parameter& param) {
    int value = 0;
    reader->GetData(type, reinterpret_cast<char*>(&value), param, false);
    return value;
}

}  // namespace

PartProxy::~PartProxy() { Clear(); }

void PartProxy::Clear() {
    for (auto& byClass : partsByClass) {
        for (auto& byGeom : *byClass.second) delete byGeom.second;
        delete byClass.second;
    }
    partsByClass.clear();
    nodeLists.Clear();
}

Part* PartProxy::Find(int elementClass, int geomState) const {
    const auto byClass = partsByClass.find(elementClass);
    if (byClass == partsByClass.end()) return nullptr;
    const auto byGeom = byClass->second->find(geomState);
    return byGeom == byClass->second->end() ? nullptr : byGeom->second;
}

bool PartProxy::BuildIndex(int elementClass, const V7P_Parameter& param) {
    const zqreader::ElementClassRow* row = zqreader::ElementClassOf(elementClass);
    if (!row) throw V7plotException("Type error!", 2);
    const int count = AskInt(reader_, row->count, param);
    if (count <= 0) throw V7plotException(std::string("No ") + row->name + " element!", 2);
    File(elementClass, count, param, *reader_, requests_, [&] { return zqderived::MeshOfRequest(*reader_, param); });
    return true;
}

const Part& PartProxy::File(int elementClass, int count, const V7P_Parameter& param, V7plotReaderImp& from,
                            zqreader::RequestReader* requests, const std::function<int()>& geomState) {
    const zqreader::ElementClassRow* row = zqreader::ElementClassOf(elementClass);
    if (!row) throw V7plotException("Type error!", 2);
    // Models mostly number a part's elements in one run: then the part order is the elements' own
    // and each part is one run of them, found while the part numbers stream by. Only numbers out of
    // order are kept, to be grouped after.
    std::unique_ptr<Part> part(NewPartOfClass(elementClass));
    std::vector<std::pair<int, int>> runs;  // (part number, first element) while in order
    std::vector<int> numbers;               // every number, once one is found out of order
    bool inOrder = true;
    zqderived::ForEachPartNumber(
        from, requests, *row, count, param, [&](const int* some, long long first, long long n) {
            for (long long i = 0; i < n && inOrder; ++i) {
                const int number = some[i];
                if (!runs.empty() && number == runs.back().first) continue;
                if (runs.empty() || number > runs.back().first) {
                    runs.emplace_back(number, static_cast<int>(first + i));
                    continue;
                }
                inOrder = false;
                numbers.reserve(static_cast<size_t>(count));
                for (size_t r = 0; r < runs.size(); ++r) {
                    const int end = r + 1 < runs.size() ? runs[r + 1].second : static_cast<int>(first + i);
                    numbers.insert(numbers.end(), static_cast<size_t>(end - runs[r].second), runs[r].first);
                }
                numbers.insert(numbers.end(), some + i, some + n);
                return;
            }
            if (!inOrder) numbers.insert(numbers.end(), some, some + n);
        });
    const int newGeom = geomState();

    const auto file = [&](int number, int first, int last) {
        part->ranges[number] = PartRange{first, last, last - first + 1, elementClass};
        partClasses[number] = elementClass;
    };
    if (inOrder) {
        for (size_t r = 0; r < runs.size(); ++r)
            file(runs[r].first, runs[r].second, r + 1 < runs.size() ? runs[r + 1].second - 1 : count - 1);
    } else {
        // Runs of one part each, parts in ascending number, elements ascending within a run.
        numbers.resize(static_cast<size_t>(count));  // an answer short of its count reads as part 0
        part->order.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) part->order[static_cast<size_t>(i)] = i;
        std::stable_sort(part->order.begin(), part->order.end(), [&numbers](int a, int b) {
            return numbers[static_cast<size_t>(a)] < numbers[static_cast<size_t>(b)];
        });
        for (int k = 0; k < count;) {
            const int number = numbers[static_cast<size_t>(part->order[static_cast<size_t>(k)])];
            int next = k + 1;
            while (next < count && numbers[static_cast<size_t>(part->order[static_cast<size_t>(next)])] == number) ++next;
            file(number, k, next - 1);
            k = next;
        }
    }

    auto& byClass = partsByClass[elementClass];
    if (!byClass) byClass = new boost::unordered_map<int, Part*>;
    Part*& slot = (*byClass)[newGeom];
    delete slot;  // a rebuilt index replaces the one filed before
    slot = part.release();
    return *slot;
}
