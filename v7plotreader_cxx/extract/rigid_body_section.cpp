#include "v7plotreader_cxx/extract/rigid_body_section.h"

#include <algorithm>
#include <cstring>

#include "v7plotreader_cxx/extract/item_support.h"
#include "v7plotreader_cxx/extract/precision.h"

namespace zqextract {
namespace {
using RA = RawAccess;
constexpr std::int64_t kChunkWords = std::int64_t(1) << 17;
constexpr const char* kCaller = "ReadRigidBodyGeom";
}  // namespace

// The section lies before the mesh's extra arrays, which its layout places at the open: a read
// ahead stops there, so that a family cut after the open (the states that follow the geometry) is
// not read by a walk of the geometry, and every state before the cut still answers.
template <class P>
RigidBodySection<P>::RigidBodySection(V7plotReaderImpRaw& r, int g)
    : r_(r),
      g_(g),
      next_(GetRigidBodyMotionOffset(r, g) + 4),
      readableEnd_(GeomReadableEnd(r, g)),
      aheadEnd_(std::min(readableEnd_, RA::GeomExtraStart(RA::State(r, RA::State(r, g).init_geom)))) {}

// Grows the window by one read from its end (or restarts it at pos), never past the readable
// members, so that these reads cannot fail where the walk itself would not; it reads ahead only
// within the section's geometry.
template <class P>
bool RigidBodySection<P>::Resident(std::int64_t pos, std::int64_t words) {
    const std::int64_t end = pos + 4 * words;
    std::int64_t windowEnd = windowPos_ + 4 * std::int64_t(window_.size() / P::kBytes);
    if (pos >= windowPos_ && end <= windowEnd) return true;
    if (pos < 0 || end > readableEnd_) return false;
    if (window_.empty() || pos < windowPos_) {
        window_.clear();
        windowPos_ = windowEnd = pos;
    }
    const std::int64_t more = std::max((end - windowEnd) / 4, std::min(kChunkWords, (aheadEnd_ - windowEnd) / 4));
    const std::size_t have = window_.size();
    window_.resize(have + std::size_t(more) * P::kBytes);
    ReadGeom(r_, g_, windowEnd, window_.data() + have, more * P::kBytes, kCaller, "rigid geom data");
    return true;
}

template <class P>
void RigidBodySection<P>::Fetch(std::int64_t pos, std::int64_t words, void* out, const char* array) {
    if (words <= 0) return;
    zqcommon::Claim(static_cast<char*>(out), 0, words * P::kBytes);
    if (Resident(pos, words))
        std::memcpy(out, window_.data() + (pos - windowPos_) / 4 * P::kBytes, std::size_t(words) * P::kBytes);
    else
        ReadGeom(r_, g_, pos, out, words * P::kBytes, kCaller, array);
    ConvertStoredInts<P>(r_, out, words);
}

template <class P>
const RigidBodyHeader& RigidBodySection<P>::Body(int last, const char* array) {
    while (static_cast<int>(bodies_.size()) <= last) {
        typename P::Int h[2] = {0, 0};
        Fetch(next_, 2, h, array);
        RigidBodyHeader b;
        b.part = h[0];
        b.nodes = h[1];
        if (b.nodes < 0 || b.nodes > RA::State(r_, g_).numNodes) ThrowMalformed();
        b.listPos = next_ + 8;
        next_ += 4 * (2 + b.nodes);
        bodies_.push_back(b);
    }
    return bodies_[static_cast<std::size_t>(last)];
}

template <class P>
void RigidBodySection<P>::NodeIds(int k, void* out) {
    const RigidBodyHeader& b = bodies_.at(static_cast<std::size_t>(k));
    Fetch(b.listPos, b.nodes, out, "rigid body geom data");
}

template <class P>
void RigidBodySection<P>::ActiveIds(void* out) {
    Body(RA::NumRigidBodies(r_) - 1, "rigid geom data");
    Fetch(next_ + 4, RA::ActiveNodes(RA::State(r_, g_)), out, "rigid geom data");
}

template class RigidBodySection<SinglePrecision>;
template class RigidBodySection<DoublePrecision>;

}  // namespace zqextract
