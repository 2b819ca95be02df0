#include "gui/audio/paintbox.h"

#include "audio/visualiserframe.h"
#include "audio/visualisers.h"

#include <QBackingStore>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

PaintBox::PaintBox(int width, int height, QWidget *parent)
    : QWidget(parent), m_surface(visualiser::makeBuffer(width, height))
{
    setFixedSize(width, height);
    m_surface.fill(visualiser::colourFromBgr(Visualisers::kBackColor));
    // Every pixel is painted from the surface: nothing behind it needs drawing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PaintBox::frameDrawn(const QRect &changed)
{
    ++m_frames;
    // At once, from the render tick: an update would post a request and cost the event loop a
    // second pass for every frame. A frame like the last one costs no painting at all.
    if (changed.isEmpty())
        return;
    if (!putOnScreen(changed))
        repaint(changed);
}

bool PaintBox::putOnScreen(const QRect &changed)
{
    // Straight into the window's backing store and out to the screen: a widget repaint walks
    // the window's widgets for every frame, which cost as much again as the frame itself. Only
    // where nothing can lie over the box: it is whole inside each of its parents and no sibling
    // overlaps it. Anything else, and every full repaint of the window, goes through paintEvent,
    // which shows the same surface.
    QWidget *top = window();
    if (top == this || !isVisible() || !updatesEnabled())
        return false;
    QWindow *handle = top->windowHandle();
    QBackingStore *store = top->backingStore();
    if (!handle || !handle->isExposed() || !store)
        return false;
    // The box in each parent's coordinates in turn, up to the window's.
    QRect box = geometry();
    QWidget *p = parentWidget();
    for (; p != top; p = p->parentWidget()) {
        if (!p->rect().contains(box))
            return false;
        box.translate(p->pos());
    }
    if (!top->rect().contains(box))
        return false;
    for (QObject *o : parentWidget()->children()) {
        auto *sibling = qobject_cast<QWidget *>(o);
        if (sibling && sibling != this && sibling->isVisible() && !sibling->isWindow() &&
            sibling->geometry().intersects(geometry()))
            return false;
    }
    const QRect target = changed.translated(box.topLeft());
    const QRegion region(target);
    store->beginPaint(region);
    {
        QPainter p(store->paintDevice());
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(target.topLeft(), m_surface, changed);
    }
    store->endPaint();
    store->flush(region, handle);
    return true;
}

void PaintBox::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.drawImage(event->rect(), m_surface, event->rect());
}
