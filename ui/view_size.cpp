// SPDX-License-Identifier: MIT
// The window's size in the full and the compact view.
#include "view_size.h"

#include <QWidget>

int FrameWidth(const QWidget& window) {
    const int frame = window.frameGeometry().width() - window.geometry().width();
    return frame > 0 ? frame : 0;
}

void SetViewSize(QWidget& window, const ViewSize& size) {
    // A top-level window's position is that of its frame's top-left corner.
    const QPoint corner = window.pos();
    window.setFixedSize(ClientWidthFor(size.outerWidth, FrameWidth(window)), size.clientHeight);
    if (window.pos() != corner) window.move(corner);
}
