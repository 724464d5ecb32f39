/*
 * Answers requests from member tables that a test may change before asking, with no file behind
 * them. GetData logs the request, then looks for a planted failure, then for a planted flag, and
 * only then takes the built-in answer, so a failure wins over a flag on the same item. Numbers
 * come from ElementValue and NodeValue, which a test can call itself to get the value it expects.
 * Apart from the part mass, answers ignore the part fields of a request and cover the whole model,
 * which leaves cutting by part to the readers in front.
 */
#pragma once

// A stand-in for the raw plot reader: a small model with planted values, every call recorded.
//
// Parts (internal index: user id): 0: 10 (quad shells), 1: 20 (a triangle and an eight-node
// shell), 2: 30 (a brick, a wedge, a tetrahedron and a solid without upper nodes), 3: 40 (beams).
// Element values: state*10000 + element*100 + point*10 + component; node values:
// state*10000 + node*10 + component (node numbers 1-based).

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/readerimp.h>

#include "common/answer_output.h"

// The request is kept by value as it reached this reader, so a test can see what the readers in
// front made of the host's request.
struct FakeCall {
    int type;
    V7P_Parameter param;
    // Only recorded: the answers of this reader have the same width whether it is true or false.
    bool wantDouble;
};

class FakePlotReader : public V7plotReaderImp {
public:
    // Connectivity records: shells 9 ints, solids 11, beams 6.
    std::vector<std::vector<int>> shells = {
        {1, 2, 3, 4, 0, 0, 0, 0, 1},
        {5, 6, 7, 7, 0, 0, 0, 0, 2},
        {2, 3, 4, 5, 0, 0, 0, 0, 1},
        {8, 9, 10, 11, 12, 13, 14, 15, 2},
    };
    // Shape shows in the repeated nodes: 5 5 6 6 makes the wedge, and node 19 from the fourth
    // place on makes the tetrahedron. The last word is the part, counted from 1, so 3 stands for
    // partIds[2], user id 30.
    std::vector<std::vector<int>> solids = {
        {11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 3},
        {1, 2, 3, 4, 5, 5, 6, 6, 0, 0, 3},
        {16, 17, 18, 19, 19, 19, 19, 19, 0, 0, 3},
        {20, 1, 2, 3, -1, -1, -1, -1, -1, -1, 3},
    };
    // Two end nodes, three zero words, then the part. Both beams use node 20, so the part has
    // three different nodes: 1, 19 and 20.
    std::vector<std::vector<int>> beams = {{19, 20, 0, 0, 0, 4}, {1, 20, 0, 0, 0, 4}};
    std::vector<int> partIds = {10, 20, 30, 40};
    // Not sorted: the first and the last id are not the bounds.
    std::vector<int> nodeIds = {105, 101, 102, 103, 104, 106, 107, 108, 109, 110,
                                111, 112, 113, 114, 115, 116, 117, 118, 120, 103 + 100};
    // One id for each record of shells, in the same order: 700 belongs to shells[2]. A test that
    // adds a shell must add an id too.
    std::vector<int> shellIds = {500, 400, 700, 600};
    // Raising this calls for more entries in geomOfState as well, because the range check of
    // V7P_NEW_GEOM_STATE compares with numStates only.
    int numStates = 3;
    // Three turns on the temperature layers, and V7P_NODE_TEMPERATURE then needs ipt from 0 to 2;
    // with other values ipt is ignored.
    int numTemperatures = 1;
    bool adaptive = false;
    // Geometry state of each state (adaptive families).
    std::vector<int> geomOfState = {0, 0, 0};
    std::map<int, char> flags;                            // availability type -> answer byte
    std::map<int, std::pair<std::string, int>> failures;  // type -> thrown V7plotException

    std::vector<FakeCall> calls;
    int closeCount = 0;
    // Names of the calls other than GetData, in the order they came. IsAdaptive and Close are not
    // entered here.
    std::vector<std::string> forwarded;

    int NumNodes() const { return static_cast<int>(nodeIds.size()); }

    // How often a type was asked.
    int Count(int type) const {
        int n = 0;
        for (const FakeCall& c : calls) n += c.type == type;
        return n;
    }
    std::vector<int> Types() const {
        std::vector<int> t;
        for (const FakeCall& c : calls) t.push_back(c.type);
        return t;
    }

    // State 1, element 2, point 3, component 4 gives 10234. The digits can be read back only while
    // elements stay below 100 and points and components below 10. A negative point counts as point
    // 0, so both requests give the same value.
    static float ElementValue(int ist, int element, int ipt, int comp) {
        return static_cast<float>(ist * 10000 + element * 100 + (ipt < 0 ? 0 : ipt) * 10 + comp);
    }
    // State 2, node 20, component 1 gives 20201.
    static float NodeValue(int ist, int node, int comp) { return static_cast<float>(ist * 10000 + node * 10 + comp); }

    bool GetData(V7P_DataType type, char* buf, const V7P_Parameter& p, bool wantDouble) override {
        // Logged before anything can throw, so Count and Types include refused requests.
        calls.push_back(FakeCall{type, p, wantDouble});
        const auto failure = failures.find(type);
        if (failure != failures.end()) throw V7plotException(failure->second.first, failure->second.second);
        const auto flag = flags.find(type);
        if (flag != flags.end()) return Flag(buf, static_cast<char>(flag->second));
        switch (type) {
        case V7P_NUM_STATES: return Int(buf, numStates);
        case V7P_NUM_TEMPERATURE: return Int(buf, numTemperatures);
        case V7P_NEW_GEOM_STATE:
            // State -1 is accepted and answers as state 0; with three states, 3 is refused.
            if (p.ist < -1 || p.ist >= numStates) throw V7plotException("V7P_NEW_GEOM_STATE: ist exceeds range!", 3);
            return Int(buf, geomOfState[p.ist < 0 ? 0 : p.ist]);
        case V7P_NUM_PARTS: return Int(buf, static_cast<int>(partIds.size()));
        case V7P_PART_IDS: return Ints(buf, partIds);
        case V7P_NUM_NODES: return Int(buf, NumNodes());
        case V7P_NODE_IDS: return Ints(buf, nodeIds);
        // The states hold the coordinate block the node coordinates and displacements read.
        case V7P_HAS_NODE_COORDINATES: return Flag(buf, 1);
        case V7P_NODE_COORDINATES: return Nodes(buf, p, 3, 0);
        // The offsets keep the node items apart: node 1 at state 0 starts at 10 for coordinates,
        // 5010 for displacements and 7010 for energy density.
        case V7P_NODE_DISPLACEMENTS: return Nodes(buf, p, 3, 5000);
        case V7P_NODE_KINETIC_ENERGY_DENSITY: return Nodes(buf, p, 1, 7000);
        case V7P_NODE_TEMPERATURE:
            // Three layers: `ipt` picks one, as the plot reader's rule has it.
            if (numTemperatures == 3 && (p.ipt < 0 || p.ipt > 2)) throw V7plotException("ipt exceeds range!", 3);
            // Layer 2 of node 1 at state 0 is 3000 + 200 + 10 = 3210.
            return Nodes(buf, p, 1, 3000 + 100 * (numTemperatures == 3 ? p.ipt : 0));
        case V7P_NODE_TEMPERATURE_DOUBLE: {
            for (int n = 0; n < NumNodes(); ++n) {
                // The float items hold whole numbers, so the added half marks a value as coming
                // from this item: state 1, node 2 gives 10020.5. Unlike Nodes, this does not check
                // the state.
                const double v = NodeValue(p.ist, n + 1, 0) + 0.5;
                zqcommon::Put(buf, 8 * n, &v, 8);
            }
            return true;
        }
        case V7P_NUM_SHELL: return Int(buf, static_cast<int>(shells.size()));
        case V7P_SHELL_CONNECTIVITY_MAT: return Records(buf, shells);
        case V7P_SHELL_IDS: return Ints(buf, shellIds);
        case V7P_SHELL_STRESS: return Tensors(buf, p, static_cast<int>(shells.size()));
        case V7P_FREQUENCY_SHELL_STRESS: return Tensors(buf, p, static_cast<int>(shells.size()));
        case V7P_SHELL_THICKNESS: return Floats(buf, p, static_cast<int>(shells.size()));
        case V7P_NUM_SOLID: return Int(buf, static_cast<int>(solids.size()));
        case V7P_SOLID_CONNECTIVITY_MAT: return Records(buf, solids);
        case V7P_SOLID_STRESS: return Tensors(buf, p, static_cast<int>(solids.size()));
        case V7P_NUM_BEAM: return Int(buf, static_cast<int>(beams.size()));
        case V7P_BEAM_CONNECTIVITY_THIRD_MAT: return Records(buf, beams);
        case V7P_NUM_TSHELL: return Int(buf, 0);
        case V7P_NUM_SPH: return Int(buf, 0);
        case V7P_PART_MASS: return Float(buf, 1000.0f + static_cast<float>(p.ipart));
        case V7P_GLOBAL_KINETIC_ENERGY: return Float(buf, 42.0f);
        case V7P_TITLE: {
            // The rest of the array is zero, and all 80 bytes are stored, so the buffer must hold
            // the full title record.
            char title[80] = "fake model";
            zqcommon::Put(buf, 0, title, sizeof title);
            return true;
        }
        default: break;
        }
        // Availability items not planted: absent.
        if (type <= 185) return Flag(buf, 0);
        // Anything else: eight bytes that name the type, so that a pass-through can be checked.
        const int named[2] = {static_cast<int>(type), 0x5a5a0000 | type};
        zqcommon::Put(buf, 0, named, sizeof named);
        return true;
    }

    int IsAdaptive() override { return adaptive ? 1 : 0; }
    // Only counts, so the reader still answers after it is closed.
    void Close() override { ++closeCount; }
    int MySpecialSeek(int ist, long long position, const char*) override {
        forwarded.push_back("seek");
        return static_cast<int>(ist + position);
    }
    // Reports the full byte count but leaves the buffer untouched.
    long long MySpecialRead(int, int, void*, long long bytes, const char*) override {
        forwarded.push_back("read");
        return bytes;
    }
    long long GetShellStateAddress(V7P_Parameter p) override {
        forwarded.push_back("shelladdr");
        return 1000 + p.ist;
    }
    bool Is64BitFile() override {
        forwarded.push_back("64bit");
        return false;
    }
    void EnterDoubleMode() override { forwarded.push_back("enter"); }
    void LeaveDoubleMode() override { forwarded.push_back("leave"); }

private:
    // Every store goes through the answer object, as a reader's do.
    static bool Flag(char* buf, char v) {
        zqcommon::Put(buf, 0, &v, 1);
        return true;
    }
    static bool Int(char* buf, int v) {
        zqcommon::Put(buf, 0, &v, sizeof v);
        return true;
    }
    static bool Float(char* buf, float v) {
        zqcommon::Put(buf, 0, &v, sizeof v);
        return true;
    }
    static bool Ints(char* buf, const std::vector<int>& v) {
        zqcommon::Put(buf, 0, v.data(), static_cast<long long>(v.size() * sizeof(int)));
        return true;
    }
    // Records are packed one after the other at their own lengths: with shells of 9 ints, the
    // second starts at byte 36.
    static bool Records(char* buf, const std::vector<std::vector<int>>& records) {
        long long at = 0;
        for (const auto& r : records) {
            zqcommon::Put(buf, at, r.data(), static_cast<long long>(r.size() * sizeof(int)));
            at += static_cast<long long>(r.size() * sizeof(int));
        }
        return true;
    }
    // Six floats per element: component 2 of element 1 lies at byte (1 * 6 + 2) * 4 = 32. The
    // state is not checked here.
    static bool Tensors(char* buf, const V7P_Parameter& p, int n) {
        for (int e = 0; e < n; ++e)
            for (int c = 0; c < 6; ++c) {
                const float v = ElementValue(p.ist, e, p.ipt, c);
                zqcommon::Put(buf, (e * 6 + c) * 4, &v, 4);
            }
        return true;
    }
    static bool Floats(char* buf, const V7P_Parameter& p, int n) {
        for (int e = 0; e < n; ++e) {
            const float v = ElementValue(p.ist, e, p.ipt, 0);
            zqcommon::Put(buf, e * 4, &v, 4);
        }
        return true;
    }
    bool Nodes(char* buf, const V7P_Parameter& p, int comps, int offset) {
        // Node items need a valid state, so a request that leaves ist negative is refused with
        // code 3.
        if (p.ist < 0 || p.ist >= numStates) throw V7plotException("ist exceeds range!", 3);
        for (int n = 0; n < NumNodes(); ++n)
            for (int c = 0; c < comps; ++c) {
                // The loop counts nodes from 0 and NodeValue from 1. With three components,
                // component 1 of the third node lies at byte (2 * 3 + 1) * 4 = 28.
                const float v = NodeValue(p.ist, n + 1, c) + static_cast<float>(offset);
                zqcommon::Put(buf, (n * comps + c) * 4, &v, 4);
            }
        return true;
    }
};
