// SPDX-License-Identifier: MIT
// Docking of controls: top strip, bottom status bar, client-filling view.
#include <QFrame>
#include <QStatusBar>
#include <QTabWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include "align.h"
#include "window_fixture.h"

namespace {

TEST(AlignTest, TopBottomAndClientShareTheParentAndFollowItsSize) {
    // Resize events reach a widget only while it is shown.
    QWidget parent;
    parent.resize(300, 200);
    auto* top = new QWidget(&parent);
    top->setGeometry(10, 10, 50, 40);
    auto* client = new QFrame(&parent);
    client->setGeometry(5, 5, 20, 20);
    auto* bottom = new QWidget(&parent);
    bottom->setGeometry(0, 0, 10, 19);
    parent.show();

    SetAlign(top, Align::Top);
    SetAlign(client, Align::Client);
    SetAlign(bottom, Align::Bottom);
    EXPECT_EQ(top->geometry(), QRect(0, 0, 300, 40));
    EXPECT_EQ(bottom->geometry(), QRect(0, 181, 300, 19));
    EXPECT_EQ(client->geometry(), QRect(0, 40, 300, 141));

    parent.resize(200, 45);  // shrinking to the top strip leaves the client nothing
    EXPECT_EQ(top->geometry(), QRect(0, 0, 200, 40));
    EXPECT_EQ(client->height(), 0);

    parent.resize(300, 200);
    EXPECT_EQ(client->geometry(), QRect(0, 40, 300, 141));
}

TEST(AlignTest, HiddenControlsTakeNoRoomAndKeepTheirRectangle) {
    QWidget parent;
    parent.resize(300, 200);
    auto* top = new QWidget(&parent);
    top->resize(300, 40);
    auto* first = new QWidget(&parent);
    auto* second = new QWidget(&parent);
    second->setGeometry(44, 50, 70, 30);
    second->hide();
    parent.show();
    SetAlign(top, Align::Top);
    SetAlign(first, Align::Client);
    EXPECT_EQ(first->geometry(), QRect(0, 40, 300, 160));
    EXPECT_EQ(second->geometry(), QRect(44, 50, 70, 30));

    // Showing a docked control lays it out at once; hiding the top strip
    // gives its room to the client.
    SetAlign(second, Align::Client);
    EXPECT_EQ(second->geometry(), QRect(44, 50, 70, 30));
    first->hide();
    second->show();
    EXPECT_EQ(second->geometry(), QRect(0, 40, 300, 160));
    top->hide();
    EXPECT_EQ(second->geometry(), QRect(0, 0, 300, 200));
}

TEST(AlignTest, APanelsBevelStaysVisibleAroundItsChildren) {
    QFrame panel;
    panel.setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel.setLineWidth(1);
    panel.resize(561, 337);
    auto* chart = new QWidget(&panel);
    auto* bar = new QWidget(&panel);
    bar->resize(10, 19);
    SetAlign(chart, Align::Client);
    SetAlign(bar, Align::Bottom);
    EXPECT_EQ(chart->geometry(), QRect(1, 1, 559, 316));
    EXPECT_EQ(bar->geometry(), QRect(1, 317, 559, 19));
}

using WindowAlignTest = WindowTest;

TEST_F(WindowAlignTest, TheReportViewFillsTheAreaBelowTheTopStripOnceDocked) {
    TForm1& f = CreateWindow();
    f.show();
    SetAlign(f.Panel2, Align::Client);
    f.Panel3->hide();
    f.Panel2->show();
    EXPECT_EQ(f.Panel2->geometry(), QRect(0, 45, 792, 521));
    EXPECT_EQ(f.PageControl1->geometry(), QRect(1, 1, 790, 500));
    EXPECT_EQ(f.SB_all->geometry(), QRect(1, 501, 790, 19));

    // The compact window: only the top strip is left, the strip keeps its height.
    f.setFixedSize(672, 45);
    EXPECT_EQ(f.Panel1->geometry(), QRect(0, 0, 672, 45));
    EXPECT_EQ(f.Panel2->height(), 0);
    f.setFixedSize(792, 566);
    EXPECT_EQ(f.Panel2->geometry(), QRect(0, 45, 792, 521));
}

}  // namespace
