// SPDX-License-Identifier: MIT
// Font substitution: the designed families resolve to IPA fonts first, Noto
// CJK second. The duospaced family keeps full-width characters exactly twice
// as wide as ASCII, which the report's columns rely on. Each family is looked
// up once; Qt then finds the font through the one substitute registered.
#include "fonts.h"

#include <QFontDatabase>
#include <QHash>

QStringList FontSubstitutes(const QString& family) {
    if (family == kGothic) {
        return {QStringLiteral("IPAGothic"), QStringLiteral("IPA Gothic"), QStringLiteral("Noto Sans Mono CJK JP")};
    }
    if (family == kPMincho) {
        return {QStringLiteral("IPAPMincho"), QStringLiteral("IPA PMincho"), QStringLiteral("Noto Serif CJK JP")};
    }
    if (family == kPGothic) {
        return {QStringLiteral("IPAPGothic"), QStringLiteral("IPA PGothic"), QStringLiteral("Noto Sans CJK JP")};
    }
    return {};
}

QString ResolvedFamily(const QString& family) {
    static QHash<QString, QString> resolved;
    auto it = resolved.constFind(family);
    if (it != resolved.constEnd()) return *it;
    // The installed families as the font database lists them: asking
    // hasFamily instead would have fontconfig resolve each name as an alias.
    static const QStringList installed = QFontDatabase::families();
    // The designed family itself where it is installed (on Windows, as a rule).
    QString found = installed.contains(family, Qt::CaseInsensitive) ? family : QString();
    for (const QString& candidate : found.isEmpty() ? FontSubstitutes(family) : QStringList{}) {
        if (installed.contains(candidate, Qt::CaseInsensitive)) {
            found = candidate;
            break;
        }
    }
    return *resolved.insert(family, found);
}

void InstallFontSubstitutions() {
    for (const QString& family : {kGothic, kPMincho, kPGothic}) {
        const QString installed = ResolvedFamily(family);
        // None installed: Qt's own choice, as for any unknown family. The
        // family itself installed: nothing to stand in for it.
        if (installed.isEmpty() || installed == family) continue;
        if (QFont::substitutes(family) != QStringList{installed.toLower()}) {
            QFont::removeSubstitutions(family);
            QFont::insertSubstitution(family, installed);
        }
    }
}

QFont DesignedFont(const QString& family, int pixels) {
    QFont font(family);
    font.setPixelSize(pixels);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    // The substitutes are full Japanese fonts (JIS X 0208 and more: kana,
    // kanji, full- and half-width forms, ASCII, "℃", "…"): every text the
    // window has is in them. Without merging, Qt never asks fontconfig for
    // a list of fallback fonts per script, which cost most of the start.
    if (!ResolvedFamily(family).isEmpty()) font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}
