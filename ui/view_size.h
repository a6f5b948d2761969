// SPDX-License-Identifier: MIT
// The window's two sizes: the full view and the compact view, which shows
// only the top strip. Heights are of the client area, widths of the whole
// window, frame included.
#pragma once

class QWidget;

struct ViewSize {
    int clientHeight;
    int outerWidth;
};

inline constexpr ViewSize kFullView{566, 800};
inline constexpr ViewSize kCompactView{45, 680};

// The client width that makes a window `outerWidth` wide with a frame of
// `frameWidth` pixels (both sides together). Never below one pixel.
constexpr int ClientWidthFor(int outerWidth, int frameWidth) {
    const int width = outerWidth - (frameWidth > 0 ? frameWidth : 0);
    return width > 1 ? width : 1;
}

// The frame width (both sides together) that the window system puts around
// `window`: 0 where there is no window manager, as on the offscreen
// platform or a bare X server, and before the window is first shown.
int FrameWidth(const QWidget& window);

// Gives `window` a fixed size of `size`, its frame kept out of the width,
// with its top-left corner where it was.
void SetViewSize(QWidget& window, const ViewSize& size);
