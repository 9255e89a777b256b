#pragma once

#include "catalogue/uUploadXMLInterface.h"
#include "common/uMainThread.h"
#include "dataentry/uFormBuilder.h"
#include "engine/uServiceXMLParser.h"
#include "engine/uTypes.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillora {

// The size of the add/edit dialog's data-entry panel as designed; the dialog grows or shrinks with it.
constexpr int kAddVideoPanelWidth = 361;
constexpr int kAddVideoPanelHeight = 298;

// What the account check last said.
enum class TVerifyState { None, Trying, LoginOK, LoginIncorrect };

// The add/edit dialog without widgets: the websites, the chosen website's form and account, and the
// per-website memory in the settings (account, drop-down choices, the website used last). A window shows
// Panel() and Login fields and tells the model what the user did.
class TAddVideoModel {
public:
    // The catalogue's websites, sorted. The item to edit (none for Add) chooses the website; otherwise
    // "LastUsedWebsite" does; either only when the list has it (ASCII letters in any case), else the
    // first. `metrics` measures the captions of the panels built.
    TAddVideoModel(const TUploadXMLInterface& catalogue, const TUploadItem* item, TTextMetrics metrics);
    ~TAddVideoModel();
    TAddVideoModel(const TAddVideoModel&) = delete;
    TAddVideoModel& operator=(const TAddVideoModel&) = delete;

    const std::vector<std::string>& Websites() const { return FWebsites; }
    // The selected website's position in Websites(); -1 when there is none.
    int WebsiteIndex() const { return FWebsiteIndex; }
    std::string Website() const;

    // Shows the website at `index`: the values typed so far move to its form (by kind, and custom fields
    // by name), its account is loaded, its remembered drop-down choices selected. A form that cannot be
    // read leaves the panel empty and is answered with the message to show; none otherwise.
    std::optional<std::string> SelectWebsite(int index);

    // The data-entry panel of the selected website; its controls hold the typed values.
    TFormPanel& Panel() { return *FPanel; }
    const TFormPanel& Panel() const { return *FPanel; }
    const TFormBuilder& Form() const { return FForm; }
    // How much the panel has grown (negative: shrunk) against its design height to fit its rows.
    int PanelHeightChange() const { return FPanel->Height - kAddVideoPanelHeight; }

    // The website needs an account: the account fields and Verify are usable.
    bool LoginRequired() const { return FLoginRequired; }
    std::string Username;
    std::string Password;
    bool SavePassword = true;
    // The account fields or "Save password" changed: with "Save password" the account is stored,
    // without it the website is forgotten with its remembered choices. EFileError when the settings
    // cannot be written.
    void CredentialsChanged() const;

    // Check: the keyword field cleaned up, then every entry checked. True when all is well; otherwise
    // false with the message of the first failure.
    bool Check(std::string& message);
    // OK: Check, then the drop-down choices and the website are remembered and the item is made. False
    // with the message when an entry is wrong. EFileError when the settings cannot be written.
    bool Confirm(std::string& message);
    // The item made by Confirm.
    const TUploadItem& Result() const { return FItem; }

    // Verify: the website's login steps with the typed account on a worker of its own; `finished` runs
    // on the main thread once its answer is in VerifyState(). A check still running is stopped first.
    void StartVerify(TMainThread& mainThread, std::function<void()> finished);
    // Stops a running check; its answer never comes.
    void StopVerify();
    bool Verifying() const { return FVerifier != nullptr; }
    TVerifyState VerifyState() const { return FVerifyState; }
    // The text of VerifyState(), in UTF-8; empty for None.
    std::string VerifyText() const;

private:
    // The item the panel holds, for the selected website.
    TUploadItem PanelItem() const;
    // Shows a value in the field's control.
    void ShowValue(const TFormBuilderItem& field, const std::string& value);
    void VerifyFinished();

    const TUploadXMLInterface& FCatalogue;
    std::vector<std::string> FWebsites;
    int FWebsiteIndex = -1;
    TTextMetrics FMetrics;
    TFormBuilder FForm;
    std::unique_ptr<TFormPanel> FPanel;
    bool FLoginRequired = false;
    // The values carried from form to form: the item to edit at first, the item made at the end.
    std::optional<TUploadItem> FCurrent;
    TUploadItem FItem;

    std::unique_ptr<TServiceXMLParser> FVerifier;
    TVerifyState FVerifyState = TVerifyState::None;
    std::function<void()> FVerifyFinished;
    int FVerifyCount = 0; // tells a stopped check's last notice from the running one's
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

} // namespace quillora
