/*
 * Drives V7plotReader with scripted readers in place of real files and checks what reaches the
 * caller, the readers behind it and standard output. Failure mapping is a table: Check plants an
 * exception in a ScriptedReader, makes one GetData or GetDataLength call at the row's message
 * level and compares the result with an Outcome. The other tests script answers and lengths, then
 * read back the recorded calls to see which reader was asked, and in what order. The last tests
 * cover construction, shared ownership, messages and the query that finds the companion's path.
 */
#include <gtest/gtest.h>
#include <zqreader/zqreader.h>

#include "fixtures/temp_dir.h"
#include "fixtures/scripted_reader.h"
#include "v7plotreader_cxx/companion.h"
#include "v7plotreader_cxx/reader_access.h"
#include "fixtures/failure.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>

using zqtest::BytesOf;
using zqtest::ScriptedReader;

namespace {

// What a call of the front class came to: a V7plotException (text, code), an answer, or the
// original exception passing unchanged.
struct Outcome {
    // Selects which of the other fields Check compares: text and code count for Throws alone,
    // while printed is compared for all three kinds.
    enum Kind { Throws, Answers, PassesOriginal } kind;
    std::string text;
    int code;
    std::string printed;
};

// Leaving printed out is itself an expectation: the empty default demands that the call writes
// nothing to standard output.
Outcome Throws(std::string text, int code, std::string printed = "") {
    return {Outcome::Throws, std::move(text), code, std::move(printed)};
}
Outcome Answers() { return {Outcome::Answers, "", 0, ""}; }
Outcome Original() { return {Outcome::PassesOriginal, "", 0, ""}; }

// A named way to raise one exception; the name ends up in the failure text so that a broken table
// row can be found.
struct PlantedFailure {
    const char* name;
    std::function<void()> raise;
};

const PlantedFailure kRaw{"raw", [] { throw V7plotExceptionRaw("V7P_SOLID_STRESS failed: no strain\n", 8); }};
// Message and trace differ in wording so the table can tell which one came through: "proc trace"
// at level 1, "proc message" at level 2. The single and multi failures below are built the same
// way.
const PlantedFailure kProcess{"process", [] { throw V7plotExceptionProcess("proc message\n", 9, 2, "proc trace"); }};
const PlantedFailure kSingle{"single",
                             [] { throw V7plotExceptionSinglePart("single message\n", 3, 5, "single trace"); }};
const PlantedFailure kMulti{"multi", [] { throw V7plotExceptionMultiPart("multi message\n", 4, 9, "multi trace"); }};
// The same planted exception has two expected fates: GetData turns it into a V7plotException with
// this text and code, while GetDataLength lets it out as the ZQDAWriterException it is. kIspg
// follows the same pattern with its own class.
const PlantedFailure kArchive{"archive",
                              [] { throw ZQDAWriterException("value address is zero, please check it;", 10); }};
const PlantedFailure kIspg{
    "ispg", [] { throw V7ISPGReaderException("this item 999 have not been supported for v7zqda format;", 10); }};
const PlantedFailure kPlain{"plain", [] { throw V7plotException("V7P_NODE_COORDINATES needs ist!", 3); }};

// Expected ahead of a trace at level 1. The kRaw rows expect their text without this heading.
const std::string kRawHeading = "The raw error(more detail use V7P_MESSAGE_VERBOSE): \n";

// One row of the table. The failure is pointed to, not owned, so it has to outlive the row; the
// constants above do. The level is a plain int, which lets a row use a number such as -1.
struct MappingCase {
    const PlantedFailure* failure;
    int level;
    Outcome getData;
    Outcome getDataLength;
};

// Runs one front-class call against a reader that raises the planted failure; checks the outcome.
void Check(const MappingCase& c, bool length) {
    auto imp = std::make_shared<ScriptedReader>();
    // The hook ignores the type asked for, so whichever query the front class makes first meets
    // the planted failure. Holding c by reference is fine because the reader does not outlive this
    // call of Check.
    imp->fail = [&c](V7P_DataType) { c.failure->raise(); };
    V7plotReader reader = V7plotReaderAccess::Make(imp);
    reader.SetMessageLevel(static_cast<V7P_MessageType>(c.level));
    const Outcome& want = length ? c.getDataLength : c.getData;
    const std::string where =
        std::string(c.failure->name) + " level " + std::to_string(c.level) + (length ? " GetDataLength" : " GetData");
    char buffer[16] = {};
    bool threwOriginal = false;
    // Capturing starts before the call and ends after the handlers, so text printed on the way to
    // an exception is compared as well as text printed before a normal return.
    testing::internal::CaptureStdout();
    try {
        if (length) {
            // A failure that the front class absorbs must still look like no data: length 0 here,
            // false from GetData below.
            EXPECT_EQ(reader.GetDataLength(V7P_SOLID_STRESS, V7P_Parameter()), 0) << where;
        } else {
            EXPECT_FALSE(reader.GetData(V7P_SOLID_STRESS, buffer, V7P_Parameter(), false)) << where;
        }
        // Reached when nothing was thrown, so a row that expected an exception fails here.
        EXPECT_EQ(want.kind, Outcome::Answers) << where;
    } catch (const V7plotException& e) {
        // The class alone cannot separate a converted failure from kPlain passing through, so the
        // row's expectation decides. Text and code are not compared in this branch;
        // PlainExceptionKeepsItsText does that.
        if (want.kind == Outcome::PassesOriginal) {
            threwOriginal = true;  // the planted one was itself a V7plotException
        } else {
            EXPECT_EQ(want.kind, Outcome::Throws) << where;
            EXPECT_EQ(e.what(), want.text) << where;
            EXPECT_EQ(e.GetCode(), want.code) << where;
        }
    } catch (const ZQDAWriterException&) {
        // Noted rather than judged here. If GetData let kArchive out unconverted, the flag would
        // be true while the row wants Throws, and the comparison after the handlers would fail.
        threwOriginal = true;
    } catch (const V7ISPGReaderException&) {
        threwOriginal = true;
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(threwOriginal, want.kind == Outcome::PassesOriginal) << where;
    EXPECT_EQ(printed, want.printed) << where;
}

}  // namespace

// How every failure class leaves GetData and GetDataLength at each message level.
TEST(FrontClassMapping, OneTableOfClassTimesLevel) {
    const std::string rawText = "V7P_SOLID_STRESS failed: no strain\n";
    // The text already ends in a newline, so the expected output closes with two: one from the
    // text and one added by the print.
    const std::string rawPrint = "\n" + rawText + "\n";
    // The thrown text is the bare trace, and the heading appears in print alone. For "proc trace"
    // the output is a newline, the heading line, then "proc trace" and a newline.
    const auto traced = [&](const std::string& trace, int code) {
        return Throws(trace, code, "\n" + kRawHeading + trace + "\n");
    };
    // Same shape as traced, but with the class's own heading and its message in place of the
    // trace.
    const auto verbose = [](const std::string& heading, const std::string& message, int code) {
        return Throws(message, code, "\n" + heading + message + "\n");
    };
    const std::string processHeading = "The current variable depends on other variables: \n";
    const std::string singleHeading = "The extracting by part for the current variable depends on other variable: \n";
    const std::string multiHeading =
        "The extracting by part set for the current variable depends on other variables: \n";
    const Outcome archive = Throws("value address is zero, please check it;", 10);
    const Outcome ispg = Throws("this item 999 have not been supported for v7zqda format;", 10);

    // Level 0 empties the text but keeps the code. For process, single and multi, level 1 gives
    // the trace, level 2 the message, and the levels tried outside 0 to 2 (3 and -1) absorb the
    // failure. Raw still throws at 3, and the archive and ISPG rows do not vary with the level.
    const MappingCase cases[] = {
        {&kRaw, 0, Throws("", 8), Throws("", 8)},
        {&kRaw, 1, Throws(rawText, 8, rawPrint), Throws(rawText, 8, rawPrint)},
        {&kRaw, 2, Throws(rawText, 8, rawPrint), Throws(rawText, 8, rawPrint)},
        {&kRaw, 3, Throws(rawText, 8, rawPrint), Throws(rawText, 8, rawPrint)},
        {&kProcess, 0, Throws("", 9), Throws("", 9)},
        {&kProcess, 1, traced("proc trace", 9), traced("proc trace", 9)},
        {&kProcess, 2, verbose(processHeading, "proc message\n", 9), verbose(processHeading, "proc message\n", 9)},
        {&kProcess, 3, Answers(), Answers()},
        {&kSingle, 0, Throws("", 3), Throws("", 3)},
        {&kSingle, 1, traced("single trace", 3), traced("single trace", 3)},
        {&kSingle, 2, verbose(singleHeading, "single message\n", 3), verbose(singleHeading, "single message\n", 3)},
        {&kSingle, 3, Answers(), Answers()},
        {&kMulti, 0, Throws("", 4), Throws("", 4)},
        {&kMulti, 1, traced("multi trace", 4), traced("multi trace", 4)},
        {&kMulti, 2, verbose(multiHeading, "multi message\n", 4), verbose(multiHeading, "multi message\n", 4)},
        {&kMulti, -1, Answers(), Answers()},
        {&kArchive, 0, archive, Original()},
        {&kArchive, 1, archive, Original()},
        {&kArchive, 2, archive, Original()},
        {&kArchive, 3, archive, Original()},
        {&kIspg, 0, ispg, Original()},
        {&kIspg, 1, ispg, Original()},
        {&kIspg, 2, ispg, Original()},
        {&kIspg, 3, ispg, Original()},
        {&kPlain, 0, Original(), Original()},
        {&kPlain, 2, Original(), Original()},
    };
    // Check builds a new reader on both calls, so no row depends on what an earlier one left
    // behind.
    for (const MappingCase& c : cases) {
        Check(c, false);
        Check(c, true);
    }
}

TEST(FrontClassMapping, PlainExceptionKeepsItsText) {
    auto imp = std::make_shared<ScriptedReader>();
    imp->fail = [](V7P_DataType) { kPlain.raise(); };
    V7plotReader reader = V7plotReaderAccess::Make(imp);
    float xyz[3] = {};
    EXPECT_TRUE(zqtest::FailsWith(
        [&] { reader.GetData(V7P_NODE_COORDINATES, reinterpret_cast<char*>(xyz), V7P_Parameter(), false); }, 3,
        "V7P_NODE_COORDINATES needs ist!"));
}

TEST(FrontClassRouting, IspgTypesGoToTheCompanionOnly) {
    auto imp = std::make_shared<ScriptedReader>();
    auto companion = std::make_shared<ScriptedReader>();
    V7plotReader reader = V7plotReaderAccess::Make(imp, companion);
    char buffer[8];
    V7P_Parameter param;
    // A value other than 0 makes it visible that the caller's parameter reaches the companion; the
    // path query further down is expected to use ist 0.
    param.ist = 2;
    // Asks for doubles for 916 alone. The second 902 in the expected list comes from the 903
    // request: the flag is asked before the path, giving 902, 903.
    for (int type : {901, 902, 903, 904, 916, 928, 0})
        reader.GetData(static_cast<V7P_DataType>(type), buffer, param, type == 916);
    for (int type : {903, 904, 928}) reader.GetDataLength(static_cast<V7P_DataType>(type), param);

    std::vector<int> toImp, toCompanion;
    for (const auto& call : imp->calls) toImp.push_back(call.type);
    for (const auto& call : companion->calls) toCompanion.push_back(call.type);
    // The room of the companion's path is asked of its flag (902) first; the length of an item
    // of one value (903 here) asks no reader.
    EXPECT_EQ(toImp, (std::vector<int>{901, 902, 902, 903, 0}));
    EXPECT_EQ(toCompanion, (std::vector<int>{904, 916, 928}));
    EXPECT_EQ(companion->calls[0].param.ist, 2);
    // Every answer is bounded by its reader's length, want-double ones too: GetData asks the
    // lengths of the counted items first (901 a rule of counts, 0 a text), the companion's of its own.
    EXPECT_EQ(imp->lengthCalls, (std::vector<int>{901, 0}));
    // The first three entries are the bounds GetData asked for; the last two come from the direct
    // GetDataLength calls for 904 and 928.
    EXPECT_EQ(companion->lengthCalls, (std::vector<int>{904, 916, 928, 904, 928}));

    // Without a companion the implementation answers the ISPG types too; their lengths are the
    // catalog's (an item of one value there: 0, no reader asked).
    auto alone = std::make_shared<ScriptedReader>();
    V7plotReader ispg = V7plotReaderAccess::Make(alone);
    ispg.GetData(V7P_ISPG_NODE_DATA, buffer, param, false);
    EXPECT_EQ(ispg.GetDataLength(V7P_ISPG_NODE_DATA, param), 0);
    ASSERT_EQ(alone->calls.size(), 1u);
    EXPECT_EQ(alone->calls[0].type, V7P_ISPG_NODE_DATA);
    // GetData's bound accounts for the single entry; the GetDataLength call above adds none.
    EXPECT_EQ(alone->lengthCalls, (std::vector<int>{V7P_ISPG_NODE_DATA}));
}

// A counted item's length is its count type's answer: GetData's refusals of the item (a part it
// cannot cut, a point it needs, a class it finds absent) do not refuse it, and the item is not
// asked where the reader states the same length. A type the catalog does not hold is refused with
// GetData's code and text, told once.
TEST(FrontClassLength, RefusedOnlyWhereNoCountCanBeGiven) {
    auto imp = std::make_shared<ScriptedReader>();
    V7plotReader reader = V7plotReaderAccess::Make(imp);
    // A level that prints is needed, or the captured output could not show how often a refusal was
    // told.
    reader.SetMessageLevel(V7P_MESSAGE_NORMAL);
    // Scripted counts for the count types. The lengths below repeat the same numbers, so the
    // reader's own statement agrees with the count: 5 nodes, 7 solids, 0 shells, 3 states.
    imp->answers[V7P_NUM_NODES] = {true, BytesOf<int>({5})};
    imp->answers[V7P_NUM_SOLID] = {true, BytesOf<int>({7})};
    imp->answers[V7P_NUM_SHELL] = {true, BytesOf<int>({0})};
    imp->answers[V7P_NUM_STATES] = {true, BytesOf<int>({3})};
    imp->lengths[V7P_NODE_COORDINATES] = 5;
    imp->lengths[V7P_SOLID_STRESS] = 7;
    imp->lengths[V7P_SHELL_STRESS] = 0;
    imp->lengths[V7P_TIMES] = 3;
    // GetData alone refuses the coordinates; the reader's own length of the solid stresses is
    // refused with another text; the shells are absent.
    std::size_t seen = 0;
    // Tells a GetData call from a length call by whether the calls list has grown since the hook
    // last ran. That is why seen is updated on each run, before anything can throw; a stale value
    // would make a later length call look like GetData.
    imp->fail = [&](V7P_DataType type) {
        const bool data = imp->calls.size() != seen;
        seen = imp->calls.size();
        if (type == V7P_NODE_COORDINATES && data) throw V7plotExceptionRaw("V7P_NODE_COORDINATES: a part is asked!", 2);
        // Refuses both ways of asking about solid stress, so the expected 7 has to come from the
        // count and not from the item.
        if (type == V7P_SOLID_STRESS)
            throw data ? V7plotExceptionRaw("no history var in database!", 3) : V7plotExceptionRaw("No solid!", 2);
        if (type == V7P_SHELL_STRESS && data) throw V7plotExceptionRaw("no shell element in database!", 9);
        if (type == static_cast<V7P_DataType>(-1) && data) throw V7plotExceptionRaw("type -1 failed: Type error!", 2);
    };
    testing::internal::CaptureStdout();
    EXPECT_EQ(reader.GetDataLength(V7P_NODE_COORDINATES, V7P_Parameter()), 5);
    EXPECT_FALSE(imp->Asked(V7P_NODE_COORDINATES));
    EXPECT_EQ(reader.GetDataLength(V7P_SOLID_STRESS, V7P_Parameter()), 7);
    EXPECT_EQ(reader.GetDataLength(V7P_SHELL_STRESS, V7P_Parameter()), 0);
    EXPECT_TRUE(zqtest::FailsWith([&] { reader.GetDataLength(static_cast<V7P_DataType>(-1), V7P_Parameter()); }, 2,
                                  "type -1 failed: Type error!"));
    // The refusal is printed once, as GetData's is; nothing else is told.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\ntype -1 failed: Type error!\n");
    // Whatever GetData answers, true or false, the length is the count.
    imp->answers[V7P_TIMES] = {true, BytesOf<float>({0.5f, 1.0f, 1.5f})};
    EXPECT_EQ(reader.GetDataLength(V7P_TIMES, V7P_Parameter()), 3);
    // Keeps the same bytes and turns only the answer flag to false; the length must stay 3.
    imp->answers[V7P_TIMES].ok = false;
    EXPECT_EQ(reader.GetDataLength(V7P_TIMES, V7P_Parameter()), 3);
}

TEST(FrontClassRouting, CloseAndCachingReachTheImplementationOnly) {
    auto imp = std::make_shared<ScriptedReader>();
    auto companion = std::make_shared<ScriptedReader>();
    V7plotReader reader = V7plotReaderAccess::Make(imp, companion);
    reader.Close();
    reader.CacheByPartRawData();
    reader.StopCacheByPartRawData();
    EXPECT_EQ(imp->closes, 1);
    EXPECT_EQ(imp->cacheStarts, 1);
    EXPECT_EQ(imp->cacheStops, 1);
    // The three counters are summed, so a single stray call to the companion breaks the
    // expectation.
    EXPECT_EQ(companion->closes + companion->cacheStarts + companion->cacheStops, 0);
    EXPECT_EQ(reader.getImp(), imp.get());
}

TEST(FrontClassConstruction, TypeTexts) {
    // "v7ig" and "v7igax" are one character shorter and longer than "v7iga", which is refused
    // below; these near misses must construct without throwing and hold no implementation.
    for (const char* type : {"V7PLOT", "v7plot ", "", "v7ig", "v7igax"}) {
        V7plotReader reader("/nonexistent/file", type);
        EXPECT_EQ(reader.getImp(), nullptr) << type;
        V7plotReader wide(L"/nonexistent/file", type);
        EXPECT_EQ(wide.getImp(), nullptr) << type;
    }
    // Runs the narrow constructor first, then the wide one; both must refuse with the same code
    // and text.
    for (int wide = 0; wide < 2; ++wide) {
        EXPECT_TRUE(zqtest::FailsWith(
            [&] {
                if (wide)
                    V7plotReader(L"/nonexistent/file", "v7iga");
                else
                    V7plotReader("/nonexistent/file", "v7iga");
            },
            2, "Undefined file type!"));
    }
}

TEST(FrontClassConstruction, ReaderWithoutImplementationRefusesQueries) {
    V7plotReader reader("/nonexistent/file", "unknown");
    V7P_Parameter param;
    char buffer[4];
    // One query per pass, since the first throw would hide the others. Code 2 is required, and the
    // text is left open.
    for (int call = 0; call < 3; ++call) {
        EXPECT_TRUE(zqtest::FailsWith(
            [&] {
                if (call == 0) reader.GetData(V7P_NUM_NODES, buffer, param, false);
                if (call == 1) reader.GetDataLength(V7P_NODE_COORDINATES, param);
                if (call == 2) reader.GetDataIntArray(V7P_PART_IDS, param);
            },
            2))
            << call;
    }
    // Unlike the queries, these calls must be harmless without an implementation: an exception
    // from one of them would fail the test. The level is kept even so.
    reader.Close();
    reader.CacheByPartRawData();
    reader.StopCacheByPartRawData();
    reader.SetMessageLevel(V7P_MESSAGE_VERBOSE);
    EXPECT_EQ(reader.GetMessageLevel(), V7P_MESSAGE_VERBOSE);
}

TEST(FrontClassConstruction, CopiesShareAndEachReaderIsDeletedOnce) {
    int deaths = 0;
    {
        auto first = std::make_shared<ScriptedReader>();
        auto companion = std::make_shared<ScriptedReader>();
        auto second = std::make_shared<ScriptedReader>();
        // All three readers report their destruction to one counter, so the checks below can
        // follow the order of release.
        first->deaths = companion->deaths = second->deaths = &deaths;
        V7plotReader a = V7plotReaderAccess::Make(first, companion);
        V7plotReader b = V7plotReaderAccess::Make(second);
        // Drops the test's own references. Without this the assignment to b could not destroy its
        // former reader, and the count would stay 0.
        first.reset();
        companion.reset();
        second.reset();
        {
            // The copy ends with this block while a still holds the same readers, so nothing may
            // be destroyed yet.
            V7plotReader copy(a);
            EXPECT_EQ(copy.getImp(), a.getImp());
        }
        EXPECT_EQ(deaths, 0);
        b = a;  // b's former reader goes now
        EXPECT_EQ(deaths, 1);
        EXPECT_EQ(b.getImp(), a.getImp());
        // Assigning b to itself must not release the readers it shares with a.
        const V7plotReader& self = b;
        b = self;
        EXPECT_EQ(deaths, 1);
    }
    // One from the assignment, plus first and companion, which go once when a and b are both gone.
    EXPECT_EQ(deaths, 3);
}

TEST(FrontClassMessages, LevelAndCallback) {
    V7plotReader reader("/nonexistent/file", "none");
    EXPECT_EQ(reader.GetMessageLevel(), V7P_MESSAGE_NONE);
    reader.PrintMessage("nobody listens", 1.0f);  // no callback: nothing happens
    // Static storage lets the callback write these without capturing anything.
    static std::string heard;
    static float value;
    reader.SetMessageCallback([](const char* text, float v) {
        heard = text;
        value = v;
    });
    reader.PrintMessage("Doing write V7P_NODE_COORDINATES_ist_0.", 42.5f);
    EXPECT_EQ(heard, "Doing write V7P_NODE_COORDINATES_ist_0.");
    EXPECT_EQ(value, 42.5f);
    reader.SetMessageCallback(nullptr);
    reader.PrintMessage("gone", 0.0f);
    // The old text is still there, which shows that clearing the callback stopped delivery of
    // "gone".
    EXPECT_EQ(heard, "Doing write V7P_NODE_COORDINATES_ist_0.");
}

TEST(FrontClassMessages, Hdf5WriteRestoresTheLevelWhateverHappens) {
    zqtest::TempDir dir;
    auto imp = std::make_shared<ScriptedReader>();
    V7plotReader reader = V7plotReaderAccess::Make(imp);
    reader.SetMessageLevel(V7P_MESSAGE_VERBOSE);
    // The result is dropped on purpose: the write may succeed or throw, and the level must be the
    // same afterwards.
    zqtest::FailureOf<std::exception>([&] { reader.WriteHdf5File(dir.file("out.h5").c_str(), false, false, 0.0f); });
    EXPECT_EQ(reader.GetMessageLevel(), V7P_MESSAGE_VERBOSE);
}

// The companion questions are put to a new plot reader directly.
TEST(FrontClassCompanion, PathIsTakenOnlyWhenFlaggedAndTerminatedInTheBuffer) {
    // With nothing scripted there is no flag, hence no path. The next case scripts a flag of 0 and
    // also checks that the file name was never requested.
    ScriptedReader none;
    EXPECT_FALSE(QueryCompanionPath(none).has_value());
    none.answers[V7P_HAS_V7ISPG] = {true, BytesOf<char>({0})};
    EXPECT_FALSE(QueryCompanionPath(none).has_value());
    EXPECT_FALSE(none.Asked(V7P_V7ISPG_FILE_NAME));

    // The flag counts, not the answer.
    ScriptedReader flagged;
    flagged.answers[V7P_HAS_V7ISPG] = {false, BytesOf<char>({1})};
    const std::string path = "/data/run/v7ispg";
    std::vector<char> text(path.begin(), path.end());
    // The terminator is part of the answer; a path that lacks one is not accepted.
    text.push_back('\0');
    flagged.answers[V7P_V7ISPG_FILE_NAME] = {false, text};
    EXPECT_EQ(QueryCompanionPath(flagged), path);
    for (const auto& call : flagged.calls) EXPECT_EQ(call.param.ist, 0);

    // 511 characters and the terminator fill the buffer; 512 leave no terminator.
    for (std::size_t length : {511u, 512u}) {
        std::vector<char> longPath(length, 'p');
        if (length < 512) longPath.push_back('\0');
        flagged.answers[V7P_V7ISPG_FILE_NAME] = {true, longPath};
        const auto found = QueryCompanionPath(flagged);
        EXPECT_EQ(found.has_value(), length == 511u) << length;
    }
}

TEST(FrontClassCompanion, WideReaderAnswersInWideCharacters) {
    ScriptedReader flagged;
    flagged.answers[V7P_HAS_V7ISPG] = {true, BytesOf<char>({1})};
    const std::wstring path = L"/data/r\u00e9sultat/v7ispg";
    const auto* first = reinterpret_cast<const char*>(path.c_str());
    // Counts the terminator and converts characters to bytes: 21 characters plus one make 22, or
    // 88 bytes where wchar_t takes four.
    std::vector<char> bytes(first, first + (path.size() + 1) * sizeof(wchar_t));
    flagged.answers[V7P_V7ISPG_FILE_NAME] = {true, bytes};
    EXPECT_EQ(QueryCompanionPathW(flagged), path);
}
