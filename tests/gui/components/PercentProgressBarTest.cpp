/*
 * Checks the percent progress bar. Parameterised cases set the minimum, maximum and position, then
 * compare the clamped position and its percent text. Another test narrows the range around a
 * position already set. An event filter counts paints to show that the bar repaints only when its
 * percent or range changes, and a grab checks the colours it draws.
 */
#include "QtPrinters.h"
#include "gui/components/uPercentProgressBar.h"

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

namespace quillora {
namespace {

struct TPositionCase {
    int Minimum;
    int Maximum;
    int Position;
    int ExpectedPosition;
    const char* ExpectedText;
};

class PercentProgressBarTest : public testing::TestWithParam<TPositionCase> {};

TEST_P(PercentProgressBarTest, PrintsThePercentOfItsClampedPosition) {
    TPercentProgressBar bar;
    bar.SetMinimum(GetParam().Minimum);
    bar.SetMaximum(GetParam().Maximum);
    bar.SetPosition(GetParam().Position);
    EXPECT_EQ(bar.Position(), GetParam().ExpectedPosition);
    EXPECT_EQ(bar.Text(), GetParam().ExpectedText);
}

// The percent is rounded down, so 299 of 300 shows 99 %. 100 in 50..150 shows 50 %. The empty
// range 0..0 clamps 7 to 0 and shows 0 %. The last case expects 99 % where 2147483646 × 100 would
// not fit in an int.
INSTANTIATE_TEST_SUITE_P(
    Positions, PercentProgressBarTest,
    testing::Values(TPositionCase{0, 100, 0, 0, "0 %"}, TPositionCase{0, 100, 42, 42, "42 %"},
                    TPositionCase{0, 100, 100, 100, "100 %"}, TPositionCase{0, 100, 150, 100, "100 %"},
                    TPositionCase{0, 100, -5, 0, "0 %"},
                    // a run of three files, one done and half of the next
                    TPositionCase{0, 300, 150, 150, "50 %"}, TPositionCase{0, 300, 299, 299, "99 %"},
                    TPositionCase{50, 150, 100, 100, "50 %"}, TPositionCase{0, 0, 7, 0, "0 %"},
                    TPositionCase{0, 2147483647, 2147483646, 2147483646, "99 %"}));

TEST(PercentProgressBarTest, ANarrowerRangeHoldsThePositionInside) {
    TPercentProgressBar bar;
    bar.SetPosition(80);
    bar.SetMaximum(50);
    EXPECT_EQ(bar.Position(), 50);
    // Raising the minimum to 60, above the maximum of 50, pulls the maximum up to 60, and the
    // position follows.
    bar.SetMinimum(60);
    EXPECT_EQ(bar.Maximum(), 60);
    EXPECT_EQ(bar.Position(), 60);
}

// Counts the paint events a widget receives.
class TPaintCounter : public QObject {
public:
    explicit TPaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int Paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        Paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

TEST(PercentProgressBarTest, RepaintsOnlyWhenWhatItShowsChanges) {
    TPercentProgressBar bar;
    bar.resize(200, 20);
    bar.show();
    QApplication::processEvents();
    // The counter is installed only after the first show has been painted, so it counts just the
    // paints that the steps cause.
    const TPaintCounter counter(bar);

    struct TStep {
        int Minimum;
        int Maximum;
        int Position;
        int Paints;
    };
    // A run sets all three figures at every progress notice; most notices bring the same percent.
    const TStep steps[] = {{0, 100, 10, 1}, {0, 100, 10, 1},  {0, 100, 11, 2},
                           {0, 200, 11, 3}, {0, 200, 500, 4}, {0, 200, 200, 4}};
    // Traced: repeating 10 of 100 adds no paint, and 11 adds one. Widening the range to 200 turns
    // 11 % into 5 % and adds one more. A position of 500 clamps to 200, shows 100 % and adds one
    // more. Then 200 of 200 still shows 100 %, so the count stays at 4.
    for (const TStep& step : steps) {
        bar.SetMinimum(step.Minimum);
        bar.SetMaximum(step.Maximum);
        bar.SetPosition(step.Position);
        QApplication::processEvents();
        EXPECT_EQ(counter.Paints, step.Paints)
            << step.Minimum << ".." << step.Maximum << " at " << step.Position;
    }
}

TEST(PercentProgressBarTest, DrawsTheBarOnItsBackgroundInsideAWhiteBorder) {
    TPercentProgressBar bar;
    bar.resize(200, 20);
    bar.SetPosition(50);
    const QImage image = bar.grab().toImage();

    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(199, 19), QColor(Qt::white));
    // Position 50 fills the bar up to the middle, and pixels three inside each end lie within the
    // white border.
    EXPECT_EQ(image.pixelColor(3, 3), QColor(152, 159, 179)) << "the bar, left of the middle";
    EXPECT_EQ(image.pixelColor(196, 3), QColor(192, 191, 191)) << "the background, right of the middle";
}

} // namespace
} // namespace quillora
