#pragma once

// One builder-made plot family, its converted archive and its HDF5 export, opened as a host opens
// them: the three readers of one model side by side.

#include <zqreader/v7plotreader.h>

#include <memory>
#include <string>

#include "fixtures/plot_family_builder.h"
#include "fixtures/request_params.h"
#include "fixtures/temp_dir.h"
#include "v7zqdawriter/writer_harness.h"

namespace fronthost {

// A request of state `ist` and integration point `ipt`.
using zqtest::At;

struct ThreeReaders {
    zqtest::TempDir dir{"front_host"};
    std::string plotPath = dir.file("model_v7plot");
    std::string archivePath = dir.file("model.zqda");
    std::string hdf5Path = dir.file("model.h5");
    std::unique_ptr<V7plotReader> plot, zqda, hdf5;

    explicit ThreeReaders(const zqtest::PlotFamilySpec& spec = zqtest::WriterFamilySpec()) {
        zqtest::WritePlotFamily(spec, plotPath);
        plot = std::make_unique<V7plotReader>(plotPath.c_str(), "v7plot");
        // No configuration file: everything is converted.
        plot->WriteZqdaFile(archivePath.c_str(), "");
        plot->WriteHdf5File(hdf5Path.c_str(), false, false, 0.0f);
        zqda = std::make_unique<V7plotReader>(archivePath.c_str(), "v7zqda");
        hdf5 = std::make_unique<V7plotReader>(hdf5Path.c_str(), "v7hdf5");
    }
};

}  // namespace fronthost
