#pragma once
// Families of every kind the builders make, opened through the front class, and the requests an
// item may need before it answers at all: for the sweeps that ask every data type of each.

#include <memory>
#include <string>
#include <vector>

#include <zqreader/records.h>
#include <zqreader/v7plotreader.h>

#include "fixtures/temp_dir.h"

namespace zqchaintest {

// Requests an item may need before it answers at all; the first that answers is the base.
std::vector<V7P_Parameter> Bases();

struct Family {
    std::string label;
    std::unique_ptr<V7plotReader> reader;
    int states;
    bool adaptive;
    // The archive reader takes the state alone: it refuses (code 10) a request naming another field.
    bool stateOnly = false;
    // The base file of a plot family (empty for the archive).
    std::string path;
};

// The families, written into `dir`: plot families of every kind, and one ISPG archive (labelled
// "ispg", the one with stateOnly).
std::vector<Family> Families(const zqtest::TempDir& dir);

}  // namespace zqchaintest
