/*
 * Maps each upload result code to its enumerator's name as a fixed string.
 */
#include "engine/uTypes.h"

namespace quillora {

const char* UploadResultName(TUploadResult result) {
    switch (result) {
    case urNone:
        return "urNone";
    case urOK:
        return "urOK";
    case urLoginIncorrect:
        return "urLoginIncorrect";
    case urGetFailed:
        return "urGetFailed";
    case urPostFailed:
        return "urPostFailed";
    case urNoVideoURL:
        return "urNoVideoURL";
    case urAborted:
        return "urAborted";
    case urUploadFailed:
        return "urUploadFailed";
    }
    // A value outside the listed codes, such as a cast integer, also reads as urNone.
    return "urNone";
}

} // namespace quillora
