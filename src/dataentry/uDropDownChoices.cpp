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

void RestoreDropDownChoices(TFormPanel& panel, const std::string& website) {
    const std::string key = SiteKey(website);
    for (TPanelControl& control : panel.Controls) {
        if (!IsFieldList(control)) {
            continue;
        }
        const std::string remembered = DecodeStoredText(ReadRegString(key, control.Field->GetDisplayName()));
        if (remembered.empty()) {
            continue;
        }
        const auto match =
            std::find_if(control.Entries.begin(), control.Entries.end(),
                         [&](const TStringWithValue& entry) { return entry.Name == remembered; });
        if (match != control.Entries.end()) {
            control.ItemIndex = static_cast<int>(match - control.Entries.begin());
        }
    }
}

void RememberDropDownChoices(const TFormPanel& panel, const std::string& website) {
    const std::string key = SiteKey(website);
    for (const TPanelControl& control : panel.Controls) {
        if (IsFieldList(control)) {
            if (const TStringWithValue* entry = control.SelectedEntry()) {
                WriteRegString(key, control.Field->GetDisplayName(), entry->Name);
            }
        }
    }
}

} // namespace quillora
