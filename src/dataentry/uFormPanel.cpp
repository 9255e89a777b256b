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
                return characters * kCharacterWidth;
            },
            kLineHeight};
}

const TStringWithValue* TPanelControl::SelectedEntry() const {
    if (ItemIndex < 0 || static_cast<std::size_t>(ItemIndex) >= Entries.size()) {
        return nullptr;
    }
    return &Entries[static_cast<std::size_t>(ItemIndex)];
}

} // namespace quillora
