#pragma once

// One builder-made plot family, its converted archive and its HDF5 export, opened as a host opens
// them: the three readers of one model side by side.

#include <zqreader/v7plotreader.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"

namespace fronthost {

// A mesh of every class the conversions write, several parts per class, user ids.
inline zqtest::PlotFamilySpec FamilyWithIds() {
    zqtest::PlotFamilySpec spec;
    zqtest::MeshModel& m = spec.mesh;
    m.numNodes = 30;
    m.numSolids = 6;
    m.numSolidMats = 2;
    m.numTshells = 0;
    m.numTshellMats = 0;
    m.numBeams = 4;
    m.numBeamMats = 2;
    m.numShells = 7;
    m.numShellMats = 3;
    m.shellWords = 31;
    m.numStates = 4;
    m.partsRunOnAcrossClasses = true;
    m.userNumbers = zqtest::UserNumberSection(m);
    m.numGlobals = 6 + 7 * (m.numSolidMats + m.numTshellMats + m.numBeamMats + m.numShellMats);
    return spec;
}

struct ThreeReaders {
    zqtest::TempDir dir{"front_host"};
    std::string plotPath = dir.file("model_v7plot");
    std::string archivePath = dir.file("model.zqda");
    std::string hdf5Path = dir.file("model.h5");
    std::unique_ptr<V7plotReader> plot, zqda, hdf5;

    explicit ThreeReaders(const zqtest::PlotFamilySpec& spec = FamilyWithIds()) {
        zqtest::WritePlotFamily(spec, plotPath);
        plot = std::make_unique<V7plotReader>(plotPath.c_str(), "v7plot");
        // No configuration file: everything is converted.
        plot->WriteZqdaFile(archivePath.c_str(), dir.file("none.json").c_str());
        plot->WriteHdf5File(hdf5Path.c_str(), false, false, 0.0f);
        zqda = std::make_unique<V7plotReader>(archivePath.c_str(), "v7zqda");
        hdf5 = std::make_unique<V7plotReader>(hdf5Path.c_str(), "v7hdf5");
    }
};

}  // namespace fronthost
