/*
 * Finds the pictures of actions, statuses and the application, preferring the desktop theme for
 * actions and otherwise reading SVG files from the bundled resources, which are registered on
 * first use. A bundled picture keeps its SVG source in an icon engine together with a hover copy
 * whose ink is swapped; a disabled picture is greyed by the style.
 */
#include "gui/components/uIcons.h"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

// Resources of a static library are registered by hand.
static void RegisterIconResources() {
    // Q_INIT_RESOURCE cannot be used inside a namespace, which is why this helper stands outside
    // quillora.
    Q_INIT_RESOURCE(icons);
}

namespace quillora {
namespace {

// The ink of the bundled line pictures, and what it becomes under the pointer.
const QByteArray kInk = "#2f3b52";
// Hover is made by replacing every copy of kInk in the SVG text, so a bundled picture only changes
// under the pointer if it spells its ink exactly as kInk does.
const QByteArray kHoverInk = "#1565c0";

struct TActionIconNames {
    const char* Theme;
    const char* Bundled;
};

TActionIconNames NamesOf(TActionIcon icon) {
    switch (icon) {
    case TActionIcon::Add:
        return {"list-add", "add"};
    case TActionIcon::Edit:
        return {"document-edit", "edit"};
    case TActionIcon::Remove:
        return {"edit-delete", "remove"};
    case TActionIcon::UploadAll:
        return {"document-send", "upload-all"};
    case TActionIcon::Abort:
        return {"media-playback-stop", "abort"};
    case TActionIcon::Options:
        return {"preferences-system", "options"};
    case TActionIcon::Help:
        return {"help-contents", "help"};
    case TActionIcon::About:
        return {"help-about", "about"};
    case TActionIcon::Exit:
        return {"application-exit", "exit"};
    case TActionIcon::MoveUp:
        return {"go-up", "move-up"};
    case TActionIcon::MoveDown:
        return {"go-down", "move-down"};
    case TActionIcon::LoadBatch:
        return {"document-open", "load-batch"};
    case TActionIcon::SaveBatch:
        return {"document-save", "save-batch"};
    case TActionIcon::ClearList:
        return {"edit-clear", "clear-list"};
    }
    return {"", ""};
}

// Renders the SVG afresh for every size asked for, so that the picture stays sharp at any scale.
class TSvgIconEngine : public QIconEngine {
public:
    // FHover is built from FNormal, so FNormal must stay declared before it.
    explicit TSvgIconEngine(QByteArray svg)
        : FNormal(std::move(svg)), FHover(QByteArray(FNormal).replace(kInk, kHoverInk)) {}

    QIconEngine* clone() const override { return new TSvgIconEngine(FNormal); }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal ratio = painter->device()->devicePixelRatioF();
        // At ratio 2 a 16 by 16 rect asks for a 32 by 32 picture, marked with ratio 2 so it fills
        // the 16 by 16 rect.
        QPixmap picture = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
        picture.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, picture);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // The state is ignored; Active, the mode under the pointer, uses the hover source.
        QSvgRenderer renderer(mode == QIcon::Active ? FHover : FNormal);
        renderer.render(&painter);
        painter.end();
        QPixmap picture = QPixmap::fromImage(image);
        if (mode != QIcon::Disabled) {
            return picture;
        }
        QStyleOption option;
        option.palette = QApplication::palette();
        return QApplication::style()->generatedIconPixmap(QIcon::Disabled, picture, &option);
    }

private:
    QByteArray FNormal;
    QByteArray FHover;
};

} // namespace

QIcon BundledIcon(const QString& name) {
    // The static's initializer runs once, even with several threads, so the resources are
    // registered on the first call only.
    static const bool registered = [] {
        RegisterIconResources();
        return true;
    }();
    Q_UNUSED(registered);
    QFile file(":/icons/" + name + ".svg");
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QIcon(new TSvgIconEngine(file.readAll()));
}

QString ThemeIconName(TActionIcon icon) {
    return NamesOf(icon).Theme;
}

QString BundledIconName(TActionIcon icon) {
    return NamesOf(icon).Bundled;
}

QIcon ActionIcon(TActionIcon icon) {
    // The bundled icon is read as the fallback on every call, even when the theme has the picture.
    return QIcon::fromTheme(ThemeIconName(icon), BundledIcon(BundledIconName(icon)));
}

QIcon StatusIcon(TStatusIcon icon) {
    // Any status other than Error gets the edit-first picture.
    return BundledIcon(icon == TStatusIcon::Error ? "status-error" : "status-edit-first");
}

QIcon ApplicationIcon() {
    return BundledIcon("quillora");
}

} // namespace quillora
