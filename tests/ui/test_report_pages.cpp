// SPDX-License-Identifier: MIT
// What the report pages and the tiles show as refreshes come: a page shows
// its drive's latest report whenever it is shown, however the user got
// there; a tile is restyled exactly when its temperature band changes.
#include <QApplication>
#include <QFontInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "colors.h"
#include "drive_display.h"
#include "fonts.h"
#include "sectors.h"
#include "window_fixture.h"

namespace {

// Drives are refreshed through a test driver while the window is moved between its views, and what
// the window shows is compared with what the driver would answer now. The fixture keeps an
// expected report per drive in latest, filled once the window exists and updated after each
// refresh whose read succeeds. The first test walks a table of user actions against those reports,
// the second checks the memo's set-up, and the last counts style events on two tiles while one
// drive's temperature moves.
constexpr int kDrives = 3;

class ReportPagesTest : public WindowTest {
protected:
    void SetUp() override {
        for (int n = 0; n < kDrives; ++n) {
            driver->setDrive(n, fixtures::FullDrive("PAGE DISK " + std::to_string(n), static_cast<std::uint8_t>(40 + n)));
        }
    }
    TForm1& Create() {
        TForm1& f = CreateWindow();
        for (int n = 0; n < kDrives; ++n) latest[n] = Report(n);
        return f;
    }
    // The report a query of drive `n` gives now, as a memo shows it.
    QString Report(int n) {
        TMyinfo info;
        std::u16string report;
        EXPECT_TRUE(smart::ReadDriveReport(static_cast<std::uint8_t>(n), report, info));
        QString text = QString::fromStdU16String(report);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (text.endsWith(u'\n')) text.chop(1);
        return text;
    }
    // Replaces only the drive's SMART data, taken from a temporary drive; its other fields, the
    // model among them, stay as SetUp made them. The window sees the change at its next
    // RefreshDrives.
    void setTemperature(int n, std::uint8_t celsius) {
        driver->drive(n)->smartData = fixtures::Drive("", {fixtures::Temperature(celsius)}).smartData;
    }
    const QPlainTextEdit* memo(int k) { return form->PageControl1->widget(k)->findChild<QPlainTextEdit*>(); }

    QString latest[kDrives];
};

TEST_F(ReportPagesTest, AShownPageAlwaysHoldsItsDrivesLatestReport) {
    enum class Do { Refresh, RefreshFailingDrive1, Reports, Chart, Tab0, Tab1, Tab2, Compact, Full };
    struct Step {
        Do action;
        const char* what;
    };
    // The order matters: Reports and Chart both press Button2, and Compact and Full both press
    // Button5, so each pair has to alternate for the names to be true.
    const Step steps[] = {
        {Do::Refresh, "a refresh while the chart is shown"},
        {Do::Refresh, "another"},
        {Do::Reports, "report view opened after several refreshes"},
        {Do::Tab2, "tab changed"},
        {Do::Refresh, "the shown page refreshed"},
        {Do::Tab1, "to a page that missed that refresh"},
        {Do::RefreshFailingDrive1, "the shown page's drive fails: it keeps its report"},
        {Do::Tab0, "tab changed"},
        {Do::Chart, "back to the chart"},
        {Do::Refresh, "a refresh while the chart is shown"},
        {Do::Reports, "report view opened again"},
        {Do::Compact, "compact view"},
        {Do::Refresh, "a refresh in the compact view"},
        {Do::Full, "the full view, with the report view chosen before"},
        {Do::Tab1, "tab changed"},
        {Do::Tab2, "tab changed"},
    };
    TForm1& f = Create();
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    std::uint8_t t = 30;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        switch (step.action) {
        case Do::Refresh:
        case Do::RefreshFailingDrive1:
            // Every refresh brings new temperatures, so every report changes.
            for (int n = 0; n < kDrives; ++n) setTemperature(n, ++t);
            if (step.action == Do::RefreshFailingDrive1) driver->failStep(1, device::Step::ReadData);
            f.RefreshDrives();
            // Cleared before the expected reports are read, so that the failure lasts for this one
            // refresh.
            driver->clearFailures();
            for (int n = 0; n < kDrives; ++n)
                if (step.action != Do::RefreshFailingDrive1 || n != 1) latest[n] = Report(n);
            break;
        case Do::Reports: f.Button2Click(f.Button2); break;
        case Do::Chart: f.Button2Click(f.Button2); break;
        case Do::Tab0: f.PageControl1->setCurrentIndex(0); break;
        case Do::Tab1: f.PageControl1->setCurrentIndex(1); break;
        case Do::Tab2: f.PageControl1->setCurrentIndex(2); break;
        case Do::Compact:
        case Do::Full: f.Button5Click(f.Button5); break;
        }
        QApplication::processEvents();
        const int k = f.PageControl1->currentIndex();
        // While the pages are hidden nothing is compared; a refresh made then is checked at the
        // next step that shows a page.
        if (f.PageControl1->isVisibleTo(&f)) {
            ASSERT_NE(memo(k), nullptr);
            EXPECT_EQ(memo(k)->toPlainText(), latest[k]);
            EXPECT_TRUE(memo(k)->isVisibleTo(&f));
        }
    }
    EXPECT_FALSE(f.viewTmp());
}

TEST_F(ReportPagesTest, AShownMemoIsTheDesignedOne) {
    TForm1& f = Create();
    f.Button2Click(f.Button2);
    const QPlainTextEdit* m = memo(0);
    ASSERT_NE(m, nullptr);
    // QFont::family() gives the family asked for, not the one matched, so this holds even where
    // the font is not installed.
    EXPECT_EQ(m->font().family(), kGothic);
    EXPECT_EQ(m->font().pointSize(), 8);
    EXPECT_TRUE(m->isReadOnly());
    EXPECT_EQ(m->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(m->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_TRUE(m->toPlainText().startsWith(QStringLiteral("PAGE DISK 0\n[ID ][")));
    EXPECT_EQ(f.PageControl1->count(), kDrives);
    for (int k = 0; k < kDrives; ++k) EXPECT_EQ(f.PageControl1->tabText(k), QStringLiteral("PAGE DISK %1").arg(k));
}

// Counts the style changes a widget goes through.
class StyleChanges : public QObject {
public:
    explicit StyleChanges(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::StyleChange) ++count;
        // False lets the event go on to the widget, so counting does not disturb the restyling.
        return false;
    }
};

TEST_F(ReportPagesTest, TilesAreRestyledExactlyWhenTheBandChanges) {
    TForm1& f = Create();
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    ASSERT_EQ(FaceColor(f.TM00), ColorFromBgr(TemperatureBandColor(40)));
    // Rising steps, a fall from 53 to 40, a repeated 40 that must restyle nothing, and a jump from
    // 40 to 44.
    const std::uint8_t temperatures[] = {41, 43, 44, 45, 46, 48, 49, 52, 53, 60, 53, 40, 40, 44};
    std::uint8_t before = 40;
    for (std::uint8_t t : temperatures) {
        SCOPED_TRACE(int(t));
        // New counters each round, installed before the refresh, so they hold only the events of
        // this temperature.
        StyleChanges model(f.TM00);
        StyleChanges temperature(f.TM01);
        setTemperature(0, t);
        f.RefreshDrives();
        const bool changed = TemperatureBandColor(t) != TemperatureBandColor(before);
        // Only zero or non-zero is compared, so a restyle that sends several StyleChange events
        // still counts as one change.
        EXPECT_EQ(model.count > 0, changed);
        EXPECT_EQ(temperature.count > 0, changed);
        EXPECT_EQ(FaceColor(f.TM00), ColorFromBgr(TemperatureBandColor(t)));
        EXPECT_EQ(FaceColor(f.TM01), ColorFromBgr(TemperatureBandColor(t)));
        EXPECT_EQ(f.TM01->text(), TemperatureText(t));
        EXPECT_EQ(f.TM00->text(), QStringLiteral("PAGE DISK 0"));
        before = t;
    }
}

}  // namespace
