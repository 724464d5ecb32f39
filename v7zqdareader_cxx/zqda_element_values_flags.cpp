// Restricted element-variable reads of variables that carry a "flags" item: a slice table of
// (offset, count) pairs per part with elements and stored component (scalar and tensor kinds), or
// an element mask with one block of the marked elements per stored component (stress kind).
// Every pair, mask and value count is checked against the class before it drives a read.

#include <algorithm>
#include <cstring>

#include "common/word_stores.h"
#include "common/model_records.h"
#include "v7zqdareader_cxx/zqda_v7_reader.h"

namespace {

struct Components {
    std::vector<std::size_t> positions;  // component position of each stored component
    int StoredIndex(int comp) const {
        for (std::size_t j = 0; j < positions.size(); ++j)
            if (positions[j] == static_cast<std::size_t>(comp)) return static_cast<int>(j);
        return -1;
    }
};

Components ReadComponents(ZQDAv7ReaderImp& reader, const std::string& dir, int width, int comp) {
    Components c;
    c.positions = StoredComponents(reader, dir, width, comp);
    return c;
}

// The count of pair `pair` of the slice table, refused unless it is at most `limit` and its values
// lie inside the variable.
std::size_t CheckPair(const std::string& dir, const std::vector<int>& table, std::size_t pair, std::size_t limit,
                      std::size_t valueCount) {
    const long long offset = table[2 * pair];
    const long long count = table[2 * pair + 1];
    if (count == 0) return 0;
    if (offset < 0 || count < 0 || static_cast<std::size_t>(count) > limit ||
        static_cast<std::size_t>(offset + count) > valueCount)
        ZqdaDamaged(dir, "flags", "names values outside the variable or the part");
    return static_cast<std::size_t>(count);
}

// Reads pair `pair` of the slice table (count at most `limit`) into out; answers the count read.
std::size_t ReadPair(ZQDAv7ReaderImp& reader, const std::string& dir, const std::vector<int>& table, std::size_t pair,
                     std::size_t limit, std::size_t valueCount, float* out, std::size_t at = 0) {
    const std::size_t count = CheckPair(dir, table, pair, limit, valueCount);
    if (count > 0)
        reader.ReadVariableSlice(dir, "values", out, sizeof(float), static_cast<std::size_t>(table[2 * pair]), count,
                                 at * sizeof(float));
    return count;
}

bool SliceTable(ZQDAv7ReaderImp& reader, const std::string& dir, float* out, const V7P_Parameter& param,
                const ZqdaClassGeometry& geometry, int width) {
    const std::vector<int>& parts = geometry.elemsnum;
    const Components comps = ReadComponents(reader, dir, width, param.icomp);
    const std::size_t compNum = comps.positions.size();
    std::size_t partNum = 0;
    for (int n : parts)
        if (n > 0) ++partNum;
    std::vector<int> table(2 * compNum * partNum, 0);
    if (!table.empty() && reader.ReadVariable(dir, "flags", table.data(), sizeof(int), table.size()).count != table.size())
        ZqdaDamaged(dir, "flags", "does not hold a pair per part and component");
    const std::size_t valueCount = reader.Query(dir, "values").count;
    // The last value read first: the pairs' reads below then cannot fail partway through an answer.
    float last = 0.0f;
    if (valueCount > 0) reader.ReadVariableSlice(dir, "values", &last, sizeof(float), valueCount - 1, 1);
    // Position among the parts that have elements.
    auto rank = [&](int ipart) {
        std::size_t p = 0;
        for (int i = 0; i < ipart; ++i)
            if (parts[static_cast<std::size_t>(i)] > 0) ++p;
        return p;
    };

    if (param.ipart >= 0) {
        const std::size_t n = static_cast<std::size_t>(geometry.Count(param.ipart));
        if (n == 0) return true;
        const std::size_t p = rank(param.ipart);
        if (param.icomp >= 0) {
            const int c = comps.StoredIndex(param.icomp);
            const std::size_t read = ReadPair(reader, dir, table, p * compNum + c, n, valueCount, out);
            zqcommon::StoreZeros(out, read, n - read);
            return true;
        }
        const std::size_t w = static_cast<std::size_t>(width);
        std::vector<float> records(n * w, 0.0f), run(n);
        for (std::size_t c = 0; c < compNum; ++c) {
            const std::size_t read = ReadPair(reader, dir, table, p * compNum + c, n, valueCount, run.data());
            for (std::size_t j = 0; j < read; ++j) {
                if (w == 1)
                    ScalarValueSlot(&records[j], run[j], comps.positions[c]);
                else
                    TensorValueSlot(&records[j * w], run[j], comps.positions[c]);
            }
        }
        zqcommon::Put(reinterpret_cast<char*>(out), 0, records.data(),
                      static_cast<long long>(records.size() * sizeof(float)));
        return true;
    }

    // One component of the whole model: every part's pair checked before the answer is written.
    const std::size_t total = static_cast<std::size_t>(geometry.nums);
    const int c = comps.StoredIndex(param.icomp);
    for (std::size_t part = 0, p = 0; part < parts.size(); ++part)
        if (parts[part] > 0)
            CheckPair(dir, table, p++ * compNum + static_cast<std::size_t>(c), static_cast<std::size_t>(parts[part]),
                      valueCount);
    zqcommon::StoreZeros(out, total);
    std::size_t p = 0;
    for (std::size_t part = 0; part < parts.size(); ++part) {
        if (parts[part] <= 0) continue;
        ReadPair(reader, dir, table, p * compNum + static_cast<std::size_t>(c), static_cast<std::size_t>(parts[part]),
                 valueCount, out, static_cast<std::size_t>(geometry.First(static_cast<int>(part))));
        ++p;
    }
    return true;
}

bool ElementMask(ZQDAv7ReaderImp& reader, const std::string& dir, float* out, const V7P_Parameter& param,
                 const ZqdaClassGeometry& geometry) {
    const std::size_t total = static_cast<std::size_t>(geometry.nums);
    const Components comps = ReadComponents(reader, dir, 6, param.icomp);
    std::vector<char> mask;
    reader.ReadVariableVector(dir, "flags", mask, total);
    if (mask.size() != total) ZqdaDamaged(dir, "flags", "does not hold one byte per element");
    std::size_t marked = 0;
    for (char m : mask)
        if (m != 0) ++marked;
    std::vector<float> values;
    reader.ReadVariableVector(dir, "values", values, comps.positions.size() * marked);
    if (values.size() != comps.positions.size() * marked) ZqdaDamaged(dir, "values", "does not hold the marked elements");

    const std::size_t start = param.ipart >= 0 ? static_cast<std::size_t>(geometry.First(param.ipart)) : 0;
    const std::size_t end = param.ipart >= 0 ? start + static_cast<std::size_t>(geometry.Count(param.ipart)) : total;
    std::size_t before = 0;
    for (std::size_t m = 0; m < start; ++m)
        if (mask[m] != 0) ++before;
    // Block of component position k over [start, end) into out with stride `stride`.
    auto place = [&](std::size_t block, float* to, std::size_t stride) {
        std::size_t v = block * marked + before;
        for (std::size_t m = start; m < end; ++m) to[(m - start) * stride] = mask[m] != 0 ? values[v++] : 0.0f;
    };
    if (param.icomp >= 0) {
        const int c = comps.StoredIndex(param.icomp);
        if (values.empty()) return zqcommon::StoreZeros(out, end - start), true;
        zqcommon::Claim(reinterpret_cast<char*>(out), 0, static_cast<long long>((end - start) * sizeof(float)));
        place(static_cast<std::size_t>(c), out, 1);
        return true;
    }
    zqcommon::StoreZeros(out, (end - start) * 6);
    if (values.empty()) return true;
    for (std::size_t c = 0; c < comps.positions.size(); ++c) place(c, out + comps.positions[c], 6);
    return true;
}

}  // namespace

std::vector<std::size_t> StoredComponents(ZQDAv7ReaderImp& reader, const std::string& dir, int width, int comp) {
    std::vector<char> flags;
    // Every element-variable directory the writer writes says which components it stored.
    if (!reader.ReadVariableVector(dir, zqstore::kComponentRecord, flags, static_cast<std::size_t>(width)).variable)
        ZqdaDamaged(dir, zqstore::kComponentRecord, "is missing");
    std::vector<std::size_t> positions;
    for (std::size_t k = 0; k < flags.size(); ++k)
        if (flags[k] != 0) positions.push_back(k);
    if (positions.empty()) {
        // Components the flags say were not stored hold no values: values beside them are damage.
        if (reader.Query(dir, "values").count != 0)
            ZqdaDamaged(dir, zqstore::kComponentRecord, "stores no component beside stored values");
        // What the directory says was not stored is refused as such, never answered as zeros.
        ZqdaNotStored(dir);
    }
    if (comp >= 0 && std::find(positions.begin(), positions.end(), static_cast<std::size_t>(comp)) == positions.end())
        ZqdaNotStored(dir + " component " + IntToString(comp));
    return positions;
}

bool GetElementVarByFlags(ZQDAv7ReaderImp& reader, const std::string& dir, float* buf, const V7P_Parameter& param,
                          const ZqdaClassGeometry& geometry, int width, bool maskLayout) {
    if (maskLayout) return ElementMask(reader, dir, buf, param, geometry);
    return SliceTable(reader, dir, buf, param, geometry, width);
}
