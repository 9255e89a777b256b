#pragma once

#include <QWidget>

namespace quillora {

// A progress bar that prints its position as a percentage with the suffix " %". Positions outside the
// bar's bounds are held at the nearer bound.
class TPercentProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit TPercentProgressBar(QWidget* parent = nullptr);

    int Minimum() const { return FMinimum; }
    int Maximum() const { return FMaximum; }
    int Position() const { return FPosition; }
    void SetMinimum(int minimum);
    void SetMaximum(int maximum);
    void SetPosition(int position);

    QColor BarColor() const { return FBarColor; }
    void SetBarColor(const QColor& color);

    // The whole percent of the way from the minimum to the maximum, rounded down.
    int Percent() const;
    // "42 %"
    QString Text() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Takes the figures, the position held inside the bounds, and repaints only when they changed: a run
    // sets them many times a second, mostly to what the bar already shows.
    void SetFigures(int minimum, int maximum, int position);

    int FMinimum = 0;
    int FMaximum = 100;
    int FPosition = 0;
    QColor FBarColor{152, 159, 179};
};

} // namespace quillora
