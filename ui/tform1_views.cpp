// SPDX-License-Identifier: MIT
// View switching, the size switch and the tip rotation of the main window.
#include <QFrame>
#include <QPushButton>
#include <QStatusBar>

#include "align.h"
#include "drive_display.h"
#include "tform1.h"
#include "tips.h"
#include "view_size.h"

// Holds the tip texts and switches what the window shows: chart or reports, full or compact size,
// and the next pair of tips. View_tmp and View_Big keep the two switches independently, and each
// button's caption names what the next click will do. SB_info holds the index of the pair to show
// next, not of the one on display.
const std::array<std::u16string_view, kTipCount> TipTexts = {
    u"ﾊｰﾄﾞﾃﾞｨｽｸの寿命は通常５年程度といわれていますが、温度が高いと寿命が短くなるともいわれています。",
    u"パソコンの吸気口や排気口から５ｃｍ以上空けておくことが、一般的に推奨されています。",
    u"左上から右下にドラッグで拡大、右ボタンドラッグで移動、左下から右上にドラッグで元のサイズ。",
    u"55℃ぐらいまではﾊｰﾄﾞﾃﾞｨｽｸの許容範囲内だろうといわれています。",
    u"「しきい値（Threshold）」とは、「値」が「しきい値」以下になると危険であるという限界値を表します。",
    u"「過去最悪値（Worst）」とは「値(Value）」の過去の最低値のことです。（温度以外）",
    u"「生の値（RawValue）」とは、現在の生の値のこと（累計数や、現在温度など）です。",
    u"「値（value）」とは、現在の評価値です。（通常、温度以外は）数値が高いほどよい値です。",
};

QString TipText(int number) {
    // Numbers outside 1 to 8 make at() throw, including 0, which wraps to a huge index.
    return FromU16(TipTexts.at(static_cast<std::size_t>(number - 1)));
}

QString ChartHint() {
    QString hint = TipText(3);
    if (hint.endsWith(u'。')) hint.chop(1);
    return hint;
}

TipPair TipPairAt(int index) { return {index + 1, index + 1 + kTipPairs}; }

int NextTipIndex(int index) {
    // Index 2 gives 3, and index 3 gives 4, which is past the last pair and returns to 0.
    const int next = index + 1;
    return next > kTipPairs - 1 ? 0 : next;
}

void TForm1::Button2Click(QObject* /*Sender*/) {
    View_tmp = !View_tmp;
    if (View_tmp) {
        Panel2->hide();
        Panel3->show();
        SetAlign(Panel3, Align::Client);
        Button2->setText(QStringLiteral("一覧情報表示(&C)"));
    } else {
        Panel3->hide();
        Panel2->show();
        SetAlign(Panel2, Align::Client);
        Button2->setText(QStringLiteral("温度グラフ表示(&C)"));
        // Only after Panel2 is shown, because reports that arrived while it was hidden were just
        // marked stale.
        ShowCurrentReport();
    }
}

void TForm1::Button5Click(QObject* /*Sender*/) {
    View_Big = !View_Big;
    if (View_Big) {
        SetViewSize(*this, kFullView);
        Button5->setText(QStringLiteral("小さく表示(&V)"));
        Button2->show();
        ShowCurrentReport();
    } else {
        SetViewSize(*this, kCompactView);
        Button5->setText(QStringLiteral("大きく表示(&V)"));
        // View_tmp is left alone, so the full size returns with the same view selected.
        Button2->hide();
    }
}

void TForm1::Timer_infoTimer(QObject* /*Sender*/) {
    // The constructor shows tips 4 and 8, so the first tick, at index 0, carries on with 1 and 5.
    const TipPair tips = TipPairAt(SB_info);
    SB_Chart->showMessage(TipText(tips.chart));
    SB_all->showMessage(TipText(tips.report));
    SB_info = NextTipIndex(SB_info);
}
