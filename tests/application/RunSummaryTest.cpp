/*
 * Tests the end-of-run summary: how TRunTally counts each upload result, how RunEndNote turns a
 * tally into a summary and a body in the loaded language, and how TProgressBar::Fraction keeps its
 * value between 0 and 1. The note tests load the shipped language files from the source tree into
 * the fixture's program folder, so the real texts are checked.
 */
#include "QueueFixture.h"
#include "TestEnvironment.h"
#include "application/uRunSummary.h"
#include "application/uUploadQueue.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

// The first two tally fields are uploaded then failed: only urOK adds an upload, each failure
// result adds a failure, and urAborted and urNone leave both at zero.
TEST(RunSummaryTest, EachFinalResultCountsAsUploadedFailedOrNeither) {
    struct TCase {
        TUploadResult Result;
        TRunTally Tally;
    };
    const TCase cases[] = {
        {urOK, {1, 0}},         {urUploadFailed, {0, 1}}, {urLoginIncorrect, {0, 1}}, {urGetFailed, {0, 1}},
        {urPostFailed, {0, 1}}, {urNoVideoURL, {0, 1}},   {urAborted, {0, 0}},        {urNone, {0, 0}},
    };
    for (const TCase& c : cases) {
        TRunTally tally;
        tally.Count(c.Result);
        EXPECT_EQ(tally, c.Tally) << UploadResultName(c.Result);
    }
}

// The shipped language files in a program folder of the test's own.
class RunEndNoteTest : public test::QueueTest {
protected:
    // Copies a shipped language file into the fixture's Lang folder and loads it as the program
    // language.
    void UseLanguage(const std::string& name) {
        WriteLanguage(name, test::SourceFile("data/Lang/" + name + ".xml"));
    }
};

// The third tally field marks a stopped run and gives the stopped summary whatever the counts;
// otherwise any failure gives the errors summary. The body uses singular or plural, writes "No
// video" for zero uploads and names failures only when there are some, e.g. {2, 1} gives "2 videos
// uploaded, 1 failed."
TEST_F(RunEndNoteTest, TheEndNoteSaysHowTheRunEndedAndCountsTheRows) {
    struct TCase {
        TRunTally Tally;
        TRunEndNote Note;
    };
    UseLanguage("English");
    const TCase cases[] = {
        {{1, 0, false}, {"Upload finished", "1 video uploaded."}},
        {{3, 0, false}, {"Upload finished", "3 videos uploaded."}},
        {{2, 1, false}, {"Upload finished with errors", "2 videos uploaded, 1 failed."}},
        {{0, 2, false}, {"Upload finished with errors", "No video uploaded, 2 failed."}},
        {{0, 0, false}, {"Upload finished", "No video uploaded."}},
        {{1, 1, true}, {"Upload stopped", "1 video uploaded, 1 failed."}},
        {{0, 0, true}, {"Upload stopped", "No video uploaded."}},
    };
    for (const TCase& c : cases) {
        const TRunEndNote note = RunEndNote(c.Tally);
        EXPECT_EQ(note.Summary, c.Note.Summary) << c.Note.Body;
        EXPECT_EQ(note.Body, c.Note.Body);
    }
}

// Each UseLanguage replaces the last loaded language, so the same tally {2, 1, false} must come
// out in German and then in Russian.
TEST_F(RunEndNoteTest, TheEndNoteIsInTheChosenLanguage) {
    struct TCase {
        const char* Language;
        TRunEndNote Note;
    };
    const TCase cases[] = {
        {"German", {"Upload mit Fehlern beendet", "2 Videos hochgeladen, 1 fehlgeschlagen."}},
        {"Russian", {"Загрузка завершена с ошибками", "Загружено видео: 2, с ошибкой: 1."}},
    };
    for (const TCase& c : cases) {
        UseLanguage(c.Language);
        EXPECT_EQ(RunEndNote({2, 1, false}), c.Note) << c.Language;
    }
}

// With the first field 0 in every case, Fraction is Position over Maximum kept within 0 to 1: 150
// of 100 gives 1, -5 gives 0, and a Maximum of 0 gives 0 instead of a division by zero.
TEST(RunSummaryTest, ABarsFractionStaysBetweenNoneAndAll) {
    struct TCase {
        TProgressBar Bar;
        double Fraction;
    };
    const TCase cases[] = {
        {{0, 100, 0}, 0.0},   {{0, 100, 50}, 0.5}, {{0, 200, 200}, 1.0},
        {{0, 100, 150}, 1.0}, {{0, 100, -5}, 0.0}, {{0, 0, 0}, 0.0},
    };
    for (const TCase& c : cases) {
        EXPECT_DOUBLE_EQ(c.Bar.Fraction(), c.Fraction) << c.Bar.Position << " of " << c.Bar.Maximum;
    }
}

} // namespace
} // namespace quillora
