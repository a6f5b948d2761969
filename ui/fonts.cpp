// Font substitution: the designed families resolve to IPA fonts first, Noto
// CJK second. The duospaced family keeps full-width characters exactly twice
// as wide as ASCII, which the report's columns rely on.
#include "fonts.h"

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

void InstallFontSubstitutions() {
    for (const QString& family : {kGothic, kPMincho, kPGothic}) {
        QFont::insertSubstitutions(family, FontSubstitutes(family));
    }
}

QFont DesignedFont(const QString& family, int pixels) {
    QFont font(family);
    font.setPixelSize(pixels);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}
