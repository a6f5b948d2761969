// SPDX-License-Identifier: MIT
// The theme: found by its name among the embedded ones, applied before any
// window; a missing theme gives one error and leaves the default look.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "qt_printers.h"

#include "colors.h"
#include "startup.h"
#include "theme.h"
#include "theme_guard.h"

namespace {

// Follows a theme from its folder, with a theme.json and an optional style sheet, through
// LoadTheme() and FindTheme() to the application's style, palette and style sheet. That look is
// shared by the whole process, so the fixture holds a LookGuard around each test. CurrentLook()
// takes snapshots that show whether a failed selection changed anything. The failure tests write
// their own folders into a temporary directory and pass its path in place of the default source.
struct Look {
    QString style;
    QPalette palette;
    QString styleSheet;
    // The defaulted comparison covers all three members, so a single check notices a change in any
    // of them.
    bool operator==(const Look&) const = default;
};

// The style is recorded by class name, so two snapshots stay equal if the style object was
// replaced by another of the same class.
Look CurrentLook() {
    return {QString::fromLatin1(QApplication::style()->metaObject()->className()), QApplication::palette(),
            qApp->styleSheet()};
}

// Writes one theme folder for the loader to read. Both files are closed when the function returns,
// so their content is complete by then. A failed ASSERT here leaves only this helper, not the
// calling test.
void WriteTheme(const QDir& root, const QString& folder, const QByteArray& json, const QByteArray& qss = {}) {
    ASSERT_TRUE(root.mkpath(folder));
    QFile file(root.filePath(folder + QStringLiteral("/theme.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json);
    // Null and empty differ: the default argument is null and writes no sheet, while an empty but
    // non-null array would create an empty style.qss.
    if (!qss.isNull()) {
        QFile sheet(root.filePath(folder + QStringLiteral("/style.qss")));
        ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
        sheet.write(qss);
    }
}

// The theme tests change the application's look: each leaves it as it found it.
class ThemeTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no theme is applied without a
    // valid guard.
    void SetUp() override { ASSERT_TRUE(guard_.valid()); }

private:
    // Lives as long as the fixture, so the look is put back even when an ASSERT leaves the test
    // body early.
    LookGuard guard_;
};

TEST_F(ThemeTest, TheEmbeddedThemeIsFoundByItsName) {
    const std::optional<Theme> theme = FindTheme(kThemeName);
    ASSERT_TRUE(theme.has_value());
    EXPECT_EQ(theme->name, QStringLiteral("Aqua Graphite"));
    EXPECT_EQ(theme->version, QStringLiteral("1.0"));
    EXPECT_EQ(theme->style, QStringLiteral("Fusion"));
    EXPECT_FALSE(theme->styleSheet.isEmpty());
    EXPECT_FALSE(FindTheme(QStringLiteral("aqua graphite")).has_value());  // names match exactly
}

TEST_F(ThemeTest, SelectingTheThemeAppliesStylePaletteAndStyleSheet) {
    int reports = 0;
    ASSERT_TRUE(SelectTheme(kThemeName, [&](const QString&) { ++reports; }));
    EXPECT_EQ(reports, 0);
    // Dereferenced without a check because SelectTheme() has just succeeded with the same name.
    const Theme theme = *FindTheme(kThemeName);
    EXPECT_EQ(qApp->styleSheet(), theme.styleSheet);
    // With an application style sheet set, Qt wraps the base style, so QApplication::style() would
    // not name Fusion itself.
    EXPECT_EQ(StyleClassUnderSheet(), QStringLiteral("QFusionStyle"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Active, QPalette::Highlight),
              theme.palette.color(QPalette::Active, QPalette::Highlight));
    // The disabled group is compared as well, since a palette can be right for active widgets and
    // wrong for disabled ones.
    EXPECT_EQ(QApplication::palette().color(QPalette::Disabled, QPalette::WindowText),
              theme.palette.color(QPalette::Disabled, QPalette::WindowText));

    // A widget created afterwards carries the theme.
    QLineEdit edit;
    EXPECT_EQ(edit.palette().color(QPalette::Active, QPalette::Highlight),
              theme.palette.color(QPalette::Active, QPalette::Highlight));
}

TEST_F(ThemeTest, AColourGivenToATileShowsThroughTheThemesStyleSheet) {
    ASSERT_TRUE(SelectTheme(kThemeName, [](const QString&) {}));
    QLineEdit tile;
    tile.setFrame(false);
    tile.setReadOnly(true);
    tile.setEnabled(false);
    tile.resize(112, 28);
    // Read as blue, green, red from the high byte down, this is red 255, green 200, blue 0.
    const QColor band = ColorFromBgr(0x0000C8FF);
    SetFaceColor(&tile, band);
    SetTextColor(&tile, Qt::black);
    const QImage image = tile.grab().toImage();
    // The tile has no text, so both samples, near the top right and the bottom left, must show
    // plain background.
    EXPECT_EQ(QColor(image.pixel(100, 3)), band);
    EXPECT_EQ(QColor(image.pixel(5, 25)), band);
}

TEST_F(ThemeTest, AMissingThemeIsReportedOnceAndLeavesTheDefaultLook) {
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    // One theme under another name only.
    WriteTheme(QDir(empty.path()), QStringLiteral("other"),
               R"({"name": "Other", "version": "1.0", "style": "Fusion", "palette": {"Window": "#000000"}})");
    const Look before = CurrentLook();
    QStringList messages;
    EXPECT_FALSE(SelectTheme(kThemeName, [&](const QString& m) { messages.append(m); }, empty.path()));
    // An assertion, because front() below needs an element.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().contains(QStringLiteral("Aqua Graphite")));
    EXPECT_TRUE(CurrentLook() == before);
}

TEST_F(ThemeTest, TheDefaultReportIsOneErrorBoxNamingTheTheme) {
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    QStringList shown;
    // The message box blocks SelectTheme() in its own event loop. The timer keeps firing in that
    // loop, so it has to be started before the call.
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // Every box that appears adds an entry, so a second report would make the count 2.
            shown.append(box->text());
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            box->accept();
        }
    });
    closer.start();
    EXPECT_FALSE(SelectTheme(kThemeName, ShowThemeError, empty.path()));
    closer.stop();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.front(), ThemeNotFoundMessage(kThemeName));
    EXPECT_TRUE(shown.front().contains(QStringLiteral("\"Aqua Graphite\"")));
}

TEST_F(ThemeTest, UnusableThemeFoldersArePassedOver) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir root(dir.path());
    // Each folder has one fault, in the order its name tells. The letters sort them ahead of
    // z-good, so a search in name order meets them first.
    const std::pair<const char*, QByteArray> bad[] = {
        {"a-not-json", "{ name: Aqua Graphite"},
        {"b-unknown-role", R"({"name": "Aqua Graphite", "style": "Fusion", "palette": {"Windoww": "#000000"}})"},
        {"c-bad-colour", R"({"name": "Aqua Graphite", "style": "Fusion", "palette": {"Window": "grey-ish"}})"},
        {"d-missing-sheet", R"({"name": "Aqua Graphite", "style": "Fusion", "styleSheet": "gone.qss"})"},
        {"e-no-style", R"({"name": "Aqua Graphite"})"},
    };
    for (const auto& [folder, json] : bad) {
        // No sheet is passed, so the gone.qss that one of the themes refers to does not exist.
        WriteTheme(root, QString::fromLatin1(folder), json);
        EXPECT_FALSE(LoadTheme(root.filePath(QString::fromLatin1(folder))).has_value()) << folder;
    }
    EXPECT_FALSE(FindTheme(kThemeName, root.path()).has_value());

    // A good one among them is still found.
    WriteTheme(root, QStringLiteral("z-good"),
               R"({"name": "Aqua Graphite", "version": "1.0", "style": "Fusion",
                   "palette": {"Highlight": "#2aa7d6"}, "styleSheet": "style.qss"})",
               "QPushButton { border-radius: 6px; }");
    const std::optional<Theme> theme = FindTheme(kThemeName, root.path());
    ASSERT_TRUE(theme.has_value());
    // The JSON gives Highlight without a colour group, and the colour must reach the disabled
    // group too.
    EXPECT_EQ(theme->palette.color(QPalette::Disabled, QPalette::Highlight), QColor(0x2a, 0xa7, 0xd6));
    EXPECT_EQ(theme->styleSheet, QStringLiteral("QPushButton { border-radius: 6px; }"));

    // A theme whose base style does not exist cannot be applied.
    Theme unknown = *theme;
    // A copy of the working theme with only the style changed, so a refusal can come from nothing
    // else.
    unknown.style = QStringLiteral("NoSuchStyle");
    const Look before = CurrentLook();
    EXPECT_FALSE(ApplyTheme(unknown));
    // A refused theme must not leave its palette or style sheet behind.
    EXPECT_TRUE(CurrentLook() == before);
}

}  // namespace
