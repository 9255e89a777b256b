/*
 * Exercises the options dialog against settings written before it opens. Most cases clear the
 * settings key, store only the values given, build the form, check what it shows, click OK and
 * read back what was stored. Further tests cover the upload limit in force, relabelling when a
 * language is picked, and the proxy dialog opened modally over the options. The fixture resets the
 * upload limit to 0 so no limit leaks into other tests.
 */
#include "SettingsWindowsFixture.h"
#include "gui/dialogs/frmOptions.h"
#include "gui/dialogs/frmProxy.h"
#include "http/uUploadRate.h"
#include "settings/uRegistry.h"
#include "settings/uSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <optional>

namespace quillora {
namespace {

class OptionsFormTest : public test::SettingsWindowsFixture {
protected:
    // A limit of 0 means no limit, as the upload rate cases below show.
    ~OptionsFormTest() override { SetMaxUploadRate(0); }

    // An empty optional leaves the setting absent, so the form's defaults are tested.
    void Store(const char* name, std::optional<int> value) {
        if (value) {
            WriteRegInteger(kSettingsKey, name, *value);
        }
    }
};

TEST_F(OptionsFormTest, ShowsTheStoredValuesAndOKStoresEveryOne) {
    struct TCase {
        const char* Name;
        std::optional<int> AutoUpdate;
        std::optional<int> Interval;
        std::optional<int> SelectWebsites;
        bool AutoUpdateShown;
        QString IntervalShown;
        bool DontShowShown;
        int IntervalSaved;
        bool SelectWebsitesSaved;
    };
    // Out-of-range intervals are clamped to 0..3: 5 shows "Monthly" and saves 3, -2 shows "At
    // every start" and saves 0. "Don't show again" is the inverse of SelWebsitesDialog, and a
    // missing value counts as on.
    const std::vector<TCase> cases = {
        {"nothing stored", {}, {}, {}, true, "Every 3 days", false, 1, true},
        {"interval 5", 1, 5, 1, true, "Monthly", false, 3, true},
        {"interval -2", 1, -2, {}, true, "At every start", false, 0, true},
        {"every value off", 0, 2, 0, false, "Weekly", true, 2, false},
    };
    for (const TCase& c : cases) {
        TRegistryKey::Delete(kSettingsKey);
        Store("Auto Update", c.AutoUpdate);
        Store("Auto Update Interval", c.Interval);
        Store("SelWebsitesDialog", c.SelectWebsites);

        TOptionsForm options("English", nullptr);
        EXPECT_EQ(options.chbAutoUpdateSiteList()->isChecked(), c.AutoUpdateShown) << c.Name;
        EXPECT_EQ(options.cbUpdateInterval()->currentText(), c.IntervalShown) << c.Name;
        EXPECT_EQ(options.cbUpdateInterval()->isEnabled(), c.AutoUpdateShown) << c.Name;
        EXPECT_EQ(options.lUpdateInterval()->isEnabled(), c.AutoUpdateShown) << c.Name;
        EXPECT_EQ(options.cbDontShowAgain()->isChecked(), c.DontShowShown) << c.Name;
        EXPECT_EQ(options.cbLanguage()->currentText(), "English") << c.Name;

        options.btnOK()->click();
        EXPECT_EQ(options.result(), QDialog::Accepted) << c.Name;
        EXPECT_EQ(ReadRegBool(kSettingsKey, "Auto Update"), c.AutoUpdateShown) << c.Name;
        EXPECT_EQ(ReadRegInteger(kSettingsKey, "Auto Update Interval"), c.IntervalSaved) << c.Name;
        EXPECT_EQ(ReadRegBool(kSettingsKey, "SelWebsitesDialog"), c.SelectWebsitesSaved) << c.Name;
        EXPECT_EQ(ReadRegString(kSettingsKey, "Language"), "English") << c.Name;
        // OK also writes "Inet Access" as 1 in every case.
        EXPECT_EQ(ReadRegInteger(kSettingsKey, "Inet Access"), 1) << c.Name;
    }
}

TEST_F(OptionsFormTest, UncheckingAutoUpdateDisablesTheIntervalAtOnceAndOKKeepsIt) {
    WriteRegInteger(kSettingsKey, "Auto Update Interval", 2);
    TOptionsForm options("English", nullptr);
    // With "Auto Update" not stored the box starts checked, so this click turns it off.
    options.chbAutoUpdateSiteList()->click();

    EXPECT_FALSE(options.cbUpdateInterval()->isEnabled());
    EXPECT_FALSE(options.lUpdateInterval()->isEnabled());
    options.btnOK()->click();
    EXPECT_FALSE(ReadRegBool(kSettingsKey, "Auto Update"));
    // The disabled interval is still saved unchanged.
    EXPECT_EQ(ReadRegInteger(kSettingsKey, "Auto Update Interval"), 2);
}

TEST_F(OptionsFormTest, TheUploadSpeedLimitShowsNoLimitForZeroAndOKPutsItInForce) {
    struct TCase {
        const char* Name;
        std::optional<int> Stored;
        QString Shown;
        int Entered;
        std::int64_t InForce;
    };
    const std::vector<TCase> cases = {
        {"nothing stored", {}, "No limit", 500, 512'000},
        {"500 KiB/s", 500, "500 KiB/s", 0, 0},
        {"negative", -3, "No limit", 5120, 5 << 20},
    };
    for (const TCase& c : cases) {
        TRegistryKey::Delete(kSettingsKey);
        Store("MaxUploadRate", c.Stored);
        // 123 is set beforehand, so the limit in force after OK can only come from the dialog, for
        // example 0 replacing 123.
        SetMaxUploadRate(123);

        TOptionsForm options("English", nullptr);
        EXPECT_EQ(options.seUploadRate()->text(), c.Shown) << c.Name;
        options.seUploadRate()->setValue(c.Entered);
        options.btnOK()->click();
        EXPECT_EQ(ReadRegInteger(kSettingsKey, "MaxUploadRate"), c.Entered) << c.Name;
        EXPECT_EQ(MaxUploadRate(), c.InForce) << c.Name;
    }

    // The loop's last case left 5120 stored and 5 << 20 in force, and Cancel must leave both.
    TOptionsForm options("English", nullptr);
    options.seUploadRate()->setValue(64);
    options.reject();
    EXPECT_EQ(MaxUploadRate(), 5 << 20) << "Cancel changes nothing";
    EXPECT_EQ(ReadRegInteger(kSettingsKey, "MaxUploadRate"), 5120);
}

TEST_F(OptionsFormTest, TheLanguageInUseIsSelected) {
    // The lower-case name still selects "German". The list holds exactly two languages here.
    TOptionsForm options("german", nullptr);
    EXPECT_EQ(options.cbLanguage()->currentText(), "German");
    ASSERT_EQ(options.cbLanguage()->count(), 2);
}

TEST_F(OptionsFormTest, PickingALanguageRelabelsTheDialogAtOnceKeepingTheInterval) {
    TOptionsForm options("English", nullptr);
    options.cbUpdateInterval()->setCurrentIndex(3);
    const int german = options.cbLanguage()->findText("German");
    options.cbLanguage()->setCurrentIndex(german);
    // setCurrentIndex does not emit activated, which Qt sends only on user picks, so the signal is
    // emitted by hand.
    emit options.cbLanguage()->activated(german);

    EXPECT_EQ(options.windowTitle(), "Einstellungen");
    // The interval keeps its index 3 while its text is relabelled.
    EXPECT_EQ(options.cbUpdateInterval()->currentIndex(), 3);
    EXPECT_EQ(options.cbUpdateInterval()->currentText(), "Monatlich");
    EXPECT_EQ(options.lUploadRate()->text(), "Upload-&Limit:");
    // The chosen language is in force for the whole program right away, not only after OK.
    EXPECT_EQ(QString::fromStdString(TranslateUtf8("cSOptionsCaption")), "Einstellungen")
        << "in force for every text looked up from now on";

    options.reject();
    // Cancel does not store the Language setting, even though the texts already changed.
    EXPECT_EQ(ReadRegString(kSettingsKey, "Language"), "") << "Cancel stores nothing";
}

TEST_F(OptionsFormTest, ConnectionSettingsOpenTheProxyDialogOverTheOptions) {
    TOptionsForm options("English", nullptr);
    options.show();
    bool shown = false;
    // click() blocks in the proxy dialog's modal loop, so this zero-delay timer runs inside that
    // loop and handles the dialog. A failed ASSERT leaves only the lambda.
    QTimer::singleShot(0, [&shown, &options] {
        auto* proxy = qobject_cast<TProxyForm*>(QApplication::activeModalWidget());
        ASSERT_NE(proxy, nullptr);
        shown = proxy->parentWidget() == &options;
        proxy->rbUseProxy()->click();
        proxy->btnCancel()->click();
    });
    options.btnConnectionOptions()->click();

    EXPECT_TRUE(shown);
    // The proxy choice made before Cancel stays in force.
    EXPECT_EQ(GetConnectionSettings().Mode, cmProxy) << "Cancel undoes nothing";
}

} // namespace
} // namespace quillora
