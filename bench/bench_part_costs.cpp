// What one part costs against the whole model, on a model of a million four-node shells in ten
// parts: a ring of C nodes around, R rows of rings, each shell joining two neighbouring rings and
// the last row closing onto the first, so that a part (a tenth of the rows) holds 100,000 shells on
// 101,000 nodes (a thousandth of that size and 2 states in smoke runs). The family is read as
// written ("v7plot"), converted to an archive ("v7zqda") and exported ("v7hdf5").
//
// BM_Sweep asks every catalog type at one state, for the whole model and for one part, with the
// first request of the fixtures' list of bases the whole model answers, and prints one line per
// type that answers: each side's fastest of two runs, part / whole, and where the words an answer
// is made from are known (node vectors, shell records, shell connectivity, the centroids and
// strains made of connectivity and coordinates), whole / a raw pread of those words from the plot
// family. Lines whose part costs more than the whole model's (by more than a tenth, the noise of a
// shared machine) are marked.
//
// The other rows time the costly requests of one part the usual way (the passes take turns at
// going first, bench/README.md): counters part_over_whole and whole_over_pread (the whole model's time over
// plain preads of the words it is made from, in the plot family, for every reader kind). Every
// ratio is time / time: lower is better.
// A whole answer the archive keeps in one record is one pread into the host's buffer, whose cost is
// the kernel's copy: that copy runs about a fifth slower where the record's offset in its file and
// the buffer's address differ in alignment the wrong way. The user ids of this family lie before
// the shell connectivity and moved it to such an offset (whole_over_pread about 1.9 instead of
// 1.6 with the same reader): compare this ratio only between runs on the same family.
//
// A second model holds every element class: 300,000 nodes, 30,000 solids (parts 1 and 2), 15,000
// thick shells (3, 4), 30,000 beams (5 to 7) and 90,000 shells (8 to 10) of which 2,000 have eight
// nodes; the BM_Mixed rows ask a part of each class against the whole class or model (the part
// asked is the row's argument, a 0-based part index: 0 solid, 2 thick shell, 4 beam, 7 shell). The
// BM_Ids rows time the id lists of the first model against a pread of their words.
//
// A third model (scattered_parts_family.h) holds parts of every shape in every class: one run, thousands
// of runs interleaved with another part, one element. BM_PartShapes prints, for each class, the
// connectivity, ids, records, centroid and Green strain of each shape against the whole class
// (part / whole, and the part's share of the class); BM_WholeBeamConnectivity times the whole
// beam connectivity against a pread of its bytes; BM_FreshReaderPartMeasure counts the page faults
// (ru_minflt) of a fresh reader's first centroid of a one-element part against the whole class's.
//
// Blocks of 4 MB or more are new memory at every allocation, as a fresh process meets them (main
// below): a request that takes memory of a whole model's size pays for it on every call.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include "alternating_passes.h"
#include "bench_common.h"
#include "shell_cylinder.h"
#include "fixtures/catalog_families.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/user_ids.h"
#include "scattered_parts_family.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/extract/item_table.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

namespace {

const char* const kKinds[] = {"v7plot", "v7zqda", "v7hdf5"};
constexpr int kPart = 3;  // 0-based part index, as a host asks it
// A part that costs more than this times the whole model's is marked (a request that ignores the
// part costs the same either way, give or take the machine's noise).
constexpr double kNoise = 1.1;

struct Family {
    zqtest::TempDir dir{"bench_part_costs"};
    std::string plot = dir.file("model.v7p");
    int columns = Smoke() ? 20 : 1000;  // nodes around a ring, shells around a row
    int rows = Smoke() ? 50 : 1000;     // rings, rows of shells
    int nodes = columns * rows;
    int shells = columns * rows;
    int states = Smoke() ? 2 : 5;
    int ist = Smoke() ? 1 : 2;  // the state every request asks

    Family() {
        zqtest::PlotFamilySpec spec;
        zqtest::MeshModel& m = spec.mesh;
        zqbench::ShellCylinder(m, columns, rows, 10);
        m.numStates = states;
        m.userNumbers = zqtest::SequentialUserIds(m);
        zqtest::WritePlotFamily(spec, plot);
    }

    std::string PathOf(int kind) {
        if (kind == 1) {
            static const std::string path = [this] {
                const std::string out = dir.file("model.zqda");
                if (!V7plotReader(plot.c_str(), "v7plot").WriteZqdaFile(out.c_str(), "")) std::abort();
                return out;
            }();
            return path;
        }
        if (kind == 2) {
            static const std::string path = [this] {
                const std::string out = dir.file("model.h5");
                if (!V7plotReader(plot.c_str(), "v7plot").WriteHdf5File(out.c_str(), false, false, 0.0f)) std::abort();
                return out;
            }();
            return path;
        }
        return plot;
    }
};

Family& TheFamily() {
    static Family family;
    return family;
}

// Plain preads of the words an answer is made from, in the plot family (its states lie in the
// base file: the builder writes no trailer).
class Floors {
public:
    explicit Floors(Family& f) : f_(f), layout_(f.plot, zqextract::PlotItems()) {
        fd_ = open(f.plot.c_str(), O_RDONLY | O_CLOEXEC);
        const StateRecord& s = layout_.stateRecords[static_cast<std::size_t>(f.ist)];
        scratch_.resize(static_cast<std::size_t>(f.shells) * std::max(5, s.shellWords) * 4 + 64);
    }
    ~Floors() { close(fd_); }
    Floors(const Floors&) = delete;
    Floors& operator=(const Floors&) = delete;

    // Words of the state's node vector that starts `offset` words into the state.
    void NodeVector(std::int64_t offset) {
        const StateRecord s = State();
        Read(s.stateStart + 4 * offset, 3LL * f_.nodes * 4);
    }
    void Coordinates() { NodeVector(State().coordOffset); }
    void InitialCoordinates() { Read(State().geomDataStart, 3LL * f_.nodes * 4); }
    void ShellRecords() {
        const StateRecord s = State();
        Read(s.stateStart + 4 * s.shellOffset, static_cast<long long>(f_.shells) * s.shellWords * 4);
    }
    // The shells' geometry words: 5 per shell after the node coordinates (the model has no other class).
    void ShellConnectivity() { Read(State().geomDataStart + 4 * 3LL * f_.nodes, 5LL * f_.shells * 4); }

    // The pass that reads what `type` is made from, or nothing where that is not known.
    std::function<void()> For(int type) {
        switch (type) {
        case V7P_SHELL_CONNECTIVITY_MAT: return [this] { ShellConnectivity(); };
        case V7P_SHELL_ELEMENT_CENTROID: return [this] { ShellConnectivity(), Coordinates(); };
        case V7P_SHELL_INFINITESIMAL_STRAIN:
        case V7P_SHELL_GREEN_STRAIN:
        case V7P_SHELL_ALMANSI_STRAIN: return [this] { ShellConnectivity(), Coordinates(), InitialCoordinates(); };
        case V7P_SHELL_STRAIN_RATE:
            return [this] {
                ShellConnectivity(), Coordinates(), InitialCoordinates(), NodeVector(State().velocityOffset);
            };
        case V7P_NODE_COORDINATES: return [this] { Coordinates(); };
        case V7P_NODE_INITIAL_COORDINATES: return [this] { InitialCoordinates(); };
        case V7P_NODE_VELOCITIES: return [this] { NodeVector(State().velocityOffset); };
        default: break;
        }
        const zqreader::DataTypeRow* row = zqreader::CatalogRow(type);
        if (row && row->cut == zqreader::Cut::Element && row->elementClass == zqreader::kinds::Shell &&
            row->recordBytes > 0 && row->derived != zqreader::DERIVED_ELEMENT_MEASURE)
            return [this] { ShellRecords(); };
        return {};
    }

private:
    StateRecord State() const { return layout_.stateRecords[static_cast<std::size_t>(f_.ist)]; }
    void Read(std::int64_t pos, long long bytes) {
        if (pread(fd_, scratch_.data(), static_cast<std::size_t>(bytes), pos) != bytes) std::abort();
        benchmark::DoNotOptimize(scratch_.data());
    }
    Family& f_;
    V7plotReaderImpRaw layout_;
    int fd_ = -1;
    std::vector<char> scratch_;
};

double Seconds(const std::function<void()>& pass) {
    const auto t0 = std::chrono::steady_clock::now();
    pass();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double Fastest(const std::function<void()>& pass) {
    double best = Seconds(pass);
    if (!Smoke()) best = std::min(best, Seconds(pass));
    return best;
}

// Room enough for any answer of `length` records.
std::size_t RoomFor(long long length) { return static_cast<std::size_t>(std::max(1LL, length)) * 128 + (1 << 20); }

// One request of the sweep: the whole model's answer and one part's.
struct Asked {
    bool answered = false;
    double whole = 0, part = 0, partLength = 0;
    bool partAnswered = false;
    int partCode = 0;
};

void BM_Sweep(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    Family& f = TheFamily();
    const std::string path = f.PathOf(kind);
    Floors floors(f);
    V7plotReader reader(path.c_str(), kKinds[kind]);
    reader.SetMessageLevel(V7P_MESSAGE_NONE);
    std::vector<char> buffer;
    int lines = 0, slower = 0;
    double worst = 0;
    for (auto _ : state) {
        std::printf("%s: type name | whole ms | part ms | part/whole | part length ms | floor ms | whole/floor\n",
                    kKinds[kind]);
        for (int type = 0; type <= 928; ++type) {
            const zqreader::DataTypeRow* row = zqreader::CatalogRow(type);
            if (!row) continue;
            const auto t = static_cast<V7P_DataType>(type);
            Asked a;
            V7P_Parameter base;
            for (V7P_Parameter b : zqchaintest::Bases()) {
                if (b.ipart >= 0 || b.ipart_user >= 0) continue;
                b.ist = f.ist;
                try {
                    const long long n = reader.GetDataLength(t, b);
                    buffer.resize(std::max(buffer.size(), RoomFor(n)));
                    if (!reader.GetData(t, buffer.data(), b, false)) continue;
                    base = b;
                    a.answered = true;
                    break;
                } catch (const std::exception&) {}
            }
            if (!a.answered) continue;
            a.whole = Fastest([&] { reader.GetData(t, buffer.data(), base, false); });
            V7P_Parameter part = base;
            part.ipart = kPart;
            try {
                a.partLength = Fastest([&] { benchmark::DoNotOptimize(reader.GetDataLength(t, part)); });
                a.partAnswered = reader.GetData(t, buffer.data(), part, false);
                a.part = Fastest([&] { reader.GetData(t, buffer.data(), part, false); });
            } catch (const V7plotException& e) {
                a.partCode = e.GetCode();
            } catch (const std::exception&) {
                a.partCode = -1;
            }
            const std::function<void()> floor = floors.For(type);
            const double floorSeconds = floor ? Fastest(floor) : 0;
            char partText[64], ratioText[32], floorText[64];
            if (a.partAnswered) {
                std::snprintf(partText, sizeof partText, "%9.3f", a.part * 1e3);
                const bool over = a.part > kNoise * a.whole && a.part > 1e-3;
                std::snprintf(ratioText, sizeof ratioText, "%6.2f%s", a.part / a.whole, over ? " *" : "  ");
                if (a.part > 1e-3) worst = std::max(worst, a.part / a.whole);
                if (over) ++slower;
            } else {
                std::snprintf(partText, sizeof partText, "refused %d", a.partCode);
                std::snprintf(ratioText, sizeof ratioText, "     -  ");
            }
            if (floor)
                std::snprintf(floorText, sizeof floorText, "%8.3f | %6.1f", floorSeconds * 1e3, a.whole / floorSeconds);
            else
                std::snprintf(floorText, sizeof floorText, "       - |      -");
            std::printf("%s: %3d %-44s | %9.3f | %9s | %s | %9.4f | %s\n", kKinds[kind], type, row->name, a.whole * 1e3,
                        partText, ratioText, a.partLength * 1e3, floorText);
            ++lines;
        }
    }
    state.counters["types_answered"] = lines;
    state.counters["parts_over_whole"] = slower;
    state.counters["worst_part_over_whole"] = worst;
    state.SetLabel(std::string(kKinds[kind]) +
                   ": rows printed above; parts_over_whole: parts over 1 ms that cost more than 1.1 x the whole model");
}
BENCHMARK(BM_Sweep)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

// One request for the whole model and for one part, and the preads of what it is made from.
void TimeRequest(benchmark::State& state, V7P_DataType type, int ipt = -1) {
    const int kind = static_cast<int>(state.range(0));
    Family& f = TheFamily();
    const std::string path = f.PathOf(kind);
    Floors floors(f);
    V7plotReader reader(path.c_str(), kKinds[kind]);
    V7P_Parameter whole;
    whole.ist = f.ist;
    whole.ipt = ipt;
    V7P_Parameter part = whole;
    part.ipart = kPart;
    std::vector<char> buffer;
    // What a kind does not keep (an item of one part in the export, a measure the archive reader does
    // not support) is refused or answers false: the row then times only what answers.
    const auto refusal = [&](const V7P_Parameter& p) {
        try {
            buffer.resize(std::max(buffer.size(), RoomFor(reader.GetDataLength(type, p))));
            return reader.GetData(type, buffer.data(), p, false) ? 0 : -2;
        } catch (const V7plotException& e) {
            return e.GetCode();
        } catch (const std::exception&) {
            return -1;
        }
    };
    if (const int code = refusal(whole)) {
        for (auto _ : state) {}
        state.counters["whole_refused_code"] = code;
        state.SetLabel(kKinds[kind]);
        return;
    }
    const int partRefused = refusal(part);
    bool ok = true;
    if (!ok) state.SkipWithError("the request answers false");
    std::function<void()> floor = floors.For(type);
    if (!floor) floor = [] {};
    std::function<void()> partPass = [] {};
    if (!partRefused) partPass = [&] { ok = reader.GetData(type, buffer.data(), part, false) && ok; };
    const std::vector<double> t =
        RotatePasses(state, {[&] { ok = reader.GetData(type, buffer.data(), whole, false) && ok; }, partPass, floor});
    if (!ok) state.SkipWithError("the request answers false");
    const double runs = double(state.iterations());
    state.counters["whole_ms"] = t[0] * 1e3 / runs;
    state.counters["whole_over_pread"] = t[0] / t[2];
    if (partRefused) {
        state.counters["part_refused_code"] = partRefused;
    } else {
        state.counters["part_ms"] = t[1] * 1e3 / runs;
        state.counters["part_over_whole"] = t[1] / t[0];
    }
    state.SetLabel(kKinds[kind]);
}

void BM_ShellConnectivity(benchmark::State& state) { TimeRequest(state, V7P_SHELL_CONNECTIVITY_MAT); }
void BM_ShellCentroid(benchmark::State& state) { TimeRequest(state, V7P_SHELL_ELEMENT_CENTROID); }
void BM_ShellGreenStrain(benchmark::State& state) { TimeRequest(state, V7P_SHELL_GREEN_STRAIN); }
void BM_ShellStrainRate(benchmark::State& state) { TimeRequest(state, V7P_SHELL_STRAIN_RATE); }
void BM_ShellStress(benchmark::State& state) { TimeRequest(state, V7P_SHELL_STRESS, 0); }
void BM_NodeCoordinates(benchmark::State& state) { TimeRequest(state, V7P_NODE_COORDINATES); }
void BM_NodeVelocities(benchmark::State& state) { TimeRequest(state, V7P_NODE_VELOCITIES); }
BENCHMARK(BM_ShellConnectivity)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds());
BENCHMARK(BM_ShellCentroid)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds());
BENCHMARK(BM_ShellGreenStrain)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds());
BENCHMARK(BM_ShellStrainRate)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds());
BENCHMARK(BM_ShellStress)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds());
BENCHMARK(BM_NodeCoordinates)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds());
BENCHMARK(BM_NodeVelocities)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds());

// A part's node coordinates as the first request of a fresh reader, against the whole model's
// answer by another fresh reader; the lengths and node count of a part against the whole model's
// length.
void BM_FreshReaderPartNodes(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    Family& f = TheFamily();
    const std::string path = f.PathOf(kind);
    V7P_Parameter whole;
    whole.ist = f.ist;
    V7P_Parameter part = whole;
    part.ipart = kPart;
    std::vector<char> buffer(RoomFor(f.nodes));
    bool ok = true;
    const auto fresh = [&](const V7P_Parameter& p) {
        V7plotReader reader(path.c_str(), kKinds[kind]);
        ok = reader.GetData(V7P_NODE_COORDINATES, buffer.data(), p, false) && ok;
    };
    const std::vector<double> t = RotatePasses(state, {[&] { fresh(whole); }, [&] { fresh(part); }});
    if (!ok) state.SkipWithError("the request answers false");
    state.counters["part_over_whole"] = t[1] / t[0];
    state.SetLabel(std::string(kKinds[kind]) + ": each with a fresh reader, opening included");
}
// The export keeps no item for one part (the sweep prints its refusals): these rows ask the other two.
BENCHMARK(BM_FreshReaderPartNodes)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds());

void BM_PartLengths(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    Family& f = TheFamily();
    V7plotReader reader(f.PathOf(kind).c_str(), kKinds[kind]);
    V7P_Parameter whole;
    whole.ist = f.ist;
    V7P_Parameter part = whole;
    part.ipart = kPart;
    long long sum = 0;
    int count = 0;
    const std::vector<double> t =
        RotatePasses(state, {[&] { sum += reader.GetDataLength(V7P_NODE_COORDINATES, whole); },
                             [&] { sum += reader.GetDataLength(V7P_NODE_COORDINATES, part); },
                             [&] { sum += reader.GetDataLength(V7P_NUM_NODES, part); },
                             [&] { count += reader.GetDataInt(V7P_NUM_NODES, part); }});
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(count);
    const double runs = double(state.iterations());
    state.counters["whole_length_us"] = t[0] * 1e6 / runs;
    state.counters["part_length_over_whole"] = t[1] / t[0];
    state.counters["num_nodes_length_over_whole"] = t[2] / t[0];
    state.counters["num_nodes_int_over_whole"] = t[3] / t[0];
    state.SetLabel(kKinds[kind]);
}
BENCHMARK(BM_PartLengths)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond)->MinTime(MinSeconds());

// The id lists of the first model against a pread of as many words (the user-number section lies
// after the node coordinates and the shell connectivity): V7P_PART_IDS (10 ids), V7P_NODE_IDS and
// V7P_SHELL_IDS (a million each), and V7P_SOLID_IDS of this model without solids (none).
void BM_Ids(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const auto type = static_cast<V7P_DataType>(state.range(1));
    Family& f = TheFamily();
    V7plotReader reader(f.PathOf(kind).c_str(), kKinds[kind]);
    V7P_Parameter p;
    p.ist = f.ist;
    const long long n = reader.GetDataLength(type, p);
    std::vector<char> buffer(RoomFor(n));
    const int fd = open(f.plot.c_str(), O_RDONLY | O_CLOEXEC);
    const V7plotReaderImpRaw layout(f.plot, zqextract::PlotItems());
    const StateRecord& s0 = layout.stateRecords[0];
    const std::int64_t section = s0.geomDataStart + 4 * (3LL * f.nodes + 5LL * f.shells);
    std::vector<char> words(static_cast<std::size_t>(std::max(1LL, n)) * 4);
    bool ok = true;
    const std::vector<double> t =
        RotatePasses(state, {[&] { ok = reader.GetData(type, buffer.data(), p, false) && ok; },
                             [&] { ok = pread(fd, words.data(), words.size(), section) > 0 && ok; }});
    close(fd);
    if (!ok) state.SkipWithError("the request answers false");
    const double runs = double(state.iterations());
    state.counters["ids"] = static_cast<double>(n);
    state.counters["ms"] = t[0] * 1e3 / runs;
    state.counters["over_pread"] = t[0] / t[1];
    state.SetLabel(std::string(kKinds[kind]) + " " + zqreader::CatalogRow(type)->name);
}
BENCHMARK(BM_Ids)
    ->ArgsProduct({{0, 1}, {V7P_PART_IDS, V7P_NODE_IDS, V7P_SHELL_IDS, V7P_SOLID_IDS}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(MinSeconds());

// The second model: every element class, eight-node shells among the shells.
struct MixedFamily {
    zqtest::TempDir dir{"bench_part_costs_mixed"};
    std::string plot = dir.file("mixed.v7p");
    int scale = Smoke() ? 100 : 1;  // a hundredth of the size in smoke runs
    int solids = 30000 / scale, tshells = 15000 / scale, beams = 30000 / scale, shells = 90000 / scale;
    int shells8 = 2000 / scale;
    int columns = Smoke() ? 30 : 300;  // nodes around a ring of the shells' cylinder
    int solidNodes = 4 * solids + 4, tshellNodes = 4 * tshells + 4, beamNodes = beams + 1, shellNodes = shells;
    int nodes = solidNodes + tshellNodes + beamNodes + shellNodes;
    int states = Smoke() ? 2 : 3;
    int ist = 1;

    MixedFamily() {
        zqtest::PlotFamilySpec spec;
        zqtest::MeshModel& m = spec.mesh;
        m.numNodes = nodes;
        m.numSolids = solids;
        m.numSolidMats = 2;
        m.numTshells = tshells;
        m.numTshellMats = 2;
        m.numBeams = beams;
        m.numBeamMats = 3;
        m.numShells = shells;
        m.numShellMats = 3;
        m.numStates = states;
        zqtest::FitRecordWords(m, true);
        m.userNumbers = zqtest::SequentialUserIds(m);
        // Each class on nodes of its own; parts 1-2 solids, 3-4 thick shells, 5-7 beams, 8-10 shells,
        // each part one run of its class's elements.
        const int S = solids, T = tshells, B = beams, H = shells, C = columns;
        const int t0 = solidNodes, b0 = t0 + tshellNodes, h0 = b0 + beamNodes;
        m.elements.connectivityWord = [=](int cls, int e, int k) -> int32_t {
            switch (cls) {
            case 0:  // a chain of bricks, each sharing a face of four nodes with the next
                return k == 8 ? 1 + e * 2 / S : 4 * e + k + 1;
            case 1:
                return k == 8 ? 3 + e * 2 / T : t0 + 4 * e + k + 1;
            case 2:
                if (k == 5) return 5 + e * 3 / B;
                return k < 2 ? b0 + e + k + 1 : (k == 2 ? b0 + e + 1 : 0);
            default: {
                if (k == 4) return 8 + e * 3 / H;
                const int rows = H / C, row = e / C, col = e % C;
                const int r = k >= 2 ? (row + 1) % rows : row;
                const int c = k == 1 || k == 2 ? (col + 1) % C : col;
                return h0 + r * C + c + 1;
            }
            }
        };
        // The first shells of part 8 have midside nodes: the corners of the next row's shell.
        m.elements.numShells8 = shells8;
        for (int j = 0; j < shells8; ++j) {
            const int e = j, row = e / C, col = e % C, rows = H / C;
            m.elements.shell8Words.push_back(e + 1);
            for (int k = 0; k < 4; ++k) m.elements.shell8Words.push_back(h0 + ((row + 2 + k / 2) % rows) * C + (col + k % 2) % C + 1);
        }
        zqtest::WritePlotFamily(spec, plot);
    }
};

MixedFamily& TheMixedFamily() {
    static MixedFamily family;
    return family;
}

// A fresh reader's first node coordinates of one part, against a fresh reader's whole-model answer.
void BM_MixedFreshReaderPartNodes(benchmark::State& state) {
    MixedFamily& f = TheMixedFamily();
    V7P_Parameter whole;
    whole.ist = f.ist;
    V7P_Parameter part = whole;
    part.ipart = static_cast<int>(state.range(0));
    std::vector<char> buffer(RoomFor(f.nodes));
    bool ok = true;
    const auto fresh = [&](const V7P_Parameter& p) {
        V7plotReader reader(f.plot.c_str(), "v7plot");
        ok = reader.GetData(V7P_NODE_COORDINATES, buffer.data(), p, false) && ok;
    };
    const std::vector<double> t = RotatePasses(state, {[&] { fresh(whole); }, [&] { fresh(part); }});
    if (!ok) state.SkipWithError("the request answers false");
    const double runs = double(state.iterations());
    state.counters["whole_ms"] = t[0] * 1e3 / runs;
    state.counters["part_ms"] = t[1] * 1e3 / runs;
    state.counters["part_over_whole"] = t[1] / t[0];
    state.SetLabel("v7plot: each with a fresh reader, opening included");
}
BENCHMARK(BM_MixedFreshReaderPartNodes)->Arg(0)->Arg(2)->Arg(4)->Arg(7)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds());

// An element item of one part against the whole class's, on one reader; the part is the row's
// first argument, the item its second.
void BM_MixedPartItem(benchmark::State& state) {
    MixedFamily& f = TheMixedFamily();
    V7plotReader reader(f.plot.c_str(), "v7plot");
    const auto type = static_cast<V7P_DataType>(state.range(1));
    V7P_Parameter whole;
    whole.ist = f.ist;
    V7P_Parameter part = whole;
    part.ipart = static_cast<int>(state.range(0));
    std::vector<char> buffer(RoomFor(reader.GetDataLength(type, whole)));
    bool ok = true;
    const std::vector<double> t =
        RotatePasses(state, {[&] { ok = reader.GetData(type, buffer.data(), whole, false) && ok; },
                             [&] { ok = reader.GetData(type, buffer.data(), part, false) && ok; }});
    if (!ok) state.SkipWithError("the request answers false");
    const double runs = double(state.iterations());
    state.counters["whole_ms"] = t[0] * 1e3 / runs;
    state.counters["part_ms"] = t[1] * 1e3 / runs;
    state.counters["part_over_whole"] = t[1] / t[0];
    state.SetLabel(zqreader::CatalogRow(type)->name);
}
BENCHMARK(BM_MixedPartItem)
    ->Args({0, V7P_SOLID_CONNECTIVITY_MAT})
    ->Args({2, V7P_TSHELL_CONNECTIVITY_MAT})
    ->Args({4, V7P_BEAM_CONNECTIVITY_THIRD_MAT})
    ->Args({7, V7P_SHELL_CONNECTIVITY_MAT})
    ->Args({0, V7P_SOLID_ELEMENT_CENTROID})
    ->Args({4, V7P_BEAM_ELEMENT_CENTROID})
    ->Args({7, V7P_SHELL_ELEMENT_CENTROID})
    ->Args({0, V7P_SOLID_IDS})
    ->Args({7, V7P_SHELL_IDS})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(MinSeconds());

// ---- Parts of every shape (scattered_parts_family.h) ----

// Connectivity, ids, element records, centroid and Green strain of each class (the beams have no
// strain), each asked of a part of one run, of a part in thousands of runs interleaved with another
// and of a part of one element, against the whole class on the same warm reader. A part costs at
// most the whole class's for the connectivity, the ids and the measures, and about its share of
// the class for the records; lines that miss that are marked.
struct ClassItems {
    const char* name;
    int elements;  // of the family, filled in below
    V7P_DataType connectivity, ids, records, centroid, green;
    int ipt;  // of the records
};

std::vector<ClassItems> ItemsOf(const ScatteredPartsFamily& f) {
    return {{"solid", f.solids, V7P_SOLID_CONNECTIVITY_MAT, V7P_SOLID_IDS, V7P_SOLID_STRESS, V7P_SOLID_ELEMENT_CENTROID,
             V7P_SOLID_GREEN_STRAIN, -1},
            {"tshell", f.tshells, V7P_TSHELL_CONNECTIVITY_MAT, V7P_TSHELL_IDS, V7P_TSHELL_STRESS,
             V7P_TSHELL_ELEMENT_CENTROID, V7P_TSHELL_GREEN_STRAIN, 0},
            {"beam", f.beams, V7P_BEAM_CONNECTIVITY_THIRD_MAT, V7P_BEAM_IDS, V7P_BEAM_AXIAL_FORCE,
             V7P_BEAM_ELEMENT_CENTROID, static_cast<V7P_DataType>(-1), -1},
            {"shell", f.shells, V7P_SHELL_CONNECTIVITY_MAT, V7P_SHELL_IDS, V7P_SHELL_STRESS, V7P_SHELL_ELEMENT_CENTROID,
             V7P_SHELL_GREEN_STRAIN, 0}};
}

ScatteredPartsFamily& TheScatteredFamily() {
    static ScatteredPartsFamily family;
    return family;
}

// Each pass's fastest run, the passes taking turns at going first, until each ran `reps` times or
// for about a quarter of a second.
std::vector<double> FastestTaking(const std::vector<std::function<void()>>& passes, int reps) {
    std::vector<double> best(passes.size(), 1e300);
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < reps; ++r) {
        for (std::size_t k = 0; k < passes.size(); ++k) {
            const std::size_t which = (k + static_cast<std::size_t>(r)) % passes.size();
            best[which] = std::min(best[which], Seconds(passes[which]));
        }
        if (r >= 2 && std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() > 0.25) break;
    }
    return best;
}

void BM_PartShapes(benchmark::State& state) {
    ScatteredPartsFamily& f = TheScatteredFamily();
    V7plotReader reader(f.plot.c_str(), "v7plot");
    std::vector<char> buffer;
    const struct {
        ScatteredPartsFamily::Shape shape;
        const char* name;
    } shapes[] = {{ScatteredPartsFamily::kOneRun, "one run"},
                  {ScatteredPartsFamily::kScattered, "runs"},
                  {ScatteredPartsFamily::kOneElement, "one element"}};
    int marked = 0;
    double worst = 0;
    for (auto _ : state) {
        std::printf("class  | item                              | part        | elements (runs) | whole ms | part ms | "
                    "part/whole | share\n");
        const std::vector<ClassItems> classes = ItemsOf(f);
        for (std::size_t cls = 0; cls < classes.size(); ++cls) {
            const ClassItems& c = classes[cls];
            for (const V7P_DataType type : {c.connectivity, c.ids, c.records, c.centroid, c.green}) {
                if (type < 0) continue;
                V7P_Parameter whole;
                whole.ist = f.ist;
                if (type == c.records) whole.ipt = c.ipt;
                buffer.resize(std::max(buffer.size(), RoomFor(reader.GetDataLength(type, whole))));
                for (const auto& shape : shapes) {
                    V7P_Parameter part = whole;
                    part.ipart = ScatteredPartsFamily::PartIndex(static_cast<int>(cls), shape.shape);
                    const long long n = reader.GetDataLength(type, part);
                    bool ok = reader.GetData(type, buffer.data(), part, false);
                    const std::vector<double> t =
                        FastestTaking({[&] { ok = reader.GetData(type, buffer.data(), whole, false) && ok; },
                                       [&] { ok = reader.GetData(type, buffer.data(), part, false) && ok; }},
                                      Smoke() ? 1 : 15);
                    if (!ok) state.SkipWithError("a request answers false");
                    const double ratio = t[1] / t[0], share = double(n) / c.elements;
                    const bool records = type == c.records;
                    // The records' bound: their share, with room for the reads between the runs.
                    const bool over = t[1] > 2e-5 && (records ? ratio > 2 * share + 0.15 : ratio > kNoise);
                    if (!records) worst = std::max(worst, ratio);
                    marked += over;
                    const long long runs =
                        shape.shape == ScatteredPartsFamily::kScattered ? ScatteredPartsFamily::ScatteredRuns(c.elements)
                                                                        : 1;
                    std::printf("%-6s | %3d %-29s | %-11s | %7lld (%5lld) | %8.3f | %7.3f | %8.3f%s | %5.3f\n", c.name,
                                int(type), zqreader::CatalogRow(type)->name, shape.name, n, runs, t[0] * 1e3,
                                t[1] * 1e3, ratio, over ? " *" : "  ", share);
                }
            }
        }
    }
    state.counters["marked"] = marked;
    state.counters["worst_part_over_whole"] = worst;
    state.SetLabel("rows printed above; marked: parts over their bound (connectivity, ids, measures: 1.1 x the whole "
                   "class; records: twice their share + 0.15)");
}
BENCHMARK(BM_PartShapes)->Iterations(1)->Unit(benchmark::kMillisecond);

// The whole class's beam connectivity, whose stored records are the answer's, against a pread of
// its bytes.
void BM_WholeBeamConnectivity(benchmark::State& state) {
    ScatteredPartsFamily& f = TheScatteredFamily();
    V7plotReader reader(f.plot.c_str(), "v7plot");
    V7P_Parameter whole;
    whole.ist = f.ist;
    std::vector<char> buffer(RoomFor(f.beams));
    const V7plotReaderImpRaw layout(f.plot, zqextract::PlotItems());
    const StateRecord& s = layout.stateRecords[0];
    const std::int64_t at = s.geomDataStart + 4 * (3LL * f.nodes + 9LL * f.solids + 9LL * f.tshells);
    const std::size_t bytes = 6 * 4 * static_cast<std::size_t>(f.beams);
    std::vector<char> words(bytes);
    const int fd = open(f.plot.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = true;
    const std::vector<double> t = RotatePasses(
        state, {[&] { ok = reader.GetData(V7P_BEAM_CONNECTIVITY_THIRD_MAT, buffer.data(), whole, false) && ok; },
                [&] { ok = pread(fd, words.data(), bytes, at) == static_cast<ssize_t>(bytes) && ok; }},
        true);
    close(fd);
    if (!ok) state.SkipWithError("the request answers false");
    state.counters["us"] = t[0] * 1e6;
    state.counters["over_pread"] = t[0] / t[1];
    state.SetLabel("fastest of each: V7P_BEAM_CONNECTIVITY_THIRD_MAT / pread of its bytes");
}
BENCHMARK(BM_WholeBeamConnectivity)->Unit(benchmark::kMicrosecond)->MinTime(MinSeconds());

// Bytes the process has read so far (rchar of /proc/self/io); -1 where the system does not tell.
long long ProcessBytesRead() {
    FILE* io = std::fopen("/proc/self/io", "r");
    if (!io) return -1;
    long long value = -1;
    char key[32];
    long long v = 0;
    while (std::fscanf(io, "%31s %lld", key, &v) == 2)
        if (std::strcmp(key, "rchar:") == 0) value = v;
    std::fclose(io);
    return value;
}

// Minor page faults of the calling process so far.
long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// A fresh reader's first centroid of the one-element part of a class (the row's argument) against
// a fresh reader's whole-class centroid: the page faults of the request alone (the reader opened
// before), each the least of a few fresh readers, and the times.
void BM_FreshReaderPartMeasure(benchmark::State& state) {
    ScatteredPartsFamily& f = TheScatteredFamily();
    const int cls = static_cast<int>(state.range(0));
    const ClassItems c = ItemsOf(f)[static_cast<std::size_t>(cls)];
    std::vector<char> buffer(RoomFor(c.elements));
    V7P_Parameter whole;
    whole.ist = f.ist;
    V7P_Parameter part = whole;
    part.ipart = ScatteredPartsFamily::PartIndex(cls, ScatteredPartsFamily::kOneElement);
    bool ok = true;
    long faults[2] = {LONG_MAX, LONG_MAX};
    double seconds[2] = {1e300, 1e300};
    for (auto _ : state) {
        for (int which = 0; which < 2; ++which) {
            V7plotReader reader(f.plot.c_str(), "v7plot");
            const long before = MinorFaults();
            const double s = Seconds([&] { ok = reader.GetData(c.centroid, buffer.data(), which ? part : whole, false) && ok; });
            faults[which] = std::min(faults[which], MinorFaults() - before);
            seconds[which] = std::min(seconds[which], s);
        }
    }
    if (!ok) state.SkipWithError("the request answers false");
    state.counters["part_faults"] = double(faults[1]);
    state.counters["whole_faults"] = double(faults[0]);
    state.counters["part_over_whole"] = seconds[1] / seconds[0];
    state.SetLabel(std::string(c.name) + " centroid of one element, first request of a fresh reader (page faults: " +
                   "ru_minflt of the request)");
}
BENCHMARK(BM_FreshReaderPartMeasure)->DenseRange(0, 3)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Blocks of 4 MB or more are mapped anew at each allocation and returned when freed.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// ---------------------------------------------------------------------------------------------------
// Part shapes. A model of every class (30,000 solids, 15,000 thick shells, 30,000 beams, 90,000
// shells on 300,009 nodes, a hundredth in smoke runs), each class in four parts: its first third in
// one run, the rest shared by two parts in alternate runs of a few elements (thousands of runs each)
// and its last element alone; every element has a deletion word. A second model of 300,000 nodes
// holds them all in one shell part (a one-shell part beside it).
//
// BM_ShapePartNodes: a part's node ids and node coordinates against the whole model's, on one
// reader (rows: class, shape, item), with the bytes each reads and the page faults it takes warm;
// BM_ShapePartWideAndRigidNodes: the same for the 8-byte node vectors of a family of 4-byte words
// and for the node vectors of a family whose beams' nodes move with a rigid body; BM_EveryNodePart: the same for the part that holds every node
// and for a part set of both parts. BM_ShapePartDeletion: a part's deletion words against its whole
// class's. BM_ShapeFreshPartNodes (and BM_MixedFreshPartFaults, on the model of BM_Mixed whose
// parts are each one run): a fresh reader's first node coordinates of a part against a fresh
// reader's first whole-model request (the readers opened untimed, the memory the process freed
// given back first), and the page faults of each first request (ru_minflt) beside the pages the
// part's answer and its node list fill (answer_list_pages).

namespace {

enum PartShape { kOneRun = 0, kManyRuns = 1, kOneElement = 2 };
const char* const kShapeNames[] = {"one run", "thousands of runs", "one element"};
const char* const kShapeClassNames[] = {"solid", "thick shell", "beam", "shell"};

struct ShapesFamily {
    zqtest::TempDir dir{"bench_part_shapes"};
    std::string plot = dir.file("shapes.v7p");
    int scale = Smoke() ? 100 : 1;
    int times;  // the model's size, in multiples of the usual
    int counts[4];
    int runLength[4] = {5, 5, 5, 10};
    bool mixedRuns;  // the two interleaved parts take turns in runs of 1 to 64 elements
    int columns = Smoke() ? 30 : 300;  // nodes around a ring of the shells' cylinder
    int solidNodes, tshellNodes, beamNodes, nodes;
    int ist = 1;
    std::vector<unsigned char> turns[4];  // of the interleaved parts, element by element, for mixedRuns

    // Part number (1-based) of element e of class c (0 solids, 1 thick shells, 2 beams, 3 shells).
    int PartOf(int c, int e) const {
        const int k = counts[c], base = 4 * c + 1;
        if (e < k / 3) return base;
        if (e == k - 1) return base + 3;
        if (mixedRuns) return base + 1 + turns[c][static_cast<std::size_t>(e)];
        return base + 1 + ((e - k / 3) / runLength[c]) % 2;
    }
    // The 0-based part index of a class's part of a shape.
    static int PartIndex(int c, int shape) { return 4 * c + (shape == kOneRun ? 0 : shape == kManyRuns ? 1 : 3); }

    bool rigid;  // the beams' nodes move with one rigid body: the states store the other nodes alone
    bool shuffled;  // of a rigid model: the other nodes stored in no order (a fixed shuffle)

    explicit ShapesFamily(int multiple = 1, bool runsOf1To64 = false, bool rigidBeams = false,
                          bool shuffledActive = false)
        : times(multiple), mixedRuns(runsOf1To64), rigid(rigidBeams), shuffled(shuffledActive) {
        const int base[4] = {30000, 15000, 30000, 90000};
        for (int c = 0; c < 4; ++c) counts[c] = base[c] * times / scale;
        solidNodes = 4 * counts[0] + 4, tshellNodes = 4 * counts[1] + 4, beamNodes = counts[2] + 1;
        nodes = solidNodes + tshellNodes + beamNodes + counts[3];
        if (mixedRuns) {
            // Runs of 1 to 64 elements, of lengths a fixed generator draws, the two parts in turn.
            unsigned state = 12345u;
            for (int c = 0; c < 4; ++c) {
                turns[c].assign(static_cast<std::size_t>(counts[c]), 0);
                unsigned char who = 0;
                for (int e = counts[c] / 3; e < counts[c];) {
                    state = state * 1103515245u + 12345u;
                    const int length = 1 + static_cast<int>((state >> 16) % 64);
                    for (int i = 0; i < length && e < counts[c]; ++i, ++e) turns[c][static_cast<std::size_t>(e)] = who;
                    who ^= 1;
                }
            }
        }
        if (times != 1 || mixedRuns || rigid)
            plot = dir.file(mixedRuns ? "mixed_runs.v7p" : shuffled ? "rigid_shuffled.v7p" : rigid ? "rigid.v7p" : "large.v7p");

        zqtest::PlotFamilySpec spec;
        zqtest::MeshModel& m = spec.mesh;
        m.numNodes = nodes;
        m.numSolids = counts[0];
        m.numTshells = counts[1];
        m.numBeams = counts[2];
        m.numShells = counts[3];
        m.numSolidMats = m.numTshellMats = m.numBeamMats = m.numShellMats = 4;
        m.numStates = Smoke() ? 2 : 3;
        m.deletion = 2;
        zqtest::FitRecordWords(m, true);
        m.userNumbers = zqtest::SequentialUserIds(m);
        const int t0 = solidNodes, b0 = t0 + tshellNodes, h0 = b0 + beamNodes, C = columns, H = counts[3];
        if (rigid) {
            zqtest::RigidBodyModel body{9, {}};
            for (int node = b0 + 1; node <= h0; ++node) body.nodes.push_back(node);
            m.rigidBodies = {body};
            for (int node = 1; node <= nodes; ++node)
                if (node <= b0 || node > h0) m.activeNodes.push_back(node);
            unsigned state = 54321u;
            for (std::size_t k = m.activeNodes.size(); shuffled && k > 1; --k) {
                state = state * 1103515245u + 12345u;
                std::swap(m.activeNodes[k - 1], m.activeNodes[(state >> 8) % k]);
            }
            m.materialTypes.assign(16, 1);
            m.accelerationFlag = 1;
        }
        const ShapesFamily& self = *this;
        m.elements.connectivityWord = [=, &self](int cls, int e, int k) -> int32_t {
            switch (cls) {
            case 0: return k == 8 ? self.PartOf(0, e) : 4 * e + k + 1;
            case 1: return k == 8 ? self.PartOf(1, e) : t0 + 4 * e + k + 1;
            case 2:
                if (k == 5) return self.PartOf(2, e);
                return k < 2 ? b0 + e + k + 1 : (k == 2 ? b0 + e + 1 : 0);
            default: {
                if (k == 4) return self.PartOf(3, e);
                const int rows = H / C, row = e / C, col = e % C;
                const int r = k >= 2 ? (row + 1) % rows : row;
                const int c = k == 1 || k == 2 ? (col + 1) % C : col;
                return h0 + r * C + c + 1;
            }
            }
        };
        zqtest::WritePlotFamily(spec, plot);
    }
};

ShapesFamily& TheShapesFamily() {
    static ShapesFamily family;
    return family;
}

// The same shapes on seven times the model (2,100,009 nodes), for the node items of parts.
ShapesFamily& TheLargeShapesFamily() {
    static ShapesFamily family(7);
    return family;
}

// The same model with a third of each class in one run and the other two thirds shared by two
// parts in alternate runs of 1 to 64 elements (a third of the class each, in thousands of runs).
ShapesFamily& TheMixedRunsFamily() {
    static ShapesFamily family(1, true);
    return family;
}

// The same model whose beams' nodes move with one rigid body (each state stores the other nodes).
ShapesFamily& TheRigidShapesFamily() {
    static ShapesFamily family(1, false, true);
    return family;
}

// The rigid-body model whose states store the other nodes in no order.
ShapesFamily& TheShuffledRigidShapesFamily() {
    static ShapesFamily family(1, false, true, true);
    return family;
}

// 300,000 nodes (3,000 in smoke runs), each in one shell of part 1; part 2 is one more shell.
struct EveryNodeFamily {
    zqtest::TempDir dir{"bench_part_every_node"};
    std::string plot = dir.file("every.v7p");
    int nodes = Smoke() ? 3000 : 300000;
    int shells = nodes / 4 + 1;
    int ist = 1;

    EveryNodeFamily() {
        zqtest::PlotFamilySpec spec;
        zqtest::MeshModel& m = spec.mesh;
        m.numNodes = nodes;
        m.numShells = shells;
        m.numShellMats = 2;
        m.numSolids = m.numSolidMats = m.numTshells = m.numTshellMats = m.numBeams = m.numBeamMats = 0;
        m.numStates = 2;
        zqtest::FitRecordWords(m, true);
        m.userNumbers = zqtest::SequentialUserIds(m);
        const int last = shells - 1;
        m.elements.connectivityWord = [last](int cls, int e, int k) -> int32_t {
            if (cls != 3) return 1;
            if (k == 4) return e == last ? 2 : 1;
            return e == last ? k + 1 : 4 * e + k + 1;
        };
        zqtest::WritePlotFamily(spec, plot);
    }
};

EveryNodeFamily& TheEveryNodeFamily() {
    static EveryNodeFamily family;
    return family;
}

// `part` against `whole` for `type` on one warm reader, into counters part_over_whole and the
// times of each.
void TimePartAgainst(benchmark::State& state, V7plotReader& reader, V7P_DataType type, const V7P_Parameter& whole,
                     const V7P_Parameter& part, bool wantDouble = false) {
    std::vector<char> buffer(RoomFor(reader.GetDataLength(type, whole)) * (wantDouble ? 2 : 1));
    bool ok = reader.GetData(type, buffer.data(), whole, wantDouble) && reader.GetData(type, buffer.data(), part, wantDouble);
    // Bytes the process reads (/proc/self/io) and minor page faults of one warm request of each.
    for (const auto& [p, name] : {std::make_pair(&whole, "whole"), std::make_pair(&part, "part")}) {
        const long long bytes = ProcessBytesRead();
        const long faults = MinorFaults();
        ok = reader.GetData(type, buffer.data(), *p, wantDouble) && ok;
        state.counters[std::string(name) + "_faults"] = double(MinorFaults() - faults);
        if (bytes >= 0) state.counters[std::string(name) + "_bytes"] = double(ProcessBytesRead() - bytes);
    }
    const std::vector<double> t =
        RotatePasses(state, {[&] { ok = reader.GetData(type, buffer.data(), whole, wantDouble) && ok; },
                             [&] { ok = reader.GetData(type, buffer.data(), part, wantDouble) && ok; }});
    if (!ok) state.SkipWithError("the request answers false");
    const double runs = double(state.iterations());
    state.counters["whole_us"] = t[0] * 1e6 / runs;
    state.counters["part_us"] = t[1] * 1e6 / runs;
    state.counters["part_over_whole"] = t[1] / t[0];
    state.counters["part_length"] = static_cast<double>(reader.GetDataLength(type, part));
}

// The node items a part asks: stored ones, and the displacements, derived from the coordinates
// and the initial coordinates.
const V7P_DataType kNodeItems[] = {V7P_NODE_IDS, V7P_NODE_COORDINATES, V7P_NODE_DISPLACEMENTS,
                                   V7P_NODE_INITIAL_COORDINATES};

// Arguments: class, shape, item (0 node ids, 1 node coordinates, 2 node displacements, 3 initial
// coordinates), and the model (0 the usual, of 300,009 nodes; 1 seven times larger).
void BM_ShapePartNodes(benchmark::State& state) {
    ShapesFamily& f = state.range(3) == 0 ? TheShapesFamily() : TheLargeShapesFamily();
    const int cls = static_cast<int>(state.range(0)), shape = static_cast<int>(state.range(1));
    const V7P_DataType type = kNodeItems[state.range(2)];
    V7plotReader reader(f.plot.c_str(), "v7plot");
    V7P_Parameter whole;
    whole.ist = f.ist;
    V7P_Parameter part = whole;
    part.ipart = ShapesFamily::PartIndex(cls, shape);
    TimePartAgainst(state, reader, type, whole, part);
    // A part of one element reads a few stretches of each block its node vector is made of: a tenth
    // of the whole model's at most (the ids, a copy of a list the reader keeps, are not marked).
    if (shape == kOneElement && type != V7P_NODE_IDS)
        state.counters["over_a_tenth"] = state.counters["part_over_whole"] > 0.1;
    state.SetLabel(std::string(kShapeClassNames[cls]) + " part of " + kShapeNames[shape] + ", " +
                   zqreader::CatalogRow(type)->name + ", " + std::to_string(f.nodes) + " nodes");
}
BENCHMARK(BM_ShapePartNodes)
    ->ArgsProduct({{0, 1, 2, 3}, {kOneRun, kManyRuns, kOneElement}, {0, 1, 2, 3}, {0}})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(MinSeconds());
BENCHMARK(BM_ShapePartNodes)
    ->ArgsProduct({{0, 3}, {kOneRun, kManyRuns, kOneElement}, {1, 2}, {1}})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(MinSeconds());

// The 8-byte node vectors of a family of 4-byte words (widened from its own), and the node vectors
// of a family whose beams' nodes move with a rigid body: item 0 V7P_NODE_COORDINATES_DOUBLE, 1
// V7P_NODE_COORDINATES asked with want-double, 2 V7P_NODE_COORDINATES, 3 V7P_NODE_DISPLACEMENTS,
// 4 V7P_NODE_VELOCITIES; model 0 the usual, 1 the rigid-body one, 2 that one with its other nodes
// stored in no order. Arguments: class, shape, item,
// model. A part of one element is marked where it costs more than a tenth of the whole model's.
void BM_ShapePartWideAndRigidNodes(benchmark::State& state) {
    ShapesFamily& f = state.range(3) == 0   ? TheShapesFamily()
                      : state.range(3) == 1 ? TheRigidShapesFamily()
                                            : TheShuffledRigidShapesFamily();
    const int cls = static_cast<int>(state.range(0)), shape = static_cast<int>(state.range(1));
    const int item = static_cast<int>(state.range(2));
    const V7P_DataType items[] = {V7P_NODE_COORDINATES_DOUBLE, V7P_NODE_COORDINATES, V7P_NODE_COORDINATES,
                                  V7P_NODE_DISPLACEMENTS, V7P_NODE_VELOCITIES};
    const V7P_DataType type = items[item];
    V7plotReader reader(f.plot.c_str(), "v7plot");
    V7P_Parameter whole;
    whole.ist = f.ist;
    V7P_Parameter part = whole;
    part.ipart = ShapesFamily::PartIndex(cls, shape);
    TimePartAgainst(state, reader, type, whole, part, item == 1);
    if (shape == kOneElement) state.counters["over_a_tenth"] = state.counters["part_over_whole"] > 0.1;
    state.SetLabel(std::string(kShapeClassNames[cls]) + " part of " + kShapeNames[shape] + ", " +
                   zqreader::CatalogRow(type)->name + (item == 1 ? " (want-double)" : "") + ", " +
                   (f.shuffled ? "rigid beams, others stored shuffled, " : f.rigid ? "rigid beams, " : "") +
                   std::to_string(f.nodes) + " nodes");
}
BENCHMARK(BM_ShapePartWideAndRigidNodes)
    ->ArgsProduct({{0, 3}, {kOneRun, kManyRuns, kOneElement}, {0, 1}, {0}})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(MinSeconds());
BENCHMARK(BM_ShapePartWideAndRigidNodes)
    ->ArgsProduct({{0, 2, 3}, {kOneRun, kManyRuns, kOneElement}, {0, 2, 3, 4}, {1}})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(MinSeconds());
BENCHMARK(BM_ShapePartWideAndRigidNodes)
    ->ArgsProduct({{0, 3}, {kOneRun, kManyRuns, kOneElement}, {2, 3}, {2}})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(MinSeconds());

// Arguments: item (0 node ids, 1 node coordinates), 0 the part of every node, 1 the set of both parts.
void BM_EveryNodePart(benchmark::State& state) {
    EveryNodeFamily& f = TheEveryNodeFamily();
    const V7P_DataType type = kNodeItems[state.range(0)];
    V7plotReader reader(f.plot.c_str(), "v7plot");
    V7P_Parameter whole;
    whole.ist = f.ist;
    V7P_Parameter part = whole;
    if (state.range(1) == 0)
        part.ipart = 0;
    else
        part.ipart_set = {1, 2};
    TimePartAgainst(state, reader, type, whole, part);
    state.SetLabel(std::string(state.range(1) == 0 ? "the part of every node, " : "a part set of every node, ") +
                   zqreader::CatalogRow(type)->name);
}
BENCHMARK(BM_EveryNodePart)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond)->MinTime(MinSeconds());

const V7P_DataType kDeletionItems[] = {V7P_SOLID_DELETION, V7P_TSHELL_DELETION, V7P_BEAM_DELETION,
                                       V7P_SHELL_DELETION};

// Arguments: class, shape.
void BM_ShapePartDeletion(benchmark::State& state) {
    ShapesFamily& f = TheShapesFamily();
    const int cls = static_cast<int>(state.range(0)), shape = static_cast<int>(state.range(1));
    const V7P_DataType type = kDeletionItems[cls];
    V7plotReader reader(f.plot.c_str(), "v7plot");
    V7P_Parameter whole;
    whole.ist = f.ist;
    V7P_Parameter part = whole;
    part.ipart = ShapesFamily::PartIndex(cls, shape);
    TimePartAgainst(state, reader, type, whole, part);
    state.counters["part_over_class"] = state.counters["part_over_whole"];
    state.counters.erase("part_over_whole");
    state.SetLabel(std::string(kShapeClassNames[cls]) + " part of " + kShapeNames[shape] + ", " +
                   zqreader::CatalogRow(type)->name);
}
BENCHMARK(BM_ShapePartDeletion)
    ->ArgsProduct({{0, 1, 2, 3}, {kOneRun, kManyRuns, kOneElement}})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(MinSeconds());

// Each turn opens two fresh readers of `path` (untimed) and times the first request of each, the
// whole model's node coordinates and the part's, counting the page faults it takes; the answer's
// room is the same touched buffer for both.
void TimeFreshFirstRequests(benchmark::State& state, const std::string& path, int nodes, int ist,
                            const V7P_Parameter& part, V7P_DataType type = V7P_NODE_COORDINATES) {
    V7P_Parameter whole;
    whole.ist = ist;
    std::vector<char> buffer(RoomFor(nodes), 1);
    long long partNodes = 0;
    double seconds[2] = {0, 0};
    long faults[2] = {0, 0};
    bool ok = true;
    int turn = 0;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            const int which = (turn + k) % 2;
            const V7P_Parameter& p = which == 0 ? whole : part;
            state.PauseTiming();
            std::unique_ptr<V7plotReader> reader(new V7plotReader(path.c_str(), "v7plot"));
            // Free memory goes back to the system, as a fresh process has none to reuse.
            malloc_trim(0);
            const long before = MinorFaults();
            const auto t0 = std::chrono::steady_clock::now();
            state.ResumeTiming();
            ok = reader->GetData(type, buffer.data(), p, false) && ok;
            state.PauseTiming();
            seconds[which] += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            faults[which] += MinorFaults() - before;
            if (which == 1) partNodes = reader->GetDataLength(type, part);
            reader.reset();
            state.ResumeTiming();
        }
        turn ^= 1;
    }
    if (!ok) state.SkipWithError("the request answers false");
    const double runs = double(state.iterations());
    const auto pages = [](long long bytes) { return static_cast<double>((bytes + 4095) / 4096); };
    state.counters["whole_us"] = seconds[0] * 1e6 / runs;
    state.counters["part_us"] = seconds[1] * 1e6 / runs;
    state.counters["part_over_whole"] = seconds[1] / seconds[0];
    state.counters["whole_faults"] = static_cast<double>(faults[0]) / runs;
    state.counters["part_faults"] = static_cast<double>(faults[1]) / runs;
    // The pages a part's answer (12 bytes a node) and its kept node list (4 bytes a node) fill.
    state.counters["answer_list_pages"] = pages(12 * partNodes) + pages(4 * partNodes);
}

// Arguments: class, shape, the item (0 node coordinates; 1 node displacements, whose part's faults
// are to be those of its coordinates: nothing of the whole model's size is kept for it) and the
// model (0 the usual; 1 the rigid-body one whose other nodes are stored in no order, where the
// reader keeps where each of those nodes is stored: the part's faults count those pages too).
void BM_ShapeFreshPartNodes(benchmark::State& state) {
    ShapesFamily& f = state.range(3) == 0 ? TheShapesFamily() : TheShuffledRigidShapesFamily();
    const int cls = static_cast<int>(state.range(0)), shape = static_cast<int>(state.range(1));
    const V7P_DataType type = state.range(2) == 0 ? V7P_NODE_COORDINATES : V7P_NODE_DISPLACEMENTS;
    V7P_Parameter part;
    part.ist = f.ist;
    part.ipart = ShapesFamily::PartIndex(cls, shape);
    TimeFreshFirstRequests(state, f.plot, f.nodes, f.ist, part, type);
    state.SetLabel(std::string(kShapeClassNames[cls]) + " part of " + kShapeNames[shape] + ", " +
                   zqreader::CatalogRow(type)->name + (f.shuffled ? ", rigid beams, others stored shuffled" : "") +
                   ": first request of a fresh reader, opened untimed");
}
BENCHMARK(BM_ShapeFreshPartNodes)
    ->ArgsProduct({{0, 1, 2, 3}, {kOneRun, kManyRuns, kOneElement}, {0, 1}, {0}})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(MinSeconds());
BENCHMARK(BM_ShapeFreshPartNodes)
    ->ArgsProduct({{0, 3}, {kOneRun, kManyRuns, kOneElement}, {1}, {1}})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(MinSeconds());

// ---- Measures of parts and part sets (TheMixedRunsFamily) ----

// The classes with tensor measures (the beams have none): the class's count (whose first request of
// a part builds the class's part index and reads nothing else), its stress and strain tensors, and
// the integration point asked (the mid-surface mean of the shells' surfaces).
struct MeasureClass {
    int cls;
    V7P_DataType count, stress, strain;
    int ipt;
};
const MeasureClass kMeasureClasses[] = {{0, V7P_NUM_SOLID, V7P_SOLID_STRESS, V7P_SOLID_STRAIN, -1},
                                        {1, V7P_NUM_TSHELL, V7P_TSHELL_STRESS, V7P_TSHELL_STRAIN, 0},
                                        {3, V7P_NUM_SHELL, V7P_SHELL_STRESS, V7P_SHELL_STRAIN, 0}};

// Each tensor, then its von Mises, signed von Mises, first principal and Tresca measures, which
// follow it in the catalog in the same places for every class, the stress's and the strain's.
static_assert(V7P_SOLID_TRESCA_STRESS == V7P_SOLID_STRESS + 6 && V7P_SHELL_TRESCA_STRAIN == V7P_SHELL_STRAIN + 6 &&
                  V7P_TSHELL_1ST_PRINCIPAL_STRESS == V7P_TSHELL_STRESS + 3 &&
                  V7P_TSHELL_MAX_PRINCIPAL_STRAIN == V7P_TSHELL_STRAIN + 3,
              "the measures lie after their tensor");
std::vector<V7P_DataType> MeasureItems(const MeasureClass& c) {
    std::vector<V7P_DataType> items;
    for (const int tensor : {int(c.stress), int(c.strain)})
        for (const int offset : {0, 1, 2, 3, 6}) items.push_back(static_cast<V7P_DataType>(tensor + offset));
    return items;
}

// What a part or a set asks: a part of one run (a third of the class), a part of thousands of runs
// of 1 to 64 elements (a third), one element, the set of the first two (two thirds, listed in
// element order) and the set of the two parts that take turns (two thirds, one after the other).
struct MeasureAsked {
    const char* name;
    int shape;      // a single part's shape, or -1 for a set
    int first = 0;  // a set's two parts: offsets within the class's four
    int second = 0;

    // `whole` asked of this part or set of class `cls`.
    V7P_Parameter Of(const V7P_Parameter& whole, int cls) const {
        V7P_Parameter part = whole;
        if (shape >= 0)
            part.ipart = ShapesFamily::PartIndex(cls, shape);
        else
            part.ipart_set = {4 * cls + first + 1, 4 * cls + second + 1};
        return part;
    }
};
const MeasureAsked kMeasureAsked[] = {{"one run", kOneRun},
                                      {"runs of 1-64", kManyRuns},
                                      {"one element", kOneElement},
                                      {"set one run + runs", -1, 0, 1},
                                      {"set of the runs' two", -1, 1, 2}};

// The whole class's request of `type` at the family's state, or false where the family does not
// store it (the buffer grown to hold the answer).
bool WholeAnswers(V7plotReader& reader, const ShapesFamily& f, const MeasureClass& c, V7P_DataType type,
                  V7P_Parameter& whole, std::vector<char>& buffer) {
    whole = V7P_Parameter();
    whole.ist = f.ist;
    whole.ipt = c.ipt;
    try {
        buffer.resize(std::max(buffer.size(), RoomFor(reader.GetDataLength(type, whole))), 1);
        return reader.GetData(type, buffer.data(), whole, false);
    } catch (const std::exception&) {
        return false;
    }
}

// The tensors of the solids, thick shells and shells and their measures, each asked of every part
// and set above against the whole class on the same warm reader. A part's or a set's measure costs
// at most the whole class's, as its tensor does: lines over 1.1 (the noise of a shared machine) are
// marked.
void BM_PartMeasures(benchmark::State& state) {
    ShapesFamily& f = TheMixedRunsFamily();
    V7plotReader reader(f.plot.c_str(), "v7plot");
    std::vector<char> buffer;
    int marked = 0;
    double worst = 0;
    for (auto _ : state) {
        std::printf("class       | item                                   | part                 | elements | whole ms | "
                    "part ms | part/whole\n");
        for (const MeasureClass& c : kMeasureClasses) {
            for (const V7P_DataType type : MeasureItems(c)) {
                V7P_Parameter whole;
                if (!WholeAnswers(reader, f, c, type, whole, buffer)) continue;
                for (const MeasureAsked& a : kMeasureAsked) {
                    const V7P_Parameter part = a.Of(whole, c.cls);
                    const long long n = reader.GetDataLength(type, part);
                    bool ok = reader.GetData(type, buffer.data(), part, false);
                    const std::vector<double> t =
                        FastestTaking({[&] { ok = reader.GetData(type, buffer.data(), whole, false) && ok; },
                                       [&] { ok = reader.GetData(type, buffer.data(), part, false) && ok; }},
                                      Smoke() ? 1 : 15);
                    if (!ok) state.SkipWithError("a request answers false");
                    const double ratio = t[1] / t[0];
                    const bool over = t[1] > 2e-5 && ratio > kNoise;
                    marked += over;
                    worst = std::max(worst, ratio);
                    std::printf("%-11s | %3d %-34s | %-20s | %8lld | %8.3f | %7.3f | %8.3f%s\n",
                                kShapeClassNames[c.cls], int(type), zqreader::CatalogRow(type)->name, a.name, n,
                                t[0] * 1e3, t[1] * 1e3, ratio, over ? " *" : "");
                }
            }
        }
    }
    state.counters["marked"] = marked;
    state.counters["worst_part_over_whole"] = worst;
    state.SetLabel("rows printed above; marked: a part or set over 1.1 x the whole class");
}
BENCHMARK(BM_PartMeasures)->Iterations(1)->Unit(benchmark::kMillisecond);

// The first request of a fresh reader for each of `requests`, each the fastest of `reps` fresh
// readers, the requests taking turns at going first. Each reader is opened untimed, and the memory
// the process freed is given back to the system first (malloc_trim), as a fresh process has none
// to reuse; a request that answers false clears `ok`.
std::vector<double> FastestFreshFirst(const std::string& path,
                                      const std::vector<std::function<bool(V7plotReader&)>>& requests, int reps,
                                      bool& ok) {
    std::vector<double> best(requests.size(), 1e300);
    for (int r = 0; r < reps; ++r) {
        for (std::size_t k = 0; k < requests.size(); ++k) {
            const std::size_t which = (k + static_cast<std::size_t>(r)) % requests.size();
            V7plotReader reader(path.c_str(), "v7plot");
            malloc_trim(0);
            best[which] = std::min(best[which], Seconds([&] { ok = requests[which](reader) && ok; }));
        }
    }
    return best;
}

// The same items, parts and sets, each request the first of a fresh reader: the whole class's
// request, the class's part index (the count of its one-element part, which builds the index and
// reads nothing else) and the part's or set's request. A part's first request costs at most twice
// the whole class's first request plus the index: lines over 2 are marked.
void BM_FreshPartMeasures(benchmark::State& state) {
    ShapesFamily& f = TheMixedRunsFamily();
    V7plotReader warm(f.plot.c_str(), "v7plot");
    std::vector<char> buffer;
    const int reps = Smoke() ? 1 : 5;
    int marked = 0;
    double worst = 0;
    bool ok = true;
    for (auto _ : state) {
        std::printf("class       | item                                   | part                 | elements | whole ms | "
                    "index ms | part ms | part/(whole+index)\n");
        for (const MeasureClass& c : kMeasureClasses) {
            V7P_Parameter onePart;
            onePart.ist = f.ist;
            onePart.ipart = ShapesFamily::PartIndex(c.cls, kOneElement);
            for (const V7P_DataType type : MeasureItems(c)) {
                V7P_Parameter whole;
                if (!WholeAnswers(warm, f, c, type, whole, buffer)) continue;
                std::vector<V7P_Parameter> parts;
                std::vector<std::function<bool(V7plotReader&)>> requests = {
                    [&](V7plotReader& r) { return r.GetData(type, buffer.data(), whole, false); },
                    [&](V7plotReader& r) { return r.GetData(c.count, buffer.data(), onePart, false); }};
                for (const MeasureAsked& a : kMeasureAsked) parts.push_back(a.Of(whole, c.cls));
                for (const V7P_Parameter& part : parts)
                    requests.push_back([&](V7plotReader& r) { return r.GetData(type, buffer.data(), part, false); });
                const std::vector<double> t = FastestFreshFirst(f.plot, requests, reps, ok);
                for (std::size_t k = 0; k < parts.size(); ++k) {
                    const double ratio = t[k + 2] / (t[0] + t[1]);
                    const bool over = ratio > 2;
                    marked += over;
                    worst = std::max(worst, ratio);
                    std::printf("%-11s | %3d %-34s | %-20s | %8lld | %8.3f | %8.3f | %7.3f | %8.3f%s\n",
                                kShapeClassNames[c.cls], int(type), zqreader::CatalogRow(type)->name,
                                kMeasureAsked[k].name, warm.GetDataLength(type, parts[k]), t[0] * 1e3, t[1] * 1e3,
                                t[k + 2] * 1e3, ratio, over ? " *" : "");
                }
            }
        }
    }
    if (!ok) state.SkipWithError("a request answers false");
    state.counters["marked"] = marked;
    state.counters["worst"] = worst;
    state.SetLabel("rows printed above; marked: a part or set's first request over 2 x the whole class's + the index");
}
BENCHMARK(BM_FreshPartMeasures)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same on the model of BM_Mixed, whose classes are in part order: a part (the argument, a
// 0-based index: 0 solid, 2 thick shell, 4 beam, 7 shell) is a half or a third of its class.
void BM_MixedFreshPartFaults(benchmark::State& state) {
    MixedFamily& f = TheMixedFamily();
    V7P_Parameter part;
    part.ist = f.ist;
    part.ipart = static_cast<int>(state.range(0));
    TimeFreshFirstRequests(state, f.plot, f.nodes, f.ist, part);
    state.SetLabel("one run of its class: first request of a fresh reader, opened untimed");
}
BENCHMARK(BM_MixedFreshPartFaults)->Arg(0)->Arg(2)->Arg(4)->Arg(7)->Unit(benchmark::kMicrosecond)->MinTime(MinSeconds());

}  // namespace
