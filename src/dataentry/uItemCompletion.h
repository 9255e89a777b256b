#pragma once

#include "catalogue/uUploadXMLInterface.h"
#include "dataentry/uFormBuilder.h"
#include "engine/uTypes.h"

#include <string>

namespace quillora {

// An item completed and checked for its website's form without showing the form: the values, the
// keyword clean-up and the checks of the add/edit dialog's panel.

// The item the website's form gives back once filled from `item`: the value of every field that shows a
// control, in form order, decoded as stored text is (a custom field takes the last pair of its name).
// Hidden fields and fields of an unknown data type give nothing. A drop-down field takes the entry
// remembered for the website, else the entry of the item's value, else its first entry (empty without
// entries). Website, results and error text are left empty.
TUploadItem FormItem(const TUploadItem& item, const TFormBuilder& form, const std::string& website);

// Cleans up the item's keywords by the rules of the form's first keyword field that shows as a
// single-line edit, and returns that field; none, with the keywords as they were, without one.
const TFormBuilderItem* CleanUpItemKeywords(TUploadItem& item, const TFormBuilder& form);

// The first field, in form order, whose value the form refuses, with the message of its first broken
// rule; none when all is well. Every field that shows as an edit or a memo must be filled; the upload
// file's edit must name an existing file within the form's MaxFileSize; other text fields keep their
// constraints. Drop-down lists, hidden fields and fields of an unknown data type are not checked. The
// item holds its custom fields as the form stores them (FormItem, ReadItemFromPanel): the n-th field of
// a name has the n-th pair of that name.
const TFormBuilderItem* InvalidItemField(const TUploadItem& item, const TFormBuilder& form,
                                         std::string& message);

// Completes an item for its website: FormItem replaces `item`, its keywords are cleaned up and every
// field is checked. True when the item is ready to upload. An item without a website, and one whose
// website has no usable form in the catalogue, stays as it was and is not ready; `reason`, when given,
// then says why, as it does for a failed check (with the field's caption in front).
bool PrepareItem(TUploadItem& item, const TUploadXMLInterface& catalogue, std::string* reason = nullptr);

// PrepareItem, and the status that follows: the "cSReadyToUpload" or the "cSEditFirst" language text.
// True when the item is ready.
bool CompleteItem(TUploadItem& item, const TUploadXMLInterface& catalogue, std::string* reason = nullptr);

} // namespace quillora
