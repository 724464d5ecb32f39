// One element variable directory: "component", the reduction records when the variable has a
// positive threshold, and "values".
#include <cmath>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/zqda.h>

#include "v7zqdawriter_cxx/zqda_writer_imp.h"

WriterDir::~WriterDir() {
    if (!left_) zqda_cd(w_.m_handle, "..");
}

namespace {

template <class V>
struct ValueTraits;
template <>
struct ValueTraits<float> {
    static constexpr int kComponents = 1;
    static float Get(const float& v, int) { return v; }
};
template <>
struct ValueTraits<V7P_Tensor> {
    static constexpr int kComponents = 6;
    static float Get(const V7P_Tensor& v, int i) { return v.components[i]; }
};

std::string VariableName(const char* dir) {
    std::string name(dir);
    if (name.compare(0, 2, "./") == 0) name.erase(0, 2);
    if (!name.empty() && name.back() == '/') name.pop_back();
    return name;
}

// The class's records for the request, and the list's element indices checked against them.
template <class V>
std::vector<V> ReadClass(ZQDAv7WriterImp& w, int cls, V7P_DataType type, const V7P_Parameter& param,
                         const ElementList& list) {
    const int n = w.AskInt(ClassItems(cls).count, param);
    std::vector<V> buffer(static_cast<std::size_t>(n > 0 ? n : 0));
    if (!buffer.empty()) w.Need(type, buffer.data(), param);
    for (const auto& e : list)
        if (e.second >= n)
            throw ZQDAWriterException("element index " + std::to_string(e.second) + " of class " + ClassItems(cls).dir +
                                          " is past the " + std::to_string(n) + " elements of data type " +
                                          std::to_string(static_cast<int>(type)) + ";",
                                      10);
    return buffer;
}

void WriteReductionHead(ZQDAv7WriterImp& w, int datatype, const std::vector<int>& kept) {
    const char one = 1;
    const int length = static_cast<int>(kept.size());
    w.Put("datatype", ZQDA_I4, 1, &datatype);
    w.Put("reduction", ZQDA_I1, 1, &one);
    w.Put("reduction_index_length", ZQDA_I4, 1, &length);
    if (!kept.empty()) w.Put("reduction_index", ZQDA_I4, kept.size(), kept.data());
}

}  // namespace

template <class V>
bool ZQDAv7WriterImp::WriteElementVariable(const char* dir, V7P_DataType type, int cls, const V7P_Parameter& param) {
    using T = ValueTraits<V>;
    const std::string name = VariableName(dir);
    if (!IsVarOn(name, type, cls)) return true;
    const std::vector<bool> comps = GetCompConfig(name, type, cls);
    if (comps.size() != static_cast<std::size_t>(T::kComponents))
        throw ZQDAWriterException("component count of " + name + " does not match its values;", 10);
    const int key = GetGeomKey(param);
    WriterDir guard(*this, dir);
    const ElementList& list = ListOf(cls, key);
    const std::vector<V> buffer = ReadClass<V>(*this, cls, type, param, list);
    const char component[6] = {1, 1, 1, 1, 1, 1};
    Put("component", ZQDA_I1, T::kComponents, component);

    const double threshold = GetReductionThreshold(type);
    std::vector<float> values;
    // Six-component tensors stay plain under a threshold: a reduced tensor would keep nothing.
    if (threshold > 0.0 && T::kComponents == 1) {
        std::vector<int> kept;
        if (!buffer.empty()) {
            float maxValue = T::Get(buffer[0], 0);
            for (const V& v : buffer)
                if (T::Get(v, 0) > maxValue) maxValue = T::Get(v, 0);
            const double cutoff = static_cast<double>(maxValue) * threshold;
            for (std::size_t k = 0; k < list.size(); ++k) {
                const float v = T::Get(buffer[static_cast<std::size_t>(list[k].second)], 0);
                if (static_cast<double>(v) > cutoff) {
                    values.push_back(v);
                    kept.push_back(static_cast<int>(k));
                }
            }
        }
        WriteReductionHead(*this, 0, kept);
    } else {
        values.resize(list.size() * T::kComponents);
        for (int j = 0; j < T::kComponents; ++j)
            for (std::size_t k = 0; k < list.size(); ++k)
                values[j * list.size() + k] = T::Get(buffer[static_cast<std::size_t>(list[k].second)], j);
    }
    Put("values", ZQDA_FLOAT, values.size(), values.data());
    guard.Leave();
    return true;
}

template bool ZQDAv7WriterImp::WriteElementVariable<float>(const char*, V7P_DataType, int, const V7P_Parameter&);
template bool ZQDAv7WriterImp::WriteElementVariable<V7P_Tensor>(const char*, V7P_DataType, int, const V7P_Parameter&);

bool ZQDAv7WriterImp::WriteStressVariable(const char* dir, V7P_DataType type, int cls, const V7P_Parameter& param) {
    const std::string name = VariableName(dir);
    if (!IsVarOn(name, type, cls)) return true;
    const std::vector<bool> comps = GetCompConfig(name, type, cls);
    if (comps.size() != 6) throw ZQDAWriterException("component count of " + name + " does not match its values;", 10);
    const int key = GetGeomKey(param);
    WriterDir guard(*this, dir);
    const ElementList& list = ListOf(cls, key);
    const std::vector<V7P_Tensor> buffer = ReadClass<V7P_Tensor>(*this, cls, type, param, list);
    char component[6];
    int selected = 0;
    for (int j = 0; j < 6; ++j) {
        component[j] = comps[static_cast<std::size_t>(j)] ? 1 : 0;
        selected += component[j];
    }
    Put("component", ZQDA_I1, 6, component);

    const double threshold = GetReductionThreshold(type);
    std::vector<float> values;
    values.reserve(list.size() * static_cast<std::size_t>(selected));
    if (threshold > 0.0) {
        std::vector<int> kept;
        for (std::size_t k = 0; k < list.size(); ++k) {
            const V7P_Tensor& t = buffer[static_cast<std::size_t>(list[k].second)];
            if (!(static_cast<double>(TensorVonMises(t)) > threshold)) continue;
            for (int j = 0; j < 6; ++j)
                if (component[j]) values.push_back(t.components[j]);
            kept.push_back(static_cast<int>(k));
        }
        WriteReductionHead(*this, 2, kept);
    } else {
        for (int j = 0; j < 6; ++j) {
            if (!component[j]) continue;
            for (const auto& e : list) values.push_back(buffer[static_cast<std::size_t>(e.second)].components[j]);
        }
    }
    if (!values.empty()) Put("values", ZQDA_FLOAT, values.size(), values.data());
    guard.Leave();
    return true;
}
