#pragma once
// One model written as a 4-byte family and as 8-byte families in each stored layout, read
// through the front class with want-double: the double-precision reader on the 8-byte words,
// the widened chain answer on the 4-byte words.

#include <cstdint>
#include <string>
#include <vector>

#include <zqreader/records.h>
#include <zqreader/v7plotreader.h>

#include "fixtures/answer_probe.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"

namespace zqdouble {

// An 8-byte layout of the same model.
struct WideLayout {
    const char* name;
    bool bigEndian;
    bool halvesExchanged;  // the two 4-byte halves of every word stored the other way round
    bool cray;
    bool intsAsFloats;
};

const std::vector<WideLayout>& WideLayouts();

// The model the tables read: every element class, a trailer with part titles, temperatures,
// velocities and accelerations, element deletion. `configure` may change it further.
zqtest::PlotFamilySpec BaseModel();

// The base model with two DES groups and a CPM section.
zqtest::PlotFamilySpec ParticleModel();

// Writes the model in the given word size (and 8-byte layout) under dir; answers the base path.
std::string WriteFamily(const zqtest::TempDir& dir, const std::string& name, zqtest::PlotFamilySpec spec, int wordBytes,
                        const WideLayout* layout = nullptr);

using zqtest::Answer;
using zqtest::Ask;

}  // namespace zqdouble
