#pragma once

#include <QImage>
#include <QWidget>

// The visualiser's paint box: shows the last frame copied onto its surface, and keeps
// showing it until the next one comes. UI thread only.
class PaintBox : public QWidget
{
    Q_OBJECT
public:
    PaintBox(int width, int height, QWidget *parent = nullptr);

    // The drawing surface a frame is copied onto; `frameDrawn` puts the part of it that
    // changed on the screen. Nothing is redrawn for a frame that changed nothing.
    QImage &surface() { return m_surface; }
    void frameDrawn(const QRect &changed);
    int framesDrawn() const { return m_frames; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Puts `changed` of the surface on the screen without a widget repaint; false where that
    // is not safe (the caller repaints then).
    bool putOnScreen(const QRect &changed);

private:
    QImage m_surface;
    int m_frames = 0;
};
