// SPDX-License-Identifier: MIT
// Applies the program's theme for one test and puts the application's look
// back afterwards, so that tests do not depend on their order.
#pragma once

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <memory>

#include "startup.h"
#include "theme.h"

// The class of the application's style (under its style sheet, if any).
inline QString StyleClassUnderSheet() {
    const QString sheet = qApp->styleSheet();
    qApp->setStyleSheet(QString());
    const QString name = QString::fromLatin1(QApplication::style()->metaObject()->className());
    qApp->setStyleSheet(sheet);
    return name;
}

class LookGuard {
public:
    LookGuard() : sheet_(qApp->styleSheet()), palette_(QApplication::palette()) {
        const QString current = StyleClassUnderSheet();
        for (const QString& key : QStyleFactory::keys()) {
            std::unique_ptr<QStyle> style(QStyleFactory::create(key));
            if (style && QString::fromLatin1(style->metaObject()->className()) == current) styleKey_ = key;
        }
    }
    ~LookGuard() {
        qApp->setStyleSheet(sheet_);
        if (!styleKey_.isEmpty()) QApplication::setStyle(styleKey_);
        QApplication::setPalette(palette_);
    }
    LookGuard(const LookGuard&) = delete;
    LookGuard& operator=(const LookGuard&) = delete;
    bool valid() const { return !styleKey_.isEmpty(); }

private:
    QString sheet_;
    QPalette palette_;
    QString styleKey_;
};

// The look the program starts in, for the lifetime of the object.
class ScopedTheme : public LookGuard {
public:
    ScopedTheme() { selected_ = SelectTheme(kThemeName, [](const QString&) {}); }
    bool selected() const { return selected_; }

private:
    bool selected_ = false;
};
