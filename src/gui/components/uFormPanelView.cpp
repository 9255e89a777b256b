/*
 * Shows a data-entry panel as one Qt widget per control, and the widget at each index always
 * belongs to the control at that index, which the write-back handlers and the naming rely on.
 * SetPanel builds the widgets, names the fields, fills in the values and places them. Edits flow
 * back into the controls at once, ShowValues carries panel changes the other way, and each resize
 * places the widgets again.
 */
#include "gui/components/uFormPanelView.h"

#include "gui/components/uAccessibility.h"
#include "gui/components/uDialogs.h"
#include "gui/components/uLanguageText.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace quillora {

namespace {

QString Utf8(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

TFormPanelView::TFormPanelView(QWidget* parent) : QWidget(parent) {}

TTextMetrics TFormPanelView::Metrics() const {
    // The metrics are copied into the returned function, so it stays usable after this call
    // returns.
    const QFontMetrics metrics(font());
    return {[metrics](const std::string& text) { return metrics.horizontalAdvance(Utf8(text)); },
            metrics.height()};
}

void TFormPanelView::SetPanel(TFormPanel* panel) {
    // Old widgets go even when the new panel is null, so none of them keeps writing into a panel
    // that may be gone.
    for (QWidget* widget : FWidgets) {
        delete widget;
    }
    FWidgets.clear();
    FPanel = panel;
    if (!FPanel) {
        return;
    }
    FDesignWidth = FPanel->Width;
    FDesignHeight = FPanel->Height;
    for (std::size_t index = 0; index < FPanel->Controls.size(); ++index) {
        QWidget* widget = MakeWidget(index);
        widget->setEnabled(FPanel->Controls[index].Enabled);
        widget->show();
        FWidgets.push_back(widget);
    }
    // Naming needs every widget made, as a caption's buddy is the next widget; values are shown
    // before placing, so auto-sized controls are sized for their texts.
    NameFields();
    ShowValues();
    PlaceWidgets();
}

// The loop stops before the last widget so index + 1 stays in range; a caption names only the
// control right after it, and only when that control is a field.
void TFormPanelView::NameFields() {
    // Every field follows its caption: the caption names it for screen readers and is its buddy.
    for (std::size_t index = 0; index + 1 < FWidgets.size(); ++index) {
        const TPanelControl& caption = FPanel->Controls[index];
        auto* label = qobject_cast<QLabel*>(FWidgets[index]);
        if (caption.Kind != TPanelControlKind::Caption || !label || !FPanel->Controls[index + 1].Field) {
            continue;
        }
        QString name = QString::fromStdString(caption.Text);
        // A trailing colon is no part of the name read out: "Title:" gives "Title".
        if (name.endsWith(':')) {
            name.chop(1);
        }
        label->setBuddy(FWidgets[index + 1]);
        FWidgets[index + 1]->setAccessibleName(name.trimmed());
    }
    for (std::size_t index = 0; index < FWidgets.size(); ++index) {
        if (FPanel->Controls[index].Kind == TPanelControlKind::BrowseButton) {
            FWidgets[index]->setAccessibleName(LanguageText("cSAccBrowseFile"));
        }
    }
}

QWidget* TFormPanelView::MakeWidget(std::size_t index) {
    TPanelControl& control = FPanel->Controls[index];
    switch (control.Kind) {
    case TPanelControlKind::Note:
    case TPanelControlKind::Caption: {
        auto* label = new QLabel(this);
        label->setWordWrap(control.WordWrap);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    case TPanelControlKind::Edit: {
        auto* edit = new QLineEdit(this);
        edit->setReadOnly(control.ReadOnly);
        // The handler finds its control by index on each change, so the panel's list of controls
        // must keep its order and length while it is shown.
        connect(edit, &QLineEdit::textChanged, this,
                [this, index](const QString& text) { FPanel->Controls[index].Text = text.toStdString(); });
        return edit;
    }
    case TPanelControlKind::Memo: {
        auto* memo = new QPlainTextEdit(this);
        memo->setReadOnly(control.ReadOnly);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Tab goes on to the next field, as in every other field of the form.
        memo->setTabChangesFocus(true);
        connect(memo, &QPlainTextEdit::textChanged, this,
                [this, index, memo] { FPanel->Controls[index].Text = memo->toPlainText().toStdString(); });
        return memo;
    }
    case TPanelControlKind::DropDown: {
        auto* list = new TDropDownList(this);
        for (const TStringWithValue& entry : control.Entries) {
            list->addItem(Utf8(entry.Name));
        }
        // Only after filling: the first entry added would otherwise overwrite the panel's choice.
        connect(list, &QComboBox::currentIndexChanged, this,
                [this, index](int selected) { FPanel->Controls[index].ItemIndex = selected; });
        return list;
    }
    case TPanelControlKind::BrowseButton: {
        auto* button = new QPushButton(this);
        connect(button, &QPushButton::clicked, this, [this, index] { Browse(index); });
        return button;
    }
    }
    // A kind not listed above still gets an empty widget, so widget and control indexes stay
    // equal.
    return new QWidget(this);
}

void TFormPanelView::ShowValues() {
    for (std::size_t index = 0; index < FWidgets.size(); ++index) {
        const TPanelControl& control = FPanel->Controls[index];
        const QString text = Utf8(control.Text);
        QWidget* widget = FWidgets[index];
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            label->setText(text);
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            // Comparing first spares a textChanged write-back and keeps the caret of a field being
            // typed in, which setText would move.
            if (edit->text() != text) {
                edit->setText(text);
                // A long path or title shows from its start, as typed.
                edit->setCursorPosition(0);
            }
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
            // Same for the memo, whose setPlainText would reset the caret.
            if (memo->toPlainText() != text) {
                memo->setPlainText(text);
            }
        } else if (auto* list = qobject_cast<QComboBox*>(widget)) {
            list->setCurrentIndex(control.ItemIndex);
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            button->setText(text);
        }
    }
}

void TFormPanelView::Browse(std::size_t index) {
    // Only a browse button with a target edit acts; the chosen name goes into that control and
    // ShowValues puts it in its edit. Cancelling changes nothing.
    const std::optional<std::size_t> target = FPanel->Controls[index].TargetEdit;
    if (!target) {
        return;
    }
    if (const auto fileName =
            Dialogs().OpenFileName(this, LanguageText("cSChooseVideoTitle"), LanguageText("cSAllFiles"))) {
        FPanel->Controls[*target].Text = fileName->toStdString();
        ShowValues();
    }
}

void TFormPanelView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceWidgets();
}

void TFormPanelView::PlaceWidgets() {
    for (std::size_t index = 0; index < FWidgets.size(); ++index) {
        const TPanelControl& control = FPanel->Controls[index];
        QWidget* widget = FWidgets[index];
        // An auto-sized control keeps its designed top-left and takes its content's size, ignoring
        // anchors.
        if (control.AutoSize) {
            widget->move(control.Left, control.Top);
            widget->adjustSize();
            continue;
        }
        const TPanelBounds bounds = AnchoredBounds(control, FDesignWidth, FDesignHeight, width(), height());
        widget->setGeometry(bounds.Left, bounds.Top, bounds.Width, bounds.Height);
    }
}

} // namespace quillora
