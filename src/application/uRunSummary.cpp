#include "application/uRunSummary.h"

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
    case urAborted:
        break;
    }
}

TRunEndNote RunEndNote(const TRunTally& tally) {
    TRunEndNote note;
    if (tally.Stopped) {
        note.Summary = "Upload stopped";
    } else if (tally.Failed > 0) {
        note.Summary = "Upload finished with errors";
    } else {
        note.Summary = "Upload finished";
    }
    if (tally.Uploaded == 0) {
        note.Body = "No video uploaded";
    } else {
        note.Body =
            std::to_string(tally.Uploaded) + (tally.Uploaded == 1 ? " video" : " videos") + " uploaded";
    }
    if (tally.Failed > 0) {
        note.Body += ", " + std::to_string(tally.Failed) + " failed";
    }
    note.Body += ".";
    return note;
}

} // namespace quillora
