#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillora {

// One line of the website selection: a website of the catalogue, whether it is ticked, and whether it
// is one of the user's own.
struct TWebsiteChoice {
    std::string Name;
    bool Checked = false;
    bool Own = false;

    // What the line shows: the name, marked when the website is one of the user's own.
    std::string Caption() const;
};

// The website selection for dropped files, without widgets: the catalogue's websites with the
// remembered ones ticked, and the switch that stops the question from being asked again.
class TSelectWebsitesModel {
public:
    // The lines in catalogue order, the names among `ownWebsiteNames` marked as own. The remembered
    // choice ("SelWebsites", names compared without regard to letter case) is ticked; without one, the
    // first website. "Don't show again" is ticked unless "SelWebsitesDialog" is on.
    explicit TSelectWebsitesModel(const std::vector<std::string>& websiteNames,
                                  const std::vector<std::string>& ownWebsiteNames = {});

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
