// An allocation the process cannot make, under a tight address-space limit: the request is refused
// with the reader's code and a text that says the process lacks memory, told as every failure of a
// request is ("<item> failed: ..."), every structure the reader keeps is left as it was (or empty
// and known to be empty), and later requests answer as on a fresh reader. Run in a forked child,
// which alone takes the limit; skipped under the address sanitizer, which cannot work under one.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/child_process.h"
#include "fixtures/user_ids.h"
#include "front_host/front_host_family.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZQ_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZQ_UNDER_ASAN 1
#endif
#endif

namespace {

#ifdef ZQ_UNDER_ASAN
constexpr bool kUnderAsan = true;
#else
constexpr bool kUnderAsan = false;
#endif

constexpr int kShells = 150000;

// Shells alone, in two parts, with a deletion word each: a part's deletion words need a
// whole-model room of 4 bytes a shell, its stresses one of 24.
zqtest::PlotFamilySpec ManyShells() {
    zqtest::PlotFamilySpec spec;
    zqtest::MeshModel& m = spec.mesh;
    m.numSolids = m.numSolidMats = 0;
    m.numTshells = m.numTshellMats = 0;
    m.numBeams = m.numBeamMats = 0;
    m.numShells = kShells;
    m.numShellMats = 2;
    m.numNodes = 200;
    m.numStates = 1;
    m.deletion = 2;
    m.userNumbers = zqtest::SequentialUserIds(m);  // part k has the id k
    return spec;
}

// The bytes a request answers, or its refusal as text; `offset` bytes into the buffer.
// `room`, where given, is the buffer (made before the limit is set: the host's own memory).
std::string Answer(V7plotReader& r, V7P_DataType type, const V7P_Parameter& p, size_t record, size_t offset = 0,
                   std::vector<char>* room = nullptr) {
    try {
        const long long n = r.GetDataLength(type, p);
        const size_t bytes = static_cast<size_t>(n) * record;
        std::vector<char> own;
        std::vector<char>& out = room != nullptr ? *room : own;
        if (out.size() < bytes + offset + 8) out.resize(bytes + offset + 8);
        if (!r.GetData(type, out.data() + offset, p, false)) return "false";
        if (room != nullptr) return "answered";  // no copy under the limit
        return std::string(out.data() + offset, bytes);
    } catch (const V7plotException& e) {
        return "code " + std::to_string(e.GetCode()) + " " + e.what();
    } catch (const std::exception& e) {
        return std::string("escaped: ") + e.what();
    } catch (...) {
        return "escaped: an exception of no standard type";
    }
}

long long AddressSpace() {
    long long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    return pages * sysconf(_SC_PAGESIZE);
}

struct Items {
    V7P_DataType small, large;  // the larger needs the larger whole-model room
    size_t smallBytes, largeBytes;
    const char* largeName;  // as the refusal names it
};

// In the child: asks the smaller item (which keeps a room), then the larger under a limit its room
// does not fit, then both again without it. Empty where all went as it should; else what did not.
std::string AfterARefusedAllocation(V7plotReader& r, const V7P_Parameter& p, const Items& items,
                                    const std::string& small, const std::string& large, bool mustRefuse) {
    if (Answer(r, items.small, p, items.smallBytes) != small) return "the first answer differs";
    rlimit saved{};
    if (getrlimit(RLIMIT_AS, &saved) != 0) return "no address-space limit";
    std::vector<char> buffer(large.size() + 16);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(AddressSpace() + (1 << 20));
    if (setrlimit(RLIMIT_AS, &tight) != 0) return "no address-space limit";
    // A buffer off the alignment of the answer's words: the records go through the room.
    const std::string refused = Answer(r, items.large, p, items.largeBytes, 4, &buffer);
    setrlimit(RLIMIT_AS, &saved);
    if (refused == "answered") {
        if (mustRefuse) return "the larger answer was not refused";
    } else if (refused.rfind("code 6 ", 0) != 0 && refused.rfind("code 10 ", 0) != 0) {
        return "refused with " + refused;
    } else if (refused.substr(refused.find(' ', 5) + 1) !=
               std::string(items.largeName) + " failed: the process lacks the memory the answer needs!") {
        // Told as every failure of a request is: "<item> failed: ...".
        return "refused with " + refused;
    }
    if (Answer(r, items.small, p, items.smallBytes) != small) return "the first answer differs after the refusal";
    if (Answer(r, items.large, p, items.largeBytes, 4) != large) return "the second answer differs after the refusal";
    return "";
}

TEST(RefusedAllocation, LaterRequestsAnswerAsOnAFreshReader) {
    if (kUnderAsan) GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
    fronthost::ThreeReaders readers(ManyShells());
    for (V7plotReader* r : {readers.plot.get(), readers.zqda.get(), readers.hdf5.get()})
        r->SetMessageLevel(V7P_MESSAGE_NORMAL);
    struct Row {
        const char* name;
        V7plotReader* reader;
        const std::string& path;
        const char* kind;
        V7P_Parameter param;
        Items items;
        bool mustRefuse;  // whether the larger answer needs room the reader keeps
        size_t records;
    };
    V7P_Parameter byIndex;
    byIndex.ist = 0;
    byIndex.ipt = 0;
    byIndex.ipart = 1;
    V7P_Parameter bySet = byIndex;
    bySet.ipart = -1;
    bySet.ipart_set = {2};
    const Items deletionThenStress{V7P_SHELL_DELETION, V7P_SHELL_STRESS, 4, 24, "V7P_SHELL_STRESS"};
    const Items strainThenStress{V7P_SHELL_EFFECTIVE_PLASTIC_STRAIN, V7P_SHELL_STRESS, 4, 24, "V7P_SHELL_STRESS"};
    V7P_Parameter whole = byIndex;
    whole.ipart = -1;
    // The export keeps element results for the whole model alone: its reader's kept room is asked
    // by the whole model's requests.
    const Row rows[] = {
        {"plot, a part", readers.plot.get(), readers.plotPath, "v7plot", byIndex, deletionThenStress, true, kShells / 2},
        {"plot, a part set", readers.plot.get(), readers.plotPath, "v7plot", bySet, deletionThenStress, true, kShells / 2},
        {"archive, a part", readers.zqda.get(), readers.archivePath, "v7zqda", byIndex, deletionThenStress, false,
         kShells / 2},
        {"HDF5, the whole model", readers.hdf5.get(), readers.hdf5Path, "v7hdf5", whole, strainThenStress, false, kShells}};
    for (const Row& row : rows) {
        // The answers of a fresh reader.
        const std::string small = Answer(*row.reader, row.items.small, row.param, row.items.smallBytes);
        const std::string large = Answer(*row.reader, row.items.large, row.param, row.items.largeBytes, 4);
        ASSERT_EQ(small.size(), row.records * row.items.smallBytes) << row.name << ": " << small.substr(0, 200);
        ASSERT_EQ(large.size(), row.records * row.items.largeBytes) << row.name << ": " << large.substr(0, 200);
        const std::string failed = zqtest::TextFromChild(zqtest::RunInChild, [&] {
            // Large blocks each from a mapping of its own, given back when freed: the limit counts
            // the address space, and a hole an earlier request left in the heap would otherwise hold
            // the room the limit is set to refuse, as the heap's history happens to fall.
            mallopt(M_MMAP_THRESHOLD, 128 << 10);
            V7plotReader fresh(row.path.c_str(), row.kind);
            fresh.SetMessageLevel(V7P_MESSAGE_NORMAL);
            return AfterARefusedAllocation(fresh, row.param, row.items, small, large, row.mustRefuse);
        });
        EXPECT_EQ(failed, "") << row.name;
    }
}

}  // namespace
