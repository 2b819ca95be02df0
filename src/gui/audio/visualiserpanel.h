#pragma once

#include "audio/audiolibrary.h"

#include <QColor>
#include <QFrame>

#include <functional>
#include <memory>

class Dialogs;
class PaintBox;
class QAction;
class QMenu;
class Settings;
class Visualisers;

// The visualiser panel (Panel4) at the bottom of the right-hand column: the paint box
// PaintFrame, its menu PopupMenu1 (shape, mode, colour, hide) and the menu that shows the
// panel again once hidden. The drawing objects exist only when the audio engine started;
// without them the panel stays blank and its menu can only hide it. UI thread only.
class VisualiserPanel : public QFrame
{
    Q_OBJECT
public:
    // The paint box's size at the window's design size.
    static constexpr int kPaintWidth = 193;
    static constexpr int kPaintHeight = 101;

    explicit VisualiserPanel(QWidget *parent = nullptr);
    ~VisualiserPanel() override;

    // Where the colour is stored and where a refused write is reported.
    void bind(Settings &settings, Dialogs &dialogs);
    // Creates the three visualisers with the pen in `panelColour` (0x00BBGGRR).
    void createVisualisers(quint32 panelColour);
    bool hasVisualisers() const { return m_visualisers != nullptr; }
    Visualisers *visualisers() { return m_visualisers.get(); }

    // One render tick for `stream`; false when nothing was drawn.
    bool renderFrame(AudioLibrary &library, StreamHandle stream);
    // Nothing plays (the track ended or was stopped): the box shows its background alone,
    // as before the first sound, instead of the last frame.
    void showRest();
    int framesDrawn() const;

    // The one-item menu "显示动画" that shows the panel again; the window offers it where the
    // panel was.
    QMenu *showMenu() const { return PopupMenuShow; }

    // The colour dialog, preset to `preset`; an invalid colour means cancelled. A colour
    // dialog unless a test puts its answer in.
    std::function<QColor(const QColor &preset)> chooseColour;

signals:
    // The panel was shown or hidden, or got its visualisers: whether frames are wanted may
    // have changed.
    void renderConditionsChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refreshMenu();
    void N17Click(); // colour

    PaintBox *PaintFrame;
    QMenu *PopupMenu1;
    QMenu *shapeMenu; // "形状"
    QAction *N8;      // circle
    QAction *N9;      // wave
    QAction *N10;     // spectrum
    QMenu *modeMenu;  // "模式"
    QAction *N14;     // line
    QAction *N15;     // solid
    QAction *N16;     // pixel
    QAction *N17;     // colour
    QAction *N19;     // hide
    QMenu *PopupMenuShow;
    QAction *N20; // show animation

    Settings *m_settings = nullptr;
    Dialogs *m_dialogs = nullptr;
    std::unique_ptr<Visualisers> m_visualisers;
    bool m_atRest = true;
};
