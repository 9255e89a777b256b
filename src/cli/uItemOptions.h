#pragma once

#include "cli/uCliCommand.h"
#include "dataentry/uFormBuilder.h"
#include "engine/uTypes.h"

#include <vector>

namespace quillora::cli {

// The options that give an item's texts: --file, --title, --description, --tags, --category,
// --language and --field NAME=VALUE (repeatable).
const std::vector<TOptionSpec>& ItemOptions();

// The names of the --field options, checked to be fields of at least one of the forms (EUnknownName).
void CheckFieldOptions(const TParsedArguments& arguments, const std::vector<const TFormBuilder*>& forms);

// Sets the item's texts that the options give; the others stay as they are. With the item's website
// form, a category or language is taken by its value or by the name the form shows (EUnknownName for
// neither). A field replaces the item's field of that name, or is added after the item's own.
void ApplyItemOptions(const TParsedArguments& arguments, TUploadItem& item, const TFormBuilder* form);

} // namespace quillora::cli
