/*
 * Builds a fixed-size about box: the logo beside the name, maker and version, a list of the
 * libraries used with their licences, and a row holding two web links and the OK button. The texts
 * come from LanguageText and the version from GetFileVersionText. Return, Enter and Escape all
 * close the box as accepted.
 */
#include "gui/dialogs/frmAbout.h"

#include "common/uVersion.h"
#include "gui/components/uIcons.h"
#include "gui/components/uLanguageText.h"
#include "localization/uLanguage.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillora {

namespace {

const QColor kWindowColour(236, 233, 216);
const QColor kProductColour(254, 153, 1);

// The libraries the program is built on, with their licences.
struct TCredit {
    const char* Library;
    const char* Licence;
};
const TCredit kCredits[] = {
    {"Qt 6", "LGPL 3.0"}, {"libcurl", "curl"},       {"libxml2", "MIT"},   {"Nettle", "LGPL 3.0 / GPL 2.0"},
    {"zlib", "zlib"},     {"libsecret", "LGPL 2.1"}, {"GLib", "LGPL 2.1"},
};

const char* const kHomePage = "https://www.ostrandel.com/quillora/";
const char* const kSupportPage = "https://www.ostrandel.com/quillora/support/";

QLabel* Link(const QString& address, const QString& text, QWidget* parent) {
    // The shown text is HTML-escaped; the address is inserted as given.
    auto* link = new QLabel(QString("<a href=\"%1\">%2</a>").arg(address, text.toHtmlEscaped()), parent);
    // A click opens the address in the desktop's handler for links instead of being left for the
    // program to handle.
    link->setOpenExternalLinks(true);
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    return link;
}

} // namespace

TAboutForm::TAboutForm(QWidget* owner) : QDialog(owner) {
    setObjectName("AboutForm");
    setFixedSize(301, 371);
    QFont font = this->font();
    font.setPixelSize(11);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kWindowColour);
    // Base is set as well, so the credits list's background matches the window.
    palette.setColor(QPalette::Base, kWindowColour);
    setPalette(palette);
    // Needed for the window colour to be painted at all.
    setAutoFillBackground(true);

    const QString version = QString::fromStdString(GetFileVersionText());
    // The version fills the caption text's one argument.
    setWindowTitle(LanguageText("cSAboutCaption", {version.toStdString()}));

    auto* logo = new QLabel(this);
    logo->setObjectName("imgLogo");
    logo->setPixmap(ApplicationIcon().pixmap(64, 64));
    auto* product = new QLabel("Quillora", this);
    product->setObjectName("lProduct");
    QFont productFont = font;
    productFont.setPixelSize(26);
    productFont.setBold(true);
    product->setFont(productFont);
    QPalette productPalette = product->palette();
    productPalette.setColor(QPalette::WindowText, kProductColour);
    product->setPalette(productPalette);
    auto* maker = new QLabel("Ostrandel", this);
    FVersion = new QLabel("V " + version, this);
    FVersion->setObjectName("lVersion");

    auto* thanks = new QLabel(LanguageText("cSThanksTo"), this);
    thanks->setObjectName("lThanksTo");
    FCredits = new QListWidget(this);
    FCredits->setObjectName("lbCredits");
    // The list only shows text: it takes no focus and selects nothing, so the keyboard stays on
    // OK.
    FCredits->setFocusPolicy(Qt::NoFocus);
    FCredits->setSelectionMode(QAbstractItemView::NoSelection);
    for (const TCredit& credit : kCredits) {
        // One line per library, with the library and its licence as the text's two arguments.
        FCredits->addItem(LanguageText("cSAboutLicence", {credit.Library, credit.Licence}));
    }

    FOK = new QPushButton(LanguageText("cSbtnOK"), this);
    FOK->setObjectName("IBtnOK");
    // Marked default for its look; Return is handled in keyPressEvent with the same result.
    FOK->setDefault(true);
    connect(FOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* names = new QVBoxLayout;
    names->addWidget(product);
    names->addWidget(maker);
    names->addWidget(FVersion);
    auto* top = new QHBoxLayout;
    top->addWidget(logo);
    top->addSpacing(8);
    top->addLayout(names, 1);
    auto* links = new QHBoxLayout;
    links->addWidget(Link(kHomePage, LanguageText("cSAboutHomePage"), this));
    links->addWidget(Link(kSupportPage, LanguageText("cSAboutSupport"), this));
    links->addStretch(1);
    links->addWidget(FOK);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addWidget(thanks);
    // A stretch of 1 lets the list take the spare height of the fixed-size window.
    layout->addWidget(FCredits, 1);
    layout->addLayout(links);
}

void TAboutForm::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    // Escape accepts too, where a plain dialog would reject, so every key that closes the box
    // reports Accepted.
    case Qt::Key_Escape:
        accept();
        return;
    default:
        // All other keys go to QDialog as usual.
        QDialog::keyPressEvent(event);
    }
}

} // namespace quillora
