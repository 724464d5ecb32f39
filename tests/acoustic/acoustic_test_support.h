#pragma once
// An acoustic or eigenvector family written by the builder and opened by the raw reader of its
// word size (the double-precision reader for 8-byte words).

#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>
#include <zqreader/records.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/acoustic_family_builder.h"
#include "fixtures/item_probe.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "fixtures/request_params.h"

namespace zqacoustic {

struct Family : zqtest::RawProbe {
    zqtest::TempDir dir{"acoustic"};

    explicit Family(const zqfix::AcousticFamilySpec& spec) {
        Open(zqfix::WriteAcousticFamily(dir.path(), "v7plot", spec), spec.format.wordBytes);
    }
    // The reader closes its files before the folder goes.
    ~Family() { reader.reset(); }
};

using zqtest::At;

}  // namespace zqacoustic
