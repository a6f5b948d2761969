// SPDX-License-Identifier: MIT
// Application-wide themes: a base style, a palette and a style sheet,
// embedded as resources and found by their name.
#pragma once

#include <QPalette>
#include <QString>

#include <functional>
#include <optional>

// Where the embedded themes live: one folder each, holding theme.json.
inline const QString kThemeRoot = QStringLiteral(":/themes");

struct Theme {
    QString name;
    QString version;
    QString style;       // a QStyleFactory key, e.g. "Fusion"
    QPalette palette;
    QString styleSheet;
};

// Receives the one message of a theme that cannot be selected.
using ErrorReporter = std::function<void(const QString& message)>;

// Looks through the themes under `root` for the one called `name`. A theme
// folder that cannot be read or parsed is passed over.
std::optional<Theme> FindTheme(const QString& name, const QString& root = kThemeRoot);

// Reads one theme folder; nullopt if its theme.json or style sheet is
// missing, malformed or names an unknown palette role.
std::optional<Theme> LoadTheme(const QString& folder);

// Applies `theme` to the whole application (every window created afterwards,
// and those that exist). Fails, changing nothing, if its style is unknown.
bool ApplyTheme(const Theme& theme);

// The message shown when the theme `name` is not there.
QString ThemeNotFoundMessage(const QString& name);

// Shows `message` in an error box.
void ShowThemeError(const QString& message);

// Finds the theme `name` under `root` and applies it. If it is missing or
// unusable, reports that once through `report` and leaves the application's
// look as it was.
bool SelectTheme(const QString& name, const ErrorReporter& report = ShowThemeError,
                 const QString& root = kThemeRoot);
