/*
 * Checks the bundled icon pictures and how an action's icon is chosen between an icon theme and
 * the bundled pictures. Helpers count opaque pixels and test for greyness, so renders are compared
 * by their properties rather than against stored images. AllBundledNames collects every name the
 * sharpness test renders. A fixture installs a temporary icon theme with one picture and restores
 * Qt's theme settings in its destructor, because the theme name and search paths are process-wide.
 */
#include "QtPrinters.h"
#include "TestEnvironment.h"
#include "gui/components/uIcons.h"

#include <QImage>
#include <gtest/gtest.h>

namespace quillora {
namespace {

// The sharpness test renders every action icon listed here, and an action left out of this list is
// not checked.
const TActionIcon kActionIcons[] = {TActionIcon::Add,       TActionIcon::Edit,     TActionIcon::Remove,
                                    TActionIcon::UploadAll, TActionIcon::Abort,    TActionIcon::Options,
                                    TActionIcon::Help,      TActionIcon::About,    TActionIcon::Exit,
                                    TActionIcon::MoveUp,    TActionIcon::MoveDown, TActionIcon::LoadBatch,
                                    TActionIcon::SaveBatch, TActionIcon::ClearList};

int OpaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // A pixel counts as opaque only above alpha 128, so faint antialiased edges don't add
            // to the count.
            count += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        }
    }
    return count;
}

bool IsGrey(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            // A saturation of 8 or less on Qt's 0 to 255 scale still counts as grey, which allows
            // for rounding. Fully transparent pixels are skipped because their colour means
            // nothing.
            if (colour.alpha() > 0 && colour.hslSaturation() > 8) {
                return false;
            }
        }
    }
    return true;
}

std::vector<QString> AllBundledNames() {
    std::vector<QString> names{"status-error", "status-edit-first", "quillora"};
    for (const TActionIcon icon : kActionIcons) {
        names.push_back(BundledIconName(icon));
    }
    return names;
}

TEST(IconsTest, EveryBundledPictureIsDrawnSharpAtEveryPixelRatio) {
    for (const QString& name : AllBundledNames()) {
        const QIcon icon = BundledIcon(name);
        ASSERT_FALSE(icon.isNull()) << name.toStdString();
        for (const qreal ratio : {1.0, 1.5, 2.0}) {
            const QPixmap picture = icon.pixmap(QSize(24, 24), ratio);
            // At ratio 1.5 the expected side is qRound(36.0), which is 36 device pixels.
            const int devicePixels = qRound(24 * ratio);
            EXPECT_EQ(picture.size(), QSize(devicePixels, devicePixels))
                << name.toStdString() << " at " << ratio;
            // Requiring more opaque pixels than one row holds rules out a blank or nearly blank
            // picture; at ratio 2.0, for example, more than 48 must be opaque.
            EXPECT_GT(OpaquePixels(picture.toImage()), devicePixels) << name.toStdString() << " at " << ratio;
        }
    }
}

TEST(IconsTest, AnUnknownPictureIsNull) {
    EXPECT_TRUE(BundledIcon("no-such-picture").isNull());
}

TEST(IconsTest, TheHoverPictureIsHighlightedAndTheDisabledOneGrey) {
    const QIcon icon = BundledIcon(BundledIconName(TActionIcon::UploadAll));
    const QImage normal = icon.pixmap(QSize(24, 24), 1.0, QIcon::Normal).toImage();
    const QImage hover = icon.pixmap(QSize(24, 24), 1.0, QIcon::Active).toImage();
    const QImage disabled = icon.pixmap(QSize(24, 24), 1.0, QIcon::Disabled).toImage();

    EXPECT_NE(hover, normal);
    // Equal opaque counts show that the hover picture keeps the normal outline and only changes
    // its colour.
    EXPECT_EQ(OpaquePixels(hover), OpaquePixels(normal)) << "the same shape in another colour";
    EXPECT_FALSE(IsGrey(hover));
    EXPECT_TRUE(IsGrey(disabled));
}

// An icon theme of its own with one picture, in use for the fixture's lifetime.
class IconThemeTest : public testing::Test {
protected:
    // The old search paths and theme name are captured before anything changes, so the destructor
    // can put them back.
    IconThemeTest() : FOldSearchPaths(QIcon::themeSearchPaths()), FOldTheme(QIcon::themeName()) {
        FThemes.Write("test-theme/index.theme", "[Icon Theme]\nName=Test\nDirectories=24x24/actions\n\n"
                                                "[24x24/actions]\nSize=24\nType=Fixed\n");
        std::filesystem::create_directories(FThemes.Path() / "test-theme/24x24/actions");
        QImage picture(24, 24, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        // The picture is solid red, so the test can tell the theme's picture from a bundled one by
        // colour alone.
        picture.save(
            QString::fromStdString((FThemes.Path() / "test-theme/24x24/actions/list-add.png").string()));
        QIcon::setThemeSearchPaths({QString::fromStdString(FThemes.Path().string())});
        QIcon::setThemeName("test-theme");
    }
    ~IconThemeTest() override {
        QIcon::setThemeSearchPaths(FOldSearchPaths);
        QIcon::setThemeName(FOldTheme);
    }

private:
    test::TTempFolder FThemes;
    QStringList FOldSearchPaths;
    QString FOldTheme;
};

TEST_F(IconThemeTest, TheThemesPictureIsPreferredAndTheBundledOneFillsIn) {
    // The theme holds only list-add, and the test expects Add to take its name and its red picture
    // from it. Edit finds nothing in the theme, so it falls back to a bundled icon with an empty
    // name that is still not null.
    EXPECT_EQ(ActionIcon(TActionIcon::Add).name(), ThemeIconName(TActionIcon::Add));
    EXPECT_EQ(ActionIcon(TActionIcon::Add).pixmap(24, 24).toImage().pixelColor(12, 12), QColor(Qt::red));

    const QIcon edit = ActionIcon(TActionIcon::Edit);
    EXPECT_TRUE(edit.name().isEmpty());
    EXPECT_FALSE(edit.isNull());
}

} // namespace
} // namespace quillora
