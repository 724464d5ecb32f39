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

// Runs `body` and returns the message of the ZQDAWriterException it throws, checking code 10;
// "<no exception>" when it throws nothing.
template <class F>
std::string WriterError(F&& body) {
    const auto f = zqtest::FailureOf<ZQDAWriterException>(std::forward<F>(body));
    if (!f) return "<no exception>";
    if (f->code != 10) return "<code " + std::to_string(f->code) + ">";
    return f->text;
}

}  // namespace zqtest
