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
// BM_ExportPeakMemory: the same family at 10^5 and 10^6 elements a class (10^3 in smoke runs), each
// export (plain, compressed, reduced, both) run by a process of its own: its time and peak resident
// memory.

#include <benchmark/benchmark.h>

#include <H5Cpp.h>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
#include <memory>
#include <regex>
#include <sstream>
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
    int n;
    explicit FourClassFamily(int elements) : n(elements) {
        zqtest::PlotFamilySpec spec;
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

// One family on disk at a time: the rows of a size run one after another.
FourClassFamily& FourClassFamilyOf(int elements) {
    static std::unique_ptr<FourClassFamily> family;
    if (!family || family->n != elements) {
        family.reset();
        family = std::make_unique<FourClassFamily>(elements);
    }
    return *family;
}

void BM_ExportAgainstFloor(benchmark::State& state) {
    FourClassFamily& family =
        FourClassFamilyOf(Setting("ZQREADER_BENCH_EXPORT_ELEMENTS", Smoke() ? 1000 : 100000));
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

// The export run by a process of its own (this program started again with kExportChild set to
// "<compress> <reduce> <peak file> <output> <family base>", or "open" in place of the output: the
// reader opened and nothing written), as a host runs it: its time and its peak resident memory.
// The child writes its own peak (VmHWM) to the peak file: the parent's count of a child's peak
// (ru_maxrss) also holds the parent's size at the start.
const char* const kExportChild = "ZQREADER_BENCH_EXPORT_CHILD";

// The calling process's peak resident memory in kB (VmHWM), or -1.
long long PeakKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            long long kb = -1;
            status >> kb;
            return kb;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

int RunExportChild(const char* task) {
    std::istringstream words(task);
    int compress = 0, reduce = 0;
    std::string peakFile, out, base;
    if (!(words >> compress >> reduce >> peakFile >> out) || !std::getline(words >> std::ws, base)) return 3;
    try {
        if (out == "open")
            V7plotReader reader(base.c_str(), "v7plot");
        else
            WriteExport(base, out, compress != 0, reduce != 0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "export child: %s\n", e.what());
        return 1;
    }
    std::ofstream(peakFile) << PeakKilobytes() << "\n";
    return 0;
}

// Runs the child for `task` (without its peak file); its peak resident memory in MB, or -1 where it
// failed.
double PeakOfChild(const std::string& peakFile, const std::string& task) {
    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) return -1;
    self[len] = 0;
    std::remove(peakFile.c_str());
    const std::string flags = task.substr(0, task.find(' ', task.find(' ') + 1) + 1);
    std::vector<std::string> env{std::string(kExportChild) + "=" + flags + peakFile + " " + task.substr(flags.size())};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, kExportChild, std::strlen(kExportChild)) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    char* argv[] = {self, nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, self, nullptr, nullptr, argv, envp.data()) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    long long kb = -1;
    std::ifstream(peakFile) >> kb;
    std::remove(peakFile.c_str());
    return kb < 0 ? -1 : double(kb) * 1024.0 / 1e6;
}

// Arguments: elements a class (10^5 and 10^6; 10^3 in smoke runs), compress, reduce. The export of
// a family of every element class (5 states), each run by a fresh process: the row's time, the
// process's peak resident memory (peak_MB, the largest of the row's runs) and that of a process that
// only opens the reader (reader_peak_MB).
void BM_ExportPeakMemory(benchmark::State& state) {
    FourClassFamily& family = FourClassFamilyOf(static_cast<int>(state.range(0)));
    const std::string out = family.out + "/child.h5", peakFile = family.out + "/child.peak";
    const std::string flags = std::to_string(state.range(1)) + " " + std::to_string(state.range(2)) + " ";
    double peak = 0;
    for (auto _ : state) {
        std::remove(out.c_str());
        const double mb = PeakOfChild(peakFile, flags + out + " " + family.base);
        if (mb < 0) {
            state.SkipWithError("the export's process failed");
            break;
        }
        peak = std::max(peak, mb);
    }
    std::remove(out.c_str());
    state.counters["peak_MB"] = peak;
    state.counters["reader_peak_MB"] = PeakOfChild(peakFile, flags + "open " + family.base);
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
BENCHMARK(BM_ExportPeakMemory)
    ->ArgNames({"elements", "compress", "reduce"})
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (int n : Smoke() ? std::vector<int>{1000} : std::vector<int>{100000, 1000000})
            for (int compress : {0, 1})
                for (int reduce : {0, 1}) b->Args({n, compress, reduce});
    })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(MinSeconds());
BENCHMARK(BM_ReadBack)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(MinSeconds());

int main(int argc, char** argv) {
    if (const char* task = std::getenv(kExportChild)) return RunExportChild(task);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
