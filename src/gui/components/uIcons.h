#pragma once

#include <QIcon>
#include <QString>

namespace quillora {

// The pictures of the main window's actions.
enum class TActionIcon {
    Add,
    Edit,
    Remove,
    UploadAll,
    Abort,
    Options,
    Help,
    About,
    Exit,
    MoveUp,
    MoveDown,
    LoadBatch,
    SaveBatch,
    ClearList
};

// The pictures drawn beside a row's status.
enum class TStatusIcon { Error, EditFirst };

// The desktop icon theme's picture where the theme has one, else the bundled one.
QIcon ActionIcon(TActionIcon icon);
QIcon StatusIcon(TStatusIcon icon);
QIcon ApplicationIcon();

// A bundled SVG picture (":/icons/<name>.svg"), drawn at whatever size and pixel ratio it is asked
// for: its hover picture is highlighted, its disabled picture greyed. A null icon when there is none.
QIcon BundledIcon(const QString& name);

// The freedesktop theme name of an action's picture, and the name of the bundled one.
QString ThemeIconName(TActionIcon icon);
QString BundledIconName(TActionIcon icon);

} // namespace quillora
