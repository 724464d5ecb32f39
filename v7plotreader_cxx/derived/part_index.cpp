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

    std::unique_ptr<Part> part(NewPartOfClass(elementClass));
    const std::vector<int> numbers = zqderived::PartNumbersOf(*reader_, *row, count, param);
    const int newGeom = AskInt(reader_, V7P_NEW_GEOM_STATE, param);

    // Runs of one part each, parts in ascending number, elements ascending within a run.
    part->elements.resize(count);
    for (int i = 0; i < count; ++i) part->elements[i] = ElementEntry{i, numbers[static_cast<size_t>(i)], count};
    const auto byPart = [](const ElementEntry& a, const ElementEntry& b) { return a.partNumber < b.partNumber; };
    // Models mostly number a part's elements in one run: then they are grouped already.
    if (!std::is_sorted(part->elements.begin(), part->elements.end(), byPart))
        std::stable_sort(part->elements.begin(), part->elements.end(), byPart);
    for (int k = 0; k < count; ++k) {
        const int number = part->elements[k].partNumber;
        auto found = part->ranges.find(number);
        if (found == part->ranges.end()) {
            part->ranges[number] = PartRange{k, k, 1, elementClass};
            partClasses[number] = elementClass;
        } else {
            found->second.last = k;
            found->second.count = k - found->second.first + 1;
        }
    }

    auto& byClass = partsByClass[elementClass];
    if (!byClass) byClass = new boost::unordered_map<int, Part*>;
    Part*& slot = (*byClass)[newGeom];
    delete slot;  // a rebuilt index replaces the one filed before
    slot = part.release();
    return true;
}
