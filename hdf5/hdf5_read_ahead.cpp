#include "hdf5/hdf5_read_ahead.h"

#include "v7plotreader_cxx/core/block_pass.h"
#include "v7plotreader_cxx/core/request.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

namespace zqhdf5 {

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
    if (e == nullptr || !e->filled || e->bytes != bytes || bytes == 0) return nullptr;
    return static_cast<char*>(room_.get()) + e->at;
}

void ReadAhead::Fill(zqreader::WriterSource& source, const std::vector<AheadAsk>& asks) {
    entries_.clear();
    std::size_t total = 0;
    for (const AheadAsk& a : asks) {
        // Whole words, so that the next answer starts aligned.
        const std::size_t room = (a.bytes + sizeof(float) - 1) / sizeof(float) * sizeof(float);
        entries_.push_back(Entry{a.type, a.param.ist, a.param.ipt, a.param.ihv, total, a.bytes, false});
        total += room;
    }
    if (total == 0) return;
    // One room for every batch of the export, grown for a larger one: fresh pages cost a fault
    // each on their first write, more than the walk that fills them.
    if (total > roomBytes_) {
        room_.reset();
        roomBytes_ = 0;
        // A large room is reserved at once for the largest batch: its pages are given only as they
        // are written, and a room grown class by class would be faulted in anew each time. A small
        // one stays as small as it is (a huge page for a few kilobytes costs more than it saves).
        const std::size_t reserve = total >= (std::size_t{2} << 20) ? std::max(total, kBatchBytes) : total;
        try {
            room_ = zqplatform::AllocateLargeRoom(reserve);
        } catch (const std::bad_alloc&) {
            return;  // the writer asks every item itself
        }
        roomBytes_ = reserve;
    }
    char* const base = static_cast<char*>(room_.get());
    // A reader that answers short leaves zeros, as the writer's own buffers do.
    std::memset(base, 0, total);

    // Whether each request was answered at once, is kept for the walk, or gave nothing.
    enum class State { None, Answered, Kept };
    std::vector<State> state(asks.size(), State::None);
    zqreader::BlockPass pass;
    const auto ask = [&](std::size_t i, bool run) {
        pass.Expect(asks[i].bytes, run);
        zqreader::Request request(asks[i].param);
        request.pass = &pass;
        char* answer = base + entries_[i].at;
        if (!source.GetData(asks[i].type, answer, request)) return false;
        state[i] = pass.Unfilled(answer) ? State::Kept : State::Answered;
        return true;
    };
    // A request refused or failed leaves only its own answer to the writer; a walk cut short
    // leaves the answers it took from the pass part filled, and none of them is taken (those it
    // had not taken are still the pass's, for a later walk).
    const auto walkFailed = [&] {
        for (std::size_t i = 0; i < asks.size(); ++i)
            if (state[i] == State::Kept && !pass.Unfilled(base + entries_[i].at)) state[i] = State::None;
    };
    // The walk's requests: every one but the measures, the last of them marked to run.
    std::size_t last = asks.size();
    for (std::size_t i = 0; i < asks.size(); ++i)
        if (!asks[i].measure) last = i;
    for (std::size_t i = 0; i < asks.size(); ++i) {
        if (asks[i].bytes == 0 || asks[i].measure) continue;
        const bool run = i == last;
        try {
            ask(i, run);
        } catch (const std::exception&) {
            if (run) walkFailed();
        }
    }
    // The last request may have been answered at once (not a streamed pick): the last one kept
    // then walks the block for every kept one.
    for (std::size_t i = asks.size(); i-- > 0;) {
        if (asks[i].measure || state[i] != State::Kept || !pass.Unfilled(base + entries_[i].at)) continue;
        try {
            ask(i, true);
        } catch (const std::exception&) {
            walkFailed();
        }
        break;
    }
    bool measures = false;
    for (std::size_t i = 0; i < asks.size(); ++i) {
        entries_[i].filled = state[i] == State::Answered ||
                             (state[i] == State::Kept && !pass.Unfilled(base + entries_[i].at));
        if (entries_[i].filled) pass.Holds(asks[i].type, asks[i].param, base + entries_[i].at, asks[i].bytes);
        measures = measures || asks[i].measure;
    }
    // Each measure answered here is complete or left to the writer, which asks it again and meets
    // its refusal or failure itself.
    if (measures) {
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
