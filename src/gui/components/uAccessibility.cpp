/*
 * Supplies Qt accessibility interfaces for the percent progress bar and TDropDownList through one
 * factory that Qt asks by class name. Each interface wraps its widget and also implements
 * QAccessibleValueInterface, handed out through interface_cast, so that a screen reader can read
 * the bar's position and text, or read and set the list's entry by number. The factory is
 * installed on the first call of InstallAccessibleInterfaces, and TDropDownList's constructor
 * makes that call, so the factory is in place before Qt asks for that list's interface.
 */
#include "gui/components/uAccessibility.h"

#include "gui/components/uPercentProgressBar.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>

namespace quillora {

namespace {

// The percent progress bar: its position as value, its "42 %" as text.
class TPercentProgressBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TPercentProgressBarAccessible(TPercentProgressBar* bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    QString text(QAccessible::Text kind) const override {
        // Only the Value text is replaced; the name, description and other texts come from the
        // widget as usual.
        return kind == QAccessible::Value ? Bar()->Text() : QAccessibleWidget::text(kind);
    }
    // Hands out the value interface this class implements; every other type is left to
    // QAccessibleWidget.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return Bar()->Position(); }
    // The run sets the bar; nobody else does.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return Bar()->Maximum(); }
    QVariant minimumValue() const override { return Bar()->Minimum(); }
    QVariant minimumStepSize() const override { return 0; }

private:
    // widget() is the bar given to the constructor, so the static cast holds.
    TPercentProgressBar* Bar() const { return static_cast<TPercentProgressBar*>(widget()); }
};

// A drop-down list named by its caption (the accessible name the form gives it, else its buddy label),
// whose entry is set by its text (the Value text) or its number (the value interface).
class TDropDownListAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TDropDownListAccessible(TDropDownList* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Value ? List()->currentText() : QAccessibleWidget::text(kind);
    }
    // An entry is picked only for the Value text, only when some entry's text matches, and only
    // while the list is enabled; a text that matches none makes findText return -1 and leaves the
    // entry as it was.
    void setText(QAccessible::Text kind, const QString& text) override {
        const int entry = List()->findText(text);
        if (kind == QAccessible::Value && entry >= 0 && List()->isEnabled()) {
            List()->setCurrentIndex(entry);
        }
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    // The entries' list, open or not, as the list's one child.
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        // Index 0 is the popup's view; any other index has no child.
        return index == 0 ? QAccessible::queryAccessibleInterface(List()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == List()->view() ? 0 : -1;
    }

    QVariant currentValue() const override { return List()->currentIndex(); }
    // Out-of-range numbers and a disabled list leave the entry unchanged; with three entries, 3 is
    // ignored, matching the maximum of 2.
    void setCurrentValue(const QVariant& value) override {
        const int entry = value.toInt();
        if (entry >= 0 && entry < List()->count() && List()->isEnabled()) {
            List()->setCurrentIndex(entry);
        }
    }
    // With no entries the maximum is -1, below the minimum of 0, and setCurrentValue accepts
    // nothing.
    QVariant maximumValue() const override { return List()->count() - 1; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    // Both actions toggle the popup, closing it when its view is visible and opening it otherwise;
    // unknown names do nothing.
    void doAction(const QString& name) override {
        if (name != showMenuAction() && name != pressAction()) {
            return;
        }
        if (List()->view()->isVisible()) {
            List()->hidePopup();
        } else {
            List()->showPopup();
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    TDropDownList* List() const { return static_cast<TDropDownList*>(widget()); }
};

// Returning null leaves the object to Qt's other factories and its built-in interfaces.
QAccessibleInterface* MakeAccessible(const QString& className, QObject* object) {
    if (className == TPercentProgressBar::staticMetaObject.className()) {
        return new TPercentProgressBarAccessible(static_cast<TPercentProgressBar*>(object));
    }
    if (className == TDropDownList::staticMetaObject.className()) {
        return new TDropDownListAccessible(static_cast<TDropDownList*>(object));
    }
    return nullptr;
}

} // namespace

TDropDownList::TDropDownList(QWidget* parent) : QComboBox(parent) {
    InstallAccessibleInterfaces();
}

void InstallAccessibleInterfaces() {
    // A function-local static runs the lambda once, even with concurrent callers, so the factory
    // is registered once.
    static const bool installed = [] {
        QAccessible::installFactory(&MakeAccessible);
        return true;
    }();
    (void)installed;
}

} // namespace quillora
