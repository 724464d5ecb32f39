// The wide-path constructor of an HDF5 file: a name beyond ASCII reaches the file as UTF-8, and a
// name with no UTF-8 form is refused as a file that cannot be opened.
#include "hdf5_test_util.h"

#include <vector>

#include "fixtures/hdf5_file_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/failure.h"

namespace {

TEST(Hdf5WidePath, NonAsciiNameOpensTheFile) {
    zqtest::TempDir dir("hdf5_wide");
    {
        zqtest::Hdf5FileBuilder b(dir.file("d\xC3\xA9j\xC3\xA0-\xE2\x82\xAC.h5"));
        b.FloatDataset("global", "V7P_CONTROL", std::vector<float>(64, 7.5f));
    }
    const std::string narrow = dir.path();
    const std::wstring wide = std::wstring(narrow.begin(), narrow.end()) + L"/d\u00e9j\u00e0-\u20ac.h5";
    V7plotReader r(wide.c_str(), "v7hdf5");
    std::vector<float> control(64, 0.0f);
    V7P_Parameter p;
    ASSERT_TRUE(r.GetData(V7P_CONTROL, reinterpret_cast<char*>(control.data()), p, false));
    EXPECT_EQ(control, std::vector<float>(64, 7.5f));
}

TEST(Hdf5WidePath, NameWithoutUtf8FormIsRefused) {
    zqtest::TempDir dir("hdf5_wide_bad");
    const std::string narrow = dir.path();
    const std::wstring wide = std::wstring(narrow.begin(), narrow.end()) + L"/" + std::wstring(1, 0x110000) + L".h5";
    EXPECT_TRUE(zqtest::FailsWith([&] { V7plotReader(wide.c_str(), "v7hdf5"); }, 2));
}

}  // namespace
