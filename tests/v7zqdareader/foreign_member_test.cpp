// A converted archive one of whose members was replaced by the member of the same number of
// another converted family: refused with code 10 at every position, never read as one archive.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/v7zqdareader/archive_harness.h"
#include "tests/v7zqdawriter/writer_harness.h"
#include "v7zqdawriter_cxx/zqda_writer_imp.h"

using namespace zqdareadertest;
namespace fs = std::filesystem;

namespace {

// A family converted with a member per state.
void ConvertByState(zqtest::ConvertedFamily& f) {
    f.Config(zqtest::AllOnConfig());
    // A fatal assertion needs a void function and ends only this helper, not the test that called
    // it.
    ASSERT_TRUE(zqtest::ConvertWithRollover(f, 1));
}

// Lists the files beside the archive whose names begin with its own.
std::vector<std::string> MemberNames(const std::string& base) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(fs::path(base).parent_path())) {
        const std::string name = e.path().filename().string();
        if (name.rfind(fs::path(base).filename().string(), 0) == 0) names.push_back(name);
    }
    // Directory order is unspecified. Sorting puts the archive's own name first, being a prefix of
    // the others, so equal indexes in two families mean the same position.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(ZqdaForeignMember, AMemberOfAnotherArchiveIsRefusedAtEachPosition) {
    zqtest::ConvertedFamily ours;
    ConvertByState(ours);
    zqtest::PlotFamilySpec otherSpec = zqtest::WriterFamilySpec();
    // The other family differs in node and state counts. Its user numbers are built from the mesh,
    // so they have to be made again after the counts change.
    otherSpec.mesh.numNodes = 24;
    otherSpec.mesh.numStates = 6;
    otherSpec.mesh.userNumbers = zqtest::UserNumberSection(otherSpec.mesh);
    zqtest::ConvertedFamily other(otherSpec);
    ConvertByState(other);
    const std::vector<std::string> members = MemberNames(ours.archivePath);
    // At least three members, so that a first, a middle and a last one get replaced.
    ASSERT_GT(members.size(), 2u);
    const std::vector<std::string> theirs = MemberNames(other.archivePath);

    // The sound family answers every state.
    const int states = ours.Converted()->GetDataInt(V7P_NUM_STATES, V7P_Parameter());
    ASSERT_EQ(states, 4);
    // The families may differ in member count, so the loop stops at the shorter list.
    for (std::size_t k = 0; k < members.size() && k < theirs.size(); ++k) {
        SCOPED_TRACE(members[k]);
        // A fresh copy for each round keeps exactly one foreign member in the family.
        zqtest::TempDir copy("zqda_foreign");
        for (const std::string& m : members)
            fs::copy_file(fs::path(ours.archivePath).parent_path() / m, copy.file(m));
        // The foreign file takes our member's name, which already exists in the copy; without
        // overwrite_existing copy_file would fail.
        fs::copy_file(fs::path(other.archivePath).parent_path() / theirs[k], copy.file(members[k]),
                      fs::copy_options::overwrite_existing);
        // Opening is expected to succeed even when the first member is the foreign one; the
        // refusal comes with the requests.
        V7plotReader reader(copy.file(members[0]).c_str(), "v7zqda");
        // Mixes counts and the title with coordinates of the first and last states, so requests
        // that need no state data must be refused too.
        for (const Request& r :
             {Request{V7P_NUM_STATES, At(-1)}, Request{V7P_NUM_NODES, At(0)}, Request{V7P_NODE_COORDINATES, At(0)},
              Request{V7P_NODE_COORDINATES, At(3)}, Request{V7P_TITLE, At(-1)}}) {
            std::vector<char> buf(4096, 'p');
            const auto failure = zqtest::FailureOf<V7plotException, ZQDAWriterException>(
                [&] { reader.GetData(r.type, buf.data(), r.param, false); });
            ASSERT_TRUE(failure) << Describe(r) << " answered";
            EXPECT_EQ(failure->code, 10) << Describe(r) << ": " << failure->text;
            EXPECT_NE(failure->text.find("a member belongs to another archive"), std::string::npos) << failure->text;
            // The buffer still holds its fill, so the refusal came before any byte was written.
            EXPECT_EQ(buf, std::vector<char>(4096, 'p'));
        }
    }
}
