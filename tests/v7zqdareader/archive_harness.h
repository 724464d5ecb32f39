#pragma once
// Shared set-up of the converted-archive reader tests: a fixture archive and typed requests
// through the front class.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/tool.h>
#include <zqreader/v7plotreader.h>

#include "fixtures/converted_archive_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/request_params.h"
#include "fixtures/failure.h"

namespace zqdareadertest {

struct Archive {
    explicit Archive(const zqtest::ConvertedArchiveSpec& s = zqtest::ConvertedArchiveSpec()) : spec(s) {
        zqtest::WriteConvertedArchive(path, spec);
        reader = std::make_unique<V7plotReader>(path.c_str(), "v7zqda");
    }
    zqtest::ConvertedArchiveSpec spec;
    zqtest::TempDir dir{"zqda_reader"};
    std::string path = dir.file("model.out");
    std::unique_ptr<V7plotReader> reader;

    template <class T>
    std::vector<T> Get(V7P_DataType type, const V7P_Parameter& param, std::size_t count, T fill = T()) {
        std::vector<T> out(count + 1, fill);  // one guard element past the answer
        EXPECT_TRUE(reader->GetData(type, reinterpret_cast<char*>(out.data()), param, false));
        EXPECT_EQ(std::memcmp(&out[count], &fill, sizeof(T)), 0) << "wrote past the answer for type " << type;
        out.resize(count);
        return out;
    }
    int Int(V7P_DataType type, const V7P_Parameter& param = V7P_Parameter()) {
        return Get<int>(type, param, 1, -77)[0];
    }
    // Refused for the part it names, as the plot family refuses it: code 2, "<item> by part failed:
    // " and `why`, on its data (the buffer untouched) and on its length alike.
    testing::AssertionResult RefusesPart(V7P_DataType type, const V7P_Parameter& param, const std::string& why) {
        const std::string text = V7plotReaderTool().GetTypeName(type) + " by part failed: " + why;
        std::vector<char> out(256, 'u');
        testing::AssertionResult data = zqtest::FailsWith<V7plotException, ZQDAWriterException>(
            [&] { reader->GetData(type, out.data(), param, false); }, 2, text);
        if (!data) return data << " (data of type " << type << ")";
        if (out != std::vector<char>(256, 'u')) return testing::AssertionFailure() << "type " << type << " wrote";
        testing::AssertionResult length = zqtest::FailsWith<V7plotException, ZQDAWriterException>(
            [&] { reader->GetDataLength(type, param); }, 2, text);
        if (!length) return length << " (length of type " << type << ")";
        return testing::AssertionSuccess();
    }
};

using zqtest::At;

// One request of a table of requests, and its parameter with a component.
struct Request {
    V7P_DataType type;
    V7P_Parameter param;
};

inline std::string Describe(const Request& r) {
    return "type " + std::to_string(r.type) + " ist " + std::to_string(r.param.ist) + " ipt " +
           std::to_string(r.param.ipt) + " ipart " + std::to_string(r.param.ipart) + " icomp " +
           std::to_string(r.param.icomp);
}

// One default fixture archive for the tests that only read it.
inline Archive& Shared() {
    static Archive archive;
    return archive;
}

inline std::vector<float> Flat(const std::vector<V7P_Vector>& v) {
    std::vector<float> out;
    for (const V7P_Vector& x : v) out.insert(out.end(), x.components, x.components + 3);
    return out;
}

}  // namespace zqdareadertest
