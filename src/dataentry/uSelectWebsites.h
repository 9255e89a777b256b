#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillora {

// One line of the website selection: a website of the catalogue and whether it is ticked.
struct TWebsiteChoice {
    std::string Name;
    bool Checked = false;
};

// The website selection for dropped files, without widgets: the catalogue's websites with the
// remembered ones ticked, and the switch that stops the question from being asked again.
class TSelectWebsitesModel {
public:
    // The lines in catalogue order. The remembered choice ("SelWebsites", names compared without
    // regard to letter case) is ticked; without one, the first website. "Don't show again" is ticked
    // unless "SelWebsitesDialog" is on.
    explicit TSelectWebsitesModel(const std::vector<std::string>& websiteNames);

    std::vector<TWebsiteChoice> Lines;
    bool DontShowAgain = true;

    void SelectAll();
    void DeselectAll();
    // The ticked websites, in list order.
    std::vector<std::string> Selected() const;

    // OK: with at least one website ticked, stores the choice and the switch and answers none;
    // otherwise stores nothing and answers the message to show.
    std::optional<std::string> Confirm() const;
};

} // namespace quillora
