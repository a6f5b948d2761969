// The temperature chart's view: line series coloured from a fixed palette,
// a time axis and a value axis, rectangle zoom by mouse (animated), restore by
// an opposite drag, vertical panning with the right button, and its hint as
// a tooltip.
#pragma once

#include <QChartView>
#include <QColor>
#include <QHash>
#include <QVariant>
#include <QPoint>
#include <QRectF>
#include <QTimer>

#include <array>
#include <cstdint>

class ChartLegend;
class QAbstractAxis;
class QCategoryAxis;
class QLineSeries;
class QRubberBand;
class QValueAxis;

// The chart palette "Opera": twelve colours (0x00BBGGRR) given to the series
// in the order they are added, starting again after the twelfth.
inline constexpr std::array<std::uint32_t, 12> kOperaPalette = {
    0x00A36644, 0x00359CF3, 0x00144CF1, 0x00A8974E, 0x006B402B, 0x00637B1D,
    0x000E08B3, 0x005DC0F2, 0x009EB75D, 0x00707070, 0x008DEAF3, 0x00B4B4B4,
};
QColor SeriesColor(int seriesIndex);

// A tool tip's text that shows `text` as plain text.
QString PlainToolTip(const QString& text);

// What a left-button drag from `from` to `to` asks for.
enum class DragAction { None, Zoom, Restore };
inline constexpr int kMinimumDragPixels = 4;
// Upper left to lower right zooms; any other drag restores; a drag shorter
// than kMinimumDragPixels in both directions is a click and does nothing.
DragAction ClassifyDrag(QPoint from, QPoint to);

// One step of an animated zoom. `target` is the zoom rectangle as a fraction
// of the plot area at the start (0..1 on both axes); after `step` of `steps`
// steps the view shows the rectangle step/steps of the way from the whole
// plot to `target`. Returns the plot-area rectangle, in the view's pixels
// after step - 1, that QChart::zoomIn needs to take the view one step on.
QRectF ZoomStepRect(const QRectF& plotArea, const QRectF& target, int step, int steps);

class ChartView : public QChartView {
    Q_OBJECT

public:
    static constexpr int kZoomSteps = 20;
    static constexpr int kZoomStepMilliseconds = 15;
    static constexpr int kTimeLabelAngle = -90;  // read bottom to top

    explicit ChartView(QWidget* parent = nullptr);

    // The time axis (bottom) and the temperature axis (left). The time axis
    // shows each pass's point label ("hh:nn:ss") under its points.
    QCategoryAxis* axisX() const { return axisX_; }
    QValueAxis* axisY() const { return axisY_; }

    // Adds `series` to the chart on both axes, in the palette's next colour,
    // with an entry for its name in the legend.
    void addLineSeries(QLineSeries* series);

    // The legend under the plot; the chart's own legend stays hidden, since it
    // would read the series names as markup.
    const ChartLegend* legend() const { return legend_; }

    // Puts the time axis in step with the points of every series: one label
    // per pass time, under its points, and a range that shows them all.
    void updateTimeAxis();
    QStringList pointLabels() const;

    // Sets the family of the labels and titles of every axis and of the
    // legend, keeping their sizes.
    void setAxisFontFamily(const QString& family);
    void setLegendFontFamily(const QString& family);

    // Zooms into `pixelRect` (view coordinates) in kZoomSteps animated steps.
    void zoomToRect(const QRectF& pixelRect);
    // Moves the view `dy` pixels down (the plot follows), keeping the zoom.
    void panVertically(int dy);
    // Shows the whole chart again (the axis ranges from before the first zoom
    // or pan), stopping a zoom under way.
    void restoreZoom();
    bool zoomAnimating() const { return zoomTimer_.isActive(); }
    // True between the first zoom or pan and the restore.
    bool isZoomed() const { return !home_.isEmpty(); }

    // Sets the whole range of `axis`. While zoomed or panned the view stays
    // where the user put it and the restore shows the new range.
    void setAxisRange(QAbstractAxis* axis, const QVariant& min, const QVariant& max);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Range {
        QVariant min, max;
    };
    void zoomStep();
    void rememberHome();
    // Gives the legend the chart's width and keeps room for it under the plot.
    void placeLegend();

    QCategoryAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
    ChartLegend* legend_ = nullptr;
    QMargins margins_;
    QString axisFamily_;
    QRubberBand* rubberBand_ = nullptr;
    QPoint dragFrom_;
    bool zoomDrag_ = false;
    bool panDrag_ = false;
    QPoint panLast_;
    QHash<QAbstractAxis*, Range> home_;
    QTimer zoomTimer_;
    QRectF zoomTarget_;
    int zoomStep_ = 0;
};
