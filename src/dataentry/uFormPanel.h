#pragma once

#include "engine/uTypes.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillora {

class TFormBuilderItem;

// What a window toolkit knows about the font of a caption placed on the panel.
struct TTextMetrics {
    // Width in pixels of a UTF-8 text on one line.
    std::function<int(const std::string& text)> TextWidth;
    // Height in pixels of one line of text.
    int LineHeight = 0;
};

// A stand-in for panels that are never drawn (dropped files, the command line): 6 pixels per
// character and 13-pixel lines, about the dialogs' 11-pixel font.
TTextMetrics EstimatedTextMetrics();

enum class TPanelControlKind {
    Note,        // the website's note above the rows
    Caption,     // a row's caption
    Edit,        // single-line text
    Memo,        // multi-line text with a vertical scroll bar
    DropDown,    // a list of entries that accepts no typed text
    BrowseButton // "..." beside the upload-file edit
};

// The sides of the panel a control keeps its distance to when the panel is resized.
enum TPanelAnchor : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

// One control of a data-entry panel, with everything a window toolkit needs to create it. Positions and
// sizes are pixels relative to the panel. Texts are UTF-8.
struct TPanelControl {
    TPanelControlKind Kind = TPanelControlKind::Caption;
    // The field the control edits; none for captions, the note and the browse button. It belongs to the
    // form builder that built the panel.
    const TFormBuilderItem* Field = nullptr;
    // The browse button's edit: its index in TFormPanel::Controls.
    std::optional<std::size_t> TargetEdit;

    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    unsigned Anchors = akLeft | akTop;
    bool AutoSize = false; // captions take the size of their text
    bool WordWrap = false;
    bool Transparent = false;
    bool ReadOnly = false;
    bool Enabled = true;

    // The caption, the note, the edit's or memo's value, the button's caption.
    std::string Text;
    // Drop-down list: the entries (Name shown, Value stored) and the selected one, -1 for none.
    TStringWithValueList Entries;
    int ItemIndex = -1;

    const TStringWithValue* SelectedEntry() const;
};

struct TPanelBounds {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const TPanelBounds&) const = default;
};

// Where a control built for a panel of the design size lies once the panel has another size: a side it
// is anchored to keeps its distance to the panel's side; anchored to both sides of a direction, the
// control stretches.
TPanelBounds AnchoredBounds(const TPanelControl& control, int designWidth, int designHeight, int width,
                            int height);

// The panel that holds a website's data-entry controls, in creation order. A GUI makes one widget per
// control and binds it to it; the routines of uFormBuilder read and write the controls' values.
struct TFormPanel {
    TFormPanel(int width, int height, TTextMetrics metrics = EstimatedTextMetrics())
        : Width(width), Height(height), Metrics(std::move(metrics)) {}

    int Width;
    int Height;
    TTextMetrics Metrics;
    std::vector<TPanelControl> Controls;
    // How much the window holding the panel is to grow (or shrink, when negative) to fit the rows; set
    // by a build that does not keep the height, 0 otherwise.
    int WindowHeightChange = 0;
};

} // namespace quillora
