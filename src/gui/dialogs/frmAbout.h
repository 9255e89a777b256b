#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

namespace quillora {

// The program's name, logo and version, the libraries it is built on with their licences, and the
// maker's web pages.
class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* owner);

    QLabel* lVersion() const { return FVersion; }
    QListWidget* Credits() const { return FCredits; }
    QPushButton* IBtnOK() const { return FOK; }

protected:
    // Enter and Escape close the box.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* FVersion;
    QListWidget* FCredits;
    QPushButton* FOK;
};

} // namespace quillora
