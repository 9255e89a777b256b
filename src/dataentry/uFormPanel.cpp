/*
 * Estimates caption sizes for panels that are never drawn, finds a drop-down control's selected
 * entry, and places controls when a panel differs from its design size. AnchoredBounds handles
 * each direction separately through Anchored, passing the growth as actual size minus design size.
 */
#include "dataentry/uFormPanel.h"

namespace quillora {

TTextMetrics EstimatedTextMetrics() {
    constexpr int kCharacterWidth = 6;
    constexpr int kLineHeight = 13;
    return {[](const std::string& text) {
                int characters = 0;
                for (const char c : text) {
                    // UTF-8 continuation bytes belong to the character before them.
                    characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
                }
                // Counts characters rather than bytes, so "é" (two bytes) measures 6 pixels.
                return characters * kCharacterWidth;
            },
            kLineHeight};
}

const TStringWithValue* TPanelControl::SelectedEntry() const {
    // An ItemIndex of -1 or past the last entry gives null.
    if (ItemIndex < 0 || static_cast<std::size_t>(ItemIndex) >= Entries.size()) {
        return nullptr;
    }
    return &Entries[static_cast<std::size_t>(ItemIndex)];
}

namespace {

// One direction: the control's start and length when the panel grows by `growth`.
std::pair<int, int> Anchored(int start, int length, bool nearSide, bool farSide, int growth) {
    // A control anchored to neither side keeps its place, like a near-side anchor. With only
    // akRight, design width 400 and width 500, Left 10 becomes 110.
    if (farSide && nearSide) {
        return {start, length + growth};
    }
    if (farSide) {
        return {start + growth, length};
    }
    return {start, length};
}

} // namespace

TPanelBounds AnchoredBounds(const TPanelControl& control, int designWidth, int designHeight, int width,
                            int height) {
    // The growth is negative when the panel is smaller than its design size.
    const auto [left, controlWidth] = Anchored(control.Left, control.Width, (control.Anchors & akLeft) != 0,
                                               (control.Anchors & akRight) != 0, width - designWidth);
    const auto [top, controlHeight] = Anchored(control.Top, control.Height, (control.Anchors & akTop) != 0,
                                               (control.Anchors & akBottom) != 0, height - designHeight);
    return {left, top, controlWidth, controlHeight};
}

} // namespace quillora
