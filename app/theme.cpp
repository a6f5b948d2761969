// SPDX-License-Identifier: MIT
// Theme lookup by name among the embedded themes, and its application.
#include "theme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QMetaEnum>
#include <QStyle>
#include <QStyleFactory>

// The themes are linked in from a static library: register them once.
static void InitThemeResources() {
    // Q_INIT_RESOURCE declares a function at the place of use and so must not stand inside a
    // namespace. That is why this function is static at file level and not in the unnamed
    // namespace below.
    static bool done = false;
    if (!done) {
        Q_INIT_RESOURCE(themes);
        done = true;
    }
}

namespace {

constexpr char kThemeFile[] = "theme.json";

// An empty file gives an empty array, not nullopt, so an empty style sheet is accepted, while an
// empty theme.json fails later in the parser.
std::optional<QByteArray> ReadAll(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

// Sets the roles of `roles` ("Window": "#rrggbb", ...) in `groups`.
bool SetRoles(QPalette& palette, const QJsonObject& roles, std::initializer_list<QPalette::ColorGroup> groups) {
    // An empty or absent object changes nothing and succeeds. A failure can leave earlier roles
    // already set, so the caller must discard the palette, as LoadTheme does.
    const QMetaEnum roleEnum = QMetaEnum::fromType<QPalette::ColorRole>();
    for (auto it = roles.begin(); it != roles.end(); ++it) {
        bool known = false;
        const int role = roleEnum.keyToValue(it.key().toLatin1().constData(), &known);
        const QColor color = QColor::fromString(it.value().toString());
        // Checked before the cast, since an unknown key yields -1. A value that is not a string
        // becomes an empty one and fails here as an invalid colour.
        if (!known || !color.isValid()) return false;
        for (QPalette::ColorGroup group : groups) {
            palette.setColor(group, static_cast<QPalette::ColorRole>(role), color);
        }
    }
    return true;
}

}  // namespace

std::optional<Theme> LoadTheme(const QString& folder) {
    const QDir dir(folder);
    const std::optional<QByteArray> json = ReadAll(dir.filePath(kThemeFile));
    if (!json) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(*json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject object = doc.object();

    Theme theme;
    theme.name = object.value(QStringLiteral("name")).toString();
    theme.version = object.value(QStringLiteral("version")).toString();
    theme.style = object.value(QStringLiteral("style")).toString();
    // Name and style are required; the version may be empty.
    if (theme.name.isEmpty() || theme.style.isEmpty()) return std::nullopt;

    // The order matters: "palette" fills all three groups, then "disabled" overrides its own. With
    // Text "#ffffff" in the first and "#808080" in the second, disabled text is grey and the rest
    // white.
    if (!SetRoles(theme.palette, object.value(QStringLiteral("palette")).toObject(),
                  {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) ||
        !SetRoles(theme.palette, object.value(QStringLiteral("disabled")).toObject(), {QPalette::Disabled})) {
        return std::nullopt;
    }

    const QString sheet = object.value(QStringLiteral("styleSheet")).toString();
    // Naming no sheet is fine, but a named one that cannot be read rejects the whole theme.
    if (!sheet.isEmpty()) {
        const std::optional<QByteArray> text = ReadAll(dir.filePath(sheet));
        if (!text) return std::nullopt;
        theme.styleSheet = QString::fromUtf8(*text);
    }
    return theme;
}

std::optional<Theme> FindTheme(const QString& name, const QString& root) {
    // Must precede the listing, or the embedded folders are not there to be found.
    InitThemeResources();
    const QDir dir(root);
    // Sorted by folder name, so if two themes carry the same name the first folder wins. The match
    // is on the name inside theme.json, not the folder's.
    const QStringList folders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& folder : folders) {
        std::optional<Theme> theme = LoadTheme(dir.filePath(folder));
        if (theme && theme->name == name) return theme;
    }
    return std::nullopt;
}

bool ApplyTheme(const Theme& theme) {
    // Created before anything is set, so an unknown style leaves the application untouched.
    QStyle* style = QStyleFactory::create(theme.style);
    if (style == nullptr) return false;
    QApplication::setStyle(style);  // the application takes ownership
    // Set after the style, because switching styles can reset the palette.
    QApplication::setPalette(theme.palette);
    qApp->setStyleSheet(theme.styleSheet);
    return true;
}

QString ThemeNotFoundMessage(const QString& name) {
    return QStringLiteral("テーマ \"%1\" が見つかりません。既定の外観で起動します。").arg(name);
}

void ShowThemeError(const QString& message) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Therminel"), message, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);  // the theme's name is shown as written
    box.exec();
}

bool SelectTheme(const QString& name, const ErrorReporter& report, const QString& root) {
    const std::optional<Theme> theme = FindTheme(name, root);
    // A theme that is absent and one whose style cannot be created end in the same message. An
    // empty reporter is allowed and keeps the failure silent.
    if (theme && ApplyTheme(*theme)) return true;
    if (report) report(ThemeNotFoundMessage(name));
    return false;
}
