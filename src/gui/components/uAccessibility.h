#pragma once

#include <QComboBox>

namespace quillora {

// A drop-down list of a website's form. A screen reader hears it by its caption, not by the entry it
// holds, and can pick an entry by its text or by its number, without opening the list.
class TDropDownList : public QComboBox {
    Q_OBJECT
public:
    explicit TDropDownList(QWidget* parent = nullptr);
};

// Makes the program's own accessible interfaces known to Qt: those of the percent progress bar (a
// progress bar whose value and text can be read) and of TDropDownList. Called by the controls that
// need them, before their first interface is asked for; later calls do nothing.
void InstallAccessibleInterfaces();

} // namespace quillora
