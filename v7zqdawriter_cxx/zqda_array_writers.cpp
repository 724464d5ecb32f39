// Arrays, series, element geometry, node fields and nodal vectors of the archive writer. Each
// variable is read once into a buffer sized from the reader's count and written at once.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/writer_config.h>
#include <zqreader/zqda.h>

#include "v7plotreader_cxx/core/writer_source.h"
#include "v7zqdawriter_cxx/v7zqdawritertool.h"
#include "v7zqdawriter_cxx/var_item_tables.h"
#include "v7zqdawriter_cxx/zqda_writer_imp.h"

namespace {

[[noreturn]] void Fail(const std::string& text) { throw ZQDAWriterException(text, 10); }

template <class V>
std::size_t Bytes(const std::vector<V>& v) {
    return v.size() * sizeof(V);
}

std::size_t Count(int n) { return static_cast<std::size_t>(n > 0 ? n : 0); }

// Drops the zero entries and keeps the order: {1,0,3} gives {1,3}. Entries are 1-based, so callers
// use e - 1 as the index into an answer that covers the whole list. A key without a list gives an
// empty result.
std::vector<int> WrittenNodes(const std::map<int, std::vector<int>>& lists, int key) {
    std::vector<int> nodes;
    const auto found = lists.find(key);
    if (found == lists.end()) return nodes;
    for (int e : found->second)
        if (e != 0) nodes.push_back(e);
    return nodes;
}

template <class V>
int FloatsOf() {
    return static_cast<int>(sizeof(V) / sizeof(float));
}

}  // namespace

// Gives room for n values or for the length the source reports, whichever is larger, so that a
// longer answer still fits. When the source reports less, the tail is zeroed: n = 10 with 4
// reported clears values 4 to 9. The caller's length gets the report itself, which lets
// WriteNodalVector tell an empty answer from a zeroed one.
template <class V>
V* ZQDAv7WriterImp::AnswerRoom(V7P_DataType type, const V7P_Parameter& param, std::size_t n, long long* length) {
    const long long asked = n > 0 ? m_source->GetDataLength(type, param) : 0;
    if (length != nullptr) *length = asked;
    const std::size_t answered = asked > 0 ? static_cast<std::size_t>(asked) : 0;
    V* const room = RoomOf(static_cast<V*>(nullptr)).Take(std::max(n, answered));
    if (answered < n) std::fill(room + answered, room + n, V{});
    return room;
}

// Asks for one value per entry of m_parts, changing just ipart in a copy of the parameter. The
// early return is true as well: a value that is not held is no failure.
template <class V>
bool ZQDAv7WriterImp::WritePartValues(const char* name, V7P_DataType type, const V7P_Parameter& param) {
    std::vector<V> values(m_parts.size());
    V7P_Parameter r = param;
    // One record for every part (or state) below: a source that stores the values for none, or
    // not for all of them (a global block of the model's values alone), has no record written.
    for (std::size_t i = 0; i < m_parts.size(); ++i) {
        r.ipart = m_parts[i];
        if (!NeedIfHeld(type, &values[i], r)) return true;
    }
    // The count is in floats, not values: 4 parts with three-float vectors give 48 bytes, so 12.
    Put(name, ZQDA_FLOAT, Bytes(values) / sizeof(float), values.data());
    return true;
}

// As WritePartValues, but along m_states through ist; a single state the source does not hold
// drops the record for all.
template <class V>
bool ZQDAv7WriterImp::WriteStateValues(const char* name, V7P_DataType type, const V7P_Parameter& param) {
    std::vector<V> values(m_states.size());
    V7P_Parameter r = param;
    for (std::size_t i = 0; i < m_states.size(); ++i) {
        r.ist = m_states[i];
        if (!NeedIfHeld(type, &values[i], r)) return true;
    }
    Put(name, ZQDA_FLOAT, Bytes(values) / sizeof(float), values.data());
    return true;
}

// Copies the listed elements' records and renumbers their parts and nodes from the source's
// numbering to the archive's, which has no gaps for what is left out. Both lookup tables must be
// complete before the record loop starts.
bool ZQDAv7WriterImp::WriteConnectivity(ElementKind cls, const V7P_Parameter& param) {
    const zqreader::ElementClassRow& items = zqreader::ElementClass(cls);
    // Connectivity is read at the key state, as the ids are: the lists were built from it.
    const int key = GetGeomKey(param);
    const int listed = GetElementCount(cls, param);
    if (listed == 0) return true;
    V7P_Parameter r = param;
    r.ist = key;
    const int n = NeedInt(items.count, r);
    const std::size_t words = static_cast<std::size_t>(items.recordWords);
    int* const records = m_records.Take(Count(n) * words);
    if (n > 0) Need(items.connectivity, records, r);

    const int partCount = std::max(AskInt(V7P_NUM_PARTS, r), 0);
    // Maps a 0-based source part to its 1-based place in m_parts, 0 when not selected: m_parts
    // {0,2} of 3 parts gives {1,0,2}.
    std::vector<int> partTable(Count(partCount), 0);
    for (std::size_t k = 0; k < m_parts.size(); ++k)
        if (m_parts[k] < partCount) partTable[static_cast<std::size_t>(m_parts[k])] = static_cast<int>(k) + 1;

    std::vector<int> nodeTable;
    const auto nodes = m_nodeNumbers.find(key);
    if (nodes != m_nodeNumbers.end()) nodeTable = nodes->second;
    // Numbers the written nodes from 1 without gaps: {1,0,3,4} becomes {1,0,2,3}. This is the
    // order WrittenNodes gives, so a number here points at the matching row of the node arrays.
    int counter = 1;
    for (int& e : nodeTable)
        if (e != 0) e = counter++;

    const ElementList& list = ListOf(cls, key);
    // Every record of the list is filled below before it is written.
    int* const out = m_connectivity.Take(list.size() * words);
    for (std::size_t k = 0; k < list.size(); ++k) {
        const int index = list[k].second;
        if (index >= n) Fail(std::string("element index past the ") + items.name + " connectivity;");
        int* rec = out + k * words;
        std::copy_n(&records[static_cast<std::size_t>(index) * words], words, rec);
        // The last word of a record is its 1-based part number; with the table {1,0,2}, part 3
        // becomes 2.
        int& part = rec[words - 1];
        if (part < 1 || part > partCount)
            Fail(std::string("part number outside the parts in ") + items.name + " connectivity;");
        part = partTable[static_cast<std::size_t>(part - 1)];
        for (int c = 0; c < items.nodeWords; ++c) {
            // A zero slot names no node and stays zero; the bounds test below keeps rec[c] - 1
            // inside nodeTable.
            if (rec[c] == 0) continue;
            if (rec[c] < 0 || static_cast<std::size_t>(rec[c]) > nodeTable.size())
                Fail("node " + std::to_string(rec[c]) + " of " + items.name + " element " + std::to_string(index) +
                     " is past the " + std::to_string(nodeTable.size()) + " nodes;");
            rec[c] = nodeTable[static_cast<std::size_t>(rec[c] - 1)];
        }
    }
    Put("connmat", ZQDA_I4, list.size() * words, out);
    return true;
}

// Ids go out in the order of the element list, as WriteConnectivity's records do, so row k of both
// is the same element. They are read at the key state because the list's indices belong to it.
bool ZQDAv7WriterImp::WriteElementIds(ElementKind cls, const V7P_Parameter& param) {
    const zqreader::ElementClassRow& items = zqreader::ElementClass(cls);
    V7P_Parameter r = param;
    r.ist = GetGeomKey(param);
    const int n = AskInt(items.count, r);
    if (n <= 0) return true;
    const ElementList& list = ListOf(cls, r.ist);
    if (list.empty()) return true;
    std::vector<int> ids;
    if (!SourceIds(items.ids, n, r, ids)) return true;
    std::vector<int> out;
    out.reserve(list.size());
    for (const auto& e : list) {
        if (e.second >= n) Fail(std::string("element index past the ") + items.name + " ids;");
        out.push_back(ids[static_cast<std::size_t>(e.second)]);
    }
    Put("ids", ZQDA_I4, out.size(), out.data());
    return true;
}

bool ZQDAv7WriterImp::WriteElementCount(ElementKind cls, const V7P_Parameter& param) {
    return WriteSingleValue("nums", GetElementCount(cls, param));
}

// Writes the chosen components of the written nodes, node by node: flags 1,0,1 on the vectors of
// two nodes give x0 z0 x1 z1. Nothing is written without a configuration, with the variable off,
// or with no component or node selected.
template <class V>
bool ZQDAv7WriterImp::WriteNodeComponents(const char* name, V7P_DataType type, const V7P_Parameter& param) {
    if (m_config == nullptr || !m_config->GetVarConfig(name, type, kGroupNode, -1)) return true;
    const std::vector<bool> flags = GetCompConfig(name, type, kGroupNode);
    const int comps = FloatsOf<V>();
    const std::vector<int> nodes = WrittenNodes(m_nodeNumbers, GetGeomKey(param));
    const auto whole = m_nodeNumbers.find(GetGeomKey(param));
    const std::size_t total = whole == m_nodeNumbers.end() ? 0 : whole->second.size();
    const int selected = static_cast<int>(std::count(flags.begin(), flags.end(), true));
    if (selected == 0 || nodes.empty()) return true;
    V* const buffer = AnswerRoom<V>(type, param, total);
    Need(type, buffer, param);
    std::vector<float> out;
    out.reserve(nodes.size() * static_cast<std::size_t>(selected));
    for (int e : nodes) {
        const float* rec = reinterpret_cast<const float*>(&buffer[static_cast<std::size_t>(e - 1)]);
        for (int j = 0; j < comps && j < static_cast<int>(flags.size()); ++j)
            if (flags[static_cast<std::size_t>(j)]) out.push_back(rec[j]);
    }
    Put(name, ZQDA_FLOAT, out.size(), out.data());
    return true;
}

bool ZQDAv7WriterImp::WriteNodeIds(const char* name, V7P_DataType type, const V7P_Parameter& param) {
    const int key = GetGeomKey(param);
    const std::vector<int> nodes = WrittenNodes(m_nodeNumbers, key);
    if (nodes.empty()) return true;
    std::vector<int> ids;
    // at(key) cannot throw here, since a non-empty nodes proves that the key has a list. Ids are
    // asked for the whole list and then picked by e - 1.
    if (!SourceIds(type, static_cast<int>(m_nodeNumbers.at(key).size()), param, ids)) return true;
    std::vector<int> out;
    out.reserve(nodes.size());
    for (int e : nodes) out.push_back(ids[static_cast<std::size_t>(e - 1)]);
    Put(name, ZQDA_I4, out.size(), out.data());
    return true;
}

// Writes a vector for all nodes, not just the written ones, in its own directory. A positive
// threshold keeps only the long vectors and adds their indices; otherwise the answer goes out as
// it is.
bool ZQDAv7WriterImp::WriteNodalVector(std::string name, V7P_DataType type, const V7P_Parameter& param) {
    const int numNodes = AskInt(V7P_NUM_NODES, param);
    const std::size_t count = Count(numNodes);
    long long length = 0;
    V7P_Vector* const values = AnswerRoom<V7P_Vector>(type, param, count, &length);
    // A vector the source holds nothing of (no records for its nodes, or refused as not stored)
    // gets no directory: zeros would stand in for values the source never had.
    if (count > 0 && (length == 0 || !NeedIfHeld(type, values, param))) return true;
    const V7P_Vector* const buffer = values;
    // Entered after the checks above, so that a refused vector leaves no directory. If a Put
    // throws, the guard's destructor steps back to the parent.
    WriterDir guard(*this, ("./" + name + "/").c_str());
    Put("num_nodes", ZQDA_I4, 1, &numNodes);
    const double threshold = GetReductionThreshold(type);
    if (threshold > 0.0) {
        auto length = [](const V7P_Vector& v) {
            const double x = v.components[0], y = v.components[1], z = v.components[2];
            return std::sqrt(x * x + y * y + z * z);
        };
        std::vector<V7P_Vector> out;
        std::vector<int> kept;
        out.reserve(count);
        if (count > 0) {
            double maxLength = length(buffer[0]);
            for (std::size_t i = 0; i < count; ++i)
                if (length(buffer[i]) > maxLength) maxLength = length(buffer[i]);
            // The limit is a share of the longest vector: lengths 1, 5, 10 with threshold 0.5 give
            // 5 and keep indices 1 and 2. An all-zero field has limit 0 and keeps every vector.
            const double limit = maxLength * threshold;
            for (std::size_t i = 0; i < count; ++i)
                if (length(buffer[i]) >= limit) {
                    out.push_back(buffer[i]);
                    kept.push_back(static_cast<int>(i));
                }
        }
        // Vectors are datatype 1; the element variable writer uses 2 for stress and 0 for single
        // values. The kept count is written even when it is 0.
        const int datatype = 1, keptCount = static_cast<int>(kept.size());
        const char one = 1;
        Put("datatype", ZQDA_I4, 1, &datatype);
        Put("reduction", ZQDA_I1, 1, &one);
        Put("reduction_index_length", ZQDA_I4, 1, &keptCount);
        if (!kept.empty()) Put("reduction_index", ZQDA_I4, kept.size(), kept.data());
        Put(name.c_str(), ZQDA_FLOAT, out.size() * 3, out.data());
    } else {
        Put(name.c_str(), ZQDA_FLOAT, count * 3, buffer);
    }
    guard.Leave();
    return true;
}

// Packs one bit per listed element, set for a non-zero or NaN value, in list order and lowest bit
// first. Ten elements take 2 bytes, and element 9 is bit 1 of byte 1; spare bits stay 0.
bool ZQDAv7WriterImp::WriteDeletionBits(const char* name, ElementKind cls, V7P_DataType type,
                                        const V7P_Parameter& param) {
    const ElementList& list = ListOf(cls, GetGeomKey(param));
    if (list.empty()) return true;
    const int total = AskInt(zqreader::ElementClass(cls).count, param);
    float* const values = AnswerRoom<float>(type, param, Count(total));
    if (total > 0) Need(type, values, param);
    std::vector<unsigned char> bits((list.size() + 7) / 8, 0);
    for (std::size_t j = 0; j < list.size(); ++j) {
        if (list[j].second >= total)
            Fail(std::string("element index past the ") + zqreader::ElementClass(cls).name + " deletion values;");
        const float v = values[static_cast<std::size_t>(list[j].second)];
        if (v != 0.0f || std::isnan(v)) bits[j / 8] |= static_cast<unsigned char>(1u << (j % 8));
    }
    Put(name, ZQDA_I1, bits.size(), bits.data());
    return true;
}

// The template bodies live in this .cpp, so other translation units can link just to the types
// named here; a further V needs its own line.
template bool ZQDAv7WriterImp::WritePartValues<float>(const char*, V7P_DataType, const V7P_Parameter&);
template bool ZQDAv7WriterImp::WritePartValues<V7P_Vector>(const char*, V7P_DataType, const V7P_Parameter&);
template bool ZQDAv7WriterImp::WriteStateValues<float>(const char*, V7P_DataType, const V7P_Parameter&);
template bool ZQDAv7WriterImp::WriteStateValues<V7P_Vector>(const char*, V7P_DataType, const V7P_Parameter&);
template bool ZQDAv7WriterImp::WriteNodeComponents<float>(const char*, V7P_DataType, const V7P_Parameter&);
template bool ZQDAv7WriterImp::WriteNodeComponents<V7P_Vector>(const char*, V7P_DataType, const V7P_Parameter&);
