// SPDX-License-Identifier: MIT
// Colours as the window designs them: 24-bit values written 0x00BBGGRR.
#pragma once

#include <QColor>
#include <cstdint>

class QWidget;

// 0x00BBGGRR (blue in the high byte, red in the low byte) -> QColor.
inline QColor ColorFromBgr(std::uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFFu), static_cast<int>((bgr >> 8) & 0xFFu),
                  static_cast<int>((bgr >> 16) & 0xFFu));
}

// Gives a control's face (the background an edit or panel is filled with),
// or its text, one colour in every state, enabled or not. Works under an
// application style sheet, which would otherwise override the palette.
void SetFaceColor(QWidget* control, const QColor& color);
void SetTextColor(QWidget* control, const QColor& color);

// The colours last given by SetFaceColor / SetTextColor (invalid if none).
QColor FaceColor(const QWidget* control);
QColor TextColor(const QWidget* control);
