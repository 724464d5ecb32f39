// Writes a plot database family into one HDF5 file.
//
//   export_hdf5 <path of the family's base file> <HDF5 file> [compress 0/1] [reduce 0/1] [ratio]

#include <zqreader/zqreader.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 3 || argc > 6) {
        std::fprintf(stderr, "usage: %s <plot database base file> <HDF5 file> [compress] [reduce] [ratio]\n", argv[0]);
        return 2;
    }
    const bool compress = argc > 3 && std::strcmp(argv[3], "0") != 0;
    const bool reduce = argc > 4 && std::strcmp(argv[4], "0") != 0;
    const float ratio = argc > 5 ? static_cast<float>(std::atof(argv[5])) : 0.0f;
    try {
        V7plotReader reader(argv[1], "v7plot");
        if (!reader.WriteHdf5File(argv[2], compress, reduce, ratio)) {
            std::fprintf(stderr, "export_hdf5: the file was not written\n");
            return 1;
        }
        std::printf("wrote %s\n", argv[2]);
    } catch (const V7plotException& e) {
        std::fprintf(stderr, "export_hdf5: %s (code %d)\n", e.what(), e.GetCode());
        return 1;
    }
    return 0;
}
