// SPDX-License-Identifier: MIT
// The window's font families and their substitutes among the Japanese fonts
// a Linux desktop has, each resolved once.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// The family names the window is designed with.
inline const QString kGothic = QStringLiteral("ＭＳ ゴシック");       // duospaced: the window, tiles, reports
inline const QString kPMincho = QStringLiteral("ＭＳ Ｐ明朝");        // proportional serif: chart legend, axes
inline const QString kPGothic = QStringLiteral("ＭＳ Ｐゴシック");    // proportional sans: interval dialog

// The installed families tried, in order, for each designed family.
QStringList FontSubstitutes(const QString& family);

// The installed family a designed family stands for: the first of its
// substitutes that is installed (empty if none is). Worked out once per
// family and kept.
QString ResolvedFamily(const QString& family);

// Registers, for each designed family, the one installed family it
// resolved to with Qt's font matching, so that matching a designed family
// never tries the substitutes that are not installed; safe to call again.
void InstallFontSubstitutions();

// A regular font of `family` whose characters are `pixels` high (a font
// height of -pixels at 96 dpi).
QFont DesignedFont(const QString& family, int pixels);
