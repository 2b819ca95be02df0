/*
 * Plays tracks through a PlayerEngine on a fake library and compares what each action leaves
 * behind: stream, timers, buttons, status panels, label and signals. Audio time and clock time are
 * moved separately and by hand. second() advances the stream and then calls the progress tick,
 * while a bare lib.advance() shows what the end of a stream sets off by itself. The engine's
 * timers are started and checked, but the tests call their handlers directly; the event loop runs
 * in just one test, where the retry timer has to fire.
 */
#include "playerrig.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <functional>

namespace
{

// Inheriting the rig lets test bodies name its engine, lib and flags directly. Googletest builds
// the fixture anew for each test, so no state carries over; tests that need the same freshness per
// table row build a PlayerRig of their own.
class PlayerEngineTest : public ::testing::Test, public PlayerRig
{
};

TEST_F(PlayerEngineTest, StartupReportsVersionAndInitFailures)
{
    struct Case {
        uint32_t version;
        bool initOk;
        bool result;
        // Texts in the order they are shown: the version is complained about before the failed
        // initialisation, so a library with both problems gives two boxes.
        QStringList boxes;
    };
    const QString versionText = QStringLiteral("\"tolvane-audio\"文件版本不合适! ");
    // The low half of the version does not count: 0x02040011 passes like 0x02040000, while
    // 0x02030000 is refused. Either problem alone makes startup return false.
    const QList<Case> cases = {
        {0x02040000, true, true, {}},
        {0x02040011, true, true, {}},
        {0x02030000, true, false, {versionText}},
        {0x02040000, false, false, {QStringLiteral("初始化错误")}},
        {0x01000000, false, false, {versionText, QStringLiteral("初始化错误")}},
    };
    for (const Case &c : cases) {
        // Declared before the player, so that it is destroyed after it; the player works on this
        // object. Version and result are scripted before startup asks for them.
        FakeAudioLibrary library;
        library.setVersion(c.version);
        library.setInitResult(c.initOk);
        PlayerEngine player(library, clock, status, flags);
        FakeDialogs boxes;
        EXPECT_EQ(player.startup(boxes), c.result) << std::hex << c.version;
        EXPECT_EQ(boxes.texts(), c.boxes) << std::hex << c.version;
        for (const FakeDialogs::Shown &shown : boxes.shown()) {
            EXPECT_EQ(shown.kind, "error");
            EXPECT_TRUE(shown.caption.isEmpty());
        }
        // A wrong version still goes on to initialise the library.
        EXPECT_TRUE(library.log().contains("init"));
    }
}

TEST_F(PlayerEngineTest, ASoundServerThatComesLateIsFoundAtAPlayOrByTheRetry)
{
    const QString bell = track("bell.wav", 3);
    for (const bool byPlay : {true, false}) {
        SCOPED_TRACE(byPlay ? "found by a play" : "found by the retry timer");
        FakeAudioLibrary library;
        library.addFile(bell, 3);
        library.setInitResult(false);
        // A status bar for each pass, so that panel 3 cannot still hold the notice of the pass
        // before.
        StatusBarModel bar;
        PlayerEngine player(library, clock, bar, flags);
        // Listening starts before startup, so the loss found there is counted too. The failed play
        // in between must not add a signal, as the state does not change.
        QSignalSpy ready(&player, &PlayerEngine::audioReadyChanged);
        FakeDialogs boxes;
        EXPECT_FALSE(player.startup(boxes));
        EXPECT_FALSE(player.audioReady());
        // A failed startup is not final: the engine reports false and keeps trying in the
        // background.
        EXPECT_TRUE(player.audioRetrying());
        EXPECT_EQ(bar.panel(3), PlayerEngine::kNoAudioDevice);

        // Still no server: the play tries again, fails, and says why.
        player.bassplay(bell);
        EXPECT_FALSE(player.streamPresent());
        EXPECT_EQ(bar.panel(3), "不能播放:" + bell + " " + PlayerEngine::kNoAudioDevice);
        // One attempt by startup and one by the play. The retry timer cannot have added a third,
        // because no event loop has run yet.
        EXPECT_EQ(library.log().count("init"), 2);

        library.setInitResult(true); // the server is up
        if (byPlay) {
            player.bassplay(bell);
        } else {
            // Waiting runs the event loop, which lets the retry timer fire. The 30000 ms are only
            // a ceiling: the wait ends as soon as the audio is ready.
            ASSERT_TRUE(QTest::qWaitFor([&] { return player.audioReady(); }, 30000));
            EXPECT_EQ(bar.panel(3), QString()) << "the notice goes with the problem";
            // This branch has only found the server so far; the play brings it to the same state
            // as the other one, so the checks below fit both.
            player.bassplay(bell);
        }
        EXPECT_TRUE(player.audioReady());
        EXPECT_FALSE(player.audioRetrying());
        EXPECT_TRUE(library.isPlaying(player.currentStream()));
        EXPECT_EQ(bar.panel(3), QString());
        EXPECT_EQ(ready.size(), 2); // lost at the start, found once
        // Found, it is not tried again.
        const qsizetype inits = library.log().count("init");
        player.bassplay(bell);
        EXPECT_EQ(library.log().count("init"), inits);
    }
}

TEST_F(PlayerEngineTest, BassplayStartsTheTrackAndCancelsTheLoop)
{
    // The fraction is cut off, not rounded: 185.9 s must give a length and a bar maximum of 185,
    // not 186.
    const QString path = track("song.mp3", 185.9);
    engine.TrackBar4Change(90);
    // setLoop takes the whole loop state at once, so the current file and end time are handed back
    // to change the flag alone.
    engine.setLoop(true, engine.loopFilePath(), engine.loopEndTime());
    engine.Timer5.start();
    // A leftover message, so that the empty panel after the play proves it was cleared.
    status.setPanel(3, "old problem");

    engine.bassplay(path);

    ASSERT_TRUE(engine.streamPresent());
    EXPECT_EQ(engine.trackLengthSeconds(), 185);
    EXPECT_EQ(engine.progress().position(), 0);
    EXPECT_EQ(engine.progress().max(), 185);
    EXPECT_TRUE(lib.isPlaying(engine.currentStream()));
    EXPECT_FLOAT_EQ(lib.volume(engine.currentStream()), 0.90f);
    EXPECT_FALSE(engine.loopSingleOn());
    EXPECT_FALSE(engine.Timer5.isActive());
    EXPECT_TRUE(engine.Cycle_timer.isActive());
    EXPECT_TRUE(engine.label31Shown());
    EXPECT_EQ(status.panel(3), "");
    EXPECT_EQ(status.panel(2), path);
    // The buttons are the callers' business.
    EXPECT_EQ(engine.buttons(), PlayerButtons{});
}

// The counterpart of bassplay: it starts the sound too but keeps the loop flag and Timer5. A
// scheduled loop depends on this, since bassplay would stop its timer with the first track.
TEST_F(PlayerEngineTest, Bassplay1LeavesTheLoopState)
{
    const QString path = track("song.mp3", 30);
    engine.setLoop(true, engine.loopFilePath(), engine.loopEndTime());
    engine.Timer5.start();
    engine.bassplay1(path);
    EXPECT_TRUE(lib.isPlaying(engine.currentStream()));
    EXPECT_TRUE(engine.loopSingleOn());
    EXPECT_TRUE(engine.Timer5.isActive());
}

TEST_F(PlayerEngineTest, BlankPathDoesNothingAtAll)
{
    // Something has to be playing, otherwise a blank path that wrongly freed the current stream
    // would go unnoticed.
    engine.bassplay(track("song.mp3", 30));
    const StreamHandle playing = engine.currentStream();
    lib.clearLog();
    status.setPanel(3, "kept");
    // Blanks and control characters (C0, DEL, C1) are trimmed away.
    for (const QString &blank : {QString(), QString("   "), QString(" \t "), QString("\x01\x1f "),
                                 QString("\x7f"), QString(QChar(0x85))}) {
        engine.bassplay(blank);
        engine.bassplay1(blank);
    }
    // An empty log shows that the path is rejected before the library is called, so nothing is
    // opened and nothing is freed.
    EXPECT_TRUE(lib.log().isEmpty()) << lib.log().join('\n').toStdString();
    EXPECT_EQ(engine.currentStream(), playing);
    EXPECT_TRUE(lib.isPlaying(playing));
    EXPECT_EQ(status.panel(3), "kept");
}

TEST_F(PlayerEngineTest, OtherWhiteSpaceIsPartOfThePath)
{
    // An ideographic blank or a no-break space is no blank to trim: the path is opened, and
    // reported as missing.
    for (const QString &path : {QStringLiteral("\u3000"), QStringLiteral("\u00a0")}) {
        // Each pass needs a new stream to lose, because the missing file of the pass before has
        // left none.
        engine.bassplay(track("song.mp3", 30));
        const StreamHandle playing = engine.currentStream();
        engine.bassplay(path);
        // Unlike a blank path, a path that cannot be opened still costs the current stream.
        EXPECT_FALSE(lib.isOpen(playing));
        EXPECT_EQ(engine.currentStream(), 0u);
        EXPECT_EQ(status.panel(3), "文件：" + path + " 不存在");
    }
}

TEST_F(PlayerEngineTest, FailedOpenFreesTheOldStreamAndReports)
{
    // Three ways to fail: gone.mp3 is never created, broken.wav exists but is scripted as
    // undecodable, and unknown.mp3 exists without the library knowing it. Only the first is
    // reported as missing; the other two share one message.
    const QString undecodable = touch("broken.wav");
    lib.addUndecodable(undecodable);
    const QString unregistered = touch("unknown.mp3");
    struct Case {
        QString path;
        QString panel3;
    };
    const QString missing = dir.filePath("gone.mp3");
    const QList<Case> cases = {
        {missing, "文件：" + missing + " 不存在"},
        {undecodable, "不能播放:" + undecodable},
        {unregistered, "不能播放:" + unregistered},
    };
    const QString good = track("good.mp3", 185);
    for (const Case &c : cases) {
        engine.bassplay(good);
        engine.setmanualplay();
        // Seven seconds in, so that the later drop of the bar to 0 is a visible change.
        for (int i = 0; i < 7; ++i)
            second();
        const StreamHandle old = engine.currentStream();
        // Cleared here so that the first entry afterwards is the first thing the failing play
        // does.
        lib.clearLog();

        engine.bassplay(c.path);

        EXPECT_EQ(status.panel(3), c.panel3);
        EXPECT_EQ(engine.currentStream(), 0u);
        EXPECT_FALSE(lib.isOpen(old));
        // Freed straight away, without a stop first.
        EXPECT_EQ(lib.log().first(), "free " + good);
        EXPECT_FALSE(lib.log().contains("stop " + good));
        // Everything else stays as it was.
        EXPECT_EQ(engine.trackLengthSeconds(), 185);
        EXPECT_EQ(engine.buttons(), (PlayerButtons{false, true, true}));
        EXPECT_TRUE(engine.Cycle_timer.isActive());
        // Panel 2 still names the old track while panel 3 names the file that failed; only a
        // successful play rewrites panel 2.
        EXPECT_EQ(status.panel(2), good);

        // The running tick then finds no stream: the bar drops to 0, so the track never ends.
        engine.Cycle_timerTimer();
        // The length is still that of the freed track, and the missing stream reads as position 0.
        EXPECT_EQ(engine.label31Text(), " 00 / 185 ");
        EXPECT_EQ(engine.progress().position(), 0);
        EXPECT_FALSE(engine.progress().atEnd());
    }
}

TEST_F(PlayerEngineTest, ProgressLabelCountsWholeSecondsUpToTheEnd)
{
    engine.bassplay(track("song.mp3", 185.6));
    // A tick at the very start shows the format: at least two digits for each number, so 0 reads
    // 00, and a blank at both ends.
    engine.Cycle_timerTimer();
    EXPECT_EQ(engine.label31Text(), " 00 / 185 ");
    for (int i = 0; i < 7; ++i)
        second();
    EXPECT_EQ(engine.label31Text(), " 07 / 185 ");
    EXPECT_EQ(engine.progress().position(), 7);

    // Seven seconds have been played, so this brings the stream to 184.9 s. That counts as 184,
    // one short of the end.
    lib.advance(184.9 - 7.0);
    engine.Cycle_timerTimer();
    EXPECT_EQ(engine.label31Text(), " 184 / 185 ");
    EXPECT_FALSE(engine.progress().atEnd());
    // Now at 185.1 s, which counts as 185 and fills the bar, although half a second of the 185.6 s
    // is still to come.
    lib.advance(0.2);
    engine.Cycle_timerTimer();
    EXPECT_EQ(engine.label31Text(), " 185 / 185 ");
    EXPECT_TRUE(engine.progress().atEnd());
}

TEST_F(PlayerEngineTest, TrackUnderOneSecondNeverEnds)
{
    const QString path = track("blip.wav", 0.6);
    // Looping is switched on so that an end, if one were seen, would show as a second opening of
    // the file.
    engine.startManualLoop(path);
    EXPECT_EQ(engine.trackLengthSeconds(), 0);
    // A length of 0 still gives the bar a maximum of 1. The position stays at 0 and so cannot
    // reach it, which keeps atEnd() false.
    EXPECT_EQ(engine.progress().max(), 1);
    for (int i = 0; i < 5; ++i)
        second();
    EXPECT_EQ(engine.progress().position(), 0);
    EXPECT_FALSE(engine.progress().atEnd());
    EXPECT_EQ(engine.label31Text(), " 00 / 00 ");
    // The loop never sees an end, so the file is never opened again.
    EXPECT_EQ(lib.log().filter(QRegularExpression("^open ")).size(), 1);
}

TEST_F(PlayerEngineTest, ManualLoopReplaysTheFileAtEachEnd)
{
    const QString path = track("loop.mp3", 4.5);
    // Started to show that a manual loop ends the timer of a scheduled one.
    engine.Timer5.start();
    engine.startManualLoop(path);
    EXPECT_TRUE(engine.loopSingleOn());
    EXPECT_EQ(engine.loopFilePath(), path);
    EXPECT_FALSE(engine.Timer5.isActive());
    EXPECT_TRUE(engine.Cycle_timer.isActive());
    EXPECT_TRUE(engine.manualPlayOn());
    EXPECT_EQ(engine.buttons(), (PlayerButtons{false, true, true}));

    // 4.5 s count as 4 whole seconds: the bar reaches its end half a second early, and the
    // half second is still heard; the file opens again the moment it has played out.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 3; ++i)
            second();
        EXPECT_EQ(engine.label31Text(), " 03 / 04 ");
        const StreamHandle playing = engine.currentStream();
        second();
        EXPECT_EQ(engine.label31Text(), " 04 / 04 ");
        // A full bar is not the end of the sound: the tick that fills it must keep the stream, or
        // the last half second would be cut off.
        EXPECT_EQ(engine.currentStream(), playing);
        EXPECT_TRUE(lib.isPlaying(playing));
        // No tick is called here, so the replay must come from the library reporting the end of
        // the stream. The step is exactly what is left, 4.5 - 4 = 0.5 s, and each round therefore
        // starts at 0.
        lib.advance(0.5);
        EXPECT_NE(engine.currentStream(), playing);
        EXPECT_EQ(engine.progress().position(), 0);
        EXPECT_TRUE(lib.isPlaying(engine.currentStream()));
    }
    // The first start and three replays make four plays.
    EXPECT_EQ(lib.played(), QStringList(4, path));
    // Each replay frees the stream before it; otherwise four would be open by now.
    EXPECT_EQ(lib.openStreams(), 1);
}

TEST_F(PlayerEngineTest, PauseThenPlayResumesWhereItStopped)
{
    engine.bassplay(track("song.mp3", 185));
    engine.setmanualplay();
    for (int i = 0; i < 10; ++i)
        second();
    engine.mp3_pauseClick();
    EXPECT_TRUE(engine.playbackPaused());
    EXPECT_FALSE(lib.isPlaying(engine.currentStream()));
    for (int i = 0; i < 5; ++i)
        second(); // the tick runs on while paused; the position stands still
    EXPECT_EQ(engine.label31Text(), " 10 / 185 ");

    // Play resumes the paused stream instead of opening the file again: three more seconds lead
    // from 10 to 13, where a restart would show 03.
    engine.mp3_playerClick();
    EXPECT_FALSE(engine.playbackPaused());
    EXPECT_TRUE(engine.manualPlayOn());
    for (int i = 0; i < 3; ++i)
        second();
    EXPECT_EQ(engine.label31Text(), " 13 / 185 ");
    EXPECT_EQ(engine.progress().position(), 13);
}

TEST_F(PlayerEngineTest, PauseWithoutStreamDoesNothing)
{
    // With no stream there is nothing to resume later, so neither the paused flag nor a button may
    // change.
    engine.mp3_pauseClick();
    EXPECT_FALSE(engine.playbackPaused());
    EXPECT_EQ(engine.buttons(), PlayerButtons{});
}

TEST_F(PlayerEngineTest, StopWithNothingOpenedOnlyTouchesTheSpeechFlags)
{
    flags.RadioPlaying = true;
    flags.ReadingAloud = true;
    // The stop button has to stay as it is here, because the engine clears the buttons only when
    // it holds a stream handle.
    engine.setButtons({false, true, false}); // as a reading leaves them
    engine.mp3_stopClick();
    EXPECT_FALSE(flags.RadioPlaying);
    EXPECT_FALSE(flags.ReadingAloud);
    EXPECT_TRUE(flags.SpeechStopRequest);
    EXPECT_EQ(engine.buttons(), (PlayerButtons{false, true, false}));
    EXPECT_TRUE(lib.log().isEmpty());
}

TEST_F(PlayerEngineTest, StopEndsTheStreamAndKeepsTheDisplay)
{
    const QString path = track("song.mp3", 185);
    engine.startManualLoop(path);
    // Started after the manual loop, which would have stopped it.
    engine.Timer5.start();
    // Sets the flag without pausing the stream, so the seven seconds below still count; the stop
    // has to clear it.
    engine.setPlaybackPaused(true);
    for (int i = 0; i < 7; ++i)
        second();
    const StreamHandle h = engine.currentStream();

    engine.mp3_stopClick();

    EXPECT_TRUE(flags.SpeechStopRequest);
    // The order matters: the stream is stopped first and freed after it. Only the last two entries
    // are compared, as the log also holds the start of the track.
    EXPECT_EQ(lib.log().mid(lib.log().size() - 2), QStringList({"stop " + path, "free " + path}));
    EXPECT_FALSE(lib.isOpen(h));
    EXPECT_EQ(engine.buttons(), PlayerButtons{});
    EXPECT_FALSE(engine.playbackPaused());
    EXPECT_FALSE(engine.Timer5.isActive());
    EXPECT_FALSE(engine.loopSingleOn());
    // With the tick stopped, nothing rewrites the label and the bar, so they keep the 7 seconds
    // reached.
    EXPECT_FALSE(engine.Cycle_timer.isActive());
    EXPECT_EQ(engine.label31Text(), " 07 / 185 ");
    EXPECT_EQ(engine.progress().position(), 7);
    EXPECT_EQ(engine.trackLengthSeconds(), 185);
    // The released handle still counts as present: a stop during a later reading disables the
    // buttons that the reading enabled.
    EXPECT_EQ(engine.currentStream(), h);
    engine.setButtons({false, true, false});
    engine.mp3_stopClick();
    EXPECT_EQ(engine.buttons(), PlayerButtons{});
}

// Takes down stream, timers, loop and pause as a stop does, but leaves the buttons, the radio flag
// and manual mode to the caller.
TEST_F(PlayerEngineTest, ReleaseCurrentStreamKeepsTheButtons)
{
    const QString path = track("song.mp3", 60);
    engine.startManualLoop(path);
    engine.Timer5.start();
    engine.setPlaybackPaused(true);
    flags.RadioPlaying = true;
    engine.ReleaseCurrentStream();
    // The handle is kept after the release, so a handle other than 0 does not mean an open stream.
    EXPECT_FALSE(lib.isOpen(engine.currentStream()));
    EXPECT_TRUE(lib.log().contains("stop " + path));
    EXPECT_FALSE(engine.playbackPaused());
    EXPECT_FALSE(engine.Timer5.isActive());
    EXPECT_FALSE(engine.loopSingleOn());
    EXPECT_FALSE(engine.Cycle_timer.isActive());
    EXPECT_EQ(engine.buttons(), (PlayerButtons{false, true, true}));
    EXPECT_TRUE(flags.RadioPlaying);
    EXPECT_TRUE(engine.manualPlayOn());
}

TEST_F(PlayerEngineTest, ScheduledLoopRestartsUntilItsEndTimeHasPassed)
{
    const QString path = track("bell.wav", 3);
    // Timer5 alone: after its first restart the play button has cleared LoopSingleOn.
    engine.setLoop(engine.loopSingleOn(), engine.loopFilePath(), "08:10:00");
    engine.Timer5.start();
    // Not bassplay, which would stop the Timer5 just started.
    engine.bassplay1(path);

    // Two seconds before the end time. The clock stays there while second() moves only the audio.
    setTime(8, 9, 58);
    second();
    engine.Timer5Timer(); // not at the end yet: nothing happens
    EXPECT_FALSE(engine.manualPlayOn());
    EXPECT_EQ(lib.played().size(), 1);

    // At the end time itself a finished track still restarts, from its beginning, in manual
    // mode, at the moment it ends.
    setTime(8, 10, 0);
    // One jump far beyond the 3 s track ends it once. The new stream starts at 0 and takes nothing
    // of the rest of the jump, so two plays are logged and not many.
    lib.advance(1e6);
    EXPECT_EQ(lib.played().size(), 2);
    EXPECT_EQ(engine.progress().position(), 0);
    EXPECT_TRUE(lib.isPlaying(engine.currentStream()));
    EXPECT_DOUBLE_EQ(lib.positionSeconds(engine.currentStream()), 0.0);
    EXPECT_TRUE(engine.manualPlayOn());
    // Reaching 08:10:00 is not enough to end the loop; the time has to be later.
    EXPECT_TRUE(engine.Timer5.isActive());

    setTime(8, 10, 1);
    // One second past the end time the handler ends the loop with the effects of the stop button:
    // stream closed, buttons off and speech asked to stop.
    engine.Timer5Timer();
    EXPECT_FALSE(engine.Timer5.isActive());
    EXPECT_FALSE(lib.isOpen(engine.currentStream()));
    EXPECT_EQ(engine.buttons(), PlayerButtons{});
    EXPECT_TRUE(flags.SpeechStopRequest);
}

TEST_F(PlayerEngineTest, VolumeAppliesToTheStreamAndIsHarmlessWithoutOne)
{
    engine.TrackBar4Change(40); // nothing open: no message, nothing changes
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_EQ(engine.volume(), 40);
    EXPECT_EQ(lib.openStreams(), 0);

    // The 40 set with nothing open was remembered and reaches the new stream as 0.40.
    engine.bassplay(track("song.mp3", 60));
    EXPECT_FLOAT_EQ(lib.volume(engine.currentStream()), 0.40f);
    engine.TrackBar4Change(75);
    EXPECT_FLOAT_EQ(lib.volume(engine.currentStream()), 0.75f);
}

TEST_F(PlayerEngineTest, SeekMovesTheStreamAndRewritesTheLabel)
{
    engine.bassplay(track("song.mp3", 185));
    second();
    // The value is in whole seconds. The label changes at once, without waiting for a tick.
    engine.TrackBar3MouseUp(60);
    EXPECT_DOUBLE_EQ(lib.positionSeconds(engine.currentStream()), 60.0);
    EXPECT_EQ(engine.label31Text(), " 60 / 185 ");
    // The tick counts on from the new place, 60 + 1 = 61; a count of its own would show 02.
    second();
    EXPECT_EQ(engine.label31Text(), " 61 / 185 ");

    // After a stop the handle is stale: the seek fails quietly and the label shows 0.
    engine.mp3_stopClick();
    engine.TrackBar3MouseUp(30);
    EXPECT_EQ(engine.label31Text(), " 00 / 185 ");
}

TEST_F(PlayerEngineTest, ButtonStatesFollowTheTable)
{
    struct Case {
        const char *after;
        std::function<void(PlayerRig &)> action;
        // Read as play, stop, pause.
        PlayerButtons expected;
    };
    const QList<Case> cases = {
        {"program start", [](PlayerRig &) {}, {false, false, false}},
        {"setmanualplay", [](PlayerRig &r) { r.engine.setmanualplay(); }, {false, true, true}},
        {"play button",
         [](PlayerRig &r) {
             r.engine.mp3_pauseClick();
             r.engine.mp3_playerClick();
         },
         {false, true, true}},
        {"pause", [](PlayerRig &r) { r.engine.mp3_pauseClick(); }, {true, false, false}},
        {"stop with a stream",
         [](PlayerRig &r) { r.engine.mp3_stopClick(); },
         {false, false, false}},
        {"manual loop",
         [](PlayerRig &r) { r.engine.startManualLoop(r.track("l.mp3", 9)); },
         {false, true, true}},
        // Nothing plays any more: Play starts the track again, nothing is left to stop.
        {"played to its end", [](PlayerRig &r) { r.finish(); }, {true, false, false}},
        // A walk's next track, started by its sequencer alone, plays with the controls it had.
        {"the next track after the end",
         [](PlayerRig &r) {
             // The end leaves only play enabled. bassplay then brings back what was set before it,
             // play and pause, so the end must not lose that state.
             r.finish();
             r.engine.bassplay(r.track("next.mp3", 60));
         },
         {true, false, true}},
        {"its end replayed by the play button",
         [](PlayerRig &r) {
             r.finish();
             r.engine.mp3_playerClick();
         },
         {false, true, true}},
    };
    for (const Case &c : cases) {
        // A rig per row, so that no row depends on the one before it.
        PlayerRig rig;
        // The first row checks an engine nothing has touched, so the preparation is left out for
        // it.
        if (QLatin1String(c.after) != QLatin1String("program start")) {
            rig.engine.bassplay(rig.track("song.mp3", 60));
            rig.engine.setmanualplay();
            rig.engine.setButtons({true, false, true}); // a state none of the actions leaves
        }
        c.action(rig);
        EXPECT_EQ(rig.engine.buttons(), c.expected) << c.after;
    }
}

// Each state group's signal fires once when a set changes its value, not on a set to the value
// it has; changed() follows the real change too.
TEST_F(PlayerEngineTest, ChangeSignalsFireOncePerRealChange)
{
    struct Case {
        const char *name;
        // Kept as text because the signals differ in their parameters, and pointers to them would
        // not fit one field.
        const char *signal;
        // Has to match what a new engine holds, such as volume 90 or list end 23:59:59; a changed
        // default breaks its row.
        std::function<void(PlayerEngine &)> same; // a set to the value already there
        std::function<void(PlayerEngine &)> other;
        std::function<bool(const PlayerEngine &)> changed; // the new value reads back
    };
    const QList<Case> cases = {
        {"manual play", SIGNAL(manualPlayChanged(bool)),
         [](PlayerEngine &e) { e.setManualPlayOn(false); },
         [](PlayerEngine &e) { e.setManualPlayOn(true); },
         [](const PlayerEngine &e) { return e.manualPlayOn(); }},
        {"paused", SIGNAL(pausedChanged(bool)), [](PlayerEngine &e) { e.setPlaybackPaused(false); },
         [](PlayerEngine &e) { e.setPlaybackPaused(true); },
         [](const PlayerEngine &e) { return e.playbackPaused(); }},
        {"buttons", SIGNAL(buttonsChanged(PlayerButtons)),
         [](PlayerEngine &e) { e.setButtons({}); },
         [](PlayerEngine &e) {
             e.setButtons({false, true, false});
         },
         [](const PlayerEngine &e) {
             return e.buttons() == PlayerButtons{false, true, false};
         }},
        {"list end", SIGNAL(listEndTimeChanged(QString)),
         [](PlayerEngine &e) { e.setListEndTime("23:59:59"); },
         [](PlayerEngine &e) { e.setListEndTime("08:30:00"); },
         [](const PlayerEngine &e) { return e.listEndTime() == "08:30:00"; }},
        {"loop on", SIGNAL(loopChanged()), [](PlayerEngine &e) { e.setLoop(false, "", ""); },
         [](PlayerEngine &e) { e.setLoop(true, "", ""); },
         [](const PlayerEngine &e) { return e.loopSingleOn(); }},
        {"loop end time alone", SIGNAL(loopChanged()),
         [](PlayerEngine &e) { e.setLoop(false, "", ""); },
         [](PlayerEngine &e) { e.setLoop(false, "", "08:10:00"); },
         [](const PlayerEngine &e) { return e.loopEndTime() == "08:10:00"; }},
        {"volume", SIGNAL(volumeChanged(int)), [](PlayerEngine &e) { e.TrackBar4Change(90); },
         [](PlayerEngine &e) { e.TrackBar4Change(35); },
         [](const PlayerEngine &e) { return e.volume() == 35; }},
        {"label shown", SIGNAL(labelChanged(QString, bool)),
         [](PlayerEngine &e) { e.resetToIdle(); },
         [](PlayerEngine &e) { e.startScheduledFile("", false, ""); },
         [](const PlayerEngine &e) { return e.label31Shown(); }},
    };
    for (const Case &c : cases) {
        PlayerRig rig;
        QSignalSpy spy(&rig.engine, c.signal);
        QSignalSpy any(&rig.engine, &PlayerEngine::changed);
        // A signal named by text is looked up at run time, so a misspelt one would otherwise just
        // count 0.
        ASSERT_TRUE(spy.isValid()) << c.name;
        c.same(rig.engine);
        EXPECT_EQ(spy.count(), 0) << c.name << ": a set to the same value";
        EXPECT_EQ(any.count(), 0) << c.name << ": a set to the same value";
        c.other(rig.engine);
        EXPECT_TRUE(c.changed(rig.engine)) << c.name;
        EXPECT_EQ(spy.count(), 1) << c.name << ": one real change";
        // Only a lower bound, since this signal is shared by the state groups and one call may
        // touch more than one.
        EXPECT_GE(any.count(), 1) << c.name;
        // The comparison is with the current value, not the initial one: repeating the new value
        // must stay silent.
        c.other(rig.engine);
        EXPECT_EQ(spy.count(), 1) << c.name << ": the same value again";
    }
}

// One action that changes a group several times over tells each listener every change once,
// with the values it ends in.
TEST_F(PlayerEngineTest, ActionsSignalTheValuesTheyLeave)
{
    QSignalSpy manual(&engine, &PlayerEngine::manualPlayChanged);
    QSignalSpy stream(&engine, &PlayerEngine::streamChanged);
    QSignalSpy label(&engine, &PlayerEngine::labelChanged);
    // Starts the stream, the loop and manual mode in one call, yet manual mode and the stream may
    // each be signalled only once.
    engine.startManualLoop(track("loop.mp3", 4));
    ASSERT_EQ(manual.count(), 1);
    EXPECT_EQ(manual.at(0).at(0).toBool(), true);
    ASSERT_EQ(stream.count(), 1);
    EXPECT_EQ(stream.at(0).at(0).toUInt(), engine.currentStream());
    EXPECT_EQ(stream.at(0).at(1).toInt(), 4);
    second();
    ASSERT_FALSE(label.isEmpty());
    // The last signal is read because starting the track may already have written the label.
    EXPECT_EQ(label.last().at(0).toString(), " 01 / 04 ");
    EXPECT_TRUE(label.last().at(1).toBool());
    const int before = label.count();
    engine.TrackBar3MouseUp(1); // the label already reads 1 s
    EXPECT_EQ(label.count(), before);
}

TEST_F(PlayerEngineTest, ShutdownFreesTheLibrary)
{
    // A track is left playing so that shutdown has a stream to close along with the library.
    engine.bassplay(track("song.mp3", 60));
    engine.shutdown();
    EXPECT_TRUE(lib.libraryFreed());
    EXPECT_EQ(lib.openStreams(), 0);
}

} // namespace
