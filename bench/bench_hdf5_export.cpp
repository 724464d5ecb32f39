// HDF5 export against a direct C-API write of the same objects (same groups, names, creation
// properties and attributes) in the same run; and reading uncompressed datasets back through
// "v7hdf5" against a pread of the same bytes at the dataset's offset.
// Full run: ~300,000 elements and 10 states; ZQREADER_BENCH_SMOKE=1: ~3,000 elements, 2 states.

#include <benchmark/benchmark.h>

#include <H5Cpp.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <zqreader/v7plotreader.h>

#include "bench_common.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

zqtest::PlotFamilySpec BenchSpec() {
    zqtest::PlotFamilySpec spec;
    const int scale = Smoke() ? 1 : 100;
    spec.mesh.numNodes = 1000 * scale;
    spec.mesh.numSolids = 1500 * scale;
    spec.mesh.numShells = 1500 * scale;
    spec.mesh.numBeams = 0;
    spec.mesh.numTshells = 0;
    spec.mesh.numStates = Smoke() ? 2 : 10;
    return spec;
}

struct Attr {
    std::string name;
    hid_t type;
    std::vector<char> bytes;
    hsize_t n;
};

// One object of an exported file, as the baseline writes it again.
struct Object {
    std::string path;
    bool isGroup;
    hid_t type = -1;
    hid_t dcpl = -1;
    hsize_t n = 0;
    bool hasValues = false;
    std::vector<char> bytes;
    std::vector<Attr> attrs;
};

hid_t NativeOf(hid_t stored) {
    if (H5Tget_class(stored) == H5T_FLOAT) return H5T_NATIVE_FLOAT;
    return H5Tget_size(stored) == 1 ? H5T_NATIVE_CHAR : H5T_NATIVE_INT;
}

herr_t CollectAttr(hid_t loc, const char* name, const H5A_info_t*, void* out) {
    hid_t a = H5Aopen(loc, name, H5P_DEFAULT);
    hid_t stored = H5Aget_type(a);
    hid_t space = H5Aget_space(a);
    Attr attr{name, NativeOf(stored), {}, static_cast<hsize_t>(H5Sget_simple_extent_npoints(space))};
    attr.bytes.resize(attr.n * H5Tget_size(attr.type));
    if (attr.n > 0) H5Aread(a, attr.type, attr.bytes.data());
    static_cast<std::vector<Attr>*>(out)->push_back(attr);
    H5Sclose(space);
    H5Tclose(stored);
    H5Aclose(a);
    return 0;
}

herr_t CollectObject(hid_t root, const char* name, const H5O_info_t* info, void* out) {
    Object o;
    o.path = name;
    o.isGroup = info->type == H5O_TYPE_GROUP;
    hid_t id = H5Oopen(root, name, H5P_DEFAULT);
    if (!o.isGroup) {
        hid_t stored = H5Dget_type(id);
        hid_t space = H5Dget_space(id);
        o.type = NativeOf(stored);
        o.dcpl = H5Dget_create_plist(id);
        o.n = static_cast<hsize_t>(H5Sget_simple_extent_npoints(space));
        o.hasValues = H5Dget_storage_size(id) > 0;
        o.bytes.resize(o.n * H5Tget_size(o.type));
        if (o.hasValues) H5Dread(id, o.type, H5S_ALL, H5S_ALL, H5P_DEFAULT, o.bytes.data());
        H5Sclose(space);
        H5Tclose(stored);
    }
    hsize_t idx = 0;
    H5Aiterate2(id, H5_INDEX_NAME, H5_ITER_INC, &idx, CollectAttr, &o.attrs);
    H5Oclose(id);
    static_cast<std::vector<Object>*>(out)->push_back(std::move(o));
    return 0;
}

std::vector<Object> Collect(const std::string& path) {
    std::vector<Object> objects;
    hid_t f = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    H5Ovisit(f, H5_INDEX_NAME, H5_ITER_INC, CollectObject, &objects);
    H5Fclose(f);
    return objects;
}

void WriteAttrs(hid_t on, const std::vector<Attr>& attrs) {
    for (const Attr& a : attrs) {
        hid_t space = H5Screate_simple(1, &a.n, nullptr);
        hid_t id = H5Acreate2(on, a.name.c_str(), a.type, space, H5P_DEFAULT, H5P_DEFAULT);
        if (a.n > 0) H5Awrite(id, a.type, a.bytes.data());
        H5Aclose(id);
        H5Sclose(space);
    }
}

// The same objects written straight through the C API.
double WriteDirect(const std::string& path, const std::vector<Object>& objects) {
    const auto start = std::chrono::steady_clock::now();
    hid_t f = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    for (const Object& o : objects) {
        if (o.path == ".") {
            hid_t root = H5Gopen2(f, "/", H5P_DEFAULT);
            WriteAttrs(root, o.attrs);
            H5Gclose(root);
        } else if (o.isGroup) {
            hid_t g = H5Gcreate2(f, o.path.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
            WriteAttrs(g, o.attrs);
            H5Gclose(g);
        } else {
            hid_t space = H5Screate_simple(1, &o.n, nullptr);
            hid_t d = H5Dcreate2(f, o.path.c_str(), o.type, space, H5P_DEFAULT, o.dcpl, H5P_DEFAULT);
            if (o.hasValues) H5Dwrite(d, o.type, H5S_ALL, H5S_ALL, H5P_DEFAULT, o.bytes.data());
            WriteAttrs(d, o.attrs);
            H5Dclose(d);
            H5Sclose(space);
        }
    }
    H5Fclose(f);
    return Seconds(start);
}

double WriteExport(const std::string& base, const std::string& path, bool compress) {
    V7plotReader reader(base.c_str(), "v7plot");
    const auto start = std::chrono::steady_clock::now();
    reader.WriteHdf5File(path.c_str(), compress, false, 0.0f);
    return Seconds(start);
}

struct Family {
    zqtest::TempDir dir{"hdf5_bench"};
    zqtest::PlotFamilySpec spec = BenchSpec();
    std::string base = dir.file("bench_v7plot");
    Family() { zqtest::WritePlotFamily(spec, base); }
};

void ExportRatio(benchmark::State& state, bool compress) {
    Family family;
    const std::string ours = family.dir.file("ours.h5");
    const std::string direct = family.dir.file("direct.h5");
    WriteExport(family.base, ours, compress);  // unmeasured: warms the page cache and the reader
    const std::vector<Object> objects = Collect(ours);
    double oursSeconds = 0, directSeconds = 0;
    bool oursFirst = true;  // the order alternates, so neither side always meets the other's dirty pages
    for (auto _ : state) {
        std::remove(ours.c_str());
        std::remove(direct.c_str());
        if (oursFirst) oursSeconds += WriteExport(family.base, ours, compress);
        directSeconds += WriteDirect(direct, objects);
        if (!oursFirst) oursSeconds += WriteExport(family.base, ours, compress);
        oursFirst = !oursFirst;
    }
    for (const Object& o : objects)
        if (o.dcpl >= 0) H5Pclose(o.dcpl);
    state.counters["ratio"] = directSeconds > 0 ? oursSeconds / directSeconds : 0;
    state.counters["objects"] = static_cast<double>(objects.size());
}

void BM_ExportPlain(benchmark::State& state) { ExportRatio(state, false); }
void BM_ExportCompressed(benchmark::State& state) { ExportRatio(state, true); }

// Largest uncompressed datasets of every state read through the reader and by pread.
void BM_ReadBack(benchmark::State& state) {
    Family family;
    const std::string path = family.dir.file("plain.h5");
    WriteExport(family.base, path, false);
    struct Item {
        V7P_DataType type;
        const char* name;
        int ipt;
        std::size_t floats;
    };
    const std::size_t nodes = family.spec.mesh.numNodes, solids = family.spec.mesh.numSolids;
    const Item items[] = {{V7P_NODE_COORDINATES, "V7P_NODE_COORDINATES", -1, 3 * nodes},
                          {V7P_NODE_VELOCITIES, "V7P_NODE_VELOCITIES", -1, 3 * nodes},
                          {V7P_SOLID_STRESS, "V7P_SOLID_STRESS_IPT_0", 0, 6 * solids}};
    std::vector<haddr_t> offsets;
    {
        hid_t f = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
        for (int ist = 0; ist < family.spec.mesh.numStates; ++ist)
            for (const Item& item : items) {
                hid_t d = H5Dopen2(f, ("/states/" + std::to_string(ist) + "/" + item.name).c_str(), H5P_DEFAULT);
                offsets.push_back(d >= 0 ? H5Dget_offset(d) : HADDR_UNDEF);
                if (d >= 0) H5Dclose(d);
            }
        H5Fclose(f);
    }
    std::vector<float> buffer(6 * std::max(nodes, solids));
    V7plotReader reader(path.c_str(), "v7hdf5");
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    double readerSeconds = 0, preadSeconds = 0;
    std::size_t bytes = 0;
    auto readAll = [&] {
        const auto start = std::chrono::steady_clock::now();
        for (int ist = 0; ist < family.spec.mesh.numStates; ++ist)
            for (const Item& item : items) {
                V7P_Parameter p;
                p.ist = ist;
                p.ipt = item.ipt;
                reader.GetData(item.type, reinterpret_cast<char*>(buffer.data()), p, false);
            }
        return Seconds(start);
    };
    auto preadAll = [&] {
        const auto start = std::chrono::steady_clock::now();
        std::size_t k = 0;
        for (int ist = 0; ist < family.spec.mesh.numStates; ++ist)
            for (const Item& item : items) {
                const haddr_t at = offsets[k++];
                if (at == HADDR_UNDEF) continue;
                const ssize_t got = pread(fd, buffer.data(), item.floats * sizeof(float), static_cast<off_t>(at));
                if (got > 0) bytes += static_cast<std::size_t>(got);
            }
        return Seconds(start);
    };
    bool readerFirst = true;  // the order alternates, so neither side always reads after the other
    for (auto _ : state) {
        if (readerFirst) {
            readerSeconds += readAll();
            preadSeconds += preadAll();
        } else {
            preadSeconds += preadAll();
            readerSeconds += readAll();
        }
        readerFirst = !readerFirst;
    }
    close(fd);
    // Speed relative to pread: 1 is as fast, above 0.8 is the goal.
    state.counters["ratio"] = readerSeconds > 0 ? preadSeconds / readerSeconds : 0;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

}  // namespace

BENCHMARK(BM_ExportPlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportCompressed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
