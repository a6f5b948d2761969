// SPDX-License-Identifier: MIT
// What a report page shows when a user looks at it.
#pragma once

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "tform1.h"

// The report view chosen, then page k's tab; the view chosen before is put
// back. A page gets its memo only once it has been shown.
inline QString ShownReport(TForm1& form, int k) {
    const bool chart = form.viewTmp();
    if (chart) form.Button2Click(form.Button2);
    form.PageControl1->setCurrentIndex(k);
    const auto* memo = form.PageControl1->widget(k)->findChild<QPlainTextEdit*>();
    const QString text = memo ? memo->toPlainText() : QStringLiteral("(no memo)");
    if (chart) form.Button2Click(form.Button2);
    return text;
}
