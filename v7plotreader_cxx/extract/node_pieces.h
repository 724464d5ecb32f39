// A node item's block handed to the consumer a request brings, a piece at a time: of a part's
// request only the stretches that hold its nodes (element_selection.h, the nodes standing for the
// elements). The stored node vectors and the initial coordinates read their blocks so; an item
// derived from two of them (coordinates from displacements, displacements from coordinates) reads
// the stretches of both, adding the second's piece to the first's in the consumer's room.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "v7plotreader_cxx/extract/item_support.h"
#include "v7plotreader_cxx/extract/precision.h"

namespace zqextract {

// Hands the selected runs of `nodes` records of `rec` bytes to `sink` a piece of about 256 KB at a
// time: fill(first, n, room) writes records [first, first + n) into the sink's room for them.
template <class Fill>
void ForEachNodePiece(PieceSink& sink, const zqreader::ElementSelection& selection, std::int64_t nodes, std::size_t rec,
                      Fill fill) {
    constexpr std::int64_t kPieceBytes = 256 << 10;  // fits the nearest cache beside its widened copy
    const std::int64_t perPiece = std::max<std::int64_t>(1, kPieceBytes / static_cast<std::int64_t>(rec));
    for (const auto& run : selection.runs) {
        const std::int64_t end = std::min<std::int64_t>(run.second + 1, nodes);
        for (std::int64_t first = std::max<std::int64_t>(run.first, 0); first < end; first += perPiece) {
            const std::int64_t n = std::min(perPiece, end - first);
            fill(first, n, sink.Place(first, n));
            sink.Done(first, n);
        }
    }
}

// Hands a whole block of `nodes` records of `rec` bytes at `pos` of state `ist` (of its mesh's
// files where `mesh`), the answer of `request`, to the sink the request brings, each piece read
// straight into the sink's room by read(at, room, values) while that room is in cache. False (and
// the sink left untaken) when there is none or the block crosses members, which the read layer
// joins only in a read of the whole block (a part then meets the whole block's checks).
template <class Read>
bool ReadNodesIntoSink(V7plotReaderImpRaw& r, int ist, std::int64_t pos, bool mesh, const Request& request,
                       std::int64_t nodes, std::size_t rec, Read read) {
    const std::int64_t storedBytes = 12 * nodes;     // in the 4-byte-word view of the read layer
    PieceSink* sink = nodes > 0 ? request.SinkFor(nodes, rec) : nullptr;
    if (!sink || RawAccess::BytesInMember(r, ist, pos, mesh) < storedBytes) return false;
    const zqreader::ElementSelection* selection = request.SelectionFor(nodes);
    const zqreader::ElementSelection all{nodes, {{0, nodes - 1}}};
    ForEachNodePiece(*sink, selection ? *selection : all, nodes, rec, [&](std::int64_t first, std::int64_t n, void* room) {
        // The consumer's room is its own wherever it lies (a run's place in the answer is no block
        // of its own): the answer's checks are not its.
        const zqcommon::OutputScope own(nullptr);
        read(pos + 12 * first, room, 3 * n);
    });
    return true;
}

// values[i] += sign * other[i], value by value in T, on unaligned bytes: the one arithmetic of a
// derived node vector, whole or a piece at a time.
template <class T>
void AddInPlace(void* out, const T* other, std::int64_t values, T sign) {
    auto* bytes = static_cast<unsigned char*>(out);
    for (std::int64_t i = 0; i < values; ++i) {
        T v;
        std::memcpy(&v, bytes + sizeof(T) * i, sizeof(T));
        v = v + sign * other[i];
        std::memcpy(bytes + sizeof(T) * i, &v, sizeof(T));
    }
}

// Passes each piece of a derived node vector on to the request's own sink, with the same nodes'
// values of a second block added (sign +1) or subtracted (-1) in its room first:
// addend(first, n, values) answers the 3 * n values of nodes [first, first + n). The arithmetic is
// the whole model's (AddInPlace).
template <class T, class Addend>
class AddingNodeSink final : public PieceSink {
public:
    AddingNodeSink(PieceSink& next, T sign, Addend addend)
        : PieceSink(next.bytes(), next.elementBytes()), next_(next), sign_(sign), addend_(std::move(addend)) {}

    void* Place(long long first, long long n) override {
        taken_ = true;
        room_ = next_.Place(first, n);
        return room_;
    }
    void Done(long long first, long long n) override {
        // The second block in chunks of a stretch at most: a long run's piece takes no room of its size.
        const long long most = std::max<long long>(1, kChunkBytes / static_cast<long long>(3 * sizeof(T)));
        for (long long at = 0; at < n; at += most) {
            const long long m = std::min(most, n - at);
            if (static_cast<long long>(other_.size()) < 3 * m) other_.resize(static_cast<std::size_t>(3 * m));
            addend_(first + at, m, other_.data());
            AddInPlace<T>(static_cast<unsigned char*>(room_) + 3 * sizeof(T) * static_cast<std::size_t>(at),
                          other_.data(), 3 * m, sign_);
        }
        next_.Done(first, n);
    }
    // Whether the pick handed any piece over (one that reads the block whole writes its buffer).
    bool Taken() const { return taken_; }

private:
    static constexpr long long kChunkBytes = 64 << 10;

    PieceSink& next_;
    T sign_;
    Addend addend_;
    void* room_ = nullptr;
    std::vector<T> other_;
    bool taken_ = false;
};

// Passes each piece of a node vector of 4-byte values on to the request's own sink of 8-byte
// records, widened in place first: the piece is read into the first half of its room in the next
// sink and widened from the last value to the first (WidenFloatsInPlace, the whole model's
// widening), so that a part's `_DOUBLE` item reads the stretches its single-precision twin reads.
class WideningNodeSink final : public PieceSink {
public:
    explicit WideningNodeSink(PieceSink& next) : PieceSink(next.bytes() / 2, next.elementBytes() / 2), next_(next) {}

    void* Place(long long first, long long n) override {
        taken_ = true;
        room_ = next_.Place(first, n);
        return room_;
    }
    void Done(long long first, long long n) override {
        {
            // The room is the next sink's own: the answer's checks are not its.
            const zqcommon::OutputScope own(nullptr);
            WidenFloatsInPlace(room_, static_cast<std::size_t>(3 * n));
        }
        next_.Done(first, n);
    }
    // Whether the pick handed any piece over (one that reads the block whole writes its buffer).
    bool Taken() const { return taken_; }

private:
    PieceSink& next_;
    void* room_ = nullptr;
    bool taken_ = false;
};

}  // namespace zqextract
