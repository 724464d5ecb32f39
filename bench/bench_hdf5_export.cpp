// HDF5 export against a baseline that asks the same items through GetData and writes the same
// objects (groups, names, creation properties: chunks and filters, attributes) straight through the
// C API; and reading uncompressed datasets back through "v7hdf5" against a pread of the same bytes at
// the dataset's offset. Every ratio is library time / raw time (lower is better); the compressed row
// also gives the compressed file's size / the uncompressed one's.
// Full run: ~300,000 elements and 10 states; ZQREADER_BENCH_SMOKE=1: ~3,000 elements, 2 states.
// BM_ExportAgainstFloor: a family of every element class (10^5 elements a class, 5 states; 10^3 and
// 2 in smoke runs; ZQREADER_BENCH_EXPORT_ELEMENTS and ZQREADER_BENCH_EXPORT_STATES change both)
// exported onto a memory file system where there is one, plain, compressed, reduced and both,
// against a floor that reads the family once (one pread of each file) and writes the same objects
// with plain C calls from memory: read_vs_family is the bytes the export reads (the process's read
// count) / the family's bytes, ratio its time / the floor's, cpu_ratio its processor time / the
// floor's (steadier on a busy machine).

#include <benchmark/benchmark.h>

#include <H5Cpp.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <zqreader/tool.h>
#include <zqreader/v7plotreader.h>

#include "alternating_passes.h"
#include "bench_common.h"
#include "solid_shell_family.h"
#include "fixtures/bytes_read.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "hdf5/hdf5_storage_table.h"
#include "hdf5/hdf5_value_kinds.h"

namespace {

zqtest::PlotFamilySpec BenchSpec() { return SolidShellFamily(1000, 1500); }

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

// Where a dataset's values come from: the data type and parameters its name encodes.
struct Source {
    bool known = false;
    V7P_DataType type{};
    V7P_Parameter param;
    const zqhdf5::ConnectivityLayout* picks = nullptr;  // connectivity: the words the file keeps, as floats
};

// "<type name>[_IPT_<n>[_IHV_<n>]|_IPART_USER_<n>]" under "states/<ist>/" or "global/".
Source SourceOf(const std::string& path, const std::map<std::string, int>& types) {
    static const std::regex kPath(R"((?:states/(\d+)|global)/(\w+?)(?:_IPT_(\d+)(?:_IHV_(\d+))?|_IPART_USER_(\d+))?)");
    std::smatch m;
    Source s;
    if (!std::regex_match(path, m, kPath)) return s;
    const auto type = types.find(m[2].str());
    if (type == types.end()) return s;
    s.known = true;
    s.type = static_cast<V7P_DataType>(type->second);
    const auto row = Hdf5StorageTable().find(s.type);
    if (row != Hdf5StorageTable().end()) s.picks = zqhdf5::ConnectivityOf(row->second.valueType);
    auto number = [&](int k, int& into) {
        if (m[k].matched) into = std::stoi(m[k].str());
    };
    number(1, s.param.ist);
    number(3, s.param.ipt);
    number(4, s.param.ihv);
    number(5, s.param.ipart_user);
    return s;
}

// The exported file's objects with the reader request behind each dataset, and room for the largest
// answer.
struct Baseline {
    std::vector<Object> objects;
    std::vector<Source> sources;
    std::vector<char> answer;
    std::vector<float> picked;
    int unknown = 0;     // datasets written from the collected bytes (no request behind their name)
    int mismatches = 0;  // datasets whose request answers other bytes than the export stored

    Baseline(const std::string& base, const std::string& exported) : objects(Collect(exported)) {
        std::map<std::string, int> types;
        for (const auto& t : V7plotReaderTool().GetTypeNames()) types[t.second] = t.first;
        std::size_t largest = 0;
        for (const Object& o : objects) {
            sources.push_back(o.isGroup ? Source() : SourceOf(o.path, types));
            largest = std::max(largest, o.bytes.size());
        }
        answer.resize(4 * largest + (1u << 20));  // answers may hold more than the stored values
        V7plotReader reader(base.c_str(), "v7plot");
        for (std::size_t k = 0; k < objects.size(); ++k) {
            if (objects[k].isGroup) continue;
            if (!sources[k].known) {
                ++unknown;
                continue;
            }
            const std::vector<char>& stored = objects[k].bytes;
            if (objects[k].hasValues && (!Ask(reader, sources[k]) || std::memcmp(Values(sources[k], objects[k].n),
                                                                                 stored.data(), stored.size()) != 0))
                ++mismatches;
        }
    }
    ~Baseline() {
        for (const Object& o : objects)
            if (o.dcpl >= 0) H5Pclose(o.dcpl);
    }

    bool Ask(V7plotReader& reader, const Source& s) {
        try {
            return reader.GetData(s.type, answer.data(), s.param, false);
        } catch (const std::exception&) {
            return false;
        }
    }

    // The answer as the file stores it: connectivity's kept words as floats, the rest as answered.
    const void* Values(const Source& s, hsize_t n) {
        if (s.picks == nullptr) return answer.data();
        const int* words = reinterpret_cast<const int*>(answer.data());
        const std::size_t elements = n / s.picks->storedWords;
        picked.resize(n);
        for (std::size_t e = 0; e < elements; ++e)
            for (int k = 0; k < s.picks->storedWords; ++k)
                picked[e * s.picks->storedWords + k] =
                    static_cast<float>(words[e * s.picks->recordInts + s.picks->words[k]]);
        return picked.data();
    }

    // Every item asked through GetData (those stored as one value too, as the export asks them) and
    // the same objects written straight through the C API, with the export's creation properties.
    void Write(const std::string& base, const std::string& path) {
        V7plotReader reader(base.c_str(), "v7plot");
        hid_t f = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
        for (std::size_t k = 0; k < objects.size(); ++k) {
            const Object& o = objects[k];
            if (o.path == ".") {
                hid_t root = H5Gopen2(f, "/", H5P_DEFAULT);
                WriteAttrs(root, o.attrs);
                H5Gclose(root);
            } else if (o.isGroup) {
                hid_t g = H5Gcreate2(f, o.path.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
                WriteAttrs(g, o.attrs);
                H5Gclose(g);
            } else {
                const bool asked = sources[k].known && Ask(reader, sources[k]);
                hid_t space = H5Screate_simple(1, &o.n, nullptr);
                hid_t d = H5Dcreate2(f, o.path.c_str(), o.type, space, H5P_DEFAULT, o.dcpl, H5P_DEFAULT);
                if (o.hasValues)
                    H5Dwrite(d, o.type, H5S_ALL, H5S_ALL, H5P_DEFAULT,
                             asked ? Values(sources[k], o.n) : o.bytes.data());
                WriteAttrs(d, o.attrs);
                H5Dclose(d);
                H5Sclose(space);
            }
        }
        H5Fclose(f);
    }
};

// With `reduce`, the reducible tensors keep the elements above half the largest von Mises value.
void WriteExport(const std::string& base, const std::string& path, bool compress, bool reduce = false) {
    V7plotReader reader(base.c_str(), "v7plot");
    reader.WriteHdf5File(path.c_str(), compress, reduce, reduce ? 0.5f : 0.0f);
}

struct Family {
    zqtest::TempDir dir{"hdf5_bench"};
    zqtest::PlotFamilySpec spec = BenchSpec();
    std::string base = dir.file("bench_v7plot");
    Family() { zqtest::WritePlotFamily(spec, base); }

    // Made once per run: every row uses the same family.
    static Family& Get() {
        static Family family;
        return family;
    }
};

long long FileBytes(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

void ExportRatio(benchmark::State& state, bool compress) {
    Family& family = Family::Get();
    const std::string ours = family.dir.file("ours.h5");
    const std::string direct = family.dir.file("direct.h5");
    WriteExport(family.base, ours, compress);  // unmeasured: warms the page cache and the reader
    Baseline baseline(family.base, ours);
    const std::vector<double> t = RotatePasses(state, {[&] {
                                                           std::remove(ours.c_str());
                                                           WriteExport(family.base, ours, compress);
                                                       },
                                                       [&] {
                                                           std::remove(direct.c_str());
                                                           baseline.Write(family.base, direct);
                                                       }});
    state.counters["ratio"] = t[0] / t[1];
    state.counters["objects"] = static_cast<double>(baseline.objects.size());
    state.counters["not_via_getdata"] = baseline.unknown;
    state.counters["getdata_mismatch"] = baseline.mismatches;
    if (compress) {
        const std::string plain = family.dir.file("plain.h5");
        WriteExport(family.base, plain, false);
        state.counters["size_vs_plain"] = double(FileBytes(ours)) / double(FileBytes(plain));
    }
}

void BM_ExportPlain(benchmark::State& state) { ExportRatio(state, false); }
void BM_ExportCompressed(benchmark::State& state) { ExportRatio(state, true); }

// Every object as collected, written straight through the C API with the export's creation
// properties.
void WriteObjects(const std::vector<Object>& objects, const std::string& path) {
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
}


// A positive count from the environment, else `otherwise`.
int Setting(const char* name, int otherwise) {
    const char* text = std::getenv(name);
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : otherwise;
}

double ProcessorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// A family of every element class, in its own folder; the export's output goes to a memory file
// system where there is one, so that the floor is not a disk's.
struct FourClassFamily {
    zqtest::TempDir dir{"hdf5_floor"};
    std::string out;
    std::string base = dir.file("four_v7plot");
    std::vector<std::string> files;
    long long bytes = 0;
    FourClassFamily() {
        zqtest::PlotFamilySpec spec;
        const int n = Setting("ZQREADER_BENCH_EXPORT_ELEMENTS", Smoke() ? 1000 : 100000);
        spec.mesh.numNodes = n;
        spec.mesh.numSolids = spec.mesh.numTshells = spec.mesh.numBeams = spec.mesh.numShells = n;
        spec.mesh.numStates = Setting("ZQREADER_BENCH_EXPORT_STATES", Smoke() ? 2 : 5);
        zqtest::WritePlotFamily(spec, base);
        if (DIR* d = opendir(dir.path().c_str())) {
            while (const dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (name.rfind("four_v7plot", 0) != 0) continue;
                files.push_back(dir.file(name));
                bytes += FileBytes(files.back());
            }
            closedir(d);
        }
        struct stat st;
        const bool shm = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0;
        out = shm ? "/dev/shm/zqreader_bench_floor_" + std::to_string(getpid()) : dir.path();
        if (shm) mkdir(out.c_str(), 0700);
    }
    ~FourClassFamily() {
        std::remove((out + "/ours.h5").c_str());
        std::remove((out + "/floor.h5").c_str());
        if (out != dir.path()) rmdir(out.c_str());
    }
};

void BM_ExportAgainstFloor(benchmark::State& state) {
    static FourClassFamily family;
    const bool compress = state.range(0) != 0, reduce = state.range(1) != 0;
    const std::string ours = family.out + "/ours.h5";
    const std::string floor = family.out + "/floor.h5";
    WriteExport(family.base, ours, compress, reduce);  // unmeasured: warms the page cache
    const std::vector<Object> objects = Collect(ours);
    const long long before = zqtest::BytesRead();
    WriteExport(family.base, ours, compress, reduce);
    const long long read = zqtest::BytesRead() - before;
    // In pieces of a few megabytes: a single read of a whole large file is slower than its pieces.
    std::vector<char> piece(std::size_t{8} << 20);
    const auto readOnce = [&] {
        for (const std::string& file : family.files) {
            const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            for (off_t at = 0;;) {
                const ssize_t got = pread(fd, piece.data(), piece.size(), at);
                if (got <= 0) break;
                at += got;
            }
            close(fd);
        }
    };
    double cpu[2] = {0.0, 0.0};
    const auto timed = [&](int k, const std::function<void()>& pass) {
        return [&cpu, k, pass] {
            const double t0 = ProcessorSeconds();
            pass();
            cpu[k] += ProcessorSeconds() - t0;
        };
    };
    const std::vector<double> t = RotatePasses(state, {timed(0,
                                                             [&] {
                                                                 std::remove(ours.c_str());
                                                                 WriteExport(family.base, ours, compress, reduce);
                                                             }),
                                                       timed(1, [&] {
                                                           std::remove(floor.c_str());
                                                           readOnce();
                                                           WriteObjects(objects, floor);
                                                       })});
    for (const Object& o : objects)
        if (o.dcpl >= 0) H5Pclose(o.dcpl);
    state.counters["ratio"] = t[0] / t[1];
    state.counters["cpu_ratio"] = cpu[0] / cpu[1];
    state.counters["read_vs_family"] = before >= 0 ? double(read) / double(family.bytes) : -1.0;
    state.counters["family_MB"] = double(family.bytes) / 1e6;
}

// Largest uncompressed datasets of every state read through the reader and by pread.
void BM_ReadBack(benchmark::State& state) {
    Family& family = Family::Get();
    const std::string path = family.dir.file("readback.h5");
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
    std::size_t bytes = 0;
    auto readAll = [&] {
        for (int ist = 0; ist < family.spec.mesh.numStates; ++ist)
            for (const Item& item : items) {
                V7P_Parameter p;
                p.ist = ist;
                p.ipt = item.ipt;
                reader.GetData(item.type, reinterpret_cast<char*>(buffer.data()), p, false);
            }
    };
    auto preadAll = [&] {
        std::size_t k = 0;
        for (int ist = 0; ist < family.spec.mesh.numStates; ++ist)
            for (const Item& item : items) {
                const haddr_t at = offsets[k++];
                if (at == HADDR_UNDEF) continue;
                const ssize_t got = pread(fd, buffer.data(), item.floats * sizeof(float), static_cast<off_t>(at));
                if (got > 0) bytes += static_cast<std::size_t>(got);
            }
    };
    const std::vector<double> t = RotatePasses(state, {readAll, preadAll});
    close(fd);
    state.counters["ratio"] = t[0] / t[1];
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

}  // namespace

BENCHMARK(BM_ExportPlain)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(MinSeconds());
BENCHMARK(BM_ExportCompressed)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(MinSeconds());
BENCHMARK(BM_ExportAgainstFloor)
    ->ArgNames({"compress", "reduce"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(MinSeconds());
BENCHMARK(BM_ReadBack)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(MinSeconds());
BENCHMARK_MAIN();
