// What a "v7plot" reader keeps between requests, measured: a host asks a sequence of requests on a
// model of a million four-node shells on a million nodes in ten parts (a thousandth of that in smoke
// runs), and after each step this prints the heap in use (as the allocator counts it) and the
// resident memory, both less what the host held before it opened the reader. The last lines name the
// worst case of each and the steps that lead to it, and what is left once the reader is destroyed.
//
// Not a timing: a plain program, run as `build/rel/bench/kept_memory` from a Release build (it
// takes about half a minute and 350 MB of disk in the temporary folder). The host holds one answer
// buffer, allocated and touched before the reader opens, so that the figures are the reader's
// alone; the family is written by a child process, so that its builder leaves nothing in this
// one's heap, and each order of the steps is measured in a child of its own.

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include "bench_common.h"
#include "shell_cylinder.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/user_ids.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"

namespace {

const int kColumns = Smoke() ? 20 : 1000;  // nodes around a ring, shells around a row
const int kRows = Smoke() ? 50 : 1000;     // rings, rows of shells; a tenth of the rows is a part
const int kParts = 10;
const int kState = 1;
// Bytes the host's buffer gives each record: more than any shell or node record of this model.
constexpr long long kRecordRoom = 128;

// The family of bench_part_costs: a cylinder of rings, each shell joining two neighbouring rings.
void WriteFamily(const std::string& path) {
    zqtest::PlotFamilySpec spec;
    zqtest::MeshModel& m = spec.mesh;
    zqbench::ShellCylinder(m, kColumns, kRows, kParts);
    m.numStates = 2;
    m.userNumbers = zqtest::SequentialUserIds(m);
    zqtest::WritePlotFamily(spec, path);
}

bool WriteFamilyInChild(const std::string& path) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        WriteFamily(path);
        _exit(0);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

long long ResidentKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 6, "VmRSS:") == 0) return std::atoll(line.c_str() + 6);
    return 0;
}

long long HeapBytes() {
    const struct mallinfo2 mi = mallinfo2();
    return static_cast<long long>(mi.uordblks + mi.hblkhd);
}

double MB(long long bytes) { return static_cast<double>(bytes) / 1e6; }

std::vector<int> ElementTypesOfShells() {
    std::vector<int> types;
    for (int t = 0; t <= 928; ++t) {
        const zqreader::DataTypeRow* row = zqreader::CatalogRow(t);
        if (row && row->cut == zqreader::Cut::Element && row->elementClass == zqreader::kinds::Shell)
            types.push_back(t);
    }
    return types;
}

std::vector<int> NodeTypes() {
    std::vector<int> types;
    for (int t = 0; t <= 928; ++t) {
        const zqreader::DataTypeRow* row = zqreader::CatalogRow(t);
        if (row && row->cut == zqreader::Cut::Node) types.push_back(t);
    }
    return types;
}

// The worst of one run: heap and resident in MB, and after how many steps of its order.
struct Worst {
    double heap = 0, resident = 0;
    int heapSteps = 0, residentSteps = 0;
};

const char* const kStepNames[] = {
    "a tensor measure (V7P_SHELL_VON_MISES_STRESS)",
    "a strain rate (V7P_SHELL_STRAIN_RATE)",
    "the node and shell ids (V7P_NODE_IDS, V7P_SHELL_IDS)",
    "each part's coordinates (V7P_NODE_COORDINATES, ipart 0...9)",
    "a part set's connectivity and coordinates (ipart_set 1...5)",
    "every shell element item of each part (ipart 0...9)",
    "every shell element item of two part sets (1...5, 6...10)",
    "the whole model's displacements (V7P_NODE_DISPLACEMENTS)",
    "every node item of each part and of the two sets",
};
constexpr int kSteps = sizeof(kStepNames) / sizeof(kStepNames[0]);

// One reader asked the steps in `order` (indices into kStepNames), measured after each; with
// `table`, each step's figures printed.
Worst Measure(const std::string& base, const std::vector<int>& order, bool table) {
    const long long records = static_cast<long long>(kColumns) * kRows;
    std::vector<char> buffer(static_cast<std::size_t>(records * kRecordRoom + (1 << 20)));
    std::memset(buffer.data(), 1, buffer.size());
    int answered = 0, refused = 0;

    malloc_trim(0);
    const long long heap0 = HeapBytes(), resident0 = ResidentKiB();
    auto reader = std::make_unique<V7plotReader>(base.c_str(), "v7plot");

    // One request; refusals (an item this family does not hold) count, and are not an error here.
    const auto ask = [&](int type, const V7P_Parameter& p) {
        try {
            const long long n = reader->GetDataLength(static_cast<V7P_DataType>(type), p);
            if (n * kRecordRoom > static_cast<long long>(buffer.size())) {
                std::fprintf(stderr, "type %d: %lld records do not fit the host's buffer\n", type, n);
                std::exit(1);
            }
            if (reader->GetData(static_cast<V7P_DataType>(type), buffer.data(), p, false))
                ++answered;
            else
                ++refused;
        } catch (const V7plotException&) {
            ++refused;
        }
    };
    const auto whole = [] {
        V7P_Parameter p;
        p.ist = kState;
        return p;
    };
    const auto part = [](int ipart) {
        V7P_Parameter p;
        p.ist = kState;
        p.ipart = ipart;
        return p;
    };
    const auto set = [](std::vector<int> ids) {
        V7P_Parameter p;
        p.ist = kState;
        p.ipart_set = std::move(ids);
        return p;
    };
    std::vector<int> partIds(kParts);
    for (int k = 0; k < kParts; ++k) partIds[static_cast<std::size_t>(k)] = k + 1;
    const std::vector<int> firstHalf(partIds.begin(), partIds.begin() + kParts / 2);
    const std::vector<int> secondHalf(partIds.begin() + kParts / 2, partIds.end());
    const std::vector<int> shellTypes = ElementTypesOfShells(), nodeTypes = NodeTypes();

    // In the order of kStepNames.
    const std::function<void()> steps[kSteps] = {
        [&] { ask(V7P_SHELL_VON_MISES_STRESS, whole()); },
        [&] { ask(V7P_SHELL_STRAIN_RATE, whole()); },
        [&] { ask(V7P_NODE_IDS, whole()), ask(V7P_SHELL_IDS, whole()); },
        [&] {
            for (int k = 0; k < kParts; ++k) ask(V7P_NODE_COORDINATES, part(k));
        },
        [&] { ask(V7P_SHELL_CONNECTIVITY_MAT, set(firstHalf)), ask(V7P_NODE_COORDINATES, set(firstHalf)); },
        [&] {
            for (int k = 0; k < kParts; ++k)
                for (int t : shellTypes) ask(t, part(k));
        },
        [&] {
            for (const std::vector<int>* s : {&firstHalf, &secondHalf})
                for (int t : shellTypes) ask(t, set(*s));
        },
        [&] { ask(V7P_NODE_DISPLACEMENTS, whole()); },
        [&] {
            for (int t : nodeTypes) {
                for (int k = 0; k < kParts; ++k) ask(t, part(k));
                ask(t, set(firstHalf)), ask(t, set(secondHalf));
            }
        },
    };

    Worst worst;
    const auto report = [&](int step, const char* what) {
        const double heap = MB(HeapBytes() - heap0), resident = MB(1024 * (ResidentKiB() - resident0));
        if (table) std::printf("  %7.1f / %7.1f  %s\n", heap, resident, what);
        if (step > 0 && heap > worst.heap) worst.heap = heap, worst.heapSteps = step;
        if (step > 0 && resident > worst.resident) worst.resident = resident, worst.residentSteps = step;
    };
    report(0, "opened");
    for (std::size_t s = 0; s < order.size(); ++s) {
        steps[order[s]]();
        report(static_cast<int>(s + 1), kStepNames[order[s]]);
    }
    if (table)
        std::printf("  (%d requests answered, %d refused or false: items this family does not hold)\n", answered,
                    refused);
    reader.reset();
    report(0, "the reader destroyed");
    malloc_trim(0);
    report(0, "the reader destroyed, and the allocator's free pages returned (malloc_trim)");
    if (answered == 0) std::exit(1);
    return worst;
}

// Measure() in a child process, so that each order meets an allocator as fresh as a host's.
bool MeasureInChild(const std::string& base, const std::vector<int>& order, bool table, Worst& worst) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        close(fds[0]);
        const Worst w = Measure(base, order, table);
        std::fflush(stdout);
        const bool sent = write(fds[1], &w, sizeof w) == static_cast<ssize_t>(sizeof w);
        _exit(sent ? 0 : 1);
    }
    close(fds[1]);
    const bool got = read(fds[0], &worst, sizeof worst) == static_cast<ssize_t>(sizeof worst);
    close(fds[0]);
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && got;
}

void PrintOrder(const std::vector<int>& order, int steps) {
    for (int s = 0; s < steps; ++s) std::printf("    %d. %s\n", s + 1, kStepNames[order[static_cast<std::size_t>(s)]]);
}

}  // namespace

int main() {
    zqtest::TempDir dir("kept_memory");
    const std::string base = dir.file("model.v7p");
    if (!WriteFamilyInChild(base)) {
        std::fprintf(stderr, "could not write the family\n");
        return 1;
    }
    const long long records = static_cast<long long>(kColumns) * kRows;
    std::printf("A \"v7plot\" reader of %lld four-node shells on %lld nodes in %d parts, state %d asked.\n", records,
                records, kParts, kState);
    std::printf("Kept after each step (heap in use / resident, MB, less the host's own):\n");

    // The steps in the order listed, then each rotation of that order and the reverse: the heap
    // the reader keeps is the largest of each kind, whatever the order, but what stays resident
    // depends on the order in which the allocator met the requests.
    std::vector<std::vector<int>> orders;
    for (int first = 0; first < kSteps; ++first) {
        std::vector<int> order;
        for (int s = 0; s < kSteps; ++s) order.push_back((first + s) % kSteps);
        orders.push_back(order);
    }
    orders.emplace_back(orders.front().rbegin(), orders.front().rend());
    Worst worst;
    std::size_t heapOrder = 0, residentOrder = 0;
    for (std::size_t k = 0; k < orders.size(); ++k) {
        Worst w;
        if (!MeasureInChild(base, orders[k], k == 0, w)) {
            std::fprintf(stderr, "a measuring child failed\n");
            return 1;
        }
        if (k == 0)
            std::printf("The same steps in %zu other orders (each rotation and the reverse):\n", orders.size() - 1);
        else
            std::printf("  order %zu: worst heap %.1f MB, worst resident %.1f MB\n", k + 1, w.heap, w.resident);
        if (w.heap > worst.heap) worst.heap = w.heap, worst.heapSteps = w.heapSteps, heapOrder = k;
        if (w.resident > worst.resident)
            worst.resident = w.resident, worst.residentSteps = w.residentSteps, residentOrder = k;
    }
    std::printf("Worst heap in use: %.1f MB, after\n", worst.heap);
    PrintOrder(orders[heapOrder], worst.heapSteps);
    std::printf("Worst resident: %.1f MB, after\n", worst.resident);
    PrintOrder(orders[residentOrder], worst.residentSteps);
    return 0;
}
