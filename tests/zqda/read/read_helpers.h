#pragma once
// Small helpers shared by the archive reading tests.

#include <cstdint>
#include <string>
#include <vector>

#include <zqreader/zqda.h>

namespace zqreadtest {

// Opens an archive for reading and closes it at the end of the scope.
class Reader {
public:
    explicit Reader(const std::string& path, int mode = ZQDA_READONLY) : h_(zqda_open(path.c_str(), mode)) {}
    explicit Reader(int handle) : h_(handle) {}
    ~Reader() {
        if (h_ >= 0) zqda_close(h_);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    int h() const { return h_; }

    template <class T>
    std::vector<T> Read(const std::string& name, int typeId, std::size_t offset = 0, std::size_t count = 1000) {
        std::vector<T> out(count);
        const long long n = zqda_read(h_, typeId, name.c_str(), offset, count, out.data());
        out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        return out;
    }
    std::pair<int, std::size_t> Query(const std::string& name) const {
        int t = 0;
        std::size_t n = 0;
        zqda_query(h_, name.c_str(), &t, &n);
        return {t, n};
    }

private:
    int h_;
};

inline int Err() { return *_zqda_errno(); }
inline void ClearErr() { *_zqda_errno() = 0; }

}  // namespace zqreadtest
