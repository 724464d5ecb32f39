// Element centroids and the strain measures of solids, thick shells and shells, computed from
// the connectivity and the nodal motion of one state.

#include <algorithm>
#include <cstring>
#include <vector>

#include <zqreader/exceptions.h>

#include "common/word_stores.h"
#include "v7plotreader_cxx/derived/check_file_type.h"
#include "v7plotreader_cxx/derived/processed_data.h"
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

// The whole-model inputs of one request.
struct Mesh {
    int count = 0;
    int numNodes = 0;
    std::vector<int> records;
    std::vector<float> initial, current, velocity;

    // 0-based node of a 1-based node number, checked against the mesh.
    int Node(int number) const {
        if (number < 1 || number > numNodes)
            throw V7plotException("Connectivity names a node beyond the number of nodes!", 3);
        return number - 1;
    }
    const int* Record(int e) const { return records.data() + static_cast<size_t>(e) * recordWords; }
    int recordWords = 0;
};

template <class T>
void WriteAt(char* buf, size_t index, const T* values, size_t count) {
    zqcommon::Put(buf, static_cast<long long>(index * count * sizeof(T)), values,
                  static_cast<long long>(count * sizeof(T)));
}

}  // namespace

bool V7plotReaderProcessedData::ElementMeasure(V7P_DataType type, char* buf, const V7P_Parameter& param) {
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

    auto readFloats = [&](V7P_DataType what, std::vector<float>& out, int n) {
        inner_->CheckStoredList(3LL * n);
        out.assign(static_cast<size_t>(n) * 3, 0.0f);
        if (n > 0) inner_->GetData(what, reinterpret_cast<char*>(out.data()), param, false);
    };

    if (kind > 0) {
        const int states = AskInnerInt(V7P_NUM_STATES, V7P_Parameter());
        if (param.ist == -1) throw V7plotException("needs ist!", 3);
        if (param.ist > states - 1 || param.ist < -1) throw V7plotException("ist exceeds range!", 3);
    }
    Mesh mesh;
    mesh.recordWords = row->cls->recordWords;
    mesh.count = AskInnerInt(row->cls->count, param);
    if (kind > 0 && mesh.count < 1) throw V7plotException(row->absent, 9);
    if (mesh.count <= 0) return true;
    const int maxint =
        kind > 0 && row->cls->kind == V7plotReaderTool::kElementSolid ? AskInnerInt(V7P_SOLID_MAXINT, param) : 1;
    // Counts from damaged control words are refused before the lists are sized by them.
    inner_->CheckStoredList(static_cast<long long>(mesh.count) * row->cls->recordWords);
    mesh.records.assign(static_cast<size_t>(mesh.count) * row->cls->recordWords, 0);
    inner_->GetData(row->cls->connectivity, reinterpret_cast<char*>(mesh.records.data()), param, false);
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
    readFloats(V7P_NODE_COORDINATES, mesh.current, mesh.numNodes);
    if (kind > 0) readFloats(V7P_NODE_INITIAL_COORDINATES, mesh.initial, mesh.numNodes);
    if (kind == 4)
        readFloats(V7P_NODE_VELOCITIES, mesh.velocity, mesh.numNodes);
    else
        mesh.velocity.assign(mesh.current.size(), 0.0f);

    if (kind == 0) {
        for (int e = 0; e < mesh.count; ++e) {
            const int* rec = mesh.Record(e);
            int corners[10];
            const int n = zqreader::ShapeNodeWords(*row->cls, rec, zqreader::NodeUse::Centroid, corners);
            float sum[3] = {0, 0, 0};
            for (int k = 0; k < n; ++k) {
                const float* p = &mesh.current[3 * static_cast<size_t>(mesh.Node(rec[corners[k]]))];
                for (int c = 0; c < 3; ++c) sum[c] += p[c];
            }
            for (float& s : sum)
                s = row->cls->kind == V7plotReaderTool::kElementBeam ? 0.5f * s : s / static_cast<float>(n);
            WriteAt(buf, static_cast<size_t>(e), sum, 3);
        }
        return true;
    }

    static const float kCorners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                         {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    for (int e = 0; e < mesh.count; ++e) {
        const int* rec = mesh.Record(e);
        float out[9] = {};
        if (row->cls->kind == V7plotReaderTool::kElementShell) {
            float cur[3][4], disp[3][4], vel[3][4];
            float ref4[4][3], cur4[4][3];
            for (int k = 0; k < 4; ++k) {
                const size_t at = 3 * static_cast<size_t>(mesh.Node(rec[k]));
                for (int c = 0; c < 3; ++c) {
                    cur[c][k] = cur4[k][c] = mesh.current[at + c];
                    ref4[k][c] = mesh.initial[at + c];
                    disp[c][k] = mesh.current[at + c] - mesh.initial[at + c];
                    vel[c][k] = mesh.velocity[at + c];
                }
            }
            if (kind == 2)
                ShellGreenStrain(ref4, cur4, out);
            else
                ShellStrain(cur[0], cur[1], cur[2], disp[0], disp[1], disp[2], vel[0], vel[1], vel[2], out, kind);
        } else {
            float r[3][8], c[3][8], v[3][8];
            for (int k = 0; k < 8; ++k) {
                // Tetrahedra and pyramids may close their upper words with -1.
                const int number =
                    row->cls->kind == V7plotReaderTool::kElementSolid && k >= 4 && rec[k] == -1 ? rec[3] : rec[k];
                const size_t at = 3 * static_cast<size_t>(mesh.Node(number));
                for (int i = 0; i < 3; ++i) {
                    r[i][k] = mesh.initial[at + i];
                    c[i][k] = mesh.current[at + i];
                    v[i][k] = mesh.velocity[at + i];
                }
            }
            bool averaged = false;
            if (row->cls->kind == V7plotReaderTool::kElementSolid && maxint > 1) {
                // Corners where the element degenerates carry no strain of their own.
                float sum[6] = {};
                int used = 0;
                for (const auto& point : kCorners) {
                    float at[9] = {};
                    if (!SolidStrainAtPoint(r[0], r[1], r[2], c[0], c[1], c[2], v[0], v[1], v[2], at, 8, kind, point))
                        continue;
                    for (int i = 0; i < 6; ++i) sum[i] += at[i];
                    ++used;
                }
                if (used > 0) {
                    for (int i = 0; i < 6; ++i) out[i] = sum[i] / static_cast<float>(used);
                    averaged = true;
                }
            }
            if (!averaged) SolidStrainAtCentre(r[0], r[1], r[2], c[0], c[1], c[2], v[0], v[1], v[2], out, 8, kind);
        }
        WriteAt(buf, static_cast<size_t>(e), out, 6);
    }
    return true;
}
