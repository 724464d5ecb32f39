// A part question has one answer, whatever the reader was asked before: on a family of the base
// alone (geometry, no state) and on one whose only state was cut off, the answer a fresh reader
// gives. And a refusal names the item the host asked, never one the chain asked on its way (the
// geometry state of a request's mesh).

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/user_ids.h"
#include "v7plotreader_cxx/core/datatype_names.h"

namespace {

struct Question {
    V7P_DataType type;
    V7P_Parameter param;
};

V7P_Parameter Part(int ipart, int ist = 0, int ipt = -1) {
    V7P_Parameter p;
    p.ist = ist;
    p.ipart = ipart;
    p.ipt = ipt;
    return p;
}

V7P_Parameter Set(std::vector<int> ids, int ist = 0) {
    V7P_Parameter p;
    p.ist = ist;
    p.ipart_set = std::move(ids);
    return p;
}

// The part questions asked: membership of a part in range and past the parts, part counts, a
// part's nodes and elements, a part set's nodes.
std::vector<Question> Questions(int ist) {
    std::vector<Question> q;
    for (V7P_DataType type : {V7P_IS_SHELL, V7P_IS_SOLID, V7P_IS_BEAM, V7P_IS_TSHELL, V7P_IS_SPH})
        for (int ipart : {0, 9}) q.push_back({type, Part(ipart, ist)});
    q.push_back({V7P_NUM_SHELL_PART, Part(-1, ist)});
    for (int ipart : {0, 9}) q.push_back({V7P_NUM_NODES, Part(ipart, ist)});
    q.push_back({V7P_NODE_COORDINATES, Part(0, ist)});
    q.push_back({V7P_NUM_SHELL, Part(0, ist)});
    q.push_back({V7P_SHELL_STRESS, Part(0, ist, 0)});
    q.push_back({V7P_NODE_COORDINATES, Set({1, 2}, ist)});
    q.push_back({V7P_NUM_NODES, Set({1, 2}, ist)});
    return q;
}

// What a request answers: its length, the answer and the bytes written, or the refusal.
std::string Outcome(V7plotReader& r, const Question& q) {
    try {
        const long long n = r.GetDataLength(q.type, q.param);
        std::vector<unsigned char> out(4096, 0xa5);
        const bool answered = r.GetData(q.type, reinterpret_cast<char*>(out.data()), q.param, false);
        std::string s = "length " + std::to_string(n) + (answered ? " true" : " false");
        for (size_t i = 0; i < out.size(); ++i)
            if (out[i] != 0xa5) s += " " + std::to_string(i) + ":" + std::to_string(out[i]);
        return s;
    } catch (const V7plotException& e) {
        return "code " + std::to_string(e.GetCode()) + " " + e.what();
    }
}

std::string Name(const Question& q) {
    return std::string(zqreader::DataTypeName(q.type)) + " ist " + std::to_string(q.param.ist) + " ipart " +
           std::to_string(q.param.ipart) + (q.param.ipart_set.empty() ? "" : " (set)");
}

zqtest::PlotFamilySpec Family(int states) {
    zqtest::PlotFamilySpec spec;
    spec.mesh.numStates = states;
    spec.mesh.userNumbers = zqtest::SequentialUserIds(spec.mesh);
    return spec;
}

TEST(PartQuestionOrder, AFamilyWithoutStatesAnswersAsAFreshReaderWhateverWasAskedBefore) {
    zqtest::TempDir dir{"part-order"};
    // The base alone; a family whose one state was cut short and is left out.
    zqtest::PlotFamilySpec cut = Family(1);
    cut.truncateLastBytes = 8;
    const std::pair<std::string, zqtest::PlotFamilySpec> families[] = {{"base", Family(0)}, {"cut", cut}};
    for (const auto& family : families) {
        const std::string base = dir.file(family.first);
        zqtest::WritePlotFamily(family.second, base);
        {
            V7plotReader r(base.c_str(), "v7plot");
            ASSERT_EQ(r.GetDataInt(V7P_NUM_STATES, V7P_Parameter()), 0) << family.first;
        }
        const std::vector<Question> questions = Questions(0);
        std::vector<std::string> fresh;
        for (const Question& q : questions) {
            V7plotReader r(base.c_str(), "v7plot");
            r.SetMessageLevel(V7P_MESSAGE_NORMAL);
            fresh.push_back(Outcome(r, q));
        }
        // A part in the model belongs to the classes the geometry gives it, whether states follow
        // or not; one past the parts has no class.
        EXPECT_EQ(fresh[0], "length 0 true 0:1") << family.first;
        EXPECT_EQ(fresh[1], "length 0 true 0:0") << family.first;
        for (const Question& before : questions) {
            V7plotReader r(base.c_str(), "v7plot");
            r.SetMessageLevel(V7P_MESSAGE_NORMAL);
            Outcome(r, before);
            for (size_t k = 0; k < questions.size(); ++k)
                EXPECT_EQ(Outcome(r, questions[k]), fresh[k])
                    << family.first << ": " << Name(questions[k]) << " after " << Name(before);
        }
    }
}

// Past the states and without one, on an adaptive family and on one mesh: a refusal names the item
// asked, first, and no other.
TEST(PartQuestionOrder, ARefusalNamesTheItemAsked) {
    zqtest::TempDir dir{"part-texts"};
    zqtest::PlotFamilySpec adaptive = Family(2);
    adaptive.adaptiveMeshes.push_back(adaptive.mesh);
    const std::pair<std::string, zqtest::PlotFamilySpec> families[] = {{"adaptive", adaptive}, {"one mesh", Family(2)}};
    for (const auto& family : families) {
        const std::string base = dir.file(family.first == "adaptive" ? "adaptive" : "plain");
        zqtest::WritePlotFamily(family.second, base);
        V7plotReader r(base.c_str(), "v7plot");
        r.SetMessageLevel(V7P_MESSAGE_NORMAL);
        const int states = r.GetDataInt(V7P_NUM_STATES, V7P_Parameter());
        for (int ist : {-1, states, states + 3}) {
            for (const Question& q : Questions(ist)) {
                const std::string got = Outcome(r, q);
                if (got.rfind("code ", 0) != 0) continue;
                const std::string name = zqreader::DataTypeName(q.type);
                EXPECT_EQ(got.find(name), got.find(' ', 5) + 1) << family.first << ": " << Name(q) << ": " << got;
                EXPECT_EQ(got.find("GEOM"), std::string::npos) << family.first << ": " << Name(q) << ": " << got;
            }
        }
    }
}

}  // namespace
