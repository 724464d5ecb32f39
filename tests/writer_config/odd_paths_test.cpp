// A configuration path that never ends (a device), blocks (a FIFO) or holds more than any
// configuration is refused promptly by each of the three readers, before it is read; the
// conversion that names it writes nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <zqreader/exceptions.h>
#include <zqreader/writer_config.h>

#include "config_files.h"
#include "fixtures/child_process.h"
#include "fixtures/temp_dir.h"
#include "fixtures/failure.h"
#include "v7zqdawriter_cxx/config_file.h"

namespace {

// Each reader of a configuration at a path.
const std::function<void(const std::string&)> kReaders[] = {
    [](const std::string& path) { ZQDASimpleJsonWriterConfig config(path); },
    [](const std::string& path) { ZQDAWriterJsonConfig config(path); },
    [](const std::string& path) { ZQDAWriterConfig config(path); },
};

// Runs in a child that the alarm ends after 20 s: a reader that blocks or reads without end fails
// the test instead of hanging it. 0 when the refusal names `expected` (an exception of another
// kind ends the child with the runner's own status).
int RefusedPromptly(const std::function<void()>& body, const std::string& expected) {
    const zqtest::ChildEnd end = zqtest::RunInChild([&] {
        alarm(20);
        const auto f = zqtest::FailureOf<ZQDAWriterException>(body);
        if (!f) return 1;
        return f->code == 10 && f->text.find(expected) != std::string::npos ? 0 : 2;
    });
    return end.exited ? end.status : 100 + end.status;
}

TEST(ConfigurationPaths, OddFilesAreRefusedPromptly) {
    zqtest::TempDir dir("config_odd");
    const std::string fifo = dir.file("fifo.json");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string large = dir.file("large.json");
    {
        std::ofstream out(large, std::ios::binary);
        out << "{\"state_on\": \"all\"";
        out << std::string(kLargestConfiguration, ' ') << "}";
    }
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/zero", "is not a regular file"},
        {fifo, "is not a regular file"},
        {dir.path(), "is not a regular file"},
        {large, "is larger than any configuration (8 MiB)"},
    };
    for (const auto& c : cases) {
        for (std::size_t r = 0; r < std::size(kReaders); ++r) {
            SCOPED_TRACE(c.first + ", reader " + std::to_string(r));
            EXPECT_EQ(RefusedPromptly([&] { kReaders[r](c.first); }, c.second), 0);
        }
    }
}

TEST(ConfigurationPaths, AConfigurationAtTheBoundIsRead) {
    std::string text = "{\"state_on\": \"all\"}";
    text.resize(kLargestConfiguration, ' ');
    const std::string path = zqtest::Files().Write(text);
    ZQDASimpleJsonWriterConfig config(path);
    EXPECT_TRUE(config.GetStateConfig(0));
}

}  // namespace
