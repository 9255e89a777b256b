#pragma once

#include "dataentry/uFormPanel.h"

#include <cstddef>
#include <optional>
#include <string>

namespace quillora {

// The entry last chosen in each drop-down field of a website's form, kept under the website's settings
// key as a string value named by the field's display name and holding the entry's shown name.

// The position in `entries` of the entry remembered for the field; none when nothing is remembered or
// the entry is no longer offered.
std::optional<std::size_t> RememberedEntry(const std::string& website, const TFormBuilderItem& field,
                                           const TStringWithValueList& entries);

// Selects in every drop-down list of the panel the entry remembered for the website; a list whose
// remembered entry is missing, or that has none, keeps its selection.
void RestoreDropDownChoices(TFormPanel& panel, const std::string& website);

// Remembers the selected entry of every drop-down list of the panel that has one.
void RememberDropDownChoices(const TFormPanel& panel, const std::string& website);

} // namespace quillora
