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

void PaintBox::frameDrawn()
{
    ++m_frames;
    update();
}

void PaintBox::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.drawImage(event->rect(), m_surface, event->rect());
}
