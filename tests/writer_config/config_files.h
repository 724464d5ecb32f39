#pragma once

// Writes configuration texts into a temporary folder for the writer configuration tests.

#include <fstream>
#include <string>

#include "fixtures/temp_dir.h"
#include "fixtures/failure.h"

namespace zqtest {

class ConfigFiles {
public:
    std::string Write(const std::string& text) {
        const std::string path = dir_.file("config" + std::to_string(count_++));
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string Missing() const { return dir_.file("absent.json"); }

private:
    TempDir dir_{"zq_writer_config"};
    int count_ = 0;
};

// One set of files per test program.
inline ConfigFiles& Files() {
    static ConfigFiles files;
    return files;
}

}  // namespace zqtest
