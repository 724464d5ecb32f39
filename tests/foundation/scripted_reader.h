/*
 * Implements the reader interface from tables keyed by type number, so that a test needs no result
 * files. GetData and GetDataLength both log the request first, then run fail, then look up the
 * answer, so a request that throws is still on record.
 */
#pragma once

// A reader whose answers a test plants, recording every request it receives.

#include <zqreader/readerimp.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <vector>

namespace zqtest {

template <class T>
std::vector<char> BytesOf(std::initializer_list<T> values) {
    std::vector<char> bytes(values.size() * sizeof(T));
    // An empty list gives an empty vector, whose data() may be null, so memcpy is skipped.
    if (values.size() != 0) std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

struct ScriptedReader : V7plotReaderImp {
    // With ok false the bytes are still written, which shows whether a caller wrongly uses them.
    struct Answer {
        bool ok = true;
        std::vector<char> bytes;
    };
    struct Call {
        int type;
        V7P_Parameter param;
        bool nullBuffer;
    };

    std::map<int, Answer> answers;       // written by GetData; absent types answer false
    std::map<int, long long> lengths;    // answered by GetDataLength; absent types answer 0
    std::function<void(V7P_DataType)> fail;  // throws whatever a test plants
    std::vector<Call> calls;
    std::vector<int> lengthCalls;
    int closes = 0;
    int cacheStarts = 0;
    int cacheStops = 0;
    // Counts destructions from outside the reader, so the int must outlive it.
    int* deaths = nullptr;

    ~ScriptedReader() override {
        if (deaths != nullptr) ++*deaths;
    }

    bool GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool) override {
        calls.push_back({type, param, buf == nullptr});
        if (fail) fail(type);
        const auto found = answers.find(type);
        if (found == answers.end()) return false;
        // The whole planted answer is copied with no check of the room, so the caller's buffer
        // must hold it.
        if (buf != nullptr && !found->second.bytes.empty())
            std::memcpy(buf, found->second.bytes.data(), found->second.bytes.size());
        return found->second.ok;
    }

    long long GetDataLength(V7P_DataType type, const V7P_Parameter&) override {
        lengthCalls.push_back(type);
        if (fail) fail(type);
        const auto found = lengths.find(type);
        return found == lengths.end() ? 0 : found->second;
    }

    void Close() override { ++closes; }
    void CacheByPartRawData() override { ++cacheStarts; }
    void StopCacheByPartRawData() override { ++cacheStops; }

    // Looks at GetData requests only; length requests are in lengthCalls.
    bool Asked(int type) const {
        for (const Call& c : calls)
            if (c.type == type) return true;
        return false;
    }
};

}  // namespace zqtest
