// SPDX-License-Identifier: MIT
// Docking of a control to an edge of its parent or to the whole rest of it,
// kept up when the parent is resized or a docked sibling is shown or hidden.
#pragma once

class QWidget;
class QRect;

enum class Align {
    None,    // keeps its own rectangle
    Top,     // spans the parent's width at the top, keeps its height
    Bottom,  // spans the parent's width at the bottom, keeps its height
    Client,  // fills what the top and bottom controls leave free
};

// Docks `control` inside its parent and lays the parent's docked children out
// at once. The parent's frame (a panel's bevel) is left free. A parent
// resized while hidden lays its children out when it is shown (Qt delivers
// the resize then).
void SetAlign(QWidget* control, Align align);
Align AlignOf(const QWidget* control);

// Lays out the docked children of `parent`: visible ones only, top ones from
// the top in the order they were created, bottom ones from the bottom, then
// client ones over the rest. Hidden controls keep their rectangle.
void AlignControls(QWidget* parent);
