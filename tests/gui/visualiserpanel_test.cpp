// The visualiser panel: its menu picks the shape, the drawing mode and the colour (stored as
// Panelcolor), hides the panel, and the second menu brings it back; without visualisers only
// hiding is offered.
#include "gui/audio/visualiserpanel.h"
#include "namedchild.h"

#include "audio/visualisers.h"
#include "base/settings.h"
#include "gui/audio/paintbox.h"
#include "testing/fakeaudiolibrary.h"
#include "testing/fakedialogs.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPaintEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{

using testsupport::child;

QStringList captions(const QMenu *menu)
{
    QStringList out;
    for (const QAction *a : menu->actions())
        out << a->text();
    return out;
}

class VisualiserPanelTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Settings settings{dir.path()};
    FakeDialogs dialogs;
    VisualiserPanel panel;
    QList<QColor> presets; // what the colour dialog was opened with
    QList<QColor> answers; // what it answers, in turn; invalid: cancelled

    void SetUp() override
    {
        panel.bind(settings, dialogs);
        panel.chooseColour = [this](const QColor &preset) {
            presets << preset;
            return answers.isEmpty() ? QColor() : answers.takeFirst();
        };
    }

    QAction *item(const char *name) { return child<QAction>(&panel, QString::fromLatin1(name)); }

    // The names of the checked items among `names`.
    QStringList checked(const QStringList &names)
    {
        QStringList out;
        for (const QString &n : names)
            if (child<QAction>(&panel, n)->isChecked())
                out << n;
        return out;
    }

    QByteArray settingsText() const
    {
        QFile f(settings.path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(VisualiserPanelTest, MenuShapeAndTheStartChoices)
{
    panel.createVisualisers(0x0080FF);
    const QMenu *menu = child<QMenu>(&panel, "PopupMenu1");
    EXPECT_EQ(captions(menu), QStringList({"形状", "模式", "颜色", "隐藏"}));
    EXPECT_EQ(captions(child<QMenu>(&panel, "shapeMenu")), QStringList({"圆形", "波形", "光谱"}));
    EXPECT_EQ(captions(child<QMenu>(&panel, "modeMenu")), QStringList({"线条", "立体", "像素"}));
    EXPECT_EQ(captions(child<QMenu>(&panel, "PopupMenuShow")), QStringList({"显示动画"}));
    // Every start: the spectrum, solid.
    EXPECT_EQ(checked({"N8", "N9", "N10"}), QStringList({"N10"}));
    EXPECT_EQ(checked({"N14", "N15", "N16"}), QStringList({"N15"}));
    EXPECT_EQ(child<QWidget>(&panel, "PaintFrame")->size(), QSize(193, 101));
}

TEST_F(VisualiserPanelTest, ShapeAndModeItemsSetTheirValueAndCarryTheCheckMark)
{
    panel.createVisualisers(0x0080FF);
    Visualisers &v = *panel.visualisers();
    const struct {
        const char *item;
        int shape;
    } shapes[] = {{"N8", 0}, {"N9", 1}, {"N10", 2}, {"N9", 1}};
    for (const auto &c : shapes) {
        SCOPED_TRACE(c.item);
        item(c.item)->trigger();
        EXPECT_EQ(v.VisualiserShape(), c.shape);
        EXPECT_EQ(checked({"N8", "N9", "N10"}), QStringList({c.item}));
    }
    const struct {
        const char *item;
        int mode;
    } modes[] = {{"N14", 0}, {"N16", 2}, {"N15", 1}, {"N14", 0}};
    for (const auto &c : modes) {
        SCOPED_TRACE(c.item);
        item(c.item)->trigger();
        EXPECT_EQ(v.circle().DrawMode, c.mode);
        EXPECT_EQ(v.oscilloscope().DrawMode, c.mode);
        EXPECT_EQ(v.spectrum().DrawMode, c.mode);
        EXPECT_EQ(checked({"N14", "N15", "N16"}), QStringList({c.item}));
    }
    // The shape chosen last is the one still set.
    EXPECT_EQ(v.VisualiserShape(), 1);
}

TEST_F(VisualiserPanelTest, ColourIsChosenFromTheStoredPresetAndStoredAsPanelcolor)
{
    panel.createVisualisers(settings.readPanelcolor());
    Visualisers &v = *panel.visualisers();
    FakeAudioLibrary audio;
    audio.addFile("/music/a.wav", 60);
    const StreamHandle stream = audio.StreamCreateFile("/music/a.wav");
    audio.ChannelPlay(stream);
    audio.setFftData(std::vector<float>(16, 1.0f)); // loud bass: band 0 at columns 2..6
    QWidget *paintFrame = child<QWidget>(&panel, "PaintFrame");
    auto shownAt = [&](int x, int y) { return paintFrame->grab().toImage().pixelColor(x, y); };

    const struct {
        QColor chosen; // invalid: cancelled
        const char *stored;
        quint32 pen;
    } cases[] = {
        {QColor(0x12, 0x34, 0x56), "Panelcolor=$00563412", 0x563412}, // blue in the third byte
        {QColor(), "Panelcolor=$00563412", 0x563412},                 // cancelled: unchanged
        {QColor(255, 0, 0), "Panelcolor=clRed", 0x0000FF},            // a named colour
    };
    QList<QColor> expectedPresets = {QColor(255, 128, 0)}; // the default, orange
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        answers = {c.chosen};
        item("N17")->trigger();
        EXPECT_TRUE(settingsText().contains(c.stored)) << settingsText().constData();
        EXPECT_EQ(v.circle().PenColor, c.pen);
        EXPECT_EQ(v.oscilloscope().PenColor, c.pen);
        EXPECT_EQ(v.spectrum().PenColor, c.pen);
        EXPECT_EQ(v.spectrum().PeakColor, 0x00FFFFu);
        EXPECT_EQ(v.spectrum().BackColor, 0x808000u);
        // The next frame shows it.
        ASSERT_TRUE(panel.renderFrame(audio, stream));
        EXPECT_EQ(shownAt(4, 50),
                  QColor(int(c.pen & 0xff), int((c.pen >> 8) & 0xff), int((c.pen >> 16) & 0xff)));
        EXPECT_EQ(shownAt(150, 50), QColor(0, 128, 128));
        expectedPresets << (c.chosen.isValid() ? c.chosen : expectedPresets.last());
    }
    expectedPresets.removeLast();
    EXPECT_EQ(presets, expectedPresets); // each choice became the next preset
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(VisualiserPanelTest, ARefusedColourWriteIsShownAndThePickStaysOnThePen)
{
    panel.createVisualisers(settings.readPanelcolor());
    Visualisers &v = *panel.visualisers();
    // A directory where setinfo.ini should be: the write is refused.
    ASSERT_TRUE(QDir(dir.path()).mkdir("setinfo.ini"));
    answers = {QColor(0x12, 0x34, 0x56)};
    item("N17")->trigger();
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown().first().kind, "error");
    EXPECT_EQ(dialogs.shown().first().text, SettingsWriteError::messageFor(settings.path()));
    // The pick is drawn for the rest of the run; the file still holds no colour, so the
    // next start and the next preset are the stored default.
    EXPECT_EQ(v.spectrum().PenColor, 0x563412u);
    EXPECT_EQ(v.circle().PenColor, 0x563412u);
    EXPECT_EQ(settings.readPanelcolor(), 0x0080FFu);

    // Once the file can be written again, the next pick is stored.
    ASSERT_TRUE(QDir(dir.path()).rmdir("setinfo.ini"));
    answers = {QColor(255, 0, 0)};
    item("N17")->trigger();
    EXPECT_EQ(presets.last(), QColor(255, 128, 0));
    EXPECT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(settings.readPanelcolor(), 0x0000FFu);
    EXPECT_EQ(v.oscilloscope().PenColor, 0x0000FFu);
}

// Every paint event of the program's widgets while it is installed: whose, and of what part.
class PaintLog : public QObject
{
public:
    PaintLog() { qApp->installEventFilter(this); }
    ~PaintLog() override { qApp->removeEventFilter(this); }
    QList<std::pair<QString, QRect>> events;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            events.append({watched->objectName(), static_cast<QPaintEvent *>(event)->rect()});
        return false;
    }
};

// The smallest rectangle holding every pixel in which `a` and `b` differ; null when none.
QRect differing(const QImage &a, const QImage &b)
{
    QRect r;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                r |= QRect(x, y, 1, 1);
    return r;
}

// A frame goes straight into the window's backing store, the changed part of it only, and
// repaints no widget; the screen then shows the surface. Where a widget lies over the box, the
// frame repaints the changed part of the box instead.
TEST_F(VisualiserPanelTest, AFrameGoesOnScreenWithoutRepaintingAnyWidget)
{
    panel.createVisualisers(0x0080FF);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QApplication::processEvents();
    auto *paintFrame = child<PaintBox>(&panel, "PaintFrame");
    FakeAudioLibrary audio;
    audio.addFile("/music/a.wav", 60);
    const StreamHandle stream = audio.StreamCreateFile("/music/a.wav");
    audio.ChannelPlay(stream);
    // What the screen shows of the box: the window's backing store, as the platform has it.
    auto onScreen = [&] {
        const QPoint at = paintFrame->mapTo(&panel, QPoint(0, 0));
        return panel.screen()
            ->grabWindow(panel.winId())
            .toImage()
            .copy(QRect(at, paintFrame->size()))
            .convertToFormat(QImage::Format_RGB32);
    };

    const std::vector<float> loud(16, 1.0f);
    const std::vector<float> silence(visualiser::kFftBins, 0.0f);
    const struct {
        const char *what;
        const std::vector<float> &fft;
        bool changes;
        bool covered; // a widget lies over a corner of the box
    } frames[] = {
        {"bars rise from the blank panel", loud, true, false},
        {"the same frame again", loud, false, false},
        {"the bars sink", silence, true, false},
        {"they sink further, the box partly covered", silence, true, true},
        {"and further, uncovered again", silence, true, false},
    };
    for (const auto &f : frames) {
        SCOPED_TRACE(f.what);
        std::unique_ptr<QWidget> cover;
        if (f.covered) {
            cover = std::make_unique<QWidget>(paintFrame->parentWidget());
            cover->setGeometry(QRect(paintFrame->geometry().topLeft(), QSize(4, 4)));
            cover->show();
            QApplication::processEvents();
        }
        audio.setFftData(f.fft);
        const QImage before = paintFrame->surface().copy();
        const int drawn = panel.framesDrawn();
        PaintLog log;
        ASSERT_TRUE(panel.renderFrame(audio, stream));
        EXPECT_EQ(panel.framesDrawn(), drawn + 1);
        const QRect changed = differing(before, paintFrame->surface());
        EXPECT_EQ(!changed.isEmpty(), f.changes);
        if (f.covered) {
            // Repainted as a widget, the changed part at least (the cover is painted over it).
            const auto box = std::find_if(log.events.begin(), log.events.end(), [](auto &e) {
                return e.first == QStringLiteral("PaintFrame");
            });
            ASSERT_NE(box, log.events.end());
            EXPECT_TRUE(box->second.contains(changed));
        } else {
            EXPECT_TRUE(log.events.isEmpty());
        }
        cover.reset();
        QApplication::processEvents();
        EXPECT_EQ(onScreen(), paintFrame->surface());
    }
}

TEST_F(VisualiserPanelTest, HideAndTheWayBack)
{
    panel.createVisualisers(0x0080FF);
    panel.show();
    int changes = 0;
    QObject::connect(&panel, &VisualiserPanel::renderConditionsChanged, [&] { ++changes; });
    item("N19")->trigger();
    EXPECT_TRUE(panel.isHidden());
    EXPECT_EQ(changes, 1);
    item("N20")->trigger();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(changes, 2);
}

TEST_F(VisualiserPanelTest, WithoutVisualisersOnlyHidingIsOfferedAndNothingIsDrawn)
{
    EXPECT_FALSE(child<QMenu>(&panel, "shapeMenu")->isEnabled());
    EXPECT_FALSE(child<QMenu>(&panel, "modeMenu")->isEnabled());
    EXPECT_FALSE(item("N17")->isEnabled());
    EXPECT_TRUE(item("N19")->isEnabled());
    item("N17")->trigger();
    EXPECT_TRUE(presets.isEmpty());
    EXPECT_FALSE(QFile::exists(settings.path()));

    FakeAudioLibrary audio;
    audio.addFile("/music/a.wav", 60);
    const StreamHandle stream = audio.StreamCreateFile("/music/a.wav");
    audio.ChannelPlay(stream);
    EXPECT_FALSE(panel.renderFrame(audio, stream));
    EXPECT_EQ(panel.framesDrawn(), 0);
}

} // namespace
