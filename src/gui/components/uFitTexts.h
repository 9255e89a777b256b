#pragma once

class QWidget;

namespace quillora {

// Makes room for the texts of a window whose controls sit at designed places: a label or button too
// narrow for its text in the current language grows, the controls after it on its line move right,
// and a container (a group, a panel, the window itself) grows with what it holds; controls anchored
// to a container's right edge go along, stretching when they start in its left half. Controls whose
// texts fit keep their places. Parts of the window laid out by a Qt layout are left to the layout.
void FitTexts(QWidget& window);

} // namespace quillora
