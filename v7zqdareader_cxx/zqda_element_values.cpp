// Element-variable values of a converted archive: the whole model, one part, one component or
// both, from one routine that reads only the run of elements asked for.
//
// Stored forms: plain scalars one value per element; plain tensors and stresses component-major,
// one block per flagged component; reduced variables the flagged components of each kept element,
// element after element, with the kept positions in "reduction_index".

#include <algorithm>
#include <cstring>

#include "v7zqdareader_cxx/zqda_v7_reader.h"

namespace {

constexpr std::size_t kChunk = 768 * 1024;  // floats read ahead of one interleaving pass (3 MiB)

void Zero(float* out, std::size_t count) {
    if (count > 0) std::memset(out, 0, count * sizeof(float));
}

// Elements [first, first + n) of a variable directory of a class of `total` elements: records of
// `width` floats, or one float of component position comp when comp >= 0.
void ReadElementRange(ZQDAv7ReaderImp& reader, const std::string& dir, std::size_t total, std::size_t first,
                      std::size_t n, int width, int comp, float* out) {
    const std::size_t outWidth = comp >= 0 ? 1 : static_cast<std::size_t>(width);
    std::vector<char> flags;
    reader.ReadVariableVector(dir, "component", flags, static_cast<std::size_t>(width));
    std::vector<std::size_t> positions;  // component position of each stored block
    for (std::size_t k = 0; k < flags.size(); ++k)
        if (flags[k] != 0) positions.push_back(k);
    const std::size_t stored = positions.size();
    std::size_t wanted = 0;  // the stored block of comp
    if (comp >= 0) {
        const auto at = std::find(positions.begin(), positions.end(), static_cast<std::size_t>(comp));
        if (at == positions.end()) return Zero(out, n);
        wanted = static_cast<std::size_t>(at - positions.begin());
    }
    if (n == 0) return;
    const ZQDAv7ReaderImp::Found values = reader.Query(dir, "values");
    if (!values.variable || values.count == 0 || stored == 0) return Zero(out, n * outWidth);

    char reduction = 0;
    reader.ReadVariable(dir, "reduction", &reduction, 1, 1);
    if (reduction == 0) {
        if (values.count != stored * total) ZqdaDamaged(dir, "values", "does not hold every element");
        if (comp >= 0 || width == 1) {
            reader.ReadVariableSlice(dir, "values", out, sizeof(float), wanted * total + first, n);
            return;
        }
        if (stored < static_cast<std::size_t>(width)) Zero(out, n * outWidth);
        // A run of elements at a time, every component of it, so that the records being filled
        // stay in cache while the component blocks are interleaved into them.
        const std::size_t run = std::min(n, kChunk / stored);
        std::vector<float> pieces(run * stored);
        for (std::size_t done = 0; done < n; done += run) {
            const std::size_t count = std::min(run, n - done);
            if (run == total)  // the blocks of every element lie back to back: one read
                reader.ReadVariableSlice(dir, "values", pieces.data(), sizeof(float), 0, stored * total);
            else
                for (std::size_t j = 0; j < stored; ++j)
                    reader.ReadVariableSlice(dir, "values", pieces.data() + j * run, sizeof(float),
                                             j * total + first + done, count);
            float* records = out + done * outWidth;
            if (stored == 6) {  // every component: whole records, one after another
                const float* p = pieces.data();
                for (std::size_t i = 0; i < count; ++i) {
                    float* r = records + 6 * i;
                    r[0] = p[i];
                    r[1] = p[run + i];
                    r[2] = p[2 * run + i];
                    r[3] = p[3 * run + i];
                    r[4] = p[4 * run + i];
                    r[5] = p[5 * run + i];
                }
                continue;
            }
            for (std::size_t j = 0; j < stored; ++j) {
                const float* piece = pieces.data() + j * run;
                float* slot = records + positions[j];
                for (std::size_t i = 0; i < count; ++i) slot[i * outWidth] = piece[i];
            }
        }
        return;
    }

    int length = 0;
    reader.ReadVariable(dir, "reduction_index_length", &length, sizeof(int), 1);
    if (length < 0 || static_cast<std::size_t>(length) > total)
        ZqdaDamaged(dir, "reduction_index_length", "exceeds the elements");
    std::vector<int> index;
    if (length > 0) reader.ReadVariableVector(dir, "reduction_index", index, static_cast<std::size_t>(length));
    if (index.size() != static_cast<std::size_t>(length)) ZqdaDamaged(dir, "reduction_index", "differs from its length");
    long long previous = -1;
    for (const int e : index) {
        if (e <= previous || static_cast<std::size_t>(e) >= total)
            ZqdaDamaged(dir, "reduction_index", "holds an element out of order or out of range");
        previous = e;
    }
    if (values.count != stored * index.size()) ZqdaDamaged(dir, "values", "does not hold the kept elements");
    const std::size_t lo = static_cast<std::size_t>(
        std::lower_bound(index.begin(), index.end(), static_cast<long long>(first)) - index.begin());
    const std::size_t hi = static_cast<std::size_t>(
        std::lower_bound(index.begin(), index.end(), static_cast<long long>(first + n)) - index.begin());
    Zero(out, n * outWidth);
    if (hi == lo) return;
    std::vector<float> kept((hi - lo) * stored);
    reader.ReadVariableSlice(dir, "values", kept.data(), sizeof(float), lo * stored, kept.size());
    for (std::size_t k = lo; k < hi; ++k) {
        float* record = out + (static_cast<std::size_t>(index[k]) - first) * outWidth;
        const float* from = kept.data() + (k - lo) * stored;
        if (comp >= 0)
            record[0] = from[wanted];
        else
            for (std::size_t j = 0; j < stored; ++j) record[positions[j]] = from[j];
    }
}

}  // namespace

bool GetElementVarValues(ZQDAv7ReaderImp& reader, const std::string& dir, char* buf, const V7P_Parameter& param,
                         const ZQDAv7ElementTraits& traits, int width, bool maskLayout) {
    if (param.ist < 0) ZqdaNoState(param.ist);
    if (param.icomp < -1 || param.icomp >= width) ZqdaFail("error icomp in parameter, please check it;");
    MutexLock lock(reader.Mutex());
    const ZqdaClassGeometry geometry = reader.ClassGeometry(param, traits);
    const std::size_t first = static_cast<std::size_t>(geometry.First(param.ipart));
    const std::size_t n = static_cast<std::size_t>(geometry.Count(param.ipart));
    float* out = reinterpret_cast<float*>(buf);
    if (!reader.DirectoryExists(dir)) {
        Zero(out, n * (param.icomp >= 0 ? 1 : static_cast<std::size_t>(width)));
        return true;
    }
    if ((param.ipart >= 0 || param.icomp >= 0) && reader.Query(dir, "flags").variable)
        return GetElementVarByFlags(reader, dir, out, param, geometry, width, maskLayout);
    ReadElementRange(reader, dir, static_cast<std::size_t>(geometry.nums), first, n, width, param.icomp, out);
    return true;
}
