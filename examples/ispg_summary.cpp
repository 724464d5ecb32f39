// Opens an ISPG result archive with the exported reader class itself (no front class) and prints
// its version, each state's cycle, time and model size, and the temperatures of the last state.
//
//   ispg_summary <ISPG archive>

#include <zqreader/zqreader.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Requests count states from 0, so the first state is ist 0; the fields other than ist keep their
// defaults.
V7P_Parameter AtState(int ist) {
    V7P_Parameter p;
    p.ist = ist;
    return p;
}

// GetData receives only an address, no size, so T must be as wide as the stored item. The result
// of the call is dropped: value starts at zero, and a request that writes nothing comes back as 0.
template <class T>
T One(V7ISPGReaderImp& reader, V7P_DataType type, const V7P_Parameter& p) {
    T value{};
    reader.GetData(type, reinterpret_cast<char*>(&value), p, false);
    return value;
}

// The length is asked first, with the same type and parameter, and counts values of T, not bytes.
// A length of 0 gives an empty vector without a read.
template <class T>
std::vector<T> All(V7ISPGReaderImp& reader, V7P_DataType type, const V7P_Parameter& p) {
    std::vector<T> values(static_cast<std::size_t>(reader.GetDataLength(type, p)));
    if (!values.empty()) reader.GetData(type, reinterpret_cast<char*>(values.data()), p, false);
    return values;
}

// The time as the archive stores it: 4 or 8 bytes.
double Time(V7ISPGReaderImp& reader, int ist) {
    const V7P_Parameter p = AtState(ist);
    // The width is settled before reading, because One offers room for exactly one T: an 8-byte
    // time must not go into a float.
    if (reader.SingleValueBytes(V7P_ISPG_TIME, p) == static_cast<long long>(sizeof(float)))
        return One<float>(reader, V7P_ISPG_TIME, p);
    return One<double>(reader, V7P_ISPG_TIME, p);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <ISPG archive>\n", argv[0]);
        return 2;
    }
    try {
        V7ISPGReaderImp reader{std::string(argv[1])};
        const V7P_Parameter whole;
        int version = 0;
        // Asked directly rather than through One, which would hide a failure; this first request
        // decides whether the archive can be read at all.
        if (!reader.GetData(V7P_ISPG_VERSION, reinterpret_cast<char*>(&version), whole, false)) {
            std::fprintf(stderr, "ispg_summary: %s is not a readable ISPG archive\n", argv[1]);
            return 1;
        }
        const int states = One<int>(reader, V7P_ISPG_NUM_STATES, whole);
        std::printf("ISPG archive version %d, %d states\n", version, states);
        for (int ist = 0; ist < states; ++ist)
            std::printf("  state %d (ist %d): cycle %d, time %g, %d nodes, %d elements\n", ist + 1, ist,
                        One<int>(reader, V7P_ISPG_CYCLE, AtState(ist)),
                        Time(reader, ist),
                        One<int>(reader, V7P_ISPG_NUM_NODES, AtState(ist)),
                        One<int>(reader, V7P_ISPG_NUM_ELEMENTS, AtState(ist)));
        // Without a state there is no last one, and states - 1 would be -1.
        if (states <= 0) return 0;
        const V7P_Parameter last = AtState(states - 1);
        const auto ids = All<int>(reader, V7P_ISPG_NODE_USER_ID, last);
        const auto temperatures = All<float>(reader, V7P_ISPG_NODE_TEMPERATURE, last);
        std::printf("temperatures of state %d, first and last node:\n", states);
        // With 5 temperatures the positions are 0 and 4. With none, size() - 1 wraps to a huge
        // value, but position 0 already ends the loop.
        for (std::size_t i : {std::size_t{0}, temperatures.size() - 1}) {
            // Ids and temperatures are separate arrays matched by position, so both must reach i.
            if (i >= temperatures.size() || i >= ids.size()) break;
            std::printf("  node id %d (position %zu): %g\n", ids[i], i, temperatures[i]);
        }
    } catch (const V7ISPGReaderException& e) {
        std::fprintf(stderr, "ispg_summary: %s (code %d)\n", e.what(), e.GetCode());
        return 1;
    }
    return 0;
}
