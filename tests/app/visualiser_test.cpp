// The render timer of the main window: it runs only while the current stream plays, the
// visualiser panel is shown and the window is not minimised; otherwise no frame is drawn and
// the timer does not wake the program. Without a started audio engine there are no
// visualisers and it never runs.
#include "programrig.h"

#include "audio/playerengine.h"
#include "audio/visualisers.h"
#include "gui/audio/visualiserpanel.h"
#include "gui/main/tfplayer.h"
#include "scheduler/scheduler.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace
{

using testsupport::child;

class RenderTimerTest : public ::testing::Test
{
protected:
    ProgramRig rig;
    Tfplayer *w = nullptr;
    VisualiserPanel *panel = nullptr;
    const QString song = QStringLiteral("/music/tone.wav");

    void SetUp() override
    {
        ASSERT_EQ(rig.start(), Program::Running);
        w = rig.program->window();
        panel = w->visualiserPanel();
        rig.audio->addFile(song, 60);
        rig.audio->setFftData(std::vector<float>(16, 0.5f));
        w->show();
        QApplication::processEvents();
    }

    bool running() const { return w->timerRender().isActive(); }

    // While the timer is off, a tick that comes anyway draws nothing.
    void expectIdle(const char *why)
    {
        SCOPED_TRACE(why);
        EXPECT_FALSE(running());
        const int before = panel->framesDrawn();
        w->TimerRenderTimer();
        EXPECT_EQ(panel->framesDrawn(), before);
    }

    // The timer runs and frames come from it.
    void expectDrawing(const char *why)
    {
        SCOPED_TRACE(why);
        ASSERT_TRUE(running());
        const int before = panel->framesDrawn();
        QTRY_VERIFY_WITH_TIMEOUT(panel->framesDrawn() >= before + 2, 10000);
    }
};

TEST_F(RenderTimerTest, RunsOnlyWhileTheStreamPlaysAndThePanelIsSeen)
{
    ASSERT_TRUE(panel->hasVisualisers());
    expectIdle("nothing plays");

    PlayerEngine &engine = *rig.program->engine();
    engine.bassplay(song);
    expectDrawing("playing");

    engine.mp3_pauseClick();
    expectIdle("paused");
    engine.mp3_playerClick();
    expectDrawing("resumed");

    child<QAction>(panel, "N19")->trigger(); // hide
    expectIdle("panel hidden");
    child<QAction>(panel, "N20")->trigger(); // show animation
    expectDrawing("panel shown again");

    w->showMinimized();
    QTRY_VERIFY_WITH_TIMEOUT(w->isMinimized(), 10000);
    expectIdle("window minimised");
    w->showNormal();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isMinimized(), 10000);
    expectDrawing("window restored");

    w->hide(); // to the tray
    expectIdle("window hidden");
    w->show();
    expectDrawing("window shown");

    engine.mp3_stopClick();
    expectIdle("stopped");
}

// A stream that plays to its end stops the timer, and the window no longer looks as if it
// played: the panel is at rest (its background, no frozen spectrum) and only Play is on.
TEST_F(RenderTimerTest, AStreamThatPlaysToItsEndStopsTheTimerAndLeavesThePanelAtRest)
{
    rig.program->engine()->bassplay(song);
    rig.program->engine()->setmanualplay();
    expectDrawing("playing");
    QWidget *paintFrame = child<QWidget>(w, "PaintFrame");
    ASSERT_EQ(paintFrame->grab().toImage().pixelColor(4, 50), QColor(255, 128, 0));
    rig.audio->advance(61); // the stream has played out
    QTRY_VERIFY_WITH_TIMEOUT(!running(), 10000);
    expectIdle("ended");
    QApplication::processEvents();
    const QImage rest = paintFrame->grab().toImage();
    EXPECT_EQ(rest.pixelColor(4, 50), QColor(0, 128, 128)) << "the last frame stayed";
    EXPECT_EQ(rest.pixelColor(150, 50), QColor(0, 128, 128));
    EXPECT_TRUE(child<QToolButton>(w, "mp3_player")->isEnabled());
    EXPECT_FALSE(child<QToolButton>(w, "mp3_stop")->isEnabled());
    EXPECT_FALSE(child<QToolButton>(w, "mp3_pause")->isEnabled());
}

TEST_F(RenderTimerTest, PausedPlaybackKeepsTheLastFrame)
{
    rig.program->engine()->bassplay(song);
    expectDrawing("playing");
    rig.program->engine()->mp3_pauseClick();
    QWidget *paintFrame = child<QWidget>(w, "PaintFrame");
    const QImage frozen = paintFrame->grab().toImage();
    // The frame shows the spectrum: bars in the pen colour over the teal background.
    EXPECT_EQ(frozen.pixelColor(4, 50), QColor(255, 128, 0));
    EXPECT_EQ(frozen.pixelColor(150, 50), QColor(0, 128, 128));
    rig.audio->setFftData({});
    w->TimerRenderTimer();
    QApplication::processEvents();
    EXPECT_EQ(paintFrame->grab().toImage(), frozen);
}

TEST_F(RenderTimerTest, AFrameDueWithTheTickIsDrawnInTheTicksWakeUp)
{
    rig.program->engine()->bassplay(song);
    expectDrawing("playing");
    Scheduler *scheduler = rig.program->scheduler();
    // Waits, running the event loop, until the next frame is due in `lo`..`hi` ms.
    auto waitForFrameIn = [&](int lo, int hi) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000) {
            const int left = w->timerRender().remainingTime();
            if (w->timerRender().isActive() && left >= lo && left <= hi)
                return true;
            QCoreApplication::processEvents();
        }
        return false;
    };

    // A tick with the next frame a good way off leaves it to its own slot.
    ASSERT_TRUE(waitForFrameIn(Tfplayer::kFrameShareMs + 5, 1000));
    int before = panel->framesDrawn();
    emit scheduler->ticked();
    EXPECT_EQ(panel->framesDrawn(), before);

    // A tick just ahead of the frame draws it, and the next frame is a slot further on.
    ASSERT_TRUE(waitForFrameIn(0, Tfplayer::kFrameShareMs));
    before = panel->framesDrawn();
    emit scheduler->ticked();
    EXPECT_EQ(panel->framesDrawn(), before + 1);
    EXPECT_TRUE(w->timerRender().isActive());
    EXPECT_GE(w->timerRender().remainingTime(), Tfplayer::kFrameMinGapMs - 1);
}

// A program whose audio start-up failed: the engine keeps trying.
class RenderTimerWithoutEngine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig.scriptAudio = [](FakeAudioLibrary &audio) { audio.setInitResult(false); };
        ASSERT_EQ(rig.start(), Program::Running);
        w = rig.program->window();
        w->show();
        QApplication::processEvents();
    }
    ProgramRig rig;
    Tfplayer *w = nullptr;
};

TEST_F(RenderTimerWithoutEngine, NoVisualisersAndTheTimerNeverRuns)
{
    EXPECT_FALSE(w->visualiserPanel()->hasVisualisers());
    // Even a stream that plays (the library keeps trying) draws nothing.
    rig.audio->addFile("/music/tone.wav", 60);
    const StreamHandle h = rig.audio->StreamCreateFile("/music/tone.wav");
    rig.audio->ChannelPlay(h);
    rig.program->engine()->mp3_playerClick();
    EXPECT_FALSE(w->timerRender().isActive());
    w->TimerRenderTimer();
    EXPECT_EQ(w->visualiserPanel()->framesDrawn(), 0);
}

TEST_F(RenderTimerWithoutEngine, AnAudioStartUpThatSucceedsLateBringsTheVisualisers)
{
    ASSERT_FALSE(w->visualiserPanel()->hasVisualisers());
    // The sound server comes; the engine's next try succeeds.
    rig.audio->setInitResult(true);
    ASSERT_TRUE(rig.program->engine()->retryAudio());
    EXPECT_TRUE(w->visualiserPanel()->hasVisualisers());
    // And they draw what plays.
    rig.audio->addFile("/music/tone.wav", 60);
    rig.program->engine()->bassplay("/music/tone.wav");
    QTRY_VERIFY_WITH_TIMEOUT(w->timerRender().isActive(), 10000);
    w->TimerRenderTimer();
    EXPECT_GT(w->visualiserPanel()->framesDrawn(), 0);
}

} // namespace
