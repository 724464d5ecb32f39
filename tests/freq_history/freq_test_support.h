#pragma once
// Frequency-domain and fatigue families for the item tests: one model with every element class,
// opened by the single-precision reader (4-byte words) or the double-precision one (8-byte words).

#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>
#include <zqreader/records.h>
#include <zqreader/v7plotreader.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/element_family.h"
#include "fixtures/frequency_family.h"
#include "fixtures/item_probe.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "fixtures/request_params.h"

namespace zqfreq {

// Node word w of state ist: the time-word-relative index plus the state.
inline float NodeWord(int ist, std::int64_t w) { return float(1000 * ist + w); }

// The frequency family of the fixtures with node words planted by NodeWord.
inline zqfix::ElementFamilySpec FrequencyModel(int fileType, bool complex) {
    zqfix::ElementFamilySpec s = zqfix::FrequencyFamily(fileType, complex);
    s.nodeWord = NodeWord;
    return s;
}

struct Family : zqtest::RawProbe {
    zqtest::TempDir dir{"freq_history"};

    explicit Family(const zqfix::ElementFamilySpec& spec,
                    const std::function<void(zqtest::PlotFamilySpec&)>& edit = {}) {
        zqtest::PlotFamilySpec p = zqfix::ToPlotFamily(spec);
        if (edit) edit(p);
        Open(p);
    }
    explicit Family(const zqtest::PlotFamilySpec& spec) { Open(spec); }
    // The reader closes its files before the folder goes.
    ~Family() { reader.reset(); }

    void Open(const zqtest::PlotFamilySpec& spec) {
        const std::string base = dir.path() + "/v7plot";
        zqtest::WritePlotFamily(spec, base);
        RawProbe::Open(base, spec.format.wordBytes);
    }
};

// Asks the front class for `n` values of T (want-double when T is 8 bytes); a sentinel past them
// shows an overrun.
template <class T>
std::vector<T> Ask(V7plotReader& r, int type, const V7P_Parameter& p, std::size_t n) {
    std::vector<T> out(n + 1, T(-7));
    r.GetData(static_cast<V7P_DataType>(type), reinterpret_cast<char*>(out.data()), p, sizeof(T) == 8);
    EXPECT_EQ(out[n], T(-7)) << type;
    out.resize(n);
    return out;
}

using zqtest::At;

}  // namespace zqfreq
