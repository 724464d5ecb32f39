// Element centroids and the strain measures of solids, thick shells and shells, computed from
// the connectivity and the nodal motion of one state.

#include <algorithm>
#include <cstring>
#include <vector>

#include <zqreader/exceptions.h>

#include "common/word_stores.h"
#include "v7plotreader_cxx/derived/check_file_type.h"
#include "v7plotreader_cxx/derived/processed_data.h"
#include "v7plotreader_cxx/derived/zero_filled_read.h"
#include "v7plotreader_cxx/core/element_classes.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

namespace {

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

// The corners of a solid's natural cell, where a solid of several points is measured.
const float kCorners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                              {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};

// The whole-model inputs of one request, in the layer's reused buffers.
struct Mesh {
    int count = 0;
    int numNodes = 0;
    const int* records = nullptr;
    int recordWords = 0;
    const float* initial = nullptr;
    const float* current = nullptr;
    const float* velocity = nullptr;  // null: the measure takes no velocities (zeros)

    // 0-based node of a 1-based node number, checked against the mesh.
    int Node(int number) const {
        if (number < 1 || number > numNodes)
            throw V7plotException("Connectivity names a node beyond the number of nodes!", 3);
        return number - 1;
    }
    const int* Record(int e) const { return records + static_cast<size_t>(e) * recordWords; }
};

// The 0-based nodes a measure of `kind` reads of element `rec`, in the order it reads them, each
// checked against the mesh (the first that is not refuses the request); answers their count.
int MeasureNodes(const Mesh& mesh, const zqreader::ElementClassRow& cls, int kind, const int* rec, int nodes[10]) {
    if (kind == 0) {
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

}  // namespace

bool V7plotReaderProcessedData::ElementMeasure(V7P_DataType type, char* buf, const V7P_Parameter& param,
                                               const zqreader::ElementSelection* selection) {
    const MeasureRow* row = nullptr;
    int kind = 0;
    for (const MeasureRow& c : kClasses) {
        if (type == c.cls->centroid) row = &c;
        if (c.firstStrain >= 0 && type >= c.firstStrain && type < c.firstStrain + 4) {
            row = &c;
            kind = type - c.firstStrain + 1;
        }
    }
    if (!row) return false;

    // Whole-model node vectors into the reused buffers, read as if zero-filled first.
    auto readFloats = [&](V7P_DataType what, std::vector<float>& out, int n) -> const float* {
        inner_->CheckStoredList(3LL * n);
        const size_t words = static_cast<size_t>(n) * 3;
        if (out.size() < words) out.resize(words);
        zqderived::ZeroFilledRead read(out.data(), words * sizeof(float));
        if (n > 0) read([&] { inner_->GetData(what, reinterpret_cast<char*>(out.data()), param, false); });
        read.Settle();
        return out.data();
    };

    if (kind > 0) {
        const int states = AskInnerInt(V7P_NUM_STATES, V7P_Parameter());
        if (param.ist == -1) throw V7plotException("needs ist!", 3);
        if (param.ist > states - 1 || param.ist < -1) throw V7plotException("ist exceeds range!", 3);
    }
    const zqreader::ElementClassRow& cls = *row->cls;
    Mesh mesh;
    mesh.recordWords = cls.recordWords;
    mesh.count = AskInnerInt(cls.count, param);
    if (kind > 0 && mesh.count < 1) throw V7plotException(row->absent, 9);
    if (mesh.count <= 0) return true;
    const int maxint = kind > 0 && cls.kind == V7plotReaderTool::kElementSolid ? AskInnerInt(V7P_SOLID_MAXINT, param) : 1;
    // Counts from damaged control words are refused before the lists are sized by them.
    inner_->CheckStoredList(static_cast<long long>(mesh.count) * cls.recordWords);
    {
        const size_t words = static_cast<size_t>(mesh.count) * cls.recordWords;
        if (measureRecords_.size() < words) measureRecords_.resize(words);
        zqderived::ZeroFilledRead read(measureRecords_.data(), words * sizeof(measureRecords_[0]));
        read([&] {
            inner_->GetData(cls.connectivity, reinterpret_cast<char*>(measureRecords_.data()), param, false);
        });
        read.Settle();
        mesh.records = measureRecords_.data();
    }
    mesh.numNodes = AskInnerInt(V7P_NUM_NODES, param);
    // Whether the state holds a node vector: the length the family states for it (0: nothing), not
    // the flags, which a kind that is no plot database (a fatigue or frequency family) answers 0
    // while its coordinates answer; over another reader, its flag.
    const auto held = [&](V7P_DataType vector, V7P_DataType flag) {
        if (raw_ != nullptr) return raw_->OwnLength(vector, param) != 0;
        char answer = 0;
        inner_->GetData(flag, &answer, V7P_Parameter(), false);
        return answer != 0;
    };
    if (!held(V7P_NODE_COORDINATES, V7P_HAS_NODE_COORDINATES))
        throw V7plotException("No node coordinates in database!", 8);
    if (kind == 4 && !held(V7P_NODE_VELOCITIES, V7P_HAS_NODE_VELOCITIES))
        throw V7plotException("No node velocities in database!", 8);
    mesh.current = readFloats(V7P_NODE_COORDINATES, measureNodes_[0], mesh.numNodes);
    if (kind > 0) mesh.initial = readFloats(V7P_NODE_INITIAL_COORDINATES, measureNodes_[1], mesh.numNodes);
    if (kind == 4) mesh.velocity = readFloats(V7P_NODE_VELOCITIES, measureNodes_[2], mesh.numNodes);

    // A part's request computes its runs alone, once every element's nodes are known to be in
    // the mesh: a node out of range anywhere refuses it, as it refuses the whole model's.
    const bool selected = selection != nullptr && selection->elements == mesh.count;
    if (selected) {
        int nodes[10];
        for (int e = 0; e < mesh.count; ++e) MeasureNodes(mesh, cls, kind, mesh.Record(e), nodes);
    }
    const size_t outWords = kind == 0 ? 3 : 6;
    const long long recordBytes = static_cast<long long>(outWords) * 4;
    // Elements [first, last] computed into the answer: the records its room holds claimed at once,
    // any past it stored one by one, so that the first of them meets the room's refusal once it
    // is computed.
    const auto compute = [&](int first, int last) {
        long long fits = last;
        const zqcommon::AnswerOutput* output = zqcommon::CurrentOutput();
        if (output != nullptr && output->Buffer() == buf) fits = std::min<long long>(last, output->Room() / recordBytes - 1);
        char* out = fits >= first ? zqcommon::Claim(buf, first * recordBytes, (fits - first + 1) * recordBytes) : nullptr;
        for (int e = first; e <= last; ++e) {
            const auto store = [&](const float* values, int words) {
                if (e > fits) return zqcommon::Put(buf, e * recordBytes, values, recordBytes);
                // Copies of a fixed length: a few moves, not a call per element.
                char* at = out + (e - first) * recordBytes;
                if (words == 3)
                    std::memcpy(at, values, 12);
                else
                    std::memcpy(at, values, 24);
            };
            const int* rec = mesh.Record(e);
            int nodes[10];
            const int n = MeasureNodes(mesh, cls, kind, rec, nodes);
            if (kind == 0) {
                float sum[3] = {0, 0, 0};
                for (int k = 0; k < n; ++k) {
                    const float* p = &mesh.current[3 * static_cast<size_t>(nodes[k])];
                    for (int c = 0; c < 3; ++c) sum[c] += p[c];
                }
                for (float& s : sum)
                    s = cls.kind == V7plotReaderTool::kElementBeam ? 0.5f * s : s / static_cast<float>(n);
                store(sum, 3);
                continue;
            }
            float result[9] = {};
            if (cls.kind == V7plotReaderTool::kElementShell) {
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
                if (kind == 2)
                    ShellGreenStrain(ref4, cur4, result);
                else
                    ShellStrain(cur[0], cur[1], cur[2], disp[0], disp[1], disp[2], vel[0], vel[1], vel[2], result,
                                kind);
            } else {
                float r[3][8], c[3][8], v[3][8];
                for (int k = 0; k < 8; ++k) {
                    const size_t at = 3 * static_cast<size_t>(nodes[k]);
                    for (int i = 0; i < 3; ++i) {
                        r[i][k] = mesh.initial[at + i];
                        c[i][k] = mesh.current[at + i];
                        v[i][k] = mesh.velocity ? mesh.velocity[at + i] : 0.0f;
                    }
                }
                bool averaged = false;
                if (cls.kind == V7plotReaderTool::kElementSolid && maxint > 1) {
                    // Corners where the element degenerates carry no strain of their own.
                    float sum[6] = {};
                    int used = 0;
                    for (const auto& point : kCorners) {
                        float at[9] = {};
                        if (!SolidStrainAtPoint(r[0], r[1], r[2], c[0], c[1], c[2], v[0], v[1], v[2], at, 8, kind,
                                                point))
                            continue;
                        for (int i = 0; i < 6; ++i) sum[i] += at[i];
                        ++used;
                    }
                    if (used > 0) {
                        for (int i = 0; i < 6; ++i) result[i] = sum[i] / static_cast<float>(used);
                        averaged = true;
                    }
                }
                if (!averaged)
                    SolidStrainAtCentre(r[0], r[1], r[2], c[0], c[1], c[2], v[0], v[1], v[2], result, 8, kind);
            }
            store(result, 6);
        }
    };
    if (!selected) {
        compute(0, mesh.count - 1);
        return true;
    }
    for (const auto& run : selection->runs) compute(static_cast<int>(run.first), static_cast<int>(run.second));
    return true;
}
