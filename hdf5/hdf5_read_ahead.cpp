#include "hdf5/hdf5_read_ahead.h"

#include "v7plotreader_cxx/core/block_pass.h"
#include "v7plotreader_cxx/core/piece_sink.h"
#include "v7plotreader_cxx/core/request.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>

namespace zqhdf5 {

// A dataset stored as its answer is read: the walk hands its runs of elements, in order, to the
// dataset's slabs.
struct ReadAhead::Slab {
    struct Take {
        Slab* slab;
        void operator()(const char* records, long long first, long long n) const {
            const std::size_t words = slab->recordBytes / sizeof(float);
            // Runs come in order, each once; anything else leaves the item to the writer.
            if (static_cast<std::size_t>(first) * words != slab->dataset.Appended())
                throw std::logic_error("runs out of order");
            slab->dataset.Append(records, static_cast<std::size_t>(n) * words);
        }
    };
    Slab(const AheadAsk& a, ChunkFilter* filter)
        : recordBytes(a.recordBytes),
          elements(a.bytes / a.recordBytes),
          dataset(*a.group, a.name, H5T_NATIVE_FLOAT, a.bytes / sizeof(float),
                  static_cast<long long>(a.bytes / sizeof(float)), filter),
          pieces(static_cast<long long>(a.bytes / a.recordBytes), a.recordBytes, Take{this}) {}
    bool Whole() const { return pieces.covered() == static_cast<long long>(elements); }

    std::size_t recordBytes, elements;
    DatasetInSlabs dataset;
    zqreader::RecordPieces<Take> pieces;
    const zqreader::KeptWalk* walk = nullptr;  // kept for the run, not yet run
    std::exception_ptr failure;
};

ReadAhead::ReadAhead() = default;
ReadAhead::~ReadAhead() = default;

void ReadAhead::Clear() {
    entries_.clear();
}

const ReadAhead::Entry* ReadAhead::Find(V7P_DataType type, const V7P_Parameter& param) const {
    for (const Entry& e : entries_)
        if (e.type == type && e.ist == param.ist && e.ipt == param.ipt && e.ihv == param.ihv) return &e;
    return nullptr;
}

bool ReadAhead::Planned(V7P_DataType type, const V7P_Parameter& param) const { return Find(type, param) != nullptr; }

char* ReadAhead::Kept(V7P_DataType type, const V7P_Parameter& param, std::size_t bytes) {
    const Entry* e = Find(type, param);
    if (e == nullptr || e->slab || !e->filled || e->bytes != bytes || bytes == 0) return nullptr;
    return static_cast<char*>(room_.get()) + e->at;
}

bool ReadAhead::Stored(V7P_DataType type, const V7P_Parameter& param) {
    const Entry* e = Find(type, param);
    if (e == nullptr || !e->slab || !e->filled) return false;
    if (e->slab->failure) std::rethrow_exception(e->slab->failure);
    return true;
}

void ReadAhead::Fill(zqreader::WriterSource& source, const std::vector<AheadAsk>& asks, ChunkFilter* filter) {
    entries_.clear();
    std::size_t total = 0, largestSlab = 0;
    for (const AheadAsk& a : asks) {
        const bool slab = a.group != nullptr && a.bytes != 0 && a.recordBytes != 0 && a.bytes % a.recordBytes == 0;
        entries_.push_back(Entry{a.type, a.param.ist, a.param.ipt, a.param.ihv, total, a.bytes, false, nullptr});
        if (slab) {
            entries_.back().slab = std::make_unique<Slab>(a, filter);
            entries_.back().slab->pieces.UseRoom(pieces_);
            largestSlab = std::max(largestSlab, a.bytes);
            continue;
        }
        // Whole words, so that the next answer starts aligned.
        total += (a.bytes + sizeof(float) - 1) / sizeof(float) * sizeof(float);
    }
    // One room for every batch of the export, grown for a larger one: fresh pages cost a fault
    // each on their first write, more than the walk that fills them.
    if (total > roomBytes_) {
        room_.reset();
        roomBytes_ = 0;
        // A large room is reserved at once for the largest batch: its pages are given only as they
        // are written, and a room grown class by class would be faulted in anew each time. A small
        // one stays as small as it is (a huge page for a few kilobytes costs more than it saves).
        const std::size_t reserve = total >= (std::size_t{2} << 20) ? std::max(total, kWholeBytes) : total;
        try {
            room_ = zqplatform::AllocateLargeRoom(reserve);
            roomBytes_ = reserve;
        } catch (const std::bad_alloc&) {
            total = 0;  // the writer asks every item held whole itself
        }
    }
    char* const base = static_cast<char*>(room_.get());
    // A reader that answers short leaves zeros, as the writer's own buffers do.
    if (total != 0) std::memset(base, 0, total);
    // The buffer of the datasets' requests, which a pick that takes no sink answers in whole (then
    // stored at once, and cleared for the next): zeros that are given pages only as written.
    // Each request its own place in it (a word apart), so that the pass tells their walks apart.
    std::unique_ptr<char, decltype(&std::free)> answers(
        largestSlab != 0 ? static_cast<char*>(std::calloc(1, largestSlab + asks.size() * sizeof(float))) : nullptr,
        &std::free);

    // Whether each request was answered at once, is kept for the walk, or gave nothing.
    enum class State { None, Answered, Kept };
    std::vector<State> state(asks.size(), State::None);
    const auto usable = [&](std::size_t i) {
        if (asks[i].bytes == 0 || asks[i].measure) return false;
        return entries_[i].slab ? answers != nullptr : total != 0;
    };
    zqreader::BlockPass pass;
    const auto ask = [&](std::size_t i, bool run) {
        Slab* const slab = entries_[i].slab.get();
        // The walk's run is the answer of its request, which is written in its buffer.
        pass.Expect(asks[i].bytes, run, slab && !run ? &slab->pieces : nullptr);
        zqreader::Request request(asks[i].param);
        request.pass = &pass;
        char* answer = slab ? answers.get() + i * sizeof(float) : base + entries_[i].at;
        const std::size_t kept = pass.KeptCount();
        if (!source.GetData(asks[i].type, answer, request)) return;
        if (!slab) {
            state[i] = pass.Unfilled(answer) ? State::Kept : State::Answered;
            return;
        }
        if (!run && pass.KeptCount() == kept + 1) {
            // Kept: it is the walk's, unless it would write the answer buffer the datasets share.
            if (pass.Kept().back()->ToSink()) {
                slab->walk = pass.Kept().back().get();
                state[i] = State::Kept;
            } else {
                pass.Kept().pop_back();
            }
            return;
        }
        if (slab->Whole()) {
            state[i] = State::Answered;
        } else if (!slab->pieces.Taken()) {
            // Answered whole in the buffer.
            try {
                slab->dataset.Append(answer, asks[i].bytes / sizeof(float));
            } catch (...) {
                slab->failure = std::current_exception();
            }
            std::memset(answer, 0, asks[i].bytes);
            state[i] = State::Answered;
        }
    };
    // A request refused or failed leaves only its own answer to the writer; a walk cut short
    // leaves the answers it took from the pass part filled, and none of them is taken (those it
    // had not taken are still the pass's, for a later walk).
    const auto walkFailed = [&] {
        for (std::size_t i = 0; i < asks.size(); ++i) {
            if (state[i] != State::Kept) continue;
            const Slab* slab = entries_[i].slab.get();
            if (slab ? slab->pieces.Taken() : !pass.Unfilled(base + entries_[i].at)) state[i] = State::None;
        }
    };
    // The walk's requests: every one but the measures, the last marked to run. The run's own
    // answer is written whole, so the smallest of those stored as read is asked last.
    std::size_t last = asks.size();
    for (std::size_t i = 0; i < asks.size(); ++i) {
        if (!usable(i)) continue;
        if (last == asks.size() || (entries_[i].slab && (!entries_[last].slab || asks[i].bytes < asks[last].bytes)))
            last = i;
    }
    for (std::size_t i = 0; i < asks.size(); ++i) {
        if (!usable(i) || i == last) continue;
        try {
            ask(i, false);
        } catch (const std::exception&) {
        }
    }
    if (last != asks.size()) {
        try {
            ask(last, true);
        } catch (const std::exception&) {
            walkFailed();
        }
    }
    // The last request may have been answered at once (not a streamed pick): the last one kept
    // then walks the block for every kept one (its own kept walk given up first, so that its
    // dataset is handed each run once).
    const auto unrun = [&](std::size_t i) {
        const Slab* slab = entries_[i].slab.get();
        return state[i] == State::Kept && (slab ? !slab->pieces.Taken() : pass.Unfilled(base + entries_[i].at));
    };
    for (std::size_t i = asks.size(); i-- > 0;) {
        if (!usable(i) || !unrun(i)) continue;
        if (Slab* slab = entries_[i].slab.get()) {
            auto& kept = pass.Kept();
            kept.erase(std::remove_if(kept.begin(), kept.end(), [&](const auto& k) { return k.get() == slab->walk; }),
                       kept.end());
            slab->walk = nullptr;
            state[i] = State::None;
        }
        try {
            ask(i, true);
        } catch (const std::exception&) {
            walkFailed();
        }
        break;
    }
    bool measures = false;
    for (std::size_t i = 0; i < asks.size(); ++i) {
        measures = measures || asks[i].measure;
        Entry& e = entries_[i];
        if (Slab* slab = e.slab.get()) {
            if (state[i] == State::Kept && slab->Whole()) state[i] = State::Answered;
            if (state[i] == State::Answered && !slab->failure) {
                try {
                    slab->pieces.Rethrow();
                    slab->dataset.Finish();
                } catch (...) {
                    slab->failure = std::current_exception();
                }
            }
            e.filled = state[i] == State::Answered;
            if (!e.filled) slab->dataset.Abandon();
            continue;
        }
        e.filled = state[i] == State::Answered || (state[i] == State::Kept && !pass.Unfilled(base + e.at));
        if (e.filled) pass.Holds(asks[i].type, asks[i].param, base + e.at, asks[i].bytes);
    }
    // Each measure answered here is complete or left to the writer, which asks it again and meets
    // its refusal or failure itself.
    if (measures && total != 0) {
        pass.Expect(0, false);
        for (std::size_t i = 0; i < asks.size(); ++i) {
            if (!asks[i].measure || asks[i].bytes == 0) continue;
            zqreader::Request request(asks[i].param);
            request.pass = &pass;
            try {
                entries_[i].filled = source.GetData(asks[i].type, base + entries_[i].at, request);
            } catch (const std::exception&) {
            }
        }
    }
    pass.Clear();
}

}  // namespace zqhdf5
