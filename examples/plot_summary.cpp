// Prints what a user wants to see first of a plot database family: title, model size, every part
// and state, and the largest nodal displacement of the last state. Ids are the user numbers the
// family stores; positions and ist/ipart count from 0, as requests do.
//
//   plot_summary <path of the family's base file>

#include <zqreader/zqreader.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct ElementClass {
    const char* name;
    V7P_DataType count;
};

const ElementClass kClasses[] = {
    {"solids", V7P_NUM_SOLID}, {"thick shells", V7P_NUM_TSHELL}, {"beams", V7P_NUM_BEAM},
    {"shells", V7P_NUM_SHELL}, {"SPH particles", V7P_NUM_SPH},
};

// Optional items (titles, user ids) may be absent: while asking for them, failures are not printed.
struct QuietLevel {
    explicit QuietLevel(V7plotReader& r) : reader(r), saved(r.GetMessageLevel()) {
        r.SetMessageLevel(V7P_MESSAGE_NONE);
    }
    ~QuietLevel() { reader.SetMessageLevel(saved); }
    V7plotReader& reader;
    V7P_MessageType saved;
};

// Titles are optional in a family; a missing one is shown as "-".
std::string PartTitle(V7plotReader& reader, int index) {
    V7P_Parameter p;
    p.ipart = index;
    QuietLevel quiet(reader);
    try {
        std::string title = reader.GetDataString(V7P_PART_NAME, p);
        while (!title.empty() && title.back() == ' ') title.pop_back();
        return title.empty() ? "-" : title;
    } catch (const V7plotException&) {
        return "-";
    }
}

// Elements of one class in one part; 0 when the part has none of that class.
int ElementsOfPart(V7plotReader& reader, const ElementClass& cls, int index) {
    V7P_Parameter part;
    part.ipart = index;
    try {
        return reader.GetDataInt(cls.count, part);
    } catch (const V7plotException&) {
        return 0;  // the part holds no element of this class
    }
}

void PrintParts(V7plotReader& reader) {
    const V7P_Parameter whole;
    // A part lacking a class, or a family without user ids, answers with a failure.
    QuietLevel quiet(reader);
    std::vector<int> ids;
    try {
        ids = reader.GetDataIntArray(V7P_PART_IDS, whole);
    } catch (const V7plotException&) {
        for (int i = 1; i <= reader.GetDataInt(V7P_NUM_PARTS, whole); ++i) ids.push_back(i);
    }
    std::printf("parts: %zu\n", ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        std::string contents;
        for (const ElementClass& cls : kClasses) {
            if (reader.GetDataInt(cls.count, whole) == 0) continue;
            const int n = ElementsOfPart(reader, cls, static_cast<int>(i));
            if (n > 0) contents += (contents.empty() ? "" : ", ") + std::to_string(n) + " " + cls.name;
        }
        std::printf("  part id %d (ipart %zu): %s: %s\n", ids[i], i, PartTitle(reader, static_cast<int>(i)).c_str(),
                    contents.empty() ? "no elements" : contents.c_str());
    }
}

void PrintLargestDisplacement(V7plotReader& reader, int lastState) {
    V7P_Parameter p;
    p.ist = lastState;
    const std::vector<V7P_Vector> displacements = reader.GetDataVectorArray(V7P_NODE_DISPLACEMENTS, p);
    std::vector<int> nodeIds;  // without user numbers a node is known by its position
    try {
        QuietLevel quiet(reader);
        nodeIds = reader.GetDataIntArray(V7P_NODE_IDS, V7P_Parameter());
    } catch (const V7plotException&) {}
    size_t largest = 0;
    double largestLength = -1;
    for (size_t i = 0; i < displacements.size(); ++i) {
        const V7P_Vector& d = displacements[i];
        const double length =
            std::sqrt(double(d.GetX()) * d.GetX() + double(d.GetY()) * d.GetY() + double(d.GetZ()) * d.GetZ());
        if (length > largestLength) {
            largestLength = length;
            largest = i;
        }
    }
    if (displacements.empty()) return;
    const V7P_Vector& d = displacements[largest];
    std::string node = "node position " + std::to_string(largest) + " (the family stores no node ids)";
    if (largest < nodeIds.size())
        node = "node id " + std::to_string(nodeIds[largest]) + " (position " + std::to_string(largest) + ")";
    std::printf("largest displacement in state %d (ist %d): %g at %s: (%g, %g, %g)\n", lastState + 1, lastState,
                largestLength, node.c_str(), d.GetX(), d.GetY(), d.GetZ());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <plot database base file>\n", argv[0]);
        return 2;
    }
    try {
        V7plotReader reader(argv[1], "v7plot");
        reader.SetMessageLevel(V7P_MESSAGE_NORMAL);
        const V7P_Parameter whole;
        std::printf("title: %s\n", reader.GetDataString(V7P_TITLE, whole).c_str());
        std::printf("nodes: %d\n", reader.GetDataInt(V7P_NUM_NODES, whole));
        for (const ElementClass& cls : kClasses) std::printf("%s: %d\n", cls.name, reader.GetDataInt(cls.count, whole));
        PrintParts(reader);

        const std::vector<float> times = reader.GetDataFloatArray(V7P_TIMES, whole);
        std::printf("states: %zu\n", times.size());
        for (size_t i = 0; i < times.size(); ++i) std::printf("  state %zu (ist %zu): time %g\n", i + 1, i, times[i]);
        if (!times.empty()) PrintLargestDisplacement(reader, static_cast<int>(times.size()) - 1);
        reader.Close();
    } catch (const V7plotException& e) {
        std::fprintf(stderr, "plot_summary: %s (code %d)\n", e.what(), e.GetCode());
        return 1;
    }
    return 0;
}
