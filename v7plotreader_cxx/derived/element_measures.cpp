// Element centroids and the strain measures of solids, thick shells and shells, computed from
// the connectivity and the nodal motion of one state.

#include <algorithm>
#include <climits>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <zqreader/exceptions.h>

#include "common/word_stores.h"
#include "v7plotreader_cxx/derived/check_file_type.h"
#include "v7plotreader_cxx/derived/part_types.h"
#include "v7plotreader_cxx/derived/processed_data.h"
#include "v7plotreader_cxx/derived/recorded_read.h"
#include "v7plotreader_cxx/core/element_classes.h"
#include "v7plotreader_cxx/core/piece_sink.h"
#include "v7plotreader_cxx/core/request.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

namespace zqderived {

// The inputs of one request, in the layer's reused buffers: the connectivity at its whole-model
// places (of a part's request, its runs alone), and the node vectors of the nodes from firstNode on
// (of the whole mesh, or of the span a part's elements use).
struct MeasureMesh {
    int count = 0;
    int numNodes = 0;
    int firstNode = 0;
    const int* records = nullptr;
    int recordWords = 0;
    const float* initial = nullptr;
    const float* current = nullptr;
    const float* velocity = nullptr;  // null: the measure takes no velocities (zeros)

    // Where the node vectors hold a 1-based node number, checked against the mesh.
    int Node(int number) const {
        if (number < 1 || number > numNodes) zqderived::RefuseNodeBeyondMesh();
        return number - 1 - firstNode;
    }
    const int* Record(int e) const { return records + static_cast<size_t>(e) * recordWords; }
};

// The span of nodes that the leading node words of a part's connectivity records name (AddNodeWords).
// Words out of the mesh below it (0, -1) are passed over; one past it widens the span only up to
// the mesh's last node.
struct NodeSpan {
    // 0-based, as unsigned: a word below the mesh is larger than every node in it.
    unsigned lowest = ~0u;
    int highest = -1;

    // The first node of the span and its count, within a mesh of `numNodes` nodes.
    std::pair<int, int> Within(int numNodes) const {
        if (numNodes <= 0 || lowest >= static_cast<unsigned>(numNodes)) return {0, 0};
        return {static_cast<int>(lowest), std::min(highest, numNodes - 1) - static_cast<int>(lowest) + 1};
    }
};

}  // namespace zqderived

namespace {

using zqderived::MeasureMesh;
using zqderived::NodeSpan;

// What is measured of an element: its centroid, or one of the four strains (in the order of their
// types, from the class's infinitesimal strain on).
constexpr int kCentroid = 0;
constexpr int kGreenStrain = 2;
constexpr int kStrainRate = 4;

// The measures of a class; its items and record width come from the one class table.
struct MeasureRow {
    const zqreader::ElementClassRow* cls;
    int firstStrain;  // infinitesimal strain type; kinds follow it
    const char* absent;
};

const MeasureRow kClasses[] = {
    {&zqreader::ElementClass(V7plotReaderTool::kElementSolid), V7P_SOLID_INFINITESIMAL_STRAIN,
     "no solids in database!"},
    {&zqreader::ElementClass(V7plotReaderTool::kElementTshell), V7P_TSHELL_INFINITESIMAL_STRAIN,
     "no tshells in database!"},
    {&zqreader::ElementClass(V7plotReaderTool::kElementShell), V7P_SHELL_INFINITESIMAL_STRAIN,
     "no shells in database!"},
    {&zqreader::ElementClass(V7plotReaderTool::kElementBeam), -1, ""},
};

// The class row and the measure of a type (row null: no element measure).
struct MeasureOfType {
    const MeasureRow* row = nullptr;
    int kind = kCentroid;
};

MeasureOfType WhichRow(V7P_DataType type) {
    MeasureOfType found;
    for (const MeasureRow& c : kClasses) {
        if (type == c.cls->centroid) found.row = &c;
        if (c.firstStrain >= 0 && type >= c.firstStrain && type < c.firstStrain + 4) {
            found.row = &c;
            found.kind = type - c.firstStrain + 1;
        }
    }
    return found;
}

// The corners of a solid's natural cell, where a solid of several points is measured.
const float kCorners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                              {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};

// Where the node vectors hold the nodes a measure of `kind` reads of element `rec`, in the order it
// reads them, each checked against the mesh (the first that is not refuses the request); answers
// their count.
int MeasureNodes(const MeasureMesh& mesh, const zqreader::ElementClassRow& cls, int kind, const int* rec,
                 int nodes[10]) {
    if (kind == kCentroid) {
        int corners[10];
        const int n = zqreader::ShapeNodeWords(cls, rec, zqreader::NodeUse::Centroid, corners);
        for (int k = 0; k < n; ++k) nodes[k] = mesh.Node(rec[corners[k]]);
        return n;
    }
    if (cls.kind == V7plotReaderTool::kElementShell) {
        for (int k = 0; k < 4; ++k) nodes[k] = mesh.Node(rec[k]);
        return 4;
    }
    for (int k = 0; k < 8; ++k) {
        // Tetrahedra and pyramids may close their upper words with -1.
        const int number = cls.kind == V7plotReaderTool::kElementSolid && k >= 4 && rec[k] == -1 ? rec[3] : rec[k];
        nodes[k] = mesh.Node(number);
    }
    return 8;
}

// The first `Words` words of each of n records `stride` words apart (of one word each, n words in a
// row, for Words 1) into the span, four words at a time in a vector register where there are such
// registers, with no reduction per record.
template <int Words>
void AddWords(NodeSpan& span, const int* rec, long long n, long long stride) {
    unsigned lowest = span.lowest;
    int highest = span.highest;
    int vectorWords = 0;
#if defined(__SSE2__)
    // A least and a greatest of their own for each four words, so that the groups of a record
    // do not wait on one another.
    constexpr int kGroups = Words / 4 > 0 ? Words / 4 : 1;
    vectorWords = Words / 4 * 4;
    const __m128i one = _mm_set1_epi32(1);
    // The nodes with their sign bit flipped, so that a signed compare orders them as unsigned.
    const __m128i flip = _mm_set1_epi32(INT_MIN);
    __m128i low[kGroups], high[kGroups];
    std::fill(low, low + kGroups, _mm_set1_epi32(static_cast<int>(lowest ^ 0x80000000u)));
    std::fill(high, high + kGroups, _mm_set1_epi32(highest));
#endif
    for (long long e = 0; e < n; ++e, rec += stride) {
#if defined(__SSE2__)
        for (int k = 0; k < vectorWords; k += 4) {
            __m128i& l = low[k / 4];
            __m128i& h = high[k / 4];
            const __m128i node = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rec + k)), one);
            const __m128i flipped = _mm_xor_si128(node, flip);
            const __m128i below = _mm_cmplt_epi32(flipped, l);
            l = _mm_or_si128(_mm_and_si128(below, flipped), _mm_andnot_si128(below, l));
            const __m128i above = _mm_cmpgt_epi32(node, h);
            h = _mm_or_si128(_mm_and_si128(above, node), _mm_andnot_si128(above, h));
        }
#endif
        for (int k = vectorWords; k < Words; ++k) {
            lowest = std::min(lowest, static_cast<unsigned>(rec[k]) - 1u);
            highest = std::max(highest, rec[k] - 1);
        }
    }
#if defined(__SSE2__)
    for (int g = 0; g < kGroups; ++g) {
        int lows[4], highs[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lows), low[g]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(highs), high[g]);
        for (int j = 0; j < 4; ++j) {
            lowest = std::min(lowest, static_cast<unsigned>(lows[j]) ^ 0x80000000u);
            highest = std::max(highest, highs[j]);
        }
    }
#endif
    span.lowest = lowest;
    span.highest = highest;
}

// The node words of n connectivity records of `cls` from `rec` on into the span (again, for a
// record already in it, changes nothing).
void AddNodeWords(NodeSpan& span, const int* rec, long long n, const zqreader::ElementClassRow& cls) {
    switch (cls.nodeWords) {
    case 2: return AddWords<2>(span, rec, n, cls.recordWords);
    case 8: return AddWords<8>(span, rec, n, cls.recordWords);
    case 10: return AddWords<10>(span, rec, n, cls.recordWords);
    default:
        for (long long e = 0; e < n; ++e, rec += cls.recordWords) AddWords<1>(span, rec, cls.nodeWords, 1);
    }
}

// A node vector of the `spanNodes` nodes from mesh.firstNode on (the whole mesh's, or a part's
// span) into the reused buffer `out`, read as if zero-filled first.
const float* ReadNodeVector(V7plotReaderImp& inner, V7P_DataType what, const V7P_Parameter& param,
                            const MeasureMesh& mesh, int spanNodes, std::vector<float>& out) {
    const size_t words = static_cast<size_t>(spanNodes) * 3;
    if (out.size() < words) out.resize(words);
    zqderived::RecordedRead read(out.data(), words * sizeof(float));
    V7P_Parameter nodes(param);
    if (spanNodes != mesh.numNodes) {
        nodes.idmin = mesh.firstNode;
        nodes.idmax = mesh.firstNode + spanNodes - 1;
    }
    if (spanNodes > 0) read([&] { inner.GetData(what, reinterpret_cast<char*>(out.data()), nodes, false); });
    read.ZeroUnwritten();
    // A selection whose elements name no node skips no check of the read: the first node is
    // asked alone (over the raw reader, which reads a range), and its vector is not used.
    if (spanNodes <= 0 && mesh.numNodes > 0) {
        float first[3];
        nodes.idmin = nodes.idmax = 0;
        inner.GetData(what, reinterpret_cast<char*>(first), nodes, false);
    }
    return out.data();
}

// The centroid of an element of the n nodes at `nodes`: their mean (a beam's, of its two ends).
void Centroid(const MeasureMesh& mesh, const zqreader::ElementClassRow& cls, const int* nodes, int n,
              float result[3]) {
    float sum[3] = {0, 0, 0};
    for (int k = 0; k < n; ++k) {
        const float* p = &mesh.current[3 * static_cast<size_t>(nodes[k])];
        for (int c = 0; c < 3; ++c) sum[c] += p[c];
    }
    for (int c = 0; c < 3; ++c)
        result[c] = cls.kind == V7plotReaderTool::kElementBeam ? 0.5f * sum[c] : sum[c] / static_cast<float>(n);
}

// The strain of `kind` of a shell of the four nodes at `nodes`.
void ShellStrain(const MeasureMesh& mesh, const int nodes[4], int kind, float result[9]) {
    float cur[3][4], disp[3][4], vel[3][4];
    float ref4[4][3], cur4[4][3];
    for (int k = 0; k < 4; ++k) {
        const size_t at = 3 * static_cast<size_t>(nodes[k]);
        for (int c = 0; c < 3; ++c) {
            cur[c][k] = cur4[k][c] = mesh.current[at + c];
            ref4[k][c] = mesh.initial[at + c];
            disp[c][k] = mesh.current[at + c] - mesh.initial[at + c];
            vel[c][k] = mesh.velocity ? mesh.velocity[at + c] : 0.0f;
        }
    }
    if (kind == kGreenStrain)
        V7plotReaderProcessedData::ShellGreenStrain(ref4, cur4, result);
    else
        V7plotReaderProcessedData::ShellStrain(cur[0], cur[1], cur[2], disp[0], disp[1], disp[2], vel[0], vel[1],
                                               vel[2], result, kind);
}

// The strain of `kind` of a solid or thick shell of the eight nodes at `nodes`: of a solid of
// several points, the mean over the corners where it does not degenerate; else at its centre.
void VolumeStrain(const MeasureMesh& mesh, const zqreader::ElementClassRow& cls, const int nodes[8], int kind,
                  int maxint, float result[9]) {
    float r[3][8], c[3][8], v[3][8];
    for (int k = 0; k < 8; ++k) {
        const size_t at = 3 * static_cast<size_t>(nodes[k]);
        for (int i = 0; i < 3; ++i) {
            r[i][k] = mesh.initial[at + i];
            c[i][k] = mesh.current[at + i];
            v[i][k] = mesh.velocity ? mesh.velocity[at + i] : 0.0f;
        }
    }
    if (cls.kind == V7plotReaderTool::kElementSolid && maxint > 1) {
        // Corners where the element degenerates carry no strain of their own.
        float sum[6] = {};
        int used = 0;
        for (const auto& point : kCorners) {
            float at[9] = {};
            if (!V7plotReaderProcessedData::SolidStrainAtPoint(r[0], r[1], r[2], c[0], c[1], c[2], v[0], v[1], v[2],
                                                               at, 8, kind, point))
                continue;
            for (int i = 0; i < 6; ++i) sum[i] += at[i];
            ++used;
        }
        if (used > 0) {
            for (int i = 0; i < 6; ++i) result[i] = sum[i] / static_cast<float>(used);
            return;
        }
    }
    V7plotReaderProcessedData::SolidStrainAtCentre(r[0], r[1], r[2], c[0], c[1], c[2], v[0], v[1], v[2], result, 8,
                                                   kind);
}

// The measure of `kind` of element e: its centroid (3 values) or its strain (6) into `result`;
// answers the number of values. A node out of the mesh refuses the request.
int MeasureElement(const MeasureMesh& mesh, const zqreader::ElementClassRow& cls, int kind, int maxint, int e,
                   float result[9]) {
    int nodes[10];
    const int n = MeasureNodes(mesh, cls, kind, mesh.Record(e), nodes);
    if (kind == kCentroid) {
        Centroid(mesh, cls, nodes, n, result);
        return 3;
    }
    std::fill(result, result + 9, 0.0f);
    if (cls.kind == V7plotReaderTool::kElementShell)
        ShellStrain(mesh, nodes, kind, result);
    else
        VolumeStrain(mesh, cls, nodes, kind, maxint, result);
    return 6;
}

using Runs = std::vector<std::pair<long long, long long>>;

// The elements of each run [first, last] measured into the answer in buf at their whole-model
// places: the records its room holds claimed a run at once, any past it stored one by one, so that
// the first of them meets the room's refusal once it is computed. The room is asked once for all
// the runs: a part of thousands of runs pays for it once, not once a run.
void MeasureInto(char* buf, const MeasureMesh& mesh, const zqreader::ElementClassRow& cls, int kind, int maxint,
                 const Runs& runs) {
    const long long recordBytes = kind == kCentroid ? 12 : 24;
    long long fits = LLONG_MAX;  // the last element whose record the room holds
    const zqcommon::OutputBuffer* output = zqcommon::CurrentOutput();
    if (output != nullptr && output->Buffer() == buf) fits = output->Room() / recordBytes - 1;
    for (const auto& run : runs) {
        const int first = static_cast<int>(run.first), last = static_cast<int>(run.second);
        const long long claimed = std::min<long long>(last, fits);
        char* out = claimed >= first ? zqcommon::Claim(buf, first * recordBytes, (claimed - first + 1) * recordBytes)
                                     : nullptr;
        for (int e = first; e <= last; ++e) {
            float result[9];
            const int words = MeasureElement(mesh, cls, kind, maxint, e, result);
            if (e > claimed) {
                zqcommon::Put(buf, e * recordBytes, result, recordBytes);
                continue;
            }
            // Copies of a fixed length: a few moves, not a call per element.
            char* at = out + (e - first) * recordBytes;
            if (words == 3)
                std::memcpy(at, result, 12);
            else
                std::memcpy(at, result, 24);
        }
    }
}

}  // namespace

bool V7plotReaderProcessedData::ElementMeasure(V7P_DataType type, char* buf, const V7P_Parameter& param,
                                               const zqreader::ElementSelection* selection) {
    const MeasureOfType measure = WhichRow(type);
    if (measure.row == nullptr) return false;
    const int kind = measure.kind;
    if (kind != kCentroid) RequireStrainState(param);
    const zqreader::ElementClassRow& cls = *measure.row->cls;
    MeasureMesh mesh;
    mesh.recordWords = cls.recordWords;
    mesh.count = AskInnerInt(cls.count, param);
    if (kind != kCentroid && mesh.count < 1) throw V7plotException(measure.row->absent, 9);
    if (mesh.count <= 0) return true;
    const int maxint =
        kind != kCentroid && cls.kind == V7plotReaderTool::kElementSolid ? AskInnerInt(V7P_SOLID_MAXINT, param) : 1;
    // A part's request reads, checks and computes the records of its runs alone: its answer
    // depends on its own elements and their nodes, whatever the rest of the class holds.
    const zqreader::ElementSelection* runs =
        selection != nullptr && selection->elements == mesh.count ? selection : nullptr;
    // Over the raw reader, which reads a node id range at the range's cost, a part's request reads
    // the node vectors of the span its elements' node words name: that span holds every node a
    // measure reads, each refused as its element is computed when it is out of the mesh.
    NodeSpan span;
    NodeSpan* const spanned = runs != nullptr && raw_ != nullptr ? &span : nullptr;
    mesh.records = ReadMeasureRecords(cls, mesh.count, param, runs, spanned);
    mesh.numNodes = AskInnerInt(V7P_NUM_NODES, param);
    RequireNodeVectors(kind == kStrainRate, param);
    inner_->CheckStoredList(3LL * mesh.numNodes);
    ReadMeshNodes(kind != kCentroid, kind == kStrainRate, param, spanned, mesh);

    if (runs != nullptr)
        MeasureInto(buf, mesh, cls, kind, maxint, runs->runs);
    else
        MeasureInto(buf, mesh, cls, kind, maxint, Runs{{0, mesh.count - 1}});
    return true;
}

void V7plotReaderProcessedData::RequireStrainState(const V7P_Parameter& param) {
    const int states = AskInnerInt(V7P_NUM_STATES, V7P_Parameter());
    if (param.ist == -1) throw V7plotException("needs ist!", 3);
    if (param.ist > states - 1 || param.ist < -1) throw V7plotException("ist exceeds range!", 3);
}

const int* V7plotReaderProcessedData::ReadMeasureRecords(const zqreader::ElementClassRow& cls, int count,
                                                         const V7P_Parameter& param,
                                                         const zqreader::ElementSelection* runs, NodeSpan* span) {
    // Counts from damaged control words are refused before the lists are sized by them.
    inner_->CheckStoredList(static_cast<long long>(count) * cls.recordWords);
    const size_t words = static_cast<size_t>(count) * cls.recordWords;
    // Never filled: the read settles what it did not write (of a part's request, in its runs alone).
    if (measureRecordWords_ < words) {
        measureRecords_.reset();
        measureRecords_.reset(new int[words]);
        measureRecordWords_ = words;
    }
    int* const records = measureRecords_.get();
    const size_t recordBytes = static_cast<size_t>(cls.recordWords) * sizeof(int);
    zqderived::RecordedRead read(records, words * sizeof(int));
    // The span is gathered from each piece the pick streams while it is in cache, the pick writing
    // the records in place.
    zqreader::RecordPieces sink(count, recordBytes, [&](const char* piece, long long, long long n) {
        AddNodeWords(*span, reinterpret_cast<const int*>(piece), n, cls);
    });
    sink.PlaceInto(reinterpret_cast<char*>(records), zqcommon::Claim);
    zqreader::Request request(param);
    request.selection = runs;
    if (span != nullptr) request.sink = &sink;
    read([&] { inner_->GetData(cls.connectivity, reinterpret_cast<char*>(records), request); });
    sink.Rethrow();
    if (runs == nullptr) {
        read.ZeroUnwritten();
        return records;
    }
    long long inRuns = 0;
    for (const auto& run : runs->runs) {
        read.ZeroUnwritten(static_cast<size_t>(run.first) * recordBytes, static_cast<size_t>(run.second + 1) * recordBytes);
        inRuns += run.second - run.first + 1;
    }
    // A pick that wrote the records itself (or some of them) left them to be gathered here.
    if (span != nullptr && sink.covered() != inRuns)
        for (const auto& run : runs->runs)
            AddNodeWords(*span, records + static_cast<size_t>(run.first) * cls.recordWords,
                         run.second - run.first + 1, cls);
    return records;
}

bool V7plotReaderProcessedData::HoldsNodeVector(V7P_DataType vector, V7P_DataType flag, const V7P_Parameter& param) {
    // The length the family states for the vector (0: nothing), not the flags, which a kind that
    // is no plot database (a fatigue or frequency family) answers 0 while its coordinates answer;
    // over another reader, its flag.
    if (raw_ != nullptr) return raw_->OwnLength(vector, param) != 0;
    char answer = 0;
    inner_->GetData(flag, &answer, V7P_Parameter(), false);
    return answer != 0;
}

void V7plotReaderProcessedData::RequireNodeVectors(bool velocities, const V7P_Parameter& param) {
    if (!HoldsNodeVector(V7P_NODE_COORDINATES, V7P_HAS_NODE_COORDINATES, param))
        throw V7plotException("No node coordinates in database!", 8);
    if (velocities && !HoldsNodeVector(V7P_NODE_VELOCITIES, V7P_HAS_NODE_VELOCITIES, param))
        throw V7plotException("No node velocities in database!", 8);
}

void V7plotReaderProcessedData::ReadMeshNodes(bool strain, bool velocities, const V7P_Parameter& param,
                                              const NodeSpan* span, MeasureMesh& mesh) {
    // The nodes whose vectors are read: the whole mesh's, or a part's span.
    int spanNodes = mesh.numNodes;
    if (span != nullptr) std::tie(mesh.firstNode, spanNodes) = span->Within(mesh.numNodes);
    mesh.current = ReadNodeVector(*inner_, V7P_NODE_COORDINATES, param, mesh, spanNodes, measureNodes_[0]);
    if (strain)
        mesh.initial = ReadNodeVector(*inner_, V7P_NODE_INITIAL_COORDINATES, param, mesh, spanNodes, measureNodes_[1]);
    if (velocities)
        mesh.velocity = ReadNodeVector(*inner_, V7P_NODE_VELOCITIES, param, mesh, spanNodes, measureNodes_[2]);
}
