// Opens generated plot families and asks items of the single-precision reader.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>
#include <zqreader/records.h>

#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/extract/item_table.h"
#include "fixtures/request_params.h"
#include "fixtures/failure.h"

namespace extract_test {

// A family written into its own temporary folder and opened.
class Family {
public:
    explicit Family(const zqtest::PlotFamilySpec& spec, const std::string& name = "run_v7plot")
        : spec_(spec), base_(dir_.file(name)) {
        zqtest::WritePlotFamily(spec_, base_);
        reader_ = std::make_unique<V7plotReaderImpRaw>(base_, zqextract::PlotItems());
    }
    V7plotReaderImpRaw& reader() { return *reader_; }
    const zqtest::PlotFamilySpec& spec() const { return spec_; }
    const zqtest::MeshModel& mesh() const { return spec_.mesh; }
    const zqtest::TempDir& dir() const { return dir_; }
    const std::string& base() const { return base_; }

    // `count` values of T answered by `type`; the buffer starts filled with `fill`.
    template <class T>
    std::vector<T> Get(int type, const V7P_Parameter& p, std::size_t count, T fill = T()) {
        std::vector<T> out(count, fill);
        reader_->GetData(static_cast<V7P_DataType>(type), reinterpret_cast<char*>(out.data()), p, false);
        return out;
    }
    int Int(int type, const V7P_Parameter& p = V7P_Parameter()) { return Get<std::int32_t>(type, p, 1)[0]; }
    int Flag(int type, const V7P_Parameter& p = V7P_Parameter()) { return Get<char>(type, p, 1)[0]; }

private:
    zqtest::TempDir dir_{"extract"};
    zqtest::PlotFamilySpec spec_;
    std::string base_;
    std::unique_ptr<V7plotReaderImpRaw> reader_;
};

using zqtest::At;

// One request into a scratch buffer, for zqtest::FailsWith.
inline auto Asking(V7plotReaderImpRaw& r, int type, const V7P_Parameter& p) {
    return [&r, type, p] {
        std::vector<char> buf(1 << 16);
        r.GetData(static_cast<V7P_DataType>(type), buf.data(), p, false);
    };
}

// Planted value of word w (>= 1) of state s of the first mesh.
inline float Word(int s, std::int64_t w) { return zqtest::StateValue(0, s, w); }

// A small model with nodes only, so that node tests read just what they plant.
inline zqtest::PlotFamilySpec NodeSpec(int nodes = 12, int states = 3) {
    zqtest::PlotFamilySpec spec;
    zqtest::MeshModel& m = spec.mesh;
    m.numNodes = nodes;
    m.numStates = states;
    return spec;
}

}  // namespace extract_test
