#pragma once

#include <QToolButton>

class QAction;

namespace quillora {

// An image button bound to an action: its text, hint (as tooltip), picture and enabled state follow
// the action, and clicking it, or Space while it has the focus, triggers the action. It draws the
// action's picture in one of three looks.
class TPictureButton : public QToolButton {
    Q_OBJECT
public:
    enum class TPicture { Normal, Hover, Disabled };

    explicit TPictureButton(QAction* action, QWidget* parent = nullptr);

    // The look drawn now.
    TPicture CurrentPicture() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool FHovered = false;
};

} // namespace quillora
