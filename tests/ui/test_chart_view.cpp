// The chart view: colours of the series, the zoom and restore drags, vertical
// panning and the hint.
#include <QApplication>
#include <QChart>
#include <QDateTime>
#include <QCategoryAxis>
#include <QHelpEvent>
#include <QLineSeries>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QValueAxis>

#include <gtest/gtest.h>

#include "qt_printers.h"

#include "chart_view.h"
#include "colors.h"

namespace {

TEST(ColorTest, BgrValuesBecomeTheirColours) {
    const std::pair<std::uint32_t, QColor> cases[] = {
        {0x000000FF, QColor(255, 0, 0)},     {0x0014FF14, QColor(20, 255, 20)},
        {0x0014FFA0, QColor(160, 255, 20)},  {0x0000C8FF, QColor(255, 200, 0)},
        {0x003264FF, QColor(255, 100, 50)},  {0x00A36644, QColor(0x44, 0x66, 0xA3)},
    };
    for (const auto& [bgr, color] : cases) {
        EXPECT_EQ(ColorFromBgr(bgr), color) << std::hex << bgr;
    }
}

TEST(DragTest, DirectionDecidesBetweenZoomRestoreAndNothing) {
    struct Case {
        QPoint from, to;
        DragAction action;
    };
    const Case cases[] = {
        {{10, 10}, {100, 80}, DragAction::Zoom},     // upper left to lower right
        {{10, 80}, {100, 10}, DragAction::Restore},  // lower left to upper right
        {{100, 80}, {10, 10}, DragAction::Restore},  // lower right to upper left
        {{100, 10}, {10, 80}, DragAction::Restore},  // upper right to lower left
        {{10, 10}, {12, 13}, DragAction::None},      // a click that wobbled
        {{10, 10}, {100, 12}, DragAction::None},     // no height to zoom into
        {{10, 10}, {10, 10}, DragAction::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyDrag(c.from, c.to), c.action)
            << c.from.x() << "," << c.from.y() << " -> " << c.to.x() << "," << c.to.y();
    }
}

TEST(ChartPaletteTest, SeriesTakeTheTwelveColoursInOrderThenStartAgain) {
    ChartView view;
    QList<QLineSeries*> series;
    for (int i = 0; i < 13; ++i) {
        series.append(new QLineSeries());
        view.addLineSeries(series.back());
    }
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(series[i]->color(), ColorFromBgr(kOperaPalette[static_cast<std::size_t>(i)])) << i;
        EXPECT_TRUE(series[i]->attachedAxes().contains(view.axisX()));
        EXPECT_TRUE(series[i]->attachedAxes().contains(view.axisY()));
    }
    EXPECT_EQ(series[0]->color(), QColor(0x44, 0x66, 0xA3));
    EXPECT_EQ(series[1]->color(), QColor(0xF3, 0x9C, 0x35));
    EXPECT_EQ(series[11]->color(), QColor(0xB4, 0xB4, 0xB4));
    EXPECT_EQ(series[12]->color(), series[0]->color());
}

// A shown chart of one line over 0 to 100 seconds and 0 to 100 degrees.
class ChartMouseTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* line = new QLineSeries();
        line->append(0, 0);
        line->append(100000, 100);
        view.addLineSeries(line);
        view.axisX()->setRange(0, 100000);
        view.axisY()->setRange(0, 100);
        view.resize(600, 400);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        QApplication::processEvents();
        plot = view.chart()->plotArea();
        ASSERT_GT(plot.width(), 100);
    }

    // The point `fx`, `fy` of the way across and down the plot area.
    QPoint At(double fx, double fy) const {
        return QPointF(plot.x() + fx * plot.width(), plot.y() + fy * plot.height()).toPoint();
    }

    void Drag(Qt::MouseButton button, QPoint from, QPoint to) {
        QWidget* target = view.viewport();
        auto send = [&](QEvent::Type type, QPoint pos, Qt::MouseButtons held) {
            QMouseEvent event(type, pos, target->mapToGlobal(pos), button, held, Qt::NoModifier);
            QApplication::sendEvent(target, &event);
        };
        send(QEvent::MouseButtonPress, from, button);
        send(QEvent::MouseMove, (from + to) / 2, button);
        send(QEvent::MouseMove, to, button);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    double MinX() const { return view.axisX()->min(); }
    double MaxX() const { return view.axisX()->max(); }

    ChartView view;
    QRectF plot;
};

TEST_F(ChartMouseTest, DragDownRightZoomsInAnimatedStepsAndDragUpRightRestores) {
    QSignalSpy steps(view.axisY(), &QValueAxis::rangeChanged);
    Drag(Qt::LeftButton, At(0.25, 0.25), At(0.75, 0.75));
    EXPECT_TRUE(view.zoomAnimating());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.zoomAnimating(); }, 5000));
    EXPECT_EQ(steps.count(), ChartView::kZoomSteps);

    const double px = 100000.0 / plot.width();  // one pixel, in milliseconds
    EXPECT_NEAR(MinX(), 25000, 2 * px);
    EXPECT_NEAR(MaxX(), 75000, 2 * px);
    EXPECT_NEAR(view.axisY()->min(), 25, 1);
    EXPECT_NEAR(view.axisY()->max(), 75, 1);

    Drag(Qt::LeftButton, At(0.2, 0.8), At(0.8, 0.2));
    EXPECT_FALSE(view.zoomAnimating());
    EXPECT_NEAR(MinX(), 0, 1);
    EXPECT_NEAR(MaxX(), 100000, 1);
    EXPECT_NEAR(view.axisY()->min(), 0, 1e-6);
    EXPECT_NEAR(view.axisY()->max(), 100, 1e-6);
}

TEST_F(ChartMouseTest, AClickChangesNothing) {
    Drag(Qt::LeftButton, At(0.5, 0.5), At(0.5, 0.5) + QPoint(1, 1));
    EXPECT_FALSE(view.zoomAnimating());
    EXPECT_DOUBLE_EQ(view.axisY()->min(), 0);
    EXPECT_DOUBLE_EQ(view.axisY()->max(), 100);
}

TEST_F(ChartMouseTest, RightDragPansVerticallyOnlyAndTheLineFollowsThePointer) {
    Drag(Qt::RightButton, At(0.5, 0.4), At(0.9, 0.5));  // a tenth of the plot down, and sideways
    // The plot moved down with the pointer: the top now shows higher values.
    EXPECT_NEAR(view.axisY()->min(), 10, 0.5);
    EXPECT_NEAR(view.axisY()->max(), 110, 0.5);
    EXPECT_NEAR(MinX(), 0, 1);
    EXPECT_NEAR(MaxX(), 100000, 1);

    // Restoring after a pan shows the whole chart again.
    Drag(Qt::LeftButton, At(0.2, 0.8), At(0.8, 0.2));
    EXPECT_NEAR(view.axisY()->min(), 0, 1e-6);
    EXPECT_NEAR(view.axisY()->max(), 100, 1e-6);
}

TEST_F(ChartMouseTest, TheHintShowsAsTooltipOverThePlot) {
    view.setToolTip(QStringLiteral("ヒント"));
    const QPoint pos = At(0.5, 0.5);
    QHelpEvent help(QEvent::ToolTip, pos, view.viewport()->mapToGlobal(pos));
    QApplication::sendEvent(view.viewport(), &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("ヒント"));
    QToolTip::hideText();
}

}  // namespace
