// Which states, parts and elements the archive writer writes, and the lookups built on them.
#include <algorithm>
#include <cmath>
#include <string>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>
#include <zqreader/writer_config.h>
#include <zqreader/zqda.h>

#include "v7plotreader_cxx/core/element_classes.h"
#include "v7plotreader_cxx/core/von_mises.h"
#include "v7zqdawriter_cxx/flat_config_access.h"
#include "v7zqdawriter_cxx/zqda_writer_imp.h"

namespace {

// Every selection failure here leaves as a ZQDAWriterException with code 10, the code the checked
// archive and reader calls also use.
[[noreturn]] void Fail(const std::string& text) { throw ZQDAWriterException(text, 10); }

}  // namespace

// Single precision throughout, so that reduced archives keep the same elements whichever machine
// writes them.
float TensorVonMises(const V7P_Tensor& t) { return zqreader::VonMises(t.components); }

// States come first, then parts, then the element and node lists, because each step reads the one
// before. Without a configuration nothing is touched and m_prepared keeps its value.
void ZQDAv7WriterImp::PrepareOutput() {
    if (m_config == nullptr) return;
    m_states.clear();
    m_geomStates.clear();
    m_parts.clear();
    // m_listTops and m_listsInOrder are keyed by the address of lists held here, so the three are
    // cleared together; a new list at a reused address would otherwise get an old answer.
    m_elemLists.clear();
    m_listTops.clear();
    m_listsInOrder.clear();
    m_nodeNumbers.clear();

    const V7P_Parameter def;
    const int numStates = NeedInt(V7P_NUM_STATES, def);
    // Counting upward leaves m_states ascending, which the binary search in GetGeomKey depends on.
    for (int i = 0; i < numStates; ++i) {
        if (!m_config->GetStateConfig(i)) continue;
        V7P_Parameter r;
        r.ist = i;
        m_states.push_back(i);
        // Runs parallel to m_states; a state the source gives no answer for counts as geometry 0.
        m_geomStates.push_back(AskInt(V7P_NEW_GEOM_STATE, r));
    }
    if (m_states.empty())
        Fail(ZQDASimpleJsonWriterConfigAccess::NothingSelected(m_config, false, std::size_t(std::max(numStates, 0)),
                                                               "No states ouputed;"));

    std::vector<int> ids;
    SourcePartIds(ids);
    std::vector<int> selected;
    for (int id : ids)
        if (m_config->GetPartConfig(id)) selected.push_back(id);
    // The configuration selects by id, while m_parts holds 0-based positions. With distinct ids
    // these stay ascending, as WriteElemsNum needs.
    m_parts = GetInnerIds(selected);
    std::vector<bool> isPartWrited(ids.size(), false);
    for (int p : m_parts) isPartWrited[static_cast<std::size_t>(p)] = true;
    // A model without parts (an acoustic or eigenvector family of nodes alone) converts: its
    // archive holds its model, nodes and states; a selection that leaves out every part does not.
    if (m_parts.empty() && !ids.empty())
        Fail(ZQDASimpleJsonWriterConfigAccess::NothingSelected(m_config, true, ids.size(), "No parts outputed;"));

    // Lists are stored once per run of equal geometry, under the first selected state of the run.
    // With states 1 and 3 selected and geometry states 0 and 2, the keys are 1 and 3; a further
    // selected state 4 of geometry 2 adds none.
    for (std::size_t k = 0; k < m_states.size(); ++k) {
        if (k > 0 && m_geomStates[k] == m_geomStates[k - 1]) continue;
        V7P_Parameter r;
        r.ist = m_states[k];
        // No answer or a negative count becomes 0, so the resize below is never given a negative
        // size.
        const int n = std::max(AskInt(V7P_NUM_NODES, r), 0);
        for (ElementKind cls : {zqreader::kinds::Solid, zqreader::kinds::Shell, zqreader::kinds::Tshell,
                                zqreader::kinds::Beam})
            m_elemLists[cls][m_states[k]] = GetElements(cls, r, isPartWrited);
        std::vector<int>& nodes = m_nodeNumbers[m_states[k]];
        nodes.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) nodes[static_cast<std::size_t>(i)] = i + 1;
    }
    m_prepared = true;
}

// A source without user numbers holds no part ids (code 8): its parts go by their positions 1..NP,
// as those of a family whose numbering lists no part ids do, so that a configuration can name them.
bool ZQDAv7WriterImp::SourcePartIds(std::vector<int>& ids) {
    if (m_partIdsHeld < 0) {
        const V7P_Parameter def;
        m_partIds.assign(static_cast<std::size_t>(std::max(NeedInt(V7P_NUM_PARTS, def), 0)), 0);
        // A model of no parts counts as held without asking for ids. Any exception other than code
        // 8 passes through with the marker still -1, so the next call asks again.
        m_partIdsHeld = m_partIds.empty() || NeedIfHeld(V7P_PART_IDS, m_partIds.data(), def) ? 1 : 0;
        if (m_partIdsHeld == 0)
            for (std::size_t i = 0; i < m_partIds.size(); ++i) m_partIds[i] = static_cast<int>(i) + 1;
    }
    ids = m_partIds;
    return m_partIdsHeld == 1;
}

// Turns part ids into 0-based positions in the source's part list, in the order given; an id the
// source does not list is dropped.
std::vector<int> ZQDAv7WriterImp::GetInnerIds(std::vector<int> ids) {
    std::vector<int> all;
    SourcePartIds(all);
    std::vector<int> positions;
    for (int id : ids) {
        const auto found = std::find(all.begin(), all.end(), id);
        if (found != all.end()) positions.push_back(static_cast<int>(found - all.begin()));
    }
    return positions;
}

ElementList ZQDAv7WriterImp::GetElements(ElementKind cls, const V7P_Parameter& param,
                                         const std::vector<bool>& isPartWrited) {
    const zqreader::ElementClassRow& items = zqreader::ElementClass(cls);
    const int n = NeedInt(items.count, param);
    ElementList list;
    if (n <= 0) return list;
    // The room is shared and the next Take may overwrite or free it, so the list keeps copies of
    // what it needs.
    int* const records = m_records.Take(static_cast<std::size_t>(n) * static_cast<std::size_t>(items.recordWords));
    Need(items.connectivity, records, param);
    const int parts = static_cast<int>(isPartWrited.size());
    // By part, then by index: the elements of each part counted first, then placed in index order.
    std::vector<std::size_t> starts(static_cast<std::size_t>(parts) + 1, 0);
    std::size_t kept = 0;
    for (int i = 0; i < n; ++i) {
        // The part number is the last word of each connectivity record, 1-based.
        const int p = records[static_cast<std::size_t>(i) * items.recordWords + items.recordWords - 1];
        // A part number outside the model's parts would index past the part table.
        if (p < 1 || p > parts)
            Fail(std::string("element ") + std::to_string(i) + " of class " + items.name + " has part number " +
                 std::to_string(p) + " outside 1.." + std::to_string(parts) + ";");
        if (!isPartWrited[static_cast<std::size_t>(p - 1)]) continue;
        ++starts[static_cast<std::size_t>(p)];
        ++kept;
    }
    // Running sums turn the counts into offsets, so starts[p - 1] is where part p begins. Counts
    // 2, 0, 3 for parts 1 to 3 make {0, 2, 0, 3} into {0, 2, 2, 5}: part 1 fills 0..1 and part 3
    // fills 2..4.
    for (std::size_t p = 1; p < starts.size(); ++p) starts[p] += starts[p - 1];
    list.resize(kept);
    for (int i = 0; i < n; ++i) {
        const int p = records[static_cast<std::size_t>(i) * items.recordWords + items.recordWords - 1];
        // The offset doubles as the part's write cursor. The first pass has already checked every
        // part number, so this one indexes without a check.
        if (isPartWrited[static_cast<std::size_t>(p - 1)]) list[starts[static_cast<std::size_t>(p - 1)]++] = {p, i};
    }
    return list;
}

// Finds the key under which PrepareOutput stored the lists for this state's geometry: the first
// selected state not before the geometry state. With states 1 and 3 selected, geometry state 2
// gives key 3. When none follows, the geometry state itself is returned.
int ZQDAv7WriterImp::GetGeomKey(const V7P_Parameter& param) {
    int g = 0;
    if (param.ist > 0) g = NeedInt(V7P_NEW_GEOM_STATE, param);
    if (m_states.empty()) return g;
    const auto found = std::lower_bound(m_states.begin(), m_states.end(), g);
    return found == m_states.end() ? g : *found;
}

// A missing class or key gives a shared empty list, so the returned reference stays valid and
// nothing is inserted.
const ElementList& ZQDAv7WriterImp::ListOf(ElementKind cls, int key) const {
    static const ElementList empty;
    const auto lists = m_elemLists.find(cls);
    if (lists == m_elemLists.end()) return empty;
    const auto found = lists->second.find(key);
    return found == lists->second.end() ? empty : found->second;
}

int ZQDAv7WriterImp::ListTop(const ElementList& list) {
    const auto known = m_listTops.find(&list);
    if (known != m_listTops.end()) return known->second;
    int top = -1;
    for (const auto& e : list) top = std::max(top, e.second);
    m_listTops.emplace(&list, top);
    return top;
}

// Tests that entry k has element index k, without comparing the length to the class's element
// count. Lists are ordered by part first, so {1, 1}, {2, 0} fails at k = 0; an empty list passes.
bool ZQDAv7WriterImp::ListInOrder(const ElementList& list) {
    const auto known = m_listsInOrder.find(&list);
    if (known != m_listsInOrder.end()) return known->second;
    bool inOrder = true;
    for (std::size_t k = 0; k < list.size() && inOrder; ++k) inOrder = list[k].second == static_cast<int>(k);
    m_listsInOrder.emplace(&list, inOrder);
    return inOrder;
}

// Unlike ListOf, a geometry key without a list is an error here, not a count of 0.
int ZQDAv7WriterImp::GetElementCount(ElementKind cls, const V7P_Parameter& param) {
    const int key = GetGeomKey(param);
    const std::map<int, ElementList>& lists = m_elemLists[cls];
    const auto found = lists.find(key);
    if (found == lists.end()) Fail("write state wrong;");
    return static_cast<int>(found->second.size());
}

bool ZQDAv7WriterImp::WriteElemsNum(ElementKind cls, const V7P_Parameter& param) {
    const ElementList& list = ListOf(cls, GetGeomKey(param));
    std::vector<int> counts(m_parts.size(), 0);
    auto start = list.begin();
    for (std::size_t k = 0; k < m_parts.size(); ++k) {
        const int part = m_parts[k] + 1;
        // The list is sorted by part, so each search starts where the last run ended. The
        // comparison looks at part numbers alone, and the 0 is filler. For list parts 1, 1, 3, 3,
        // 3 and m_parts {0, 2} the counts are 2 and 3; a part without elements gets 0.
        const auto run = std::equal_range(
            start, list.end(), std::make_pair(part, 0),
            [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first < b.first; });
        counts[k] = static_cast<int>(run.second - run.first);
        start = run.second;
    }
    Put("elemsnum", ZQDA_I4, counts.size(), counts.data());
    return true;
}

// Without a configuration the threshold is 0, which means no reduction, since reduction records
// need a positive one.
double ZQDAv7WriterImp::GetReductionThreshold(V7P_DataType type) const {
    return m_config == nullptr ? 0.0 : m_config->GetReductionThreshold(type);
}
