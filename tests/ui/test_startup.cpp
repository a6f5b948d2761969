// SPDX-License-Identifier: MIT
// What start-up sets before the first window: the application's title and
// icon; and the pictures the resources carry.
#include <QApplication>
#include <QIcon>
#include <QImage>

#include <gtest/gtest.h>

#include "embedded_resources.h"
#include "startup.h"
#include "window_fixture.h"

namespace {

using StartupTest = WindowTest;

// The title is set before the window is created, and the caption is then checked to be the
// window's own text, not the application name. These application properties are static in Qt, so
// they belong to the whole process and not to this window.
TEST_F(StartupTest, TheApplicationIsTitledTheMainWindowKeepsItsCaption) {
    SetApplicationTitle(kApplicationTitle);
    EXPECT_EQ(QApplication::applicationName(), QStringLiteral("Therminel"));
    EXPECT_EQ(QApplication::applicationDisplayName(), QStringLiteral("Therminel"));
    EXPECT_EQ(QApplication::applicationVersion(), QStringLiteral("1.1.0.0"));
    EXPECT_FALSE(QGuiApplication::desktopFileName().isEmpty());

    TForm1& f = CreateWindow();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Therminel　（1.1）"));
    // The program's icon and the window's own are two pictures.
    const QImage program = QApplication::windowIcon().pixmap(32, 32).toImage();
    const QImage window = f.windowIcon().pixmap(32, 32).toImage();
    // A null image would differ from a real one, so without these two checks a missing icon would
    // pass the comparison below.
    ASSERT_FALSE(program.isNull());
    ASSERT_FALSE(window.isNull());
    // QImage's comparison also looks at the format; converting both to one format makes the pixels
    // decide.
    EXPECT_NE(program.convertToFormat(QImage::Format_ARGB32), window.convertToFormat(QImage::Format_ARGB32));
    EXPECT_TRUE(QApplication::windowIcon().availableSizes().contains(QSize(256, 256)));
}

TEST(ResourceTest, TheSmallIconsAre32PixelsOf16Colours) {
    // Needed first because no window is created here and the images are loaded from resource
    // paths.
    InitUiResources();
    for (const char* name : {":/icons/therminel-32.png", ":/icons/therminel-window.png"}) {
        SCOPED_TRACE(name);
        const QImage image(QString::fromLatin1(name));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(32, 32));
        EXPECT_EQ(image.format(), QImage::Format_Indexed8);
        // Indexed8 allows 256 palette entries, so the limit of 16 is checked separately.
        EXPECT_LE(image.colorCount(), 16);
    }
    for (int size : {48, 64, 128, 256}) {
        const QImage image(QStringLiteral(":/icons/therminel-%1.png").arg(size));
        // An image that fails to load has size 0x0, so this catches a missing picture too.
        EXPECT_EQ(image.size(), QSize(size, size));
    }
}

}  // namespace
