#include "gui/audio/paintbox.h"

#include "audio/visualiserframe.h"
#include "audio/visualisers.h"

#include <QPaintEvent>
#include <QPainter>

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
    if (!changed.isEmpty())
        repaint(changed);
}

void PaintBox::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.drawImage(event->rect(), m_surface, event->rect());
}
