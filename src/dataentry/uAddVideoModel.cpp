/*
 * Drives the add/edit dialog without widgets. The constructor sorts the catalogue's websites and
 * picks a starting index. SelectWebsite rebuilds the data-entry panel for a website, carrying the
 * typed values across, and Check and Confirm read the panel back into an item and validate it.
 * Verify runs a TServiceXMLParser worker whose finish notice is posted to the main thread, and the
 * notice is dropped if the model is gone or a newer check has started. The constructor makes only
 * an empty panel, so SelectWebsite must run before Panel() holds any controls.
 */
#include "dataentry/uAddVideoModel.h"

#include "common/uFileUtils.h"
#include "dataentry/uDropDownChoices.h"
#include "dataentry/uItemCompletion.h"
#include "localization/uLanguage.h"
#include "settings/uSettings.h"
#include "settings/uSiteAccount.h"

#include <algorithm>

namespace quillora {

namespace {

// Sorted as a person reads a list: letter case only decides between names otherwise equal.
std::vector<std::string> SortedWebsites(std::vector<std::string> names) {
    // Case-blind order with a byte-order tie-break: "apple", "Banana", "Apple" have the keys
    // apple, banana and apple, the tie goes to "Apple" (65 < 97), and the result is Apple, apple,
    // Banana.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string lowerA = AsciiLower(a);
        const std::string lowerB = AsciiLower(b);
        return lowerA != lowerB ? lowerA < lowerB : a < b;
    });
    return names;
}

// Position of the first name equal to `name` ignoring ASCII case; -1 when there is none.
int IndexOf(const std::vector<std::string>& names, const std::string& name) {
    const auto found = std::find_if(names.begin(), names.end(), [&](const std::string& candidate) {
        return SameTextAscii(candidate, name);
    });
    return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

} // namespace

TAddVideoModel::TAddVideoModel(const TUploadXMLInterface& catalogue, const TUploadItem* item,
                               TTextMetrics metrics)
    : FCatalogue(catalogue), FWebsites(SortedWebsites(catalogue.GetServiceNames())),
      FMetrics(std::move(metrics)),
      FPanel(std::make_unique<TFormPanel>(kAddVideoPanelWidth, kAddVideoPanelHeight, FMetrics)) {
    if (item) {
        FCurrent = *item;
    }
    const std::string wanted = item ? item->Website : ReadRegString(kSettingsKey, "LastUsedWebsite");
    // A wanted name not in the list gives -1, and max(-1, 0) falls back to the first website; with
    // an empty list max(-1, -1) keeps -1.
    FWebsiteIndex = std::max(IndexOf(FWebsites, wanted), FWebsites.empty() ? -1 : 0);
}

// Worker notices already posted hold their own copy of FAlive and test it before touching this
// object, so clearing it here makes them do nothing.
TAddVideoModel::~TAddVideoModel() {
    *FAlive = false;
}

std::string TAddVideoModel::Website() const {
    return FWebsiteIndex < 0 ? std::string() : FWebsites[static_cast<std::size_t>(FWebsiteIndex)];
}

std::optional<std::string> TAddVideoModel::SelectWebsite(int index) {
    // Controls exist only after an earlier SelectWebsite built a form. Reading them first moves
    // the typed values into FCurrent; on the first call FCurrent stays the item given to the
    // constructor, or none.
    if (!FPanel->Controls.empty()) {
        FCurrent = ReadItemFromPanel(*FPanel);
    }
    FWebsiteIndex = index;
    const std::string website = Website();
    if (FCurrent) {
        FCurrent->Website = website;
    }
    FPanel = std::make_unique<TFormPanel>(kAddVideoPanelWidth, FPanel->Height, FMetrics);

    try {
        const TCatalogueNode form =
            website.empty() ? TCatalogueNode{} : FCatalogue.GetFormBuilderNode(website);
        // Only "true", in any ASCII case, asks for an account; "1" or a missing attribute counts
        // as false.
        FLoginRequired = AsciiLower(GetAttributeValue(form.Node, "LoginRequired", "false")) == "true";
        // A website without login gets empty account fields, so an account typed for another
        // website is not carried over.
        const TSiteAccount account = FLoginRequired ? ReadSiteAccount(website) : TSiteAccount{};
        Username = account.Username;
        Password = account.Password;
        FForm.LoadFromNode(form.Node, website);
    } catch (const ECatalogueError& error) {
        // Returns before Build, so the panel has no controls and the next SelectWebsite has
        // nothing to read back.
        return error.what();
    } catch (const EFormBuilderError& error) {
        return error.what();
    }

    FForm.Build(*FPanel, false, false);
    FPanel->Height += FPanel->WindowHeightChange;
    // This first fill puts item values, or defaults for blank ones, into the text controls. The
    // restore then overrides drop-downs with the remembered choices, and the second fill
    // re-selects only drop-downs whose item value matches an entry.
    FillPanelFromItem(FCurrent ? &*FCurrent : nullptr, *FPanel);
    RestoreDropDownChoices(*FPanel, website);
    // The item's own values win over the remembered choices.
    FillPanelFromItem(FCurrent ? &*FCurrent : nullptr, *FPanel);
    return std::nullopt;
}

void TAddVideoModel::CredentialsChanged() const {
    if (SavePassword) {
        SaveSiteAccount(Website(), {Username, Password});
    } else {
        ForgetWebsite(Website());
    }
}

bool TAddVideoModel::Check(std::string& message) {
    // Keyword clean-up works on a copy read from the panel; a cleaned text is written back into
    // the keyword control so the user sees what will be uploaded.
    TUploadItem item = PanelItem();
    if (const TFormBuilderItem* keywords = CleanUpItemKeywords(item, FForm)) {
        ShowValue(*keywords, item.Tags);
    }
    // The account is checked before any field, so its message comes first.
    if (FLoginRequired && (Username.empty() || Password.empty())) {
        message = TranslateUtf8("cSLoginRequired");
        return false;
    }
    return InvalidItemField(item, FForm, message) == nullptr;
}

bool TAddVideoModel::Confirm(std::string& message) {
    if (!Check(message)) {
        return false;
    }
    RememberDropDownChoices(*FPanel, Website());
    WriteRegString(kSettingsKey, "LastUsedWebsite", Website());
    // Read again after Check wrote the cleaned keywords into the panel, so the result carries
    // them.
    FItem = PanelItem();
    return true;
}

void TAddVideoModel::ShowValue(const TFormBuilderItem& field, const std::string& value) {
    // Controls are matched by the field's address, which Build stored in each control.
    for (TPanelControl& control : FPanel->Controls) {
        if (control.Field == &field) {
            control.Text = value;
        }
    }
}

TUploadItem TAddVideoModel::PanelItem() const {
    TUploadItem item = ReadItemFromPanel(*FPanel);
    // The panel holds no website value, so the item takes the selected one.
    item.Website = Website();
    return item;
}

void TAddVideoModel::StartVerify(TMainThread& mainThread, std::function<void()> finished) {
    // Drops any running worker first; its queued notice then finds no verifier or a different
    // count and does nothing.
    StopVerify();
    auto verifier = std::make_unique<TServiceXMLParser>(mainThread);
    verifier->InitFromTUploadItem(PanelItem(), FCatalogue.GetUploaderNode(Website()));
    verifier->SetKeyword("USERNAME", Username);
    verifier->SetKeyword("PASSWORD", Password);
    verifier->FVerifyLogin = true;
    // The worker is freed only after its last notice has been delivered, never inside it.
    verifier->OnFinished = [this, &mainThread, alive = FAlive, check = ++FVerifyCount] {
        mainThread.Post([this, alive, check] {
            if (*alive && check == FVerifyCount) {
                VerifyFinished();
            }
        });
    };
    FVerifyFinished = std::move(finished);
    FVerifyState = TVerifyState::Trying;
    FVerifier = std::move(verifier);
    FVerifier->Start();
}

void TAddVideoModel::VerifyFinished() {
    // StopVerify leaves the count unchanged, so a notice of a stopped check can still arrive here;
    // the null verifier turns it away.
    if (!FVerifier) {
        return;
    }
    // Only urOK counts as a correct login; every other result shows as incorrect.
    FVerifyState = FVerifier->Result() == urOK ? TVerifyState::LoginOK : TVerifyState::LoginIncorrect;
    // Freed before the callback, so Verifying() is already false inside it.
    FVerifier.reset();
    if (FVerifyFinished) {
        FVerifyFinished();
    }
}

void TAddVideoModel::StopVerify() {
    FVerifier.reset();
    // A finished answer (LoginOK or LoginIncorrect) stays shown; only a check in progress reverts
    // to None.
    if (FVerifyState == TVerifyState::Trying) {
        FVerifyState = TVerifyState::None;
    }
}

std::string TAddVideoModel::VerifyText() const {
    switch (FVerifyState) {
    case TVerifyState::Trying:
        return TranslateUtf8("cSTryingToLogin");
    case TVerifyState::LoginOK:
        return TranslateUtf8("cSLoginOK");
    case TVerifyState::LoginIncorrect:
        return TranslateUtf8("cSLoginIncorrect");
    case TVerifyState::None:
        break;
    }
    return {};
}

} // namespace quillora
