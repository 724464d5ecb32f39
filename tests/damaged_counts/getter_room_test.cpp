// A count read from a damaged file never sizes a getter's room beyond what the files behind the
// reader can hold. The program records the largest request (largest_allocation.h).

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/converted_archive_builder.h"
#include "fixtures/damaged_count_family.h"
#include "fixtures/ispg_archive_builder.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/request_params.h"
#include "fixtures/temp_dir.h"
#include "fixtures/failure.h"
#include "largest_allocation.h"
#include "platform/fs.h"
#include "v7zqdawriter/writer_harness.h"

namespace {

// A few times the bytes behind the reader (a getter's answer, the reader's temporaries) and the
// fixed pieces the readers read through; never a room sized by a damaged count.
constexpr long long kFewTimes = 16;
constexpr long long kPieces = 1 << 20;

long long FolderBytes(const std::string& dir) {
    long long total = 0;
    for (const std::string& name : zqplatform::ListFilesWithPrefix(dir, ""))
        total += zqplatform::FileSize(dir + "/" + name).value_or(0);
    return total;
}

using zqtest::At;

struct Getter {
    const char* what;
    std::function<void(V7plotReader&)> ask;
};

template <class Result>
std::function<void(V7plotReader&)> Ask(Result (V7plotReader::*getter)(const V7P_Parameter&),
                                       V7P_Parameter p = V7P_Parameter()) {
    return [=](V7plotReader& r) { (r.*getter)(p); };
}

template <class Result>
std::function<void(V7plotReader&)> Ask(Result (V7plotReader::*getter)(V7P_DataType, const V7P_Parameter&),
                                       V7P_DataType type, V7P_Parameter p = V7P_Parameter()) {
    return [=](V7plotReader& r) { (r.*getter)(type, p); };
}

const std::vector<Getter>& PlotGetters() {
    using R = V7plotReader;
    static const std::vector<Getter> getters{
        {"solids", Ask(&R::GetDataSolidArray)},
        {"thick shells", Ask(&R::GetDataTshellArray)},
        {"beams", Ask(&R::GetDataBeamArray)},
        {"shells", Ask(&R::GetDataShellArray)},
        {"sph", Ask(&R::GetDataSphArray)},
        {"node ids", Ask(&R::GetDataIntArray, V7P_NODE_IDS)},
        {"shell ids", Ask(&R::GetDataIntArray, V7P_SHELL_IDS)},
        {"solid ids", Ask(&R::GetDataIntArray, V7P_SOLID_IDS)},
        {"beam ids", Ask(&R::GetDataIntArray, V7P_BEAM_IDS)},
        {"part ids", Ask(&R::GetDataIntArray, V7P_PART_IDS)},
        {"times", Ask(&R::GetDataFloatArray, V7P_TIMES)},
        {"node coordinates", Ask(&R::GetDataVectorArray, V7P_NODE_COORDINATES, At(1))},
        {"shell stress", Ask(&R::GetDataTensorArray, V7P_SHELL_STRESS, At(1, 0))},
        {"solid stress", Ask(&R::GetDataTensorArray, V7P_SOLID_STRESS, At(1, 0))},
        {"beam axial force", Ask(&R::GetDataFloatArray, V7P_BEAM_AXIAL_FORCE, At(1))},
        {"rigid bodies", Ask(&R::GetDataRBodyMotionArray, At(1))},
    };
    return getters;
}

// Every getter of the table on one reader, and no request above a few times the bytes behind
// it. Room the files cannot fill is refused with the reader's code for data its files do not
// hold (the code the request ended in when the room was first allocated), as is a count the
// archive readers find more than their archive holds before any room is sized from it; the
// reader's own refusals of a damaged layout keep theirs. Answers how many rooms were refused.
int AskAll(V7plotReader& reader, const std::vector<Getter>& getters, long long bytes, int code,
           const std::string& what) {
    int refused = 0;
    for (const Getter& g : getters) {
        zqtest::ResetLargestAllocation();
        if (const auto failure = zqtest::FailureOf([&] { g.ask(reader); })) {
            const std::string& text = failure->text;
            if (text.find("bytes of the files behind the reader can hold") != std::string::npos ||
                text.find("counts more than") != std::string::npos) {
                ++refused;
                EXPECT_EQ(failure->code, code) << what << ", " << g.what << ": " << text;
            }
        }
        EXPECT_LE(static_cast<long long>(zqtest::LargestAllocation()), kFewTimes * bytes + kPieces)
            << what << ", " << g.what << ": " << bytes << " bytes behind the reader";
    }
    return refused;
}

TEST(DamagedCounts, PlotFamilyRefusesRoomItsFilesCannotHold) {
    std::vector<int> words{0};
    for (int word : zqtest::DamagedCountWords()) words.push_back(word);
    for (int word : words) {
        zqtest::TempDir dir{"front_alloc"};
        zqtest::PlotFamilySpec spec = zqtest::WriterFamilySpec();
        // Word 0 is the intact family.
        if (word != 0) spec.mesh.controlOverrides[word] = zqtest::kDamagedCount;
        zqtest::WritePlotFamily(spec, dir.file("model_v7plot"));
        V7plotReader reader(dir.file("model_v7plot").c_str(), "v7plot");
        reader.SetMessageLevel(V7P_MESSAGE_NORMAL);
        const int refused = AskAll(reader, PlotGetters(), FolderBytes(dir.path()), 4, "word " + std::to_string(word));
        EXPECT_EQ(refused > 0, word != 0) << word;
    }
}

TEST(DamagedCounts, ConvertedArchiveRefusesRoomItsMembersCannotHold) {
    using R = V7plotReader;
    const std::vector<Getter> getters{
        {"solids", Ask(&R::GetDataSolidArray)},
        {"shells", Ask(&R::GetDataShellArray)},
        {"solid ids", Ask(&R::GetDataIntArray, V7P_SOLID_IDS)},
        {"shell ids", Ask(&R::GetDataIntArray, V7P_SHELL_IDS)},
        {"shell stress", Ask(&R::GetDataTensorArray, V7P_SHELL_STRESS, At(1, 0))},
    };
    for (const char* damaged : {"", "/solid/|nums", "/shell/|nums"}) {
        zqtest::TempDir dir{"front_alloc"};
        zqtest::ConvertedArchiveSpec spec;
        if (*damaged != '\0') spec.overrides[damaged] = zqtest::ItemOverride::Ints({zqtest::kDamagedCount});
        zqtest::WriteConvertedArchive(dir.file("model.zqda"), spec);
        V7plotReader reader(dir.file("model.zqda").c_str(), "v7zqda");
        reader.SetMessageLevel(V7P_MESSAGE_NORMAL);
        const int refused = AskAll(reader, getters, FolderBytes(dir.path()), 10, damaged);
        EXPECT_EQ(refused > 0, *damaged != '\0') << damaged;
    }
}

TEST(DamagedCounts, IspgArchiveRefusesRoomItCannotHold) {
    using R = V7plotReader;
    const std::vector<Getter> getters{
        {"connectivity", Ask(&R::GetDataIntArray, V7P_ISPG_ELEMENT_CONNECTIVITY, At(1))},
        {"element ids", Ask(&R::GetDataIntArray, V7P_ISPG_ELEMENT_USER_ID, At(1))},
        {"element parts", Ask(&R::GetDataIntArray, V7P_ISPG_ELEMENT_PART_ID, At(1))},
        {"node coordinates", Ask(&R::GetDataFloatArray, V7P_ISPG_NODE_COORD, At(1))},
    };
    for (int count : {-1, zqtest::kDamagedCount}) {
        zqtest::TempDir dir{"front_alloc"};
        zqtest::IspgArchiveSpec spec;
        spec.storedElementCount = count;
        zqtest::WriteIspgArchive(dir.file("model.ispg"), spec);
        V7plotReader reader(dir.file("model.ispg").c_str(), "v7ispg");
        reader.SetMessageLevel(V7P_MESSAGE_NORMAL);
        const int refused = AskAll(reader, getters, FolderBytes(dir.path()), 10, std::to_string(count));
        // The three element items; the nodes are intact.
        EXPECT_EQ(refused, count < 0 ? 0 : 3) << count;
    }
}

}  // namespace
