#pragma once

#include "dataentry/uFormPanel.h"

#include <QWidget>
#include <vector>

namespace quillora {

// Shows a data-entry panel: one widget per control at the control's place, moved and stretched by its
// anchors when the view is resized. What the user types or picks is written back into the control at
// once, so the panel's routines (read, check, clean-up) see it.
class TFormPanelView : public QWidget {
    Q_OBJECT
public:
    explicit TFormPanelView(QWidget* parent = nullptr);

    // Shows `panel` (not owned; it must outlive the view, or be replaced first); nullptr shows nothing.
    void SetPanel(TFormPanel* panel);
    // Shows the controls' values again after the panel's routines changed them.
    void ShowValues();
    // The widget of the panel's control at `index`.
    QWidget* ControlWidget(std::size_t index) const { return FWidgets.at(index); }
    // The widgets of the panel's controls, in the panel's order.
    const std::vector<QWidget*>& ControlWidgets() const { return FWidgets; }

    // Measures captions in the font of a caption placed on this view.
    TTextMetrics Metrics() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* MakeWidget(std::size_t index);
    // Names every field by its caption, and the browse button by what it does.
    void NameFields();
    void Browse(std::size_t index);
    void PlaceWidgets();

    TFormPanel* FPanel = nullptr;
    std::vector<QWidget*> FWidgets;
    // The panel's size its controls were placed for.
    int FDesignWidth = 0;
    int FDesignHeight = 0;
};

} // namespace quillora
