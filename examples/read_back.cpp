// Reads the same few answers from a plot database and from a file converted from it, side by side,
// sizing every buffer from the count items as a host of a converted file must.
//
//   read_back <path of the plot family's base file> <converted file> <its file type>

#include <zqreader/zqreader.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Summary {
    int nodes = 0, shells = 0, solids = 0, states = 0;
    std::vector<float> times;
    double largestDisplacement = 0;
    int largestNode = -1;  // its position, from 0
};

int Count(V7plotReader& reader, V7P_DataType type) {
    int n = 0;
    if (!reader.GetData(type, reinterpret_cast<char*>(&n), V7P_Parameter(), false)) return 0;
    return n;
}

Summary Read(V7plotReader& reader) {
    Summary s;
    s.nodes = Count(reader, V7P_NUM_NODES);
    s.shells = Count(reader, V7P_NUM_SHELL);
    s.solids = Count(reader, V7P_NUM_SOLID);
    s.states = Count(reader, V7P_NUM_STATES);
    if (s.states <= 0) return s;
    s.times.resize(static_cast<size_t>(s.states));
    reader.GetData(V7P_TIMES, reinterpret_cast<char*>(s.times.data()), V7P_Parameter(), false);
    // Displacement of the last state from the first, from the coordinates both files store.
    std::vector<V7P_Vector> first(static_cast<size_t>(s.nodes)), last(static_cast<size_t>(s.nodes));
    V7P_Parameter p0, pn;
    p0.ist = 0;
    pn.ist = s.states - 1;
    if (s.nodes > 0 && reader.GetData(V7P_NODE_COORDINATES, reinterpret_cast<char*>(first.data()), p0, false) &&
        reader.GetData(V7P_NODE_COORDINATES, reinterpret_cast<char*>(last.data()), pn, false)) {
        for (size_t i = 0; i < last.size(); ++i) {
            const double dx = double(last[i].GetX()) - first[i].GetX(), dy = double(last[i].GetY()) - first[i].GetY(),
                         dz = double(last[i].GetZ()) - first[i].GetZ();
            const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (length > s.largestDisplacement) {
                s.largestDisplacement = length;
                s.largestNode = static_cast<int>(i);
            }
        }
    }
    return s;
}

void Print(const char* what, const Summary& s) {
    std::printf(
        "%-10s nodes %d, shells %d, solids %d, states %d, last time %g, largest displacement %g at node position %d\n",
        what, s.nodes, s.shells, s.solids, s.states, s.times.empty() ? 0.0 : s.times.back(), s.largestDisplacement,
        s.largestNode);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <plot database base file> <converted file> <file type>\n", argv[0]);
        return 2;
    }
    try {
        V7plotReader plot(argv[1], "v7plot");
        V7plotReader converted(argv[2], argv[3]);
        const Summary a = Read(plot), b = Read(converted);
        Print("v7plot", a);
        Print(argv[3], b);
        const bool same = a.nodes == b.nodes && a.shells == b.shells && a.solids == b.solids && a.states == b.states &&
                          a.times == b.times && a.largestDisplacement == b.largestDisplacement &&
                          a.largestNode == b.largestNode;
        std::printf("%s\n", same ? "the converted file answers as the plot database" : "the answers differ");
        return same ? 0 : 1;
    } catch (const V7plotException& e) {
        std::fprintf(stderr, "read_back: %s (code %d)\n", e.what(), e.GetCode());
        return 1;
    } catch (const ZQDAWriterException& e) {  // a "v7zqda" archive that cannot be opened
        std::fprintf(stderr, "read_back: %s (code %d)\n", e.what(), e.GetCode());
        return 1;
    }
}
