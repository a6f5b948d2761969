// SPDX-License-Identifier: MIT
// The designed font families resolve to installed Japanese fonts, and the
// window font keeps full-width characters twice as wide as ASCII ones.
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

#include <gtest/gtest.h>

#include "qt_printers.h"

#include "fonts.h"

namespace {

TEST(FontTest, DesignedFamiliesResolveToAnInstalledJapaneseFont) {
    InstallFontSubstitutions();
    InstallFontSubstitutions();  // a second call adds nothing
    const QStringList installed = QFontDatabase::families(QFontDatabase::Japanese);
    for (const QString& family : {kGothic, kPMincho, kPGothic}) {
        SCOPED_TRACE(family.toStdString());
        const QStringList substitutes = FontSubstitutes(family);
        // One substitute registered, the first installed one (Qt keeps
        // substitutes in lower case).
        const QString first = ResolvedFamily(family);
        ASSERT_FALSE(first.isEmpty());
        const QString resolved = QFontInfo(DesignedFont(family, 12)).family();
        EXPECT_EQ(resolved, first);
        if (first == family) {
            // Installed as designed (Windows' own fonts): nothing stands in.
            EXPECT_TRUE(QFont::substitutes(family).isEmpty());
        } else {
            for (const QString& name : substitutes) {
                if (name == first) break;
                EXPECT_FALSE(installed.contains(name)) << name.toStdString() << " is installed and comes first";
            }
            EXPECT_EQ(QFont::substitutes(family), QStringList{first.toLower()});
            EXPECT_TRUE(substitutes.contains(resolved)) << resolved.toStdString();
        }
        EXPECT_TRUE(installed.contains(resolved)) << resolved.toStdString();
        EXPECT_TRUE(QFontDatabase::writingSystems(resolved).contains(QFontDatabase::Japanese));
    }
}

TEST(FontTest, TheWindowFontIsDuospaced) {
    InstallFontSubstitutions();
    const QFontMetrics metrics(DesignedFont(kGothic, 12));
    const int ascii = metrics.horizontalAdvance(QLatin1Char('A'));
    ASSERT_GT(ascii, 0);
    EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char('i')), ascii);
    EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("ｶ")), ascii);  // half-width katakana
    EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("温")), 2 * ascii);
    EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("（")), 2 * ascii);
}

}  // namespace
