// SPDX-License-Identifier: MIT
// The steps of the program's start that come before its first window.
#pragma once

#include <QString>

inline const QString kThemeName = QStringLiteral("Aqua Graphite");
inline const QString kApplicationTitle = QStringLiteral("Therminel");

// The application's name as desktops show it, its desktop entry and its
// icon (the main window carries an icon of its own).
void SetApplicationTitle(const QString& title);

// Tells the user why the program cannot go on, in a message box whose text
// is shown as written (it may carry a disk node or the kernel's error, never
// markup). On the offscreen platform (tests, headless runs), where nobody can
// see or close a box, it is shown and closed at once.
void ShowStartError(const QString& text);
