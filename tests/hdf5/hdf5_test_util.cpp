/*
 * Gives the HDF5 tests a scripted one-item model, small folder, file and command helpers, and a
 * comparison of an export with the reader it was written from. The comparison walks the storage
 * table and puts the same question to both readers; refusals are caught and turned into plain
 * answers, so one refused item does not end the walk. The direct reader is the reference: its
 * counts, lengths and flags decide what the export must hold. Differences become test failures,
 * and the returned tally tells how much was really compared.
 */
#include "hdf5_test_util.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "common/stored_items.h"
#include "fixtures/failure.h"
#include "fixtures/request_params.h"
#include "hdf5/hdf5_value_kinds.h"
#include "v7plotreader_cxx/core/datatype_names.h"
#include "v7plotreader_cxx/core/element_classes.h"

namespace hdf5_test {

// The temperatures are 0, 1, 2 and so on, so a misplaced value shows by its number: values = 3
// gives 0, 1, 2 in 12 bytes. The length entry counts values, not bytes. values must not be
// negative, as it is cast to an unsigned size.
std::shared_ptr<zqtest::ScriptedReader> OneItemModel(int values) {
    auto r = std::make_shared<zqtest::ScriptedReader>();
    r->answers[V7P_NUM_STATES] = {true, zqtest::BytesOf<int>({1})};
    r->answers[V7P_NEW_GEOM_STATE] = {true, zqtest::BytesOf<int>({0})};
    r->answers[V7P_HAS_NODE_TEMPERATURE_DIVIDE_TIME] = {true, zqtest::BytesOf<char>({1})};
    std::vector<char> bytes(4 * static_cast<std::size_t>(values));
    for (int i = 0; i < values; ++i) {
        const float v = static_cast<float>(i);
        std::memcpy(bytes.data() + 4 * i, &v, 4);
    }
    r->answers[V7P_NODE_TEMPERATURE_DIVIDE_TIME] = {true, bytes};
    r->lengths[V7P_NODE_TEMPERATURE_DIVIDE_TIME] = values;
    return r;
}

// Sorted because readdir promises no order. Hidden names are included, and a folder that cannot be
// opened gives the same empty list as an empty one.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened reads as an empty string, like an empty file.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Answers the command's exit code, or -1 when the pipe cannot be opened or the command did not
// exit normally. Error output is merged into the same text, which is appended to output; output
// may be null.
int Run(const std::string& command, std::string* output) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    char chunk[4096];
    std::size_t n;
    // Read to the end even when nobody wants the text, so that the command never blocks on a full
    // pipe before pclose waits for it.
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        if (output != nullptr) output->append(chunk, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace hdf5_test

namespace hdf5_test {

// On failure the result is null and why, which must not be null, holds the refusal's code and text
// or "answered false"; on success why is left alone.
std::unique_ptr<V7plotReader> ExportAndOpen(V7plotReader& direct, const std::string& out, std::string* why) {
    bool answered = false;
    const auto failure = zqtest::FailureOf([&] { answered = direct.WriteHdf5File(out.c_str(), false, false, 0.0f); });
    if (!answered) {
        *why = failure ? std::to_string(failure->code) + " " + failure->text : "answered false";
        return nullptr;
    }
    return std::make_unique<V7plotReader>(out.c_str(), "v7hdf5");
}

namespace {

// Fills both answer buffers beforehand, so bytes that neither reader writes compare equal and a
// byte written by only one of them stands out.
constexpr char kPattern = '\x5a';
// Points asked past the last one of a class (the surfaces of a shell lie past its points).
constexpr int kPastLast = 3;

// A reader can decline in two ways: a refusal sets code and text, while a plain false leaves code
// at -1.
struct Answer {
    bool ok = false;
    int code = -1;  // of a refusal
    std::string text;
    std::vector<char> bytes;
};

// The buffer has 64 pattern bytes past the expected answer: 12 bytes asked make a buffer of 76. A
// write slightly past the end lands there and shows in the byte comparison.
Answer Ask(V7plotReader& reader, V7P_DataType type, const V7P_Parameter& p, std::size_t bytes, bool wantDouble) {
    Answer a;
    a.bytes.assign(bytes + 64, kPattern);
    const auto failure = zqtest::FailureOf([&] { a.ok = reader.GetData(type, a.bytes.data(), p, wantDouble); });
    if (failure) {
        a.ok = false;
        a.code = failure->code;
        a.text = failure->text;
    }
    return a;
}

// A refusal and a false answer both count as 0, so an absent class simply yields no points or
// elements.
int IntOr0(V7plotReader& r, V7P_DataType type, const V7P_Parameter& p) {
    int v = 0;
    bool ok = false;
    if (zqtest::FailureOf([&] { ok = r.GetData(type, reinterpret_cast<char*>(&v), p, false); }) || !ok) return 0;
    return v;
}

long long LengthOr0(V7plotReader& r, V7P_DataType type, const V7P_Parameter& p) {
    long long n = 0;
    if (zqtest::FailureOf([&] { n = r.GetDataLength(type, p); })) return 0;
    return n;
}

// A flag id of -1 means the row has no flag and is let through; a flag question that is refused
// counts as not held.
bool Gated(V7plotReader& direct, const StorageDescriptor& row, const V7P_Parameter& p) {
    bool held = false;
    if (zqtest::FailureOf(
            [&] { held = row.hasFlagId == -1 || direct.GetDataBool(static_cast<V7P_DataType>(row.hasFlagId), p); }))
        return false;
    return held;
}

// got equals want: texts up to their end, reduced tensors on the kept elements, the rest byte for byte.
void ExpectSame(const StorageDescriptor& row, const Answer& got, const Answer& want, std::size_t bytes, bool reduced,
                const std::string& what) {
    // Bytes after the terminator are no part of the text and may differ; strnlen keeps an
    // unterminated text within 80 bytes.
    if (row.valueType == 3) {
        const std::size_t text = std::min<std::size_t>(bytes, 80);
        EXPECT_EQ(std::string(got.bytes.data(), strnlen(got.bytes.data(), text)),
                  std::string(want.bytes.data(), strnlen(want.bytes.data(), text)))
            << what;
        return;
    }
    // A zero in the reduced export is taken as a dropped element and skipped; every other value
    // must match exactly.
    if (reduced && row.valueType == 9) {
        const float* g = reinterpret_cast<const float*>(got.bytes.data());
        const float* w = reinterpret_cast<const float*>(want.bytes.data());
        for (std::size_t i = 0; i < bytes / 4; ++i)
            if (g[i] != 0.0f) {
                EXPECT_EQ(g[i], w[i]) << what << " value " << i;
            }
        return;
    }
    // Compares the whole buffers, the 64 spare bytes included.
    EXPECT_EQ(got.bytes, want.bytes) << what;
}

}  // namespace

ReadBackTally CompareReadBack(V7plotReader& direct, V7plotReader& exported, const ReadBack& how) {
    ReadBackTally out;
    const int states = direct.GetDataInt(V7P_NUM_STATES, V7P_Parameter());
    const bool adaptive = direct.GetDataBool(V7P_IS_ADAPTIVE, V7P_Parameter());
    for (const auto& [type, row] : Hdf5StorageTable()) {
        const std::string name = zqreader::DataTypeName(type);
        // A global item with one whole copy does not vary by state, so it is asked at state 0
        // only.
        const bool perState = row.kind != 0 || GlobalCopiesOf(type, adaptive) != GlobalCopies::Whole;
        for (int ist = 0; ist < (perState ? states : 1); ++ist) {
            // Without counts, fixed ranges are tried: points 0 to 2 and history variables 0 to 1.
            // A last index of -1 makes the loop run once with -1, for an item without that index.
            int lastIpt = row.perIpt ? 2 : -1, lastIhv = row.perIhv ? 1 : -1, maxint = 0;
            if (how.pointsFromCounts && row.perIpt) {
                const zqstore::ElementItem* item = zqstore::ElementItemOf(type);
                if (item == nullptr) continue;
                const zqreader::ElementClassRow& cls = zqreader::ElementClass(item->kind);
                maxint = IntOr0(direct, cls.maxint, zqtest::At(ist));
                // With maxint 3 this gives 5, so points 0 to 5 are asked, three of them past the
                // class's own.
                lastIpt = maxint + kPastLast - 1;
                // The count itself is the last index, so a count of 2 asks 0, 1 and 2.
                lastIhv = row.perIhv ? IntOr0(direct, cls.historyCount, zqtest::At(ist)) : -1;
            }
            for (int ipt = row.perIpt ? 0 : -1; ipt <= lastIpt; ++ipt) {
                for (int ihv = row.perIhv ? 0 : -1; ihv <= lastIhv; ++ihv) {
                    const V7P_Parameter p = zqtest::At(ist, ipt, ihv);
                    const std::string what = name + " ist " + std::to_string(ist) + " ipt " + std::to_string(ipt) +
                                             " ihv " + std::to_string(ihv);
                    long long n = LengthOr0(direct, type, p);
                    if (const zqhdf5::ConnectivityLayout* c = zqhdf5::ConnectivityOf(row.valueType))
                        n = IntOr0(direct, c->countType, p);
                    // A want-double answer is at most twice the single-precision one.
                    const std::size_t bytes = AnswerBytes(row, n) * (how.wantDouble ? 2 : 1);
                    const Answer want = Ask(direct, type, p, bytes, how.wantDouble);
                    const Answer got = Ask(exported, type, p, bytes, how.wantDouble);
                    // For doubles only refusals are compared here: if either reader refused, both
                    // must give the same code, unless one declined with a plain false.
                    if (how.wantDouble && (want.code != -1 || got.code != -1)) {
                        // Not stored, or nothing to widen: as in single precision.
                        if ((got.code == -1 && !got.ok) || (want.code == -1 && !want.ok)) continue;
                        EXPECT_EQ(got.code, want.code) << what;
                        continue;
                    }
                    // Never refused as damage: the file is sound.
                    EXPECT_NE(got.code, 2) << what << ": " << got.text;
                    EXPECT_NE(got.code, 6) << what << ": " << got.text;
                    // The writer stores what its gate lets through, at the points the class has.
                    const bool pointStored =
                        !row.perIpt || (how.pointsFromCounts && zqhdf5::StoredAtPoint(type, ipt, maxint));
                    // With counts, value types from 6 up also need a nonzero count: type 9 with n
                    // = 0 is not held, whatever its byte size. Without counts, a nonzero n is
                    // enough.
                    const bool held = (bytes > 0 && (row.valueType < 6 || n > 0)) || (!how.pointsFromCounts && n != 0);
                    // A missing item is a failure only if all of these agree; otherwise it goes to
                    // notHeld. Without pointsFromCounts, pointStored is false for per-point items,
                    // so their absence is merely tallied.
                    const bool required = want.ok && held && pointStored && Gated(direct, row, p);
                    if (!got.ok) {
                        if (required)
                            ADD_FAILURE() << what << " not read back (" << got.code << " " << got.text << ")";
                        else
                            ++out.notHeld;
                        continue;
                    }
                    if (!want.ok) {
                        ADD_FAILURE() << what << " answered where the plot reader does not";
                        continue;
                    }
                    // An empty answer the plot reader gives is the export's "not held", or equal.
                    ExpectSame(row, got, want, bytes, how.reduced, what);
                    // The name carries the point but neither state nor history variable, so
                    // answers that differ only in those share one entry.
                    out.stored.insert(name + (row.perIpt ? "_IPT_" + std::to_string(ipt) : ""));
                    ++out.compared;
                }
            }
        }
    }
    return out;
}

}  // namespace hdf5_test
