// Converts a plot database family into a converted plot archive and reads a few answers back
// from both, side by side.
//
//   zqda_convert <plot base file> <archive base file> [writer configuration]

#include <zqreader/zqreader.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The archive reader sizes nothing itself: buffers are sized from the plot's answer.
template <class T>
std::vector<T> Read(V7plotReader& reader, V7plotReader& sizer, V7P_DataType type, const V7P_Parameter& p) {
    std::vector<T> values(static_cast<std::size_t>(sizer.GetDataLength(type, p)));
    if (!values.empty()) reader.GetData(type, reinterpret_cast<char*>(values.data()), p, false);
    return values;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <plot base file> <archive base file> [configuration]\n", argv[0]);
        return 2;
    }
    try {
        V7plotReader plot(argv[1], "v7plot");
        if (!plot.WriteZqdaFile(argv[2], argc > 3 ? argv[3] : "")) return 1;
        V7plotReader archive(argv[2], "v7zqda");

        const V7P_Parameter model;
        const int states = archive.GetDataInt(V7P_NUM_STATES, model);
        std::printf("archive: %d states, %d nodes, %d shells, %d solids\n", states,
                    archive.GetDataInt(V7P_NUM_NODES, model), archive.GetDataInt(V7P_NUM_SHELL, model),
                    archive.GetDataInt(V7P_NUM_SOLID, model));
        V7P_Parameter last;
        last.ist = states - 1;
        const auto plotCoords = Read<V7P_Vector>(plot, plot, V7P_NODE_COORDINATES, last);
        const auto zqdaCoords = Read<V7P_Vector>(archive, plot, V7P_NODE_COORDINATES, last);
        const auto nodeIds = Read<int>(plot, plot, V7P_NODE_IDS, model);
        std::printf("z of 3 of the %zu nodes in state %d (ist %d), the first, middle and last:\n", plotCoords.size(),
                    states, states - 1);
        for (std::size_t n : {std::size_t{0}, plotCoords.size() / 2, plotCoords.size() - 1}) {
            if (n >= plotCoords.size() || n >= zqdaCoords.size()) break;
            std::printf("  node id %d (position %zu): plot %.4f  archive %.4f\n", n < nodeIds.size() ? nodeIds[n] : -1,
                        n, plotCoords[n].components[2], zqdaCoords[n].components[2]);
        }
        // The archive stores the elements of each part together; the first solid is in part 1
        // in both, so its stress reads the same.
        V7P_Parameter stress = last;
        stress.ipt = 0;
        const auto plotStress = Read<V7P_Tensor>(plot, plot, V7P_SOLID_STRESS, stress);
        const auto zqdaStress = Read<V7P_Tensor>(archive, plot, V7P_SOLID_STRESS, stress);
        if (!plotStress.empty())
            std::printf(
                "stress xx at the first integration point (ipt 0) of solid position 0: plot %.4f  archive %.4f\n",
                plotStress[0].components[0], zqdaStress[0].components[0]);
        const bool same =
            !plotCoords.empty() && plotCoords.size() == zqdaCoords.size() &&
            std::memcmp(plotCoords.data(), zqdaCoords.data(), plotCoords.size() * sizeof(V7P_Vector)) == 0;
        std::printf("coordinates of all %zu nodes in the last state %s\n", plotCoords.size(),
                    same ? "match" : "DIFFER");
        return same ? 0 : 1;
    } catch (const V7plotException& e) {  // the plot family, or the reader's failure while converting
        std::fprintf(stderr, "zqda_convert: %s (code %d)\n", e.what(), e.GetCode());
        return 1;
    } catch (const ZQDAWriterException& e) {  // the writer, its configuration, or opening the archive
        std::fprintf(stderr, "zqda_convert: %s (code %d)\n", e.what(), e.GetCode());
        return 1;
    }
}
