// Element geometry operations of a converted archive: element records by part, internal ids and
// element centroids.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "common/answer_output.h"
#include "common/model_records.h"
#include "v7zqdareader_cxx/zqda_v7_reader.h"

// Names the flag that tells whether the archive kept the user ids of a class. Shell has no case of
// its own: it shares the default with any kind not listed.
V7P_DataType ClassIdsFlag(zqreader::ElementKind kind) {
    switch (kind) {
    case zqreader::kinds::Solid: return V7P_HAS_SOLID_IDS;
    case zqreader::kinds::Tshell: return V7P_HAS_TSHELL_IDS;
    case zqreader::kinds::Beam: return V7P_HAS_BEAM_IDS;
    default: return V7P_HAS_SHELL_IDS;
    }
}

// Copies width words per element into buf, for the whole class when ipart is negative and
// otherwise for that part's run of elements. A class without a geometry directory succeeds with
// buf untouched, so callers must not take a true result as proof that something was written.
bool ReadElementRecordsByPart(ZQDAv7ReaderImp& reader, char* buf, const V7P_Parameter& param,
                              const ZQDAv7ElementTraits& traits, const char* var, int width) {
    const ZqdaClassGeometry geometry = reader.ClassGeometry(param, traits);
    if (!geometry.directoryFound) return true;
    const std::string dir = reader.GeomDirectory(param, traits.directory);
    const std::size_t w = static_cast<std::size_t>(width);
    // The writer stores the element list of every class it counts elements of, and its ids where
    // the archive's flag of the class's ids says so.
    const auto check = [&](const ZQDAv7ReaderImp::Found& found) {
        // Ids the archive's flag marks as not kept raise error 8; a record missing for any other
        // reason, an unreadable flag included, counts as damage.
        if (found.variable) return;
        char held = 1;
        if (std::strcmp(var, zqstore::kClassIdsRecord) == 0 &&
            reader.ReadFlag(zqstore::kFlagsFolder, zqstore::ModelRecordName(ClassIdsFlag(traits.kind)), &held) &&
            held == 0)
            throw ZQDAWriterException("No ids in database!", 8);
        ZqdaDamaged(dir, var, "is missing");
    };
    if (param.ipart < 0) {
        const std::size_t all = static_cast<std::size_t>(geometry.nums) * w;
        if (all == 0) return true;
        const ZQDAv7ReaderImp::Found found = reader.Query(dir, var);
        check(found);
        // The read below writes as many words as the class count gives, so the stored length must
        // equal it exactly before buf is touched.
        if (found.count != all) ZqdaDamaged(dir, var, "holds another number of elements than its count");
        if (reader.ReadsNoRecords()) return true;
        reader.ReadVariable(dir, var, buf, sizeof(int), all);
        return true;
    }
    if (geometry.elemsnum.empty()) return true;
    const std::size_t count = static_cast<std::size_t>(geometry.Count(param.ipart));
    // Elements of a part lie side by side, so one slice holds them: with width 9, a part whose
    // first element is 10 and whose count is 3 reads 27 words from word 90.
    if (count > 0)
        check(reader.ReadVariableSlice(dir, var, buf, sizeof(int),
                                       static_cast<std::size_t>(geometry.First(param.ipart)) * w, count * w));
    return true;
}

// Turns the user id iuser into a zero-based position by searching the id list that the same param
// selects. With ids 101, 205, 309 an iuser of 205 gives 1; if an id occurs twice, the first one
// wins.
bool GetInternalId(ZQDAv7ReaderImp& reader, char* buf, const V7P_Parameter& param, V7P_DataType countType,
                   V7P_DataType idsType) {
    if (param.iuser < 0) ZqdaFail("iuser is not found");
    int idsNum = 0;
    reader.GetData(countType, reinterpret_cast<char*>(&idsNum), param, false);
    // An empty list holds no user id: answering with nothing written would hand the caller
    // whatever its buffer held as a position.
    if (idsNum <= 0) ZqdaFail("iuser is not found");
    // The whole model's checks alone look for no id.
    if (reader.ReadsNoRecords()) {
        // The ids are still requested so that their checks run; the one-int buffer is enough only
        // because no record is read in this mode.
        char none[sizeof(int)];
        reader.GetData(idsType, none, param, false);
        return true;
    }
    std::vector<int> ids(static_cast<std::size_t>(idsNum), 0);
    reader.GetData(idsType, reinterpret_cast<char*>(ids.data()), param, false);
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == param.iuser) {
            const int interid = static_cast<int>(i);
            zqcommon::Put(buf, 0, &interid, sizeof interid);
            return true;
        }
    ZqdaFail("iuser is not found");
}

namespace {

// The node words whose coordinates average to the element's centroid.
int CentroidWords(const ZQDAv7ElementTraits& traits, const int* w, int* words) {
    // Solids with fewer corners repeat nodes in their record, and a repeated node would pull the
    // average towards itself. Four nodes are taken when the fifth word repeats the fourth or is
    // -1. A record 1 2 3 4 5 5 6 6 gives 1 2 3 4 5 6. The order of the tests matters, since the
    // first match returns.
    if (traits.kind == zqreader::kinds::Solid) {
        if (w[4] == w[3] || w[4] == -1) {
            std::memcpy(words, w, 4 * sizeof(int));
            return 4;
        }
        if (w[5] == w[4]) {
            std::memcpy(words, w, 5 * sizeof(int));
            words[5] = w[6];
            return 6;
        }
        const int n = (w[8] != 0 && w[9] != 0) ? 10 : 8;
        std::memcpy(words, w, static_cast<std::size_t>(n) * sizeof(int));
        return n;
    }
    if (traits.kind == zqreader::kinds::Shell) {
        // A triangle repeats its third node as the fourth. A nonzero fifth word means eight nodes
        // and overrides either choice.
        int n = w[3] == w[2] ? 3 : 4;
        if (w[4] != 0) n = 8;
        std::memcpy(words, w, static_cast<std::size_t>(n) * sizeof(int));
        return n;
    }
    if (traits.kind == zqreader::kinds::Tshell) {
        std::memcpy(words, w, 8 * sizeof(int));
        return 8;
    }
    std::memcpy(words, w, 2 * sizeof(int));
    return 2;
}

}  // namespace

// Averages node coordinates per element and writes three floats for each, in the order of the
// connectivity records. The working lists belong to the reader and keep their size between calls.
bool GetElementCentroids(ZQDAv7ReaderImp& reader, char* buf, const V7P_Parameter& param,
                         const ZQDAv7ElementTraits& traits) {
    int elemNum = 0;
    reader.GetData(traits.countType, reinterpret_cast<char*>(&elemNum), param, false);
    if (elemNum <= 0) return true;
    const std::size_t width = static_cast<std::size_t>(traits.connectivityWidth);
    // Zero-filled as fresh lists would be: a request that reads nothing leaves zeros.
    ZQDAv7ReaderImp::KeptLists& kept = reader.Kept();
    const auto zeroed = [](auto& list, std::size_t size) {
        // Lists grow but never shrink, so only the part this request uses is cleared of an earlier
        // request's values.
        if (list.size() < size) list.resize(size);
        std::fill(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(size), 0);
        return list.data();
    };
    // The whole model's checks alone read no record and make no room for one.
    const bool checksOnly = reader.ReadsNoRecords();
    char none[sizeof(float)];
    const int* elems = zeroed(kept.records, checksOnly ? 0 : static_cast<std::size_t>(elemNum) * width);
    ReadElementRecordsByPart(reader, checksOnly ? none : reinterpret_cast<char*>(kept.records.data()), param, traits,
                             zqstore::kConnectivityRecord, traits.connectivityWidth);
    const int nodesNum = reader.NodeCount(param);
    if (nodesNum <= 0) ZqdaFail("element centroids need the nodes of the state;");
    const float* nodesCoord = zeroed(kept.coordinates, checksOnly ? 0 : 3 * static_cast<std::size_t>(nodesNum));
    reader.GetData(V7P_NODE_COORDINATES, checksOnly ? none : reinterpret_cast<char*>(kept.coordinates.data()), param,
                   false);
    if (checksOnly) return true;

    const std::size_t values = 3 * static_cast<std::size_t>(elemNum);
    // No clearing here: the loop fills every value before the list is copied out.
    if (kept.centroids.size() < values) kept.centroids.resize(values);
    float* centroids = kept.centroids.data();
    int words[10];
    for (std::size_t i = 0; i < static_cast<std::size_t>(elemNum); ++i) {
        const int n = CentroidWords(traits, elems + i * width, words);
        float sum[3] = {0.0f, 0.0f, 0.0f};
        for (int k = 0; k < n; ++k) {
            // Node words count from 1, so word 1 reads coordinates 0 to 2. A word left at zero is
            // refused here too, before it can index in front of the list.
            if (words[k] < 1 || words[k] > nodesNum)
                ZqdaDamaged(reader.GeomDirectory(param, traits.directory), zqstore::kConnectivityRecord, "names a node outside the model");
            const float* xyz = nodesCoord + 3 * static_cast<std::size_t>(words[k] - 1);
            for (int c = 0; c < 3; ++c) sum[c] += xyz[c];
        }
        for (int c = 0; c < 3; ++c)
            centroids[3 * i + c] =
                traits.kind == zqreader::kinds::Beam ? 0.5f * sum[c] : sum[c] / static_cast<float>(n);
    }
    // Written in one go after the loop, so a bad node word leaves no partial answer in buf.
    zqcommon::Put(buf, 0, centroids, static_cast<long long>(values * sizeof(float)));
    return true;
}
