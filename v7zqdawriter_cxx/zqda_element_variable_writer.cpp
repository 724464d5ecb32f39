// One element variable directory: "component", the reduction records when the variable has a
// positive threshold, and "values".
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/zqda.h>

#include "common/stored_items.h"
#include "v7plotreader_cxx/core/block_pass.h"
#include "v7zqdawriter_cxx/var_item_tables.h"
#include "v7zqdawriter_cxx/zqda_writer_imp.h"

WriterDir::~WriterDir() {
    if (!left_) zqda_cd(w_.m_handle, "..");
}

namespace {

std::string VariableName(const std::string& dir) {
    std::string name(dir);
    if (name.compare(0, 2, "./") == 0) name.erase(0, 2);
    if (!name.empty() && name.back() == '/') name.pop_back();
    return name;
}

void WriteReductionHead(ZQDAv7WriterImp& w, int datatype, const std::vector<int>& kept) {
    const char one = 1;
    const int length = static_cast<int>(kept.size());
    w.Put("datatype", ZQDA_I4, 1, &datatype);
    w.Put("reduction", ZQDA_I1, 1, &one);
    w.Put("reduction_index_length", ZQDA_I4, 1, &length);
    if (!kept.empty()) w.Put("reduction_index", ZQDA_I4, kept.size(), kept.data());
}

V7P_Tensor TensorAt(const float* answer, int element) {
    V7P_Tensor t;
    std::memcpy(t.components, answer + 6 * static_cast<std::size_t>(element), sizeof t.components);
    return t;
}

}  // namespace

bool ZQDAv7WriterImp::AddElementVariable(const std::string& dir, V7P_DataType type, ElementKind cls, int components,
                                         bool stress, const V7P_Parameter& param) {
    const std::string name = VariableName(dir);
    const int group = ConfigGroupOf(cls);
    if (!IsVarOn(name, type, group)) return true;
    ElementAsk a{dir, type, param, components, stress, GetCompConfig(name, type, group), nullptr, 0};
    if (a.comps.size() != static_cast<std::size_t>(components))
        throw ZQDAWriterException("component count of " + name + " does not match its values;", 10);
    a.list = &ListOf(cls, GetGeomKey(param));
    const zqreader::ElementClassRow& items = zqreader::ElementClass(cls);
    const int n = AskInt(items.count, param);
    a.elements = n > 0 ? n : 0;
    // Every variable of a state asks the same list: its largest index tells whether any is past n.
    if (ListTop(*a.list) >= n) {
        for (const auto& e : *a.list)
            if (e.second >= n)
                throw ZQDAWriterException("element index " + std::to_string(e.second) + " of class " + items.name +
                                              " is past the " + std::to_string(n) + " elements of data type " +
                                              std::to_string(static_cast<int>(type)) + ";",
                                          10);
    }
    const std::size_t floats = a.Floats();
    if (m_batching && !m_batch.empty() && (m_batchFloats + floats) * sizeof(float) > kBatchBytes) FlushElementBatch();
    m_batch.push_back(std::move(a));
    m_batchFloats += floats;
    if (!m_batching) FlushElementBatch();
    return true;
}

void ZQDAv7WriterImp::FlushElementBatch() {
    std::vector<ElementAsk> asks;
    asks.swap(m_batch);
    m_batchFloats = 0;
    std::vector<std::size_t> at;
    std::size_t total = 0;
    for (const ElementAsk& a : asks) {
        at.push_back(total);
        total += a.Floats();
    }
    // A batch's room at once, so that it does not grow a step for each larger batch.
    float* const answers = m_answers.Take(std::max(total, kBatchBytes / sizeof(float)));
    // Every answer but the last is kept by the reader; the last walks the block once for all.
    std::size_t last = 0;
    for (std::size_t i = 0; i < asks.size(); ++i)
        if (asks[i].elements > 0) last = i;
    // A variable that the source refuses as not stored gets no directory: the archive holds it no
    // more than the source does. One whose own flag said it is held must be given; a model flag
    // (or none) says nothing of this class.
    std::vector<bool> held(asks.size(), true);
    const auto ask = [&](std::size_t i, zqreader::BlockPass* pass) {
        const zqstore::ElementItem* item = zqstore::ElementItemOf(asks[i].type);
        if (item != nullptr && item->archiveGate != item->flag)
            return NeedIfHeld(asks[i].type, answers + at[i], asks[i].param, pass);
        Need(asks[i].type, answers + at[i], asks[i].param, pass);
        return true;
    };
    zqreader::BlockPass pass;
    for (std::size_t i = 0; i < asks.size(); ++i) {
        if (asks[i].elements == 0) continue;
        pass.Expect(asks[i].Floats() * sizeof(float), i == last);
        held[i] = ask(i, &pass);
    }
    // What no walk filled (another block, no run) is asked again on its own.
    for (std::size_t i = 0; i < asks.size(); ++i)
        if (held[i] && asks[i].elements > 0 && pass.Unfilled(answers + at[i])) held[i] = ask(i, nullptr);
    pass.Clear();
    for (std::size_t i = 0; i < asks.size(); ++i)
        if (held[i]) StoreElementVariable(asks[i], answers + at[i]);
}

void ZQDAv7WriterImp::StoreElementVariable(const ElementAsk& a, const float* answer) {
    const ElementList& list = *a.list;
    const std::size_t count = list.size();
    WriterDir guard(*this, a.dir.c_str());
    char component[6] = {1, 1, 1, 1, 1, 1};
    int selected = a.components;
    if (a.stress) {
        selected = 0;
        for (int j = 0; j < 6; ++j) {
            component[j] = a.comps[static_cast<std::size_t>(j)] ? 1 : 0;
            selected += component[j];
        }
    }
    Put("component", ZQDA_I1, static_cast<std::size_t>(a.components), component);

    const double threshold = GetReductionThreshold(a.type);
    // Six-component strains stay plain under a threshold: a reduced tensor would keep nothing.
    if (threshold > 0.0 && (a.stress || a.components == 1)) {
        m_reduced.clear();
        m_kept.clear();
        if (a.stress) {
            for (std::size_t k = 0; k < count; ++k) {
                const V7P_Tensor t = TensorAt(answer, list[k].second);
                if (!(static_cast<double>(TensorVonMises(t)) > threshold)) continue;
                for (int j = 0; j < 6; ++j)
                    if (component[j]) m_reduced.push_back(t.components[j]);
                m_kept.push_back(static_cast<int>(k));
            }
        } else if (a.elements > 0) {
            float maxValue = answer[0];
            for (int i = 0; i < a.elements; ++i)
                if (answer[i] > maxValue) maxValue = answer[i];
            const double cutoff = static_cast<double>(maxValue) * threshold;
            for (std::size_t k = 0; k < count; ++k) {
                const float v = answer[list[k].second];
                if (static_cast<double>(v) > cutoff) {
                    m_reduced.push_back(v);
                    m_kept.push_back(static_cast<int>(k));
                }
            }
        }
        WriteReductionHead(*this, a.stress ? 2 : 0, m_kept);
        if (!a.stress || !m_reduced.empty()) Put("values", ZQDA_FLOAT, m_reduced.size(), m_reduced.data());
    } else if (a.components == 1 && count == static_cast<std::size_t>(a.elements) && ListInOrder(list)) {
        // Every element in index order: the answer is already the values as the archive holds them.
        Put("values", ZQDA_FLOAT, count, count > 0 ? answer : nullptr);
    } else {
        // Component by component, in the list's order: one pass over the list fills every column.
        const std::size_t need = count * static_cast<std::size_t>(selected);
        float* const out = m_values.Take(need);
        if (a.components == 1) {
            for (std::size_t k = 0; k < count; ++k) out[k] = answer[list[k].second];
        } else {
            int columns[6], used = 0;
            for (int j = 0; j < 6; ++j)
                if (component[j]) columns[used++] = j;
            if (used == 6) {  // every component: six columns filled side by side
                float* const o[6] = {out, out + count, out + 2 * count, out + 3 * count, out + 4 * count,
                                     out + 5 * count};
                for (std::size_t k = 0; k < count; ++k) {
                    const float* t = answer + 6 * static_cast<std::size_t>(list[k].second);
                    o[0][k] = t[0];
                    o[1][k] = t[1];
                    o[2][k] = t[2];
                    o[3][k] = t[3];
                    o[4][k] = t[4];
                    o[5][k] = t[5];
                }
            } else {
                for (std::size_t k = 0; k < count; ++k) {
                    const float* t = answer + 6 * static_cast<std::size_t>(list[k].second);
                    for (int c = 0; c < used; ++c) out[static_cast<std::size_t>(c) * count + k] = t[columns[c]];
                }
            }
        }
        if (!a.stress || need > 0) Put("values", ZQDA_FLOAT, need, need > 0 ? out : nullptr);
    }
    guard.Leave();
}
