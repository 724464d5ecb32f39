// Element-variable values of a converted archive: the whole model, one part, one component or
// both, from one routine that reads only the run of elements asked for.
//
// Stored forms: plain scalars one value per element; plain tensors and stresses component-major,
// one block per flagged component; reduced variables the flagged components of each kept element,
// element after element, with the kept positions in "reduction_index".

#include <algorithm>
#include <cstring>
#include <optional>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "common/configured_flags.h"
#include "common/model_records.h"
#include "common/streamed_records.h"
#include "common/word_stores.h"
#include "v7zqdareader_cxx/zqda_v7_reader.h"

namespace {

// Answers of at least this many floats are written around the cache: they would not stay in it,
// and the lines are not read before they are written. Smaller ones stay in cache for the caller.
constexpr std::size_t kStreamFloats = 256 * 1024;

// Records of six floats from six component blocks of `count` floats each, back to back; with
// `stream`, written around the cache where the records' address allows it.
void Interleave6(const float* blocks, std::size_t count, float* records, bool stream) {
    const float* const c[6] = {
        blocks, blocks + count, blocks + 2 * count, blocks + 3 * count, blocks + 4 * count, blocks + 5 * count};
    const auto one = [&](std::size_t i) {
        float* r = records + 6 * i;
        for (int k = 0; k < 6; ++k) r[k] = c[k][i];
    };
#if defined(__SSE2__)
    // Four records at a time: the first four components transposed, the last two paired.
    const auto four = [&](std::size_t i, auto store) {
        __m128 t0 = _mm_loadu_ps(c[0] + i), t1 = _mm_loadu_ps(c[1] + i), t2 = _mm_loadu_ps(c[2] + i),
               t3 = _mm_loadu_ps(c[3] + i);
        _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
        const __m128 e = _mm_loadu_ps(c[4] + i), f = _mm_loadu_ps(c[5] + i);
        const __m128 lo = _mm_unpacklo_ps(e, f), hi = _mm_unpackhi_ps(e, f);
        float* r = records + 6 * i;
        store(r, t0);
        store(r + 4, _mm_movelh_ps(lo, t1));
        store(r + 8, _mm_shuffle_ps(t1, lo, _MM_SHUFFLE(3, 2, 3, 2)));
        store(r + 12, t2);
        store(r + 16, _mm_movelh_ps(hi, t3));
        store(r + 20, _mm_shuffle_ps(t3, hi, _MM_SHUFFLE(3, 2, 3, 2)));
    };
#else
    const zqstore::NoGroups four;
#endif
    zqstore::WriteRecords(records, count, 6 * sizeof(float), stream, one, four);
}

// Elements [first, first + n) of a variable directory of a class of `total` elements: records of
// `width` floats, or one float of component position comp when comp >= 0.
void ReadElementRange(ZQDAv7ReaderImp& reader, const std::string& dir, std::size_t total, std::size_t first,
                      std::size_t n, int width, int comp, float* out) {
    const std::size_t outWidth = comp >= 0 ? 1 : static_cast<std::size_t>(width);
    // Component position of each stored block.
    const std::vector<std::size_t> positions = StoredComponents(reader, dir, width, comp);
    const std::size_t stored = positions.size();
    std::size_t wanted = 0;  // the stored block of comp
    if (comp >= 0)
        wanted = static_cast<std::size_t>(std::find(positions.begin(), positions.end(), static_cast<std::size_t>(comp)) -
                                          positions.begin());
    if (n == 0) return;
    // Zeros only for the elements a reduction did not keep (below). Stored values that are missing
    // or short are refused.
    const ZQDAv7ReaderImp::Found values = reader.Query(dir, "values");

    // The last stored value read first: an answer read in pieces is then never refused after its
    // first pieces were written.
    const auto probeEnd = [&] {
        float last = 0.0f;
        if (values.count > 0) reader.ReadVariableSlice(dir, "values", &last, sizeof(float), values.count - 1, 1);
    };
    char reduction = 0;
    reader.ReadVariable(dir, zqstore::kReductionRecord, &reduction, 1, 1);
    if (reduction == 0) {
        if (values.count != stored * total) ZqdaDamaged(dir, "values", "does not hold every element");
        probeEnd();
        if (comp >= 0 || width == 1) {
            reader.ReadVariableSlice(dir, "values", out, sizeof(float), wanted * total + first, n);
            return;
        }
        // A run of elements at a time, every stored component of it into the reader's scratch,
        // interleaved from there into the records.
        const std::size_t run = std::min(n, kZqdaPieceFloats);
        // The records are written from scratch: the whole answer is claimed before the first.
        zqcommon::Claim(reinterpret_cast<char*>(out), 0, static_cast<long long>(n * outWidth * sizeof(float)));
        const bool stream = n * outWidth >= kStreamFloats;
        float* pieces = reader.Scratch(run * stored);
        std::vector<std::size_t> offsets(stored);
        for (std::size_t done = 0; done < n; done += run) {
            const std::size_t count = std::min(run, n - done);
            for (std::size_t j = 0; j < stored; ++j) offsets[j] = j * total + first + done;
            reader.ReadVariableRuns(dir, "values", pieces, sizeof(float), offsets.data(), stored, count);
            float* records = out + done * outWidth;
            if (stored == 6 && outWidth == 6) {  // every component: whole records, one after another
                Interleave6(pieces, count, records, stream);
                continue;
            }
            if (stored < outWidth) zqcommon::StoreZeros(records, count * outWidth);
            for (std::size_t j = 0; j < stored; ++j) {
                const float* piece = pieces + j * count;
                float* slot = records + positions[j];
                for (std::size_t i = 0; i < count; ++i) slot[i * outWidth] = piece[i];
            }
        }
        return;
    }

    int length = 0;
    if (reader.ReadVariable(dir, zqstore::kReductionLengthRecord, &length, sizeof(int), 1).count != 1)
        ZqdaDamaged(dir, zqstore::kReductionLengthRecord, "is missing");
    if (length < 0 || static_cast<std::size_t>(length) > total)
        ZqdaDamaged(dir, zqstore::kReductionLengthRecord, "exceeds the elements");
    std::vector<int> index;
    if (length > 0) reader.ReadVariableVector(dir, zqstore::kReductionIndexRecord, index, static_cast<std::size_t>(length));
    if (index.size() != static_cast<std::size_t>(length))
        ZqdaDamaged(dir, zqstore::kReductionIndexRecord, "differs from its length");
    long long previous = -1;
    for (const int e : index) {
        if (e <= previous || static_cast<std::size_t>(e) >= total)
            ZqdaDamaged(dir, zqstore::kReductionIndexRecord, "holds an element out of order or out of range");
        previous = e;
    }
    if (values.count != stored * index.size()) ZqdaDamaged(dir, "values", "does not hold the kept elements");
    const std::size_t lo = static_cast<std::size_t>(
        std::lower_bound(index.begin(), index.end(), static_cast<long long>(first)) - index.begin());
    const std::size_t hi = static_cast<std::size_t>(
        std::lower_bound(index.begin(), index.end(), static_cast<long long>(first + n)) - index.begin());
    probeEnd();
    std::vector<float> kept((hi - lo) * stored);
    if (hi > lo) reader.ReadVariableSlice(dir, "values", kept.data(), sizeof(float), lo * stored, kept.size());
    zqcommon::StoreZeros(out, n * outWidth);
    for (std::size_t k = lo; k < hi; ++k) {
        float* record = out + (static_cast<std::size_t>(index[k]) - first) * outWidth;
        const float* from = kept.data() + (k - lo) * stored;
        if (comp >= 0)
            record[0] = from[wanted];
        else
            for (std::size_t j = 0; j < stored; ++j) record[positions[j]] = from[j];
    }
}

// One stored flag, "/flags/strain" or "/flags/solid/solidstress".
struct StoredFlag {
    std::string dir;
    const char* var;
};

// The stored flags that, read 1 together, say the writer wrote `row` in every state whose class has
// elements; empty where the archive holds no such witness. It is the class flag that the writer asked
// before it wrote the variable and stores 0 when its configuration leaves the variable out (for a
// history variable: the class's history count, which the request's check has found above the
// variable asked, is stored 0 then). A variable the writer asked under a model flag, or none, is left
// out where its class holds none; a class flag that follows no configuration (plastic and thermal
// strains, element-dependent variables, energy density, beam results) can read 1 for a variable
// switched off: neither witnesses anything. (Writers before this one asked the model strain flag for
// the strains and the model thickness flag for the thickness: the class flag is 1 there only where
// that flag is 1 too.)
std::optional<StoredFlag> WrittenWitness(const zqstore::ElementItem& row) {
    const zqstore::ClassFlag* own = zqstore::ClassFlagOf(row.flag);
    if (row.archiveGate != row.flag || own == nullptr || own->archiveName == nullptr ||
        (zqstore::ConfiguredFlagOf(row.flag) == nullptr && !row.perHistory()))
        return std::nullopt;
    return StoredFlag{std::string(zqstore::kFlagsFolder) + zqreader::ElementClass(row.kind).name + "/",
                      own->archiveName};
}

bool FlagReads(ZQDAv7ReaderImp& reader, const StoredFlag& flag, char want) {
    char value = static_cast<char>(want + 1);
    return reader.ReadVariable(flag.dir, flag.var, &value, 1, 1).count == 1 && value == want;
}

// Refuses (code 10) `item` of state ist, missing in every state, when the archive's flags say the
// writer wrote it. An adaptive archive's flags are its first state's alone, and witness nothing.
void CheckFlagsWitness(ZQDAv7ReaderImp& reader, const zqstore::ElementItem& row, int ist, const std::string& item) {
    const std::optional<StoredFlag> flag = WrittenWitness(row);
    if (!flag || !FlagReads(reader, {zqstore::kFlagsFolder, zqstore::ModelRecordName(V7P_IS_ADAPTIVE)}, 0) ||
        !FlagReads(reader, *flag, 1))
        return;
    ZqdaFail("damaged archive: \"" + item + "\" of state " + IntToString(ist) +
             " is missing, though the archive's flags say it was written (\"" + flag->var + "\" in " + flag->dir +
             ");");
}

}  // namespace

bool GetElementVarValues(ZQDAv7ReaderImp& reader, const std::string& dir, char* buf, const V7P_Parameter& param,
                         const ZQDAv7ElementTraits& traits, const zqstore::ElementItem& row) {
    const int width = row.components;
    const bool maskLayout = row.picked;
    if (param.ist < 0) ZqdaNoState(param.ist);
    if (param.icomp < -1 || param.icomp >= width) ZqdaFail("error icomp in parameter, please check it;");
    MutexLock lock(reader.Mutex());
    const ZqdaClassGeometry geometry = reader.ClassGeometry(param, traits);
    const std::size_t first = static_cast<std::size_t>(geometry.First(param.ipart));
    const std::size_t n = static_cast<std::size_t>(reader.Selected(geometry, param.ipart));
    float* out = reinterpret_cast<float*>(buf);
    if (!reader.DirectoryExists(dir)) {
        // Written for another state, or by the flags' word: this one is damaged. Else not written
        // (the source holds no such result, or the configuration left it out): not stored.
        const std::string state = ZQDAv7ReaderImp::StateDirectory(param.ist);
        std::string item = dir;
        if (dir.compare(0, state.size(), state) == 0) {
            item = dir.substr(state.size(), dir.size() - state.size() - 1);
            if (geometry.nums > 0) {
                reader.CheckLikeOtherStates(param.ist, dir.substr(state.size()), nullptr, item);
                CheckFlagsWitness(reader, row, param.ist, item);
            }
        }
        // A class without elements in the mesh has nothing to answer; a part without elements of
        // the class is refused as the whole model is.
        if (geometry.nums <= 0) return true;
        ZqdaNotStored(item);
    }
    const std::size_t total = static_cast<std::size_t>(geometry.nums);
    // The whole model's checks alone: the components stored, no value read.
    if (reader.ReadsNoRecords()) {
        ReadElementRange(reader, dir, total, first, 0, width, param.icomp, out);
        return true;
    }
    const bool byFlags = (param.ipart >= 0 || param.icomp >= 0) && reader.Query(dir, "flags").variable;
    if (zqcommon::AlignedFor<float>(buf)) {
        if (byFlags) return GetElementVarByFlags(reader, dir, out, param, geometry, width, maskLayout);
        ReadElementRange(reader, dir, total, first, n, width, param.icomp, out);
        return true;
    }
    // A buffer at an address no float may lie at: the answer is built in aligned room and copied,
    // a piece at a time where the pieces can be asked apart.
    const std::size_t outWidth = param.icomp >= 0 ? 1 : static_cast<std::size_t>(width);
    if (byFlags) {
        std::vector<float> room(n * outWidth);
        GetElementVarByFlags(reader, dir, room.data(), param, geometry, width, maskLayout);
        if (!room.empty()) zqcommon::Put(buf, 0, room.data(), static_cast<long long>(room.size() * sizeof(float)));
        return true;
    }
    std::vector<float> room(std::min(n, kZqdaPieceFloats) * outWidth);
    // At least one piece: no elements are refused as the aligned read refuses them.
    std::size_t done = 0;
    do {
        const std::size_t k = std::min(n - done, kZqdaPieceFloats);
        ReadElementRange(reader, dir, total, first + done, k, width, param.icomp, room.data());
        zqcommon::Put(buf, static_cast<long long>(done * outWidth * sizeof(float)), room.data(),
                      static_cast<long long>(k * outWidth * sizeof(float)));
        done += k;
    } while (done < n);
    return true;
}
