// Mouse behaviour and series colours of the temperature chart.
#include "chart_view.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QChart>
#include <QCategoryAxis>
#include <QDateTime>
#include <QHelpEvent>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QRubberBand>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QToolTip>
#include <QValueAxis>

#include "chart_legend.h"
#include "colors.h"
#include "drive_display.h"

QString PlainToolTip(const QString& text) {
    // A tool tip is read as rich text when it looks like markup; escaped, it
    // shows the text as written. Control characters would be taken as line
    // breaks or spaces there: they show as U+FFFD.
    QString shown = text;
    for (QChar& c : shown)
        if (c.category() == QChar::Other_Control) c = QChar::ReplacementCharacter;
    return Qt::convertFromPlainText(shown, Qt::WhiteSpaceNoWrap);
}

QColor SeriesColor(int seriesIndex) {
    const auto n = static_cast<int>(kOperaPalette.size());
    return ColorFromBgr(kOperaPalette[static_cast<std::size_t>(((seriesIndex % n) + n) % n)]);
}

DragAction ClassifyDrag(QPoint from, QPoint to) {
    const int dx = to.x() - from.x();
    const int dy = to.y() - from.y();
    if (std::abs(dx) < kMinimumDragPixels && std::abs(dy) < kMinimumDragPixels) return DragAction::None;
    if (dx >= kMinimumDragPixels && dy >= kMinimumDragPixels) return DragAction::Zoom;
    if (dx > 0 && dy > 0) return DragAction::None;  // too thin a rectangle to zoom into
    return DragAction::Restore;
}

namespace {

// The rectangle `t` of the way from the whole plot (0,0,1,1) to `target`.
QRectF Between(const QRectF& target, double t) {
    return QRectF(target.x() * t, target.y() * t, 1.0 + (target.width() - 1.0) * t,
                  1.0 + (target.height() - 1.0) * t);
}

}  // namespace

QRectF ZoomStepRect(const QRectF& plotArea, const QRectF& target, int step, int steps) {
    const QRectF before = Between(target, double(step - 1) / steps);
    const QRectF after = Between(target, double(step) / steps);
    // `after` expressed in the coordinates of what `before` shows.
    const double x = (after.x() - before.x()) / before.width();
    const double y = (after.y() - before.y()) / before.height();
    const double w = after.width() / before.width();
    const double h = after.height() / before.height();
    return QRectF(plotArea.x() + x * plotArea.width(), plotArea.y() + y * plotArea.height(),
                  w * plotArea.width(), h * plotArea.height());
}

ChartView::ChartView(QWidget* parent) : QChartView(new QChart(), parent) {
    setRenderHint(QPainter::Antialiasing);
    setRubberBand(QChartView::NoRubberBand);  // the drags below are our own
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);

    axisX_ = new QCategoryAxis(chart());
    axisX_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Upright time labels: 30 of them fit side by side across the chart, so
    // none has to be cut, and the cutting search is never run.
    axisX_->setLabelsAngle(kTimeLabelAngle);
    axisX_->setTruncateLabels(false);
    axisY_ = new QValueAxis(chart());
    chart()->addAxis(axisX_, Qt::AlignBottom);
    chart()->addAxis(axisY_, Qt::AlignLeft);

    legend_ = new ChartLegend(chart());
    legend_->setFont(chart()->legend()->font());
    chart()->legend()->hide();
    margins_ = chart()->margins();
    connect(chart(), &QGraphicsWidget::geometryChanged, this, &ChartView::placeLegend);

    rubberBand_ = new QRubberBand(QRubberBand::Rectangle, viewport());
    rubberBand_->hide();

    zoomTimer_.setInterval(kZoomStepMilliseconds);
    connect(&zoomTimer_, &QTimer::timeout, this, &ChartView::zoomStep);
}

void ChartView::addLineSeries(QLineSeries* series) {
    const QColor color = SeriesColor(static_cast<int>(chart()->series().size()));
    // The chart's own legend, even hidden, lays its labels out as rich text
    // (an <img> in a model would be loaded): it gets the series without its
    // name and keeps a fixed label of its own.
    const QString name = series->name();
    series->setName(QString());
    chart()->addSeries(series);
    for (QLegendMarker* marker : chart()->legend()->markers(series)) marker->setLabel(QStringLiteral(" "));
    series->setName(name);
    series->attachAxis(axisX_);
    series->attachAxis(axisY_);
    series->setColor(color);
    if (!axisFamily_.isEmpty()) setAxisFontFamily(axisFamily_);
    legend_->addEntry(series->name(), color);
    placeLegend();
}

void ChartView::placeLegend() {
    const QSizeF size = chart()->size();
    legend_->setWidth(std::max<qreal>(0, size.width() - margins_.left() - margins_.right()));
    const int room = legend_->count() > 0 ? static_cast<int>(std::ceil(legend_->height())) + margins_.bottom() / 2 : 0;
    legend_->setPos(margins_.left(), size.height() - margins_.bottom() - room + margins_.bottom() / 2);
    const QMargins wanted = margins_ + QMargins(0, 0, 0, room);
    if (chart()->margins() != wanted) chart()->setMargins(wanted);
}


void ChartView::updateTimeAxis() {
    std::vector<double> xs;
    for (QAbstractSeries* s : chart()->series())
        if (auto* line = qobject_cast<QLineSeries*>(s))
            for (const QPointF& p : line->points()) xs.push_back(p.x());
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());

    if (xs.empty()) {
        for (const QString& label : axisX_->categoriesLabels()) axisX_->remove(label);
        return;
    }
    // A margin on both sides, so that the first and last points and their
    // labels are not cut by the plot's edge. The first category starts at the
    // axis's start value, left of every point, and needs no moving: each
    // range change lays the labels out again.
    const double span = xs.back() - xs.front();
    const double margin = span > 0 ? span * 0.05 : 60000.0;
    const double low = xs.front() - margin;
    const double high = xs.back() + margin;
    {
        // Each change of the categories asks the chart for a layout pass of
        // its own, which lays the time labels out once more after the range
        // change below has laid them out. When that range change is sure to
        // come (the axis is laid out and not held by a zoom), the categories
        // change quietly and the range change alone lays the new labels out.
        const bool moves = !isZoomed() && !chart()->plotArea().isEmpty() &&
                           !(qFuzzyCompare(axisX_->min(), low) && qFuzzyCompare(axisX_->max(), high));
        const QSignalBlocker quiet(moves ? axisX_ : nullptr);
        for (const QString& label : axisX_->categoriesLabels()) axisX_->remove(label);
        for (double x : xs) {
            // Two passes within one second share a label; the axis shows it once.
            const QString label = PointLabel(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(x)));
            if (!axisX_->categoriesLabels().contains(label)) axisX_->append(label, x);
        }
    }
    setAxisRange(axisX_, low, high);
}

QStringList ChartView::pointLabels() const { return axisX_->categoriesLabels(); }

void ChartView::setAxisFontFamily(const QString& family) {
    axisFamily_ = family;
    for (QAbstractAxis* axis : chart()->axes()) {
        QFont labels = axis->labelsFont();
        labels.setFamilies({family});
        axis->setLabelsFont(labels);
        QFont title = axis->titleFont();
        title.setFamilies({family});
        axis->setTitleFont(title);
    }
}

void ChartView::setLegendFontFamily(const QString& family) {
    QFont font = legend_->font();
    font.setFamilies({family});
    legend_->setFont(font);
    placeLegend();
}

void ChartView::zoomToRect(const QRectF& pixelRect) {
    const QRectF plot = chart()->plotArea();
    const QRectF rect = pixelRect.intersected(plot);
    if (rect.width() < 1.0 || rect.height() < 1.0) return;
    if (zoomAnimating()) {
        // Finish the zoom under way at once, so the new one starts from what it showed.
        while (zoomAnimating()) zoomStep();
    }
    rememberHome();
    zoomTarget_ = QRectF((rect.x() - plot.x()) / plot.width(), (rect.y() - plot.y()) / plot.height(),
                         rect.width() / plot.width(), rect.height() / plot.height());
    zoomStep_ = 0;
    zoomTimer_.start();
}

void ChartView::zoomStep() {
    ++zoomStep_;
    chart()->zoomIn(ZoomStepRect(chart()->plotArea(), zoomTarget_, zoomStep_, kZoomSteps));
    if (zoomStep_ >= kZoomSteps) zoomTimer_.stop();
}

void ChartView::panVertically(int dy) {
    if (dy == 0) return;
    rememberHome();
    chart()->scroll(0, dy);
}

void ChartView::rememberHome() {
    if (isZoomed()) return;
    for (QAbstractAxis* axis : chart()->axes()) home_.insert(axis, {axis->property("min"), axis->property("max")});
}

void ChartView::restoreZoom() {
    zoomTimer_.stop();
    if (!isZoomed()) return;
    chart()->zoomReset();
    const QList<QAbstractAxis*> axes = chart()->axes();
    for (auto it = home_.constBegin(); it != home_.constEnd(); ++it) {
        if (axes.contains(it.key())) it.key()->setRange(it->min, it->max);
    }
    home_.clear();
}

void ChartView::setAxisRange(QAbstractAxis* axis, const QVariant& min, const QVariant& max) {
    if (isZoomed()) {
        home_.insert(axis, {min, max});
    } else {
        axis->setRange(min, max);
    }
}

void ChartView::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && !panDrag_) {
        zoomDrag_ = true;
        dragFrom_ = pos;
        rubberBand_->setGeometry(QRect(pos, QSize()));
        rubberBand_->show();
        event->accept();
        return;
    }
    if (event->button() == Qt::RightButton && !zoomDrag_) {
        panDrag_ = true;
        panLast_ = pos;
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}

void ChartView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (zoomDrag_) {
        rubberBand_->setGeometry(QRect(dragFrom_, pos).normalized());
        event->accept();
        return;
    }
    if (panDrag_) {
        // Vertical only: the plot follows the pointer up or down.
        panVertically(pos.y() - panLast_.y());
        panLast_ = pos;
        event->accept();
        return;
    }
    QChartView::mouseMoveEvent(event);
}

void ChartView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (zoomDrag_ && event->button() == Qt::LeftButton) {
        zoomDrag_ = false;
        rubberBand_->hide();
        switch (ClassifyDrag(dragFrom_, pos)) {
        case DragAction::Zoom: zoomToRect(QRectF(QRect(dragFrom_, pos).normalized())); break;
        case DragAction::Restore: restoreZoom(); break;
        case DragAction::None: break;
        }
        event->accept();
        return;
    }
    if (panDrag_ && event->button() == Qt::RightButton) {
        panDrag_ = false;
        event->accept();
        return;
    }
    QChartView::mouseReleaseEvent(event);
}

bool ChartView::viewportEvent(QEvent* event) {
    // The graphics view would ask the chart's items for a tooltip; the hint
    // belongs to the view as a whole.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // Over a legend entry: the whole model, as plain text.
        const int entry = legend_->entryAt(legend_->mapFromScene(mapToScene(help->pos())));
        if (entry >= 0) {
            QToolTip::showText(help->globalPos(), PlainToolTip(legend_->text(entry)), viewport());
        } else if (toolTip().isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), toolTip(), viewport());
        }
        return true;
    }
    return QChartView::viewportEvent(event);
}
