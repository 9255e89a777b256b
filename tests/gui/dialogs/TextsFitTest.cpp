/*
 * Checks that every label and button text in the program's dialogs shows whole, in each shipped
 * language. TextReach measures how far a widget's text reaches from its left edge. CutTexts walks
 * every visible child of a shown window and reports texts that are wider than their widget,
 * overlapped by a later sibling, or clipped by any container up to the window, as well as wrapped
 * labels taller than their height. The fixture adds the Russian texts and loads the installed
 * signed catalogue so that the website list and the per-website add dialogs can be built.
 */
#include "CatalogueTrust.h"
#include "SettingsWindowsFixture.h"
#include "catalogue/uUploadXMLInterface.h"
#include "gui/dialogs/frmAbout.h"
#include "gui/dialogs/frmAddVideo.h"
#include "gui/dialogs/frmLogin.h"
#include "gui/dialogs/frmOptions.h"
#include "gui/dialogs/frmProperties.h"
#include "gui/dialogs/frmProxy.h"
#include "gui/dialogs/frmSelectWebsites.h"
#include "gui/dialogs/frmServiceUpdater.h"
#include "gui/dialogs/frmShowError.h"
#include "settings/uRegistry.h"
#include "settings/uSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace quillora {
namespace {

// The width of a label's or button's text, of its longest line, without the "&" of its shortcut.
int TextWidth(const QFontMetrics& metrics, const QString& text) {
    // TextShowMnemonic removes the "&" from the measure, and size() gives the width of the widest
    // of several lines.
    return metrics.size(Qt::TextShowMnemonic, text).width();
}

// The room a label's or button's text takes from the widget's left edge, or 0 for no text to measure.
int TextReach(const QWidget& widget) {
    const QFontMetrics metrics = widget.fontMetrics();
    const QStyle* style = widget.style();
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        // Empty and rich texts return 0 and are not checked, since plain font metrics cannot
        // measure rich text.
        if (label->text().isEmpty() || Qt::mightBeRichText(label->text())) {
            return 0;
        }
        const QMargins margins = label->contentsMargins();
        return margins.left() + TextWidth(metrics, label->text()) + margins.right();
    }
    if (qobject_cast<const QCheckBox*>(&widget) || qobject_cast<const QRadioButton*>(&widget)) {
        const auto* button = qobject_cast<const QAbstractButton*>(&widget);
        // A check box or radio button puts its indicator and a spacing before the text; e.g. 13 +
        // 6 + 80 pixels of text gives a reach of 99.
        return style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &widget) +
               style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, &widget) +
               TextWidth(metrics, button->text());
    }
    if (const auto* button = qobject_cast<const QPushButton*>(&widget)) {
        if (button->text().isEmpty()) {
            return 0;
        }
        // The text sits inside the button's frame and margin.
        return style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &widget) +
               2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &widget) +
               TextWidth(metrics, button->text());
    }
    // Any other widget has no text measured here, and callers skip it.
    return 0;
}

QString Describe(const QWidget& widget, const QString& problem) {
    const auto* label = qobject_cast<const QLabel*>(&widget);
    const auto* button = qobject_cast<const QAbstractButton*>(&widget);
    // Names the widget by its text: a label's, else a button's, else an empty string.
    return "\"" + (label ? label->text() : button ? button->text() : QString()) + "\" " + problem;
}

// The labels and buttons of `window` whose text does not show whole: wider than the widget, covered by
// a control in front of it, cut by a container, or a wrapped text taller than its label.
std::vector<QString> CutTexts(const QWidget& window) {
    std::vector<QString> cut;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        // Widgets hidden within the window are skipped, as are children of hidden parents, since
        // isVisibleTo looks at the whole chain.
        if (!widget->isVisibleTo(&window)) {
            continue;
        }
        if (const auto* label = qobject_cast<const QLabel*>(widget); label && label->wordWrap()) {
            // A wrapped label cannot be too wide, so only its height is checked, against the
            // height its text needs at the current width; no other check follows for it.
            if (!label->text().isEmpty() && label->heightForWidth(label->width()) > label->height()) {
                cut.push_back(Describe(*widget, "has lines below its label"));
            }
            continue;
        }
        const int reach = TextReach(*widget);
        if (reach == 0) {
            continue;
        }
        if (reach > widget->width()) {
            cut.push_back(Describe(*widget, "is wider than its widget"));
            continue;
        }
        // The text's area in the parent's coordinates: from the widget's position, reach wide and
        // as tall as the widget.
        const QRect text(widget->pos(), QSize(reach, widget->height()));
        const QWidget* parent = widget->parentWidget();
        const QList<QWidget*> siblings = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        // Only siblings after the widget in child order are checked, since those are stacked above
        // it; each one overlapping the text is reported.
        for (auto front = siblings.indexOf(const_cast<QWidget*>(widget)) + 1; front < siblings.size();
             ++front) {
            const QWidget* sibling = siblings[front];
            // Top-level windows parented here are not laid out inside the parent, so they are not
            // counted as covering.
            if (sibling->isVisibleTo(&window) && !sibling->isWindow() &&
                sibling->geometry().intersects(text)) {
                cut.push_back(Describe(*widget, "is covered by " + sibling->objectName() + " " +
                                                    sibling->metaObject()->className()));
            }
        }
        for (const QWidget* container = parent; container; container = container->parentWidget()) {
            // The text's area is mapped into each ancestor in turn, so clipping by a group box and
            // by the window are both found.
            const QRect inside(widget->mapTo(container, QPoint(0, 0)), text.size());
            if (!container->rect().contains(inside)) {
                cut.push_back(Describe(*widget, "is cut by " + container->objectName() + " " +
                                                    container->metaObject()->className()));
                // Only the first clipping container is reported; the ones further out would clip
                // the same text again.
                break;
            }
            // The walk stops at the checked window and never measures against its own parents.
            if (container == &window) {
                break;
            }
        }
    }
    return cut;
}

// Every window with texts, in each shipped language.
class TextsFitTest : public test::SettingsWindowsFixture {
protected:
    TextsFitTest() {
        folder.Write("Lang/Russian.xml", test::SourceFile("data/Lang/Russian.xml"));
        test::TrustTestSigningKey();
        // Only a signed catalogue is accepted, which is why the test key is trusted first.
        FCatalogue =
            std::make_unique<TUploadXMLInterface>(QUILLORA_INSTALLED_CATALOGUE, TCatalogueTrust::SignedOnly);
        FCatalogue->LoadServices();
    }

    void ExpectTextsFit(QWidget& window, const std::string& name, const std::string& languageName) {
        window.show();
        // Events are processed after show() so that layouts have given widgets their final sizes
        // before they are measured.
        QApplication::processEvents();
        EXPECT_EQ(CutTexts(window), std::vector<QString>()) << name << " in " << languageName;
    }

    std::unique_ptr<TUploadXMLInterface> FCatalogue;
};

TEST_F(TextsFitTest, EveryTextShowsWholeInEveryWindowAndLanguage) {
    const std::vector<std::pair<std::string, std::function<std::unique_ptr<QWidget>()>>> windows = {
        {"login",
         [] {
             return std::make_unique<TLoginForm>("PeerTube", TSiteAccount{"demo", ""}, nullptr);
         }},
        {"website selection",
         [this] {
             return std::make_unique<TSelectWebsitesForm>(FCatalogue->GetServiceNames(),
                                                          std::vector<std::string>{}, nullptr);
         }},
        {"options", [this] { return std::make_unique<TOptionsForm>(language->Name(), nullptr); }},
        {"proxy", [] { return std::make_unique<TProxyForm>(nullptr); }},
        {"about", [] { return std::make_unique<TAboutForm>(nullptr); }},
        {"properties",
         [] {
             auto item = std::make_shared<TUploadItem>();
             return std::make_unique<TPropertiesForm>(
                 TItemProperties{"https://example.org/v/1", "<iframe/>", item}, nullptr);
         }},
        {"error", [] { return std::make_unique<TShowErrorForm>("The website did not answer.", nullptr); }},
        {"catalogue update", [] { return std::make_unique<TServiceUpdaterForm>(nullptr); }},
    };
    // Each window is built again after each language is loaded, so its texts are those of that
    // language.
    for (const char* name : {"English", "German", "Russian"}) {
        ASSERT_TRUE(language->LoadLanguage(name));
        for (const auto& [window, make] : windows) {
            ExpectTextsFit(*make(), window, name);
        }
        for (const std::string& website : FCatalogue->GetServiceNames()) {
            // The add dialog opens on the last used website, so setting it before each form checks
            // the layout of every website's fields.
            WriteRegString(kSettingsKey, "LastUsedWebsite", website);
            TAddVideoForm form(*FCatalogue, nullptr, nullptr);
            ExpectTextsFit(form, "add dialog for " + website, name);
        }
    }
}

TEST(TextsFitCheckTest, FindsATextCoveredByTheControlAfterIt) {
    QWidget window;
    window.resize(200, 40);
    auto* label = new QLabel("A rather long caption:", &window);
    label->move(4, 4);
    // adjustSize makes the label exactly as wide as its text, so its reach equals its width.
    label->adjustSize();
    auto* edit = new QWidget(&window);
    edit->setObjectName("edit");
    edit->setGeometry(40, 2, 100, 20);
    // The edit starts at x 40, inside the label's text, and is its later sibling, so the label
    // counts as covered.
    EXPECT_EQ(CutTexts(window).size(), 1U);
    edit->move(label->width() + 8, 2);
    EXPECT_EQ(CutTexts(window), std::vector<QString>());
    window.resize(label->width() + 20, 40);
    // The edit now sticks out of the window, but a plain widget has no measured text, so nothing
    // is reported.
    EXPECT_EQ(CutTexts(window), std::vector<QString>()) << "the edit is cut, not a text";
    window.resize(label->width() - 10, 40);
    // A window narrower than the label cuts its text, which is reported once by the window as its
    // container.
    EXPECT_EQ(CutTexts(window).size(), 1U);
}

} // namespace
} // namespace quillora
