/*
 * Hosts the visualiser's paint box and the menus that control it, and passes render ticks on to
 * the Visualisers object. A tick draws into the paint box's surface and then tells the box which
 * part changed; when playback ends, showRest paints the plain background once. Menu choices go to
 * the Visualisers and are read back by refreshMenu, so the check marks show the state actually in
 * force. Showing, hiding and creating the visualisers each emit renderConditionsChanged, from
 * which a listener can decide whether frames are needed.
 */
#include "gui/audio/visualiserpanel.h"

#include "audio/visualiserframe.h"
#include "audio/visualisers.h"
#include "base/settings.h"
#include "gui/audio/paintbox.h"
#include "platform/dialogs.h"

#include <QActionGroup>
#include <QColorDialog>
#include <QMenu>
#include <QVBoxLayout>

namespace
{

// A QActionGroup is exclusive by default, so checking one item unchecks the others of its group.
// The menu owns the action.
QAction *radioItem(QMenu *menu, QActionGroup *group, const QString &caption, const char *name)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    a->setCheckable(true);
    group->addAction(a);
    return a;
}

} // namespace

VisualiserPanel::VisualiserPanel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Panel4"));
    // The paint box takes the column's whole width; a row above and below it completes the
    // panel's 103 pixels.
    setFrameShape(QFrame::NoFrame);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 1, 0, 1);
    PaintFrame = new PaintBox(kPaintWidth, kPaintHeight, this);
    PaintFrame->setObjectName(QStringLiteral("PaintFrame"));
    // With this policy a right click arrives as the customContextMenuRequested signal connected
    // below.
    PaintFrame->setContextMenuPolicy(Qt::CustomContextMenu);
    box->addWidget(PaintFrame, 0, Qt::AlignLeft | Qt::AlignTop);
    setFixedHeight(kPaintHeight + 2);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    shapeMenu = PopupMenu1->addMenu(tr("形状"));
    shapeMenu->setObjectName(QStringLiteral("shapeMenu"));
    auto *shapes = new QActionGroup(this);
    N8 = radioItem(shapeMenu, shapes, tr("圆形"), "N8");
    N9 = radioItem(shapeMenu, shapes, tr("波形"), "N9");
    N10 = radioItem(shapeMenu, shapes, tr("光谱"), "N10");
    modeMenu = PopupMenu1->addMenu(tr("模式"));
    modeMenu->setObjectName(QStringLiteral("modeMenu"));
    auto *modes = new QActionGroup(this);
    N14 = radioItem(modeMenu, modes, tr("线条"), "N14");
    N15 = radioItem(modeMenu, modes, tr("立体"), "N15");
    N16 = radioItem(modeMenu, modes, tr("像素"), "N16");
    N17 = PopupMenu1->addAction(tr("颜色"));
    N17->setObjectName(QStringLiteral("N17"));
    N19 = PopupMenu1->addAction(tr("隐藏"));
    N19->setObjectName(QStringLiteral("N19"));

    PopupMenuShow = new QMenu(this);
    PopupMenuShow->setObjectName(QStringLiteral("PopupMenuShow"));
    N20 = PopupMenuShow->addAction(tr("显示动画"));
    N20->setObjectName(QStringLiteral("N20"));

    const std::pair<QAction *, int> shapeItems[] = {
        {N8, Visualisers::Circle}, {N9, Visualisers::Wave}, {N10, Visualisers::Spectrum}};
    // The handlers run long after this loop, so each takes its own copy of the value. The `shape =
    // shape` form is needed because C++17 does not let a lambda capture a structured binding
    // directly.
    for (const auto &[item, shape] : shapeItems)
        connect(item, &QAction::triggered, this, [this, shape = shape] {
            if (m_visualisers)
                m_visualisers->setShape(shape);
            refreshMenu();
        });
    const std::pair<QAction *, int> modeItems[] = {
        {N14, visualiser::Line}, {N15, visualiser::Solid}, {N16, visualiser::Pixel}};
    for (const auto &[item, mode] : modeItems)
        connect(item, &QAction::triggered, this, [this, mode = mode] {
            if (m_visualisers)
                m_visualisers->setDrawMode(mode);
            refreshMenu();
        });
    connect(N17, &QAction::triggered, this, &VisualiserPanel::N17Click);
    // Hiding the panel hides the paint box and with it the way to PopupMenu1, which is why the
    // show action sits in a separate menu offered by the window.
    connect(N19, &QAction::triggered, this, &QWidget::hide);
    connect(N20, &QAction::triggered, this, &QWidget::show);
    // The signal gives the point in the paint box's coordinates, whereas popup wants screen
    // coordinates.
    connect(PaintFrame, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(PaintFrame->mapToGlobal(p)); });

    chooseColour = [this](const QColor &preset) { return QColorDialog::getColor(preset, this); };
    refreshMenu();
}

// Defined here, where Visualisers is a complete type; the unique_ptr could not delete it from the
// header, which only declares the class.
VisualiserPanel::~VisualiserPanel() = default;

// Only the addresses are kept, so both objects must live as long as the panel can use them. Until
// this is called, the colour item does nothing.
void VisualiserPanel::bind(Settings &settings, Dialogs &dialogs)
{
    m_settings = &settings;
    m_dialogs = &dialogs;
}

// Red is the low byte of `panelColour`: red 255, green 128, blue 0 is 0x000080FF. The signal comes
// last, so that a slot asking hasVisualisers already gets true.
void VisualiserPanel::createVisualisers(quint32 panelColour)
{
    m_visualisers = std::make_unique<Visualisers>(kPaintWidth, kPaintHeight, panelColour);
    refreshMenu();
    emit renderConditionsChanged();
}

bool VisualiserPanel::renderFrame(AudioLibrary &library, StreamHandle stream)
{
    QRect changed;
    if (!m_visualisers || !m_visualisers->render(library, stream, &PaintFrame->surface(), &changed))
        return false;
    PaintFrame->frameDrawn(changed);
    // Set only after a frame was drawn, so the next showRest knows there is something to wipe.
    m_atRest = false;
    return true;
}

void VisualiserPanel::showRest()
{
    // Repeated calls cost nothing while the box is blank. The flag starts out true because
    // PaintBox fills its surface with the same background when constructed. A wipe counts as a
    // frame in framesDrawn.
    if (m_atRest)
        return;
    m_atRest = true;
    PaintFrame->surface().fill(visualiser::colourFromBgr(Visualisers::kBackColor));
    PaintFrame->frameDrawn(PaintFrame->rect());
}

int VisualiserPanel::framesDrawn() const
{
    return PaintFrame->framesDrawn();
}

void VisualiserPanel::refreshMenu()
{
    // Without visualisers there is nothing to shape or colour; hiding still works.
    for (QMenu *menu : {shapeMenu, modeMenu})
        menu->setEnabled(m_visualisers != nullptr);
    N17->setEnabled(m_visualisers != nullptr);
    if (!m_visualisers)
        return;
    // setChecked emits toggled but not triggered, so updating the marks here does not call the
    // handlers that call this method.
    const int shape = m_visualisers->VisualiserShape();
    N8->setChecked(shape == Visualisers::Circle);
    N9->setChecked(shape == Visualisers::Wave);
    N10->setChecked(shape == Visualisers::Spectrum);
    const int mode = m_visualisers->drawMode();
    N14->setChecked(mode == visualiser::Line);
    N15->setChecked(mode == visualiser::Solid);
    N16->setChecked(mode == visualiser::Pixel);
}

void VisualiserPanel::N17Click()
{
    if (!m_visualisers || !m_settings || !chooseColour)
        return;
    const QColor chosen = chooseColour(visualiser::colourFromBgr(m_settings->readPanelcolor()));
    if (!chosen.isValid())
        return;
    const quint32 bgr = visualiser::bgrFromColour(chosen);
    // The pen changes before the colour is stored: if the write is refused, the user sees the
    // error and the new colour still applies until the visualisers are created again.
    m_visualisers->setPenColor(bgr);
    try {
        m_settings->writePanelcolor(bgr);
    } catch (const SettingsWriteError &e) {
        if (m_dialogs)
            m_dialogs->ShowError(QString::fromStdString(e.what()), QString());
    }
}

void VisualiserPanel::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    emit renderConditionsChanged();
}

// Also called when a parent is hidden, for example the whole window, and not just through the hide
// item.
void VisualiserPanel::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    emit renderConditionsChanged();
}
