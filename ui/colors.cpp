// SPDX-License-Identifier: MIT
// Colour helpers shared by the window's controls. A control's own colours are
// kept twice: in its palette (for the plain style) and as its own style sheet
// (which wins over an application style sheet).
#include "colors.h"

#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace {

constexpr char kFaceProperty[] = "therminel_face";
constexpr char kTextProperty[] = "therminel_text";

void SetRoles(QWidget* control, std::initializer_list<QPalette::ColorRole> roles, const QColor& color) {
    QPalette palette = control->palette();
    for (QPalette::ColorRole role : roles) {
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            palette.setColor(group, role, color);
        }
    }
    control->setPalette(palette);
}

void UpdateStyleSheet(QWidget* control) {
    QString sheet;
    if (const QColor face = FaceColor(control); face.isValid()) {
        sheet += QStringLiteral("background-color: %1;").arg(face.name());
    }
    if (const QColor text = TextColor(control); text.isValid()) {
        sheet += QStringLiteral("color: %1;").arg(text.name());
    }
    control->setStyleSheet(sheet);
}

}  // namespace

void SetFaceColor(QWidget* control, const QColor& color) {
    // Edits paint Base, panels Window, buttons Button: set all three.
    SetRoles(control, {QPalette::Base, QPalette::Window, QPalette::Button}, color);
    control->setAutoFillBackground(true);
    control->setProperty(kFaceProperty, color);
    UpdateStyleSheet(control);
}

void SetTextColor(QWidget* control, const QColor& color) {
    SetRoles(control, {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}, color);
    control->setProperty(kTextProperty, color);
    UpdateStyleSheet(control);
}

QColor FaceColor(const QWidget* control) {
    return control->property(kFaceProperty).value<QColor>();
}

QColor TextColor(const QWidget* control) {
    return control->property(kTextProperty).value<QColor>();
}
