// The rigid-body section of a mesh's geometry (each body's part, node count and node list, then
// the active nodes), walked once per request through large reads kept in memory.
#pragma once

#include <cstdint>
#include <vector>

class V7plotReaderImpRaw;

namespace zqextract {

struct RigidBodyHeader {
    std::int64_t part = 0;
    std::int64_t nodes = 0;
    std::int64_t listPos = 0;
};

// Words are P::Int wide (8 bytes in the double-precision reader). A span that the readable
// members cannot hold is read on its own, so that a damaged file fails on the same read, with
// the same message, as a walk of small reads would.
template <class P>
class RigidBodySection {
public:
    // Reads nothing until asked.
    RigidBodySection(V7plotReaderImpRaw& r, int g);

    // Walks through body `last`; `array` names the data in read errors.
    const RigidBodyHeader& Body(int last, const char* array);
    const std::vector<RigidBodyHeader>& Walked() const { return bodies_; }
    // The node numbers of walked body k, converted, into `out` (Body(k).nodes words).
    void NodeIds(int k, void* out);
    // The active node numbers, converted, into `out` (as many words as the mesh has active nodes).
    void ActiveIds(void* out);

private:
    void Fetch(std::int64_t pos, std::int64_t words, void* out, const char* array);
    bool Resident(std::int64_t pos, std::int64_t words);

    V7plotReaderImpRaw& r_;
    int g_;
    std::int64_t next_;         // header of the next body to walk
    std::int64_t readableEnd_;  // end of the mesh's members, as the reads see them
    std::int64_t aheadEnd_;     // how far a read may run ahead: the mesh's geometry, never its states
    std::int64_t windowPos_ = 0;
    std::vector<unsigned char> window_;
    std::vector<RigidBodyHeader> bodies_;
};

}  // namespace zqextract
