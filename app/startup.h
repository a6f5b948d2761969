// SPDX-License-Identifier: MIT
// The steps of the program's start that come before its first window.
#pragma once

#include <QString>

inline const QString kThemeName = QStringLiteral("Aqua Graphite");
inline const QString kApplicationTitle = QStringLiteral("Therminel");

// The application's name as desktops show it, its desktop entry and its
// icon (the main window carries an icon of its own).
void SetApplicationTitle(const QString& title);
