// SPDX-License-Identifier: MIT
// Keeps docked controls in place: an event filter on each parent and on each
// docked control re-lays the parent out when its size or a docked child's
// visibility changes.
#include "align.h"

#include <algorithm>

#include <QEvent>
#include <QFrame>
#include <QObject>
#include <QRect>
#include <QVariant>
#include <QWidget>

namespace {

// Docks child widgets by storing each one's alignment in a dynamic property and computing geometry
// from it on demand. SetAlign records the value, puts one shared filter on the control and its
// current parent, and lays that parent out. From then on the filter calls AlignControls, which
// cuts edges off a shrinking free rectangle and descends into the docked children. A control needs
// its parent before SetAlign, since only the parent it has at that moment gets the filter.
constexpr char kAlignProperty[] = "therminel_align";

class AlignKeeper : public QObject {
public:
    explicit AlignKeeper(QObject* parent) : QObject(parent) {}

    static AlignKeeper* instance() {
        // Created on first use, with no parent and no delete, so the filter is not destroyed along
        // with some widget.
        static AlignKeeper* keeper = new AlignKeeper(nullptr);
        return keeper;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr) return false;
        switch (event->type()) {
        case QEvent::Resize:
            if (hasDockedChildren(widget)) AlignControls(widget);
            break;
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            // These events reach the child, but it is the parent's layout that changes.
            if (AlignOf(widget) != Align::None && widget->parentWidget() != nullptr) {
                AlignControls(widget->parentWidget());
            }
            break;
        default:
            break;
        }
        // False passes the event on, so the widget still handles it itself.
        return false;
    }

private:
    static bool hasDockedChildren(const QWidget* parent) {
        for (const QObject* child : parent->children()) {
            auto* w = qobject_cast<const QWidget*>(child);
            if (w != nullptr && !w->isWindow() && AlignOf(w) != Align::None) return true;
        }
        return false;
    }
};

}  // namespace

Align AlignOf(const QWidget* control) {
    const QVariant value = control->property(kAlignProperty);
    return value.isValid() ? static_cast<Align>(value.toInt()) : Align::None;
}

void SetAlign(QWidget* control, Align align) {
    // Stored before the layout below, which reads it back through AlignOf.
    control->setProperty(kAlignProperty, static_cast<int>(align));
    AlignKeeper* keeper = AlignKeeper::instance();
    control->removeEventFilter(keeper);
    control->installEventFilter(keeper);
    if (QWidget* parent = control->parentWidget()) {
        parent->removeEventFilter(keeper);
        parent->installEventFilter(keeper);
        AlignControls(parent);
    }
}

void AlignControls(QWidget* parent) {
    // A panel's bevel stays visible around its docked children.
    QRect free = parent->contentsRect();
    if (auto* frame = qobject_cast<QFrame*>(parent)) free = frame->contentsRect();

    QList<QWidget*> tops, bottoms, clients;
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // isHidden, unlike !isVisible, is false for a child merely waiting for its window to be
        // shown, so layout works before the first show.
        if (w == nullptr || w->isWindow() || w->isHidden()) continue;
        switch (AlignOf(w)) {
        case Align::Top: tops.append(w); break;
        case Align::Bottom: bottoms.append(w); break;
        case Align::Client: clients.append(w); break;
        case Align::None: break;
        }
    }
    for (QWidget* w : tops) {
        const int h = w->height();
        w->setGeometry(free.left(), free.top(), free.width(), h);
        free.setTop(free.top() + h);
    }
    for (QWidget* w : bottoms) {
        const int h = w->height();
        // QRect's bottom is its last row, hence the + 1: with rows 0 to 99 free and a height of
        // 20, the control gets 80 to 99 and 79 becomes the new bottom.
        w->setGeometry(free.left(), free.bottom() + 1 - h, free.width(), h);
        free.setBottom(free.bottom() - h);
    }
    for (QWidget* w : clients) {
        // Every client gets the same rectangle, so several lie on top of each other.
        w->setGeometry(free.left(), free.top(), free.width(), std::max(0, free.height()));
    }
    // A hidden window delivers no resize events: lay the docked children's
    // own docked children out now rather than when it is shown.
    for (const QList<QWidget*>* group : {&tops, &bottoms, &clients}) {
        for (QWidget* w : *group) AlignControls(w);
    }
}
