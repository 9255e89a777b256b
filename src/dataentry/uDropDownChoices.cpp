/*
 * Remembers and restores the entry last chosen in each drop-down field, per website.
 * RememberDropDownChoices writes the selected entry's shown name under the website's key, named by
 * the field's display name. RestoreDropDownChoices looks that name up again among the control's
 * entries. Only drop-down controls bound to a form field take part.
 */
#include "dataentry/uDropDownChoices.h"

#include "dataentry/uFormBuilder.h"
#include "localization/uCodePages.h"
#include "settings/uSettings.h"

#include <algorithm>

namespace quillora {

namespace {

bool IsFieldList(const TPanelControl& control) {
    return control.Kind == TPanelControlKind::DropDown && control.Field;
}

} // namespace

std::optional<std::size_t> RememberedEntry(const std::string& website, const TFormBuilderItem& field,
                                           const TStringWithValueList& entries) {
    // The stored text is decoded before comparing; an empty value means nothing is remembered.
    const std::string remembered = DecodeStoredText(ReadRegString(SiteKey(website), field.GetDisplayName()));
    if (remembered.empty()) {
        return std::nullopt;
    }
    // Matched on the entry's shown Name, exactly; the first equal entry wins.
    const auto match = std::find_if(entries.begin(), entries.end(),
                                    [&](const TStringWithValue& entry) { return entry.Name == remembered; });
    if (match == entries.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(match - entries.begin());
}

void RestoreDropDownChoices(TFormPanel& panel, const std::string& website) {
    for (TPanelControl& control : panel.Controls) {
        if (!IsFieldList(control)) {
            continue;
        }
        if (const auto remembered = RememberedEntry(website, *control.Field, control.Entries)) {
            control.ItemIndex = static_cast<int>(*remembered);
        }
    }
}

void RememberDropDownChoices(const TFormPanel& panel, const std::string& website) {
    const std::string key = SiteKey(website);
    for (const TPanelControl& control : panel.Controls) {
        if (IsFieldList(control)) {
            // A list with no selection writes nothing, so its earlier memory is kept.
            if (const TStringWithValue* entry = control.SelectedEntry()) {
                WriteRegString(key, control.Field->GetDisplayName(), entry->Name);
            }
        }
    }
}

} // namespace quillora
