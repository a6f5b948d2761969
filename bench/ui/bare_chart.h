// SPDX-License-Identifier: MIT
// A bare Qt Charts window of the same look as the main window's chart, the
// yardstick of the window's benchmarks: antialiased, point markers and
// "@yPoint" point labels on every line, a category time axis with one label
// per point, a fixed temperature axis and the chart's own legend.
#pragma once

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QLineSeries>
#include <QValueAxis>

#include <memory>
#include <vector>

class BareChart {
public:
    BareChart(int series, QSize size) {
        view_ = std::make_unique<QChartView>(new QChart());
        view_->setRenderHint(QPainter::Antialiasing);
        view_->resize(size);
        QChart* chart = view_->chart();
        chart->setTitle(QStringLiteral("ハードディスク温度の折れ線グラフ"));
        axisX_ = new QCategoryAxis(chart);
        axisX_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        axisY_ = new QValueAxis(chart);
        axisY_->setRange(20, 60);
        axisY_->setTitleText(QStringLiteral("度（℃）"));
        chart->addAxis(axisX_, Qt::AlignBottom);
        chart->addAxis(axisY_, Qt::AlignLeft);
        for (int n = 0; n < series; ++n) {
            auto* line = new QLineSeries(chart);
            line->setName(QStringLiteral("BENCH DISK %1").arg(n));
            chart->addSeries(line);
            line->attachAxis(axisX_);
            line->attachAxis(axisY_);
            line->setPointLabelsVisible(true);
            line->setPointLabelsFormat(QStringLiteral("@yPoint"));
            line->setPointsVisible(true);
            lines_.push_back(line);
        }
    }

    QChartView& view() { return *view_; }

    // One pass: every line drops its oldest point once it holds 30, gets a
    // point at `x`; the time axis gets one label per point.
    void addPass(const QDateTime& time, int step) {
        if (lines_.empty()) return;
        const double x = static_cast<double>(time.toMSecsSinceEpoch());
        for (std::size_t n = 0; n < lines_.size(); ++n) {
            QLineSeries* line = lines_[n];
            if (line->count() >= 30) line->remove(0);
            line->append(x, 30 + static_cast<double>((n + static_cast<std::size_t>(step)) % 20));
        }
        times_.push_back(time);
        if (times_.size() > 30) times_.erase(times_.begin());
        for (const QString& label : axisX_->categoriesLabels()) axisX_->remove(label);
        for (const QDateTime& t : times_)
            axisX_->append(t.toString(QStringLiteral("hh:mm:ss")), static_cast<double>(t.toMSecsSinceEpoch()));
        const double first = static_cast<double>(times_.front().toMSecsSinceEpoch());
        const double span = x - first;
        const double margin = span > 0 ? span * 0.05 : 60000.0;
        axisX_->setRange(first - margin, x + margin);
    }

private:
    std::unique_ptr<QChartView> view_;
    QCategoryAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
    std::vector<QLineSeries*> lines_;
    std::vector<QDateTime> times_;
};
