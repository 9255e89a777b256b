/*
 * Counts a run's upload results and turns the tally into a translated end note: a summary line and
 * a body sentence of counts.
 */
#include "application/uRunSummary.h"

#include "common/uFormat.h"
#include "localization/uLanguage.h"

namespace quillora {

void TRunTally::Count(TUploadResult result) {
    switch (result) {
    case urOK:
        ++Uploaded;
        break;
    case urLoginIncorrect:
    case urGetFailed:
    case urPostFailed:
    case urNoVideoURL:
    case urUploadFailed:
        ++Failed;
        break;
    case urNone:
    // A result of none or aborted counts as neither uploaded nor failed.
    case urAborted:
        break;
    }
}

TRunEndNote RunEndNote(const TRunTally& tally) {
    TRunEndNote note;
    // A stopped run is reported as stopped even when some uploads failed.
    if (tally.Stopped) {
        note.Summary = TranslateUtf8("cSRunStopped");
    } else if (tally.Failed > 0) {
        note.Summary = TranslateUtf8("cSRunFinishedWithErrors");
    } else {
        note.Summary = TranslateUtf8("cSRunFinished");
    }
    if (tally.Uploaded == 0) {
        note.Body = TranslateUtf8("cSNoVideoUploaded");
    } else if (tally.Uploaded == 1) {
        note.Body = TranslateUtf8("cSOneVideoUploaded");
    } else {
        note.Body = FormatText(TranslateUtf8("cSVideosUploaded"), {std::to_string(tally.Uploaded)});
    }
    // With 3 uploaded and 2 failed, the body is the uploaded text filled with "3", then ", ", then
    // the failed text filled with "2", then ".".
    if (tally.Failed > 0) {
        note.Body += ", " + FormatText(TranslateUtf8("cSVideosFailed"), {std::to_string(tally.Failed)});
    }
    note.Body += ".";
    return note;
}

} // namespace quillora
