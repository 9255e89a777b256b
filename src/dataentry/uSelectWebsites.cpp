/*
 * Holds the website-selection dialog's state: the constructor reads the remembered choice and the
 * dialog switch from the settings, the select methods only change ticks, and Confirm writes both
 * back, and only when a website is ticked.
 */
#include "dataentry/uSelectWebsites.h"

#include "common/uFileUtils.h"
#include "settings/uSettings.h"

#include <algorithm>

namespace quillora {

std::string TWebsiteChoice::Caption() const {
    return Own ? Name + " (own)" : Name;
}

TSelectWebsitesModel::TSelectWebsitesModel(const std::vector<std::string>& websiteNames,
                                           const std::vector<std::string>& ownWebsiteNames) {
    std::vector<std::string> remembered;
    for (const std::string& name : ReadRegStringList(kSettingsKey, "SelWebsites")) {
        // Blanks are dropped, so a stored list of blanks counts as no choice.
        if (!IsBlank(name)) {
            remembered.push_back(AsciiLower(name));
        }
    }
    for (const std::string& name : websiteNames) {
        // With nothing remembered, Lines is empty only for the first name, so only the first
        // website is ticked; otherwise each name is lowered the same way as the remembered ones
        // before comparing.
        const bool checked = remembered.empty() ? Lines.empty()
                                                : std::find(remembered.begin(), remembered.end(),
                                                            AsciiLower(name)) != remembered.end();
        // Own names, unlike remembered ones, must match in letter case.
        const bool own =
            std::find(ownWebsiteNames.begin(), ownWebsiteNames.end(), name) != ownWebsiteNames.end();
        Lines.push_back({name, checked, own});
    }
    // The setting says whether to show the dialog, so it is stored inverted here and at Confirm.
    DontShowAgain = !ReadRegBool(kSettingsKey, "SelWebsitesDialog");
}

void TSelectWebsitesModel::SelectAll() {
    for (TWebsiteChoice& line : Lines) {
        line.Checked = true;
    }
}

void TSelectWebsitesModel::DeselectAll() {
    for (TWebsiteChoice& line : Lines) {
        line.Checked = false;
    }
}

std::vector<std::string> TSelectWebsitesModel::Selected() const {
    std::vector<std::string> selected;
    for (const TWebsiteChoice& line : Lines) {
        if (line.Checked) {
            selected.push_back(line.Name);
        }
    }
    return selected;
}

std::optional<std::string> TSelectWebsitesModel::Confirm() const {
    const std::vector<std::string> selected = Selected();
    if (selected.empty()) {
        return "Please select at least one website";
    }
    WriteRegBool(kSettingsKey, "SelWebsitesDialog", !DontShowAgain);
    WriteRegStringList(kSettingsKey, "SelWebsites", selected);
    return std::nullopt;
}

} // namespace quillora
