/*
 * Lays out the options dialog with Qt layouts inside a gradient panel, fixed at the design size or
 * larger. The constructor fills the language list, connects the controls, applies the texts and
 * then shows the stored options. Picking a language loads it at once and reapplies every text
 * while keeping the interval choice. OK gathers the shown values into TOptions, saves them and
 * applies the upload limit before closing. Cancel saves nothing, but a language already picked
 * stays loaded.
 */
#include "gui/dialogs/frmOptions.h"

#include "gui/components/uDialogs.h"
#include "gui/components/uGradientPanel.h"
#include "gui/components/uLanguageText.h"
#include "gui/dialogs/frmProxy.h"
#include "gui/dialogs/frmServiceUpdater.h"
#include "http/uUploadRate.h"
#include "localization/uLanguage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

namespace quillora {

namespace {

// The smallest size of the dialog. The interval label and box are indented under their check box.
const QSize kDesignSize(228, 229);
constexpr int kMargin = 8;
constexpr int kIntervalIndent = 18;

// A check box draws its caption on one line; this breaks it between words to fit `width`.
QString WrapToWidth(const QString& text, const QFontMetrics& metrics, int width) {
    // Greedy wrap. For example, if "Update the" fits `width` but "Update the list" does not, the
    // result is "Update the\nlist". A single word wider than `width` keeps a line of its own,
    // unbroken.
    QString wrapped;
    QString line;
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + ' ' + word;
        // The check on an empty line keeps a too-long first word from producing an empty line
        // before it.
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            wrapped += line + '\n';
            line = word;
        } else {
            line = longer;
        }
    }
    return wrapped + line;
}

} // namespace

TOptionsForm::TOptionsForm(const std::string& languageInUse, QWidget* owner) : QDialog(owner) {
    setObjectName("OptionsForm");
    QFont font = this->font();
    font.setPixelSize(11);
    setFont(font);

    FLanguageLabel = new QLabel(this);
    FLanguageLabel->setObjectName("lLang");
    FLanguage = new QComboBox(this);
    FLanguage->setObjectName("cbLanguage");
    FLanguageLabel->setBuddy(FLanguage);
    FAutoUpdate = new QCheckBox(this);
    FAutoUpdate->setObjectName("chbAutoUpdateSiteList");
    FUpdateIntervalLabel = new QLabel(this);
    FUpdateIntervalLabel->setObjectName("lUpdateInterval");
    FUpdateInterval = new QComboBox(this);
    FUpdateInterval->setObjectName("cbUpdateInterval");
    FUpdateIntervalLabel->setBuddy(FUpdateInterval);
    FDontShowAgain = new QCheckBox(this);
    FDontShowAgain->setObjectName("cbDontShowAgain");
    FUploadRateLabel = new QLabel(this);
    FUploadRateLabel->setObjectName("lUploadRate");
    FUploadRate = new QSpinBox(this);
    FUploadRate->setObjectName("seUploadRate");
    // The minimum, 0, shows the special value text set in ApplyOptionsTexts instead of a number.
    FUploadRate->setRange(0, kHighestUploadRate);
    FUploadRate->setAccelerated(true);
    FUploadRateLabel->setBuddy(FUploadRate);
    FUpdate = new QPushButton(this);
    FUpdate->setObjectName("btUpdate");
    FConnectionOptions = new QPushButton(this);
    FConnectionOptions->setObjectName("btnConnectionOptions");
    FOK = new QPushButton(this);
    FOK->setObjectName("btnOK");
    FOK->setDefault(true);
    FCancel = new QPushButton(this);
    FCancel->setObjectName("btnCancel");

    auto* interval = new QVBoxLayout;
    interval->setContentsMargins(kIntervalIndent, 0, 0, 0);
    interval->addWidget(FUpdateIntervalLabel);
    interval->addWidget(FUpdateInterval);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FOK);
    buttons->addWidget(FCancel);
    auto* pnlMain = new TGradientPanel(this);
    pnlMain->setObjectName("pnlMain");
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(pnlMain);
    auto* layout = new QVBoxLayout(pnlMain);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(4);
    layout->addWidget(FLanguageLabel);
    layout->addWidget(FLanguage);
    layout->addSpacing(4);
    layout->addWidget(FAutoUpdate);
    layout->addLayout(interval);
    layout->addSpacing(4);
    layout->addWidget(FDontShowAgain);
    layout->addSpacing(4);
    layout->addWidget(FUploadRateLabel);
    layout->addWidget(FUploadRate);
    layout->addSpacing(4);
    layout->addWidget(FUpdate);
    layout->addWidget(FConnectionOptions);
    layout->addStretch(1);
    layout->addLayout(buttons);

    const std::vector<std::string> languages = ListLanguages();
    for (const std::string& name : languages) {
        FLanguage->addItem(QString::fromStdString(name));
    }
    FLanguage->setCurrentIndex(LanguageIndexToSelect(languages, languageInUse));

    connect(FAutoUpdate, &QCheckBox::toggled, this, &TOptionsForm::AutoUpdateClicked);
    // activated fires only on the user's pick, so the setCurrentIndex below does not load a
    // language.
    connect(FLanguage, &QComboBox::activated, this, &TOptionsForm::LanguagePicked);
    connect(FUpdate, &QPushButton::clicked, this, &TOptionsForm::UpdateNow);
    connect(FConnectionOptions, &QPushButton::clicked, this, &TOptionsForm::ShowConnectionOptions);
    connect(FOK, &QPushButton::clicked, this, &TOptionsForm::accept);
    connect(FCancel, &QPushButton::clicked, this, &TOptionsForm::reject);

    ApplyOptionsTexts();
    // Must follow ApplyOptionsTexts, since only that call fills the interval list that ShowOptions
    // selects in.
    ShowOptions(LoadOptions(TOptions{}));
}

void TOptionsForm::ApplyOptionsTexts() {
    setWindowTitle(LanguageText("cSOptionsCaption"));
    FLanguageLabel->setText(LanguageText("cSLabelLanguage"));
    FUpdateIntervalLabel->setText(LanguageText("cSUpdateEvery"));
    // For example, an indicator of 13 and a spacing of 4 leave 228 - 16 - 13 - 4 - 2 = 193 pixels
    // for the caption.
    const int captionWidth = kDesignSize.width() - 2 * kMargin -
                             style()->pixelMetric(QStyle::PM_IndicatorWidth) -
                             style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) - 2;
    FAutoUpdate->setText(
        WrapToWidth(LanguageText("cSAutoUpdateScript"), FAutoUpdate->fontMetrics(), captionWidth));
    FDontShowAgain->setText(
        WrapToWidth(LanguageText("cSDontShowSWDialog"), FDontShowAgain->fontMetrics(), captionWidth));
    FUploadRateLabel->setText(LanguageText("cSUploadSpeedLimit"));
    FUploadRate->setSpecialValueText(LanguageText("cSNoUploadSpeedLimit"));
    FUploadRate->setSuffix(' ' + LanguageText("cSKiBPerSecond"));
    FUpdate->setText(LanguageText("cSUpdateApplicationScriptNow"));
    FUpdate->setToolTip(LanguageText("cSUpdateApplicationScriptNow"));
    FConnectionOptions->setText(LanguageText("cSConnectionSettings"));
    FOK->setText(LanguageText("cSbtnOK"));
    FCancel->setText(LanguageText("cSbtnCancel"));

    // The list is refilled in the current language, and the selected index survives the refill. On
    // the first call the list is empty, so the index is -1 and stays unset until ShowOptions.
    const int selected = FUpdateInterval->currentIndex();
    FUpdateInterval->clear();
    for (const char* key : kUpdateIntervalKeys) {
        FUpdateInterval->addItem(LanguageText(key));
    }
    FUpdateInterval->setCurrentIndex(selected);
    // The designed size, or more where a language's texts need it.
    setFixedSize(kDesignSize.expandedTo(sizeHint()));
}

void TOptionsForm::ShowOptions(const TOptions& options) {
    FAutoUpdate->setChecked(options.AutoUpdate);
    // The interval is stored as an index into kUpdateIntervalKeys.
    FUpdateInterval->setCurrentIndex(options.UpdateInterval);
    FDontShowAgain->setChecked(options.DontShowSelectWebsites);
    FUploadRate->setValue(options.MaxUploadRate);
    // Called directly because setChecked emits toggled only when the state actually changes.
    AutoUpdateClicked();
}

TOptions TOptionsForm::ShownOptions() const {
    // Listed in the order of TOptions' fields; the language is kept by its shown name.
    return {FAutoUpdate->isChecked(), FUpdateInterval->currentIndex(), FDontShowAgain->isChecked(),
            FLanguage->currentText().toStdString(), FUploadRate->value()};
}

void TOptionsForm::AutoUpdateClicked() {
    FUpdateIntervalLabel->setEnabled(FAutoUpdate->isChecked());
    FUpdateInterval->setEnabled(FAutoUpdate->isChecked());
}

void TOptionsForm::LanguagePicked() {
    const auto language = ProgramLanguage();
    // No program language object, or an empty list: there is nothing to load.
    if (!language || FLanguage->currentIndex() < 0) {
        return;
    }
    try {
        language->LoadLanguage(FLanguage->currentText().toStdString());
    } catch (const std::exception& error) {
        // After a failed load the texts are still reapplied, from whichever language is in force.
        Dialogs().ShowMessage(this, TMessageKind::Error, QString::fromStdString(error.what()));
    }
    ApplyOptionsTexts();
}

void TOptionsForm::UpdateNow() {
    UpdateCatalogueNow(this);
}

void TOptionsForm::ShowConnectionOptions() {
    TProxyForm proxy(this);
    proxy.exec();
}

void TOptionsForm::accept() {
    const TOptions options = ShownOptions();
    SaveOptions(options);
    // The spin box counts in KiB per second, as its suffix says, and is converted to bytes before
    // the limit is applied.
    SetMaxUploadRate(UploadRateInBytes(options.MaxUploadRate));
    QDialog::accept();
}

} // namespace quillora
