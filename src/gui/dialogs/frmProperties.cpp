/*
 * Builds a dialog for one queue row: its video address and embed code, in read-only fields each
 * with a button that copies it to the clipboard, above a group holding the website's own form
 * filled with what was entered for the item. The constructor lays out the fixed widgets, then has
 * BuildForm load the form from the catalogue into FPanel. The group, the form view and the dialog
 * all grow by the panel's WindowHeightChange. The destructor detaches FPanel from the view before
 * the members go.
 */
#include "gui/dialogs/frmProperties.h"

#include "catalogue/uUploadXMLInterface.h"
#include "diagnostics/uDebug.h"
#include "gui/components/uFitTexts.h"
#include "gui/components/uFormPanelView.h"
#include "gui/components/uGradientPanel.h"
#include "gui/components/uLanguageText.h"

#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace quillora {

namespace {

// The dialog's size with a form that needs no extra height; the panel's WindowHeightChange is
// added to kHeight.
constexpr int kWidth = 360;
constexpr int kHeight = 453;
// The entered-data group's place; only its height grows with the form.
constexpr QRect kEnteredData{4, 158, 352, 260};
// The form's place inside its group, below the group's title.
constexpr QRect kForm{2, 16, 348, 242};

// The text is fetched when the button is clicked, so it copies whatever the field holds then; the
// button belongs to `parent`.
QPushButton* CopyButton(const char* name, const char* captionKey, QRect bounds, QWidget* parent,
                        std::function<QString()> text) {
    auto* button = new QPushButton(LanguageText(captionKey), parent);
    button->setObjectName(name);
    button->setGeometry(bounds);
    QObject::connect(button, &QPushButton::clicked, parent,
                     [text = std::move(text)] { QGuiApplication::clipboard()->setText(text()); });
    return button;
}

} // namespace

TPropertiesForm::TPropertiesForm(const TItemProperties& properties, QWidget* owner)
    : QDialog(owner), FItem(properties.Item), FPanel(kForm.width(), kForm.height()) {
    setObjectName("PropertiesForm");
    setWindowTitle(LanguageText("cSPropertiesCaption"));
    QFont font = this->font();
    font.setPixelSize(11);
    setFont(font);
    auto* background = new TGradientPanel(this);

    auto* results = new QGroupBox(LanguageText("cSPropertiesResults"), background);
    results->setGeometry(4, 4, 352, 150);
    auto* urlLabel = new QLabel(LanguageText("cSPropertiesVideoURL"), results);
    urlLabel->move(10, 20);
    FVideoURL = new QLineEdit(QString::fromStdString(properties.VideoURL), results);
    FVideoURL->setObjectName("edtVideoURL");
    FVideoURL->setGeometry(10, 36, 290, 21);
    FVideoURL->setReadOnly(true);
    urlLabel->setBuddy(FVideoURL);
    CopyButton("btnCopyURL", "cSCopyVideoURL", {306, 36, 40, 21}, results, [this] {
        return FVideoURL->text();
    })->setAccessibleName(LanguageText("cSAccCopyURL"));
    auto* embedLabel = new QLabel(LanguageText("cSPropertiesEmbedCode"), results);
    embedLabel->move(10, 64);
    FEmbed = new QPlainTextEdit(QString::fromStdString(properties.EmbedCode), results);
    FEmbed->setObjectName("memEmbed");
    FEmbed->setGeometry(10, 80, 290, 60);
    FEmbed->setReadOnly(true);
    FEmbed->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    embedLabel->setBuddy(FEmbed);
    CopyButton("btnCopyEmbed", "cSCopyEmbedCode", {306, 80, 40, 21}, results, [this] {
        return FEmbed->toPlainText();
    })->setAccessibleName(LanguageText("cSAccCopyEmbed"));

    auto* entered = new QGroupBox(LanguageText("cSPropertiesEntered"), background);
    FPanelView = new TFormPanelView(entered);
    FPanelView->setObjectName("pnlEnteredData");
    // A queue row may have no item; the group then shows the panel as constructed, with no form
    // built.
    if (FItem) {
        BuildForm(*FItem);
    }
    // The panel is handed to the view only after it is built, and the geometry after that, because
    // the growth is known only once the form exists.
    FPanelView->SetPanel(&FPanel);
    // For example, a form needing 40 more pixels makes the group 260 + 40 = 300 tall, the view 242
    // + 40 = 282, and the dialog 453 + 40 = 493.
    const int growth = FPanel.WindowHeightChange;
    entered->setGeometry(kEnteredData.adjusted(0, 0, 0, growth));
    FPanelView->setGeometry(kForm.adjusted(0, 0, 0, growth));

    setFixedSize(kWidth, kHeight + growth);
    background->setGeometry(rect());
    auto* ok = new QPushButton(LanguageText("cSbtnOK"), background);
    ok->setObjectName("btnOK");
    // Placed after setFixedSize so height() includes the growth; 360 - 79 = 281 puts the 75-wide
    // button 4 px from the right edge.
    ok->setGeometry(kWidth - 79, height() - 30, 75, 25);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    FitTexts(*this);
    ok->setFocus();
}

TPropertiesForm::~TPropertiesForm() {
    // FPanel is a member and is destroyed before the QDialog base frees the child view, so the
    // view must stop referring to it first.
    FPanelView->SetPanel(nullptr);
}

void TPropertiesForm::BuildForm(const TUploadItem& item) {
    // The view's measures go into the panel before the build, so the form is laid out for the
    // space it will be shown in.
    FPanel.Metrics = FPanelView->Metrics();
    try {
        const auto catalogue = ProgramCatalogue();
        // No catalogue: nothing is built and the panel stays empty.
        if (!catalogue) {
            return;
        }
        FForm.LoadFromNode(catalogue->GetFormBuilderNode(item.Website).Node, item.Website);
    } catch (const std::exception& error) {
        // The results still count; the entered data then shows without its form.
        DebugLog(std::string("TPropertiesForm: ") + error.what());
        return;
    }
    // Reached only after a successful load; the form is built into the panel, then the item's
    // entered values are written into it.
    FForm.Build(FPanel, true, false);
    FillPanelFromItem(&item, FPanel);
}

} // namespace quillora
