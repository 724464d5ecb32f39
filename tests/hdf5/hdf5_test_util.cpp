#include "hdf5_test_util.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace hdf5_test {

std::shared_ptr<zqtest::ScriptedReader> OneItemModel(int values) {
    auto r = std::make_shared<zqtest::ScriptedReader>();
    r->answers[V7P_NUM_STATES] = {true, zqtest::BytesOf<int>({1})};
    r->answers[V7P_NEW_GEOM_STATE] = {true, zqtest::BytesOf<int>({0})};
    r->answers[V7P_HAS_NODE_TEMPERATURE_DIVIDE_TIME] = {true, zqtest::BytesOf<char>({1})};
    std::vector<char> bytes(4 * static_cast<std::size_t>(values));
    for (int i = 0; i < values; ++i) {
        const float v = static_cast<float>(i);
        std::memcpy(bytes.data() + 4 * i, &v, 4);
    }
    r->answers[V7P_NODE_TEMPERATURE_DIVIDE_TIME] = {true, bytes};
    r->lengths[V7P_NODE_TEMPERATURE_DIVIDE_TIME] = values;
    return r;
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Run(const std::string& command, std::string* output) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    char chunk[4096];
    std::size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        if (output != nullptr) output->append(chunk, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace hdf5_test
