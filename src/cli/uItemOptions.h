#pragma once

#include "cli/uCliCommand.h"
#include "engine/uTypes.h"

#include <vector>

namespace quillora::cli {

// The options that give an item's texts: --file, --title, --description, --tags, --category,
// --language and --field NAME=VALUE (repeatable).
const std::vector<TOptionSpec>& ItemOptions();

// Sets the item's texts that the options give; the others stay as they are. Fields are added after the
// item's own.
void ApplyItemOptions(const TParsedArguments& arguments, TUploadItem& item);

} // namespace quillora::cli
