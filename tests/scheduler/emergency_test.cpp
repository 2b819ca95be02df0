/*
 * Takes an emergency through its life: a start silences what is playing, holds the bells and the
 * player's controls and sounds a file, a text or the tone; the all-clear then gives control back.
 * The scripted parts are moved by hand: at() sets the clock, audio.advance() plays a sound
 * forward, and emergency.poll() lets the emergency act on either. Readings take real time, so the
 * tests wait for the voice or the reader before polling. The log in the database is the lasting
 * record, from which a second Emergency can resume. The final test checks the generated alarm wave
 * by itself.
 */
#include "audio/sdlaudiolibrary.h"
#include "scheduler/emergency.h"
#include "schedulerrig.h"

#include <QCoreApplication>
#include <QtEndian>

// The emergency over the scheduler rig: the real player, reader and data module, the scripted
// audio library and voice, and a clock that moves only when told.
class EmergencyTest : public SchedulerRig
{
protected:
    void SetUp() override
    {
        SchedulerRig::SetUp();
        // Gives the scripted library the tone's length, so that advancing by kToneSeconds brings
        // it to its end.
        audio.addFile(emergency.tonePath(), Emergency::kToneSeconds);
    }

    // The preset `name` with the given sound; the rest as the store made it.
    void setPreset(const QString &name, const QString &file, const QString &text, bool tone,
                   int repeat, const QString &clearText = QStringLiteral("警报解除"))
    {
        // An update changes a row that is already there, so name must be one of the store's
        // presets. Flags are stored as -1 for true and 0 for false. The emptied clearfile leaves
        // the all-clear to be read from cleartext.
        raw(QStringLiteral("update emergency set soundfile = ?, soundtext = ?, tonefirst = ?, "
                           "repeatminutes = ?, clearfile = '', cleartext = ? where name = ?"),
            {file, text, tone ? -1 : 0, repeat, clearText, name});
    }
    // Lets the reading in progress end, then moves the emergency on.
    void settle()
    {
        // The wait comes first because poll can move on only once the reading has ended. A failed
        // ASSERT leaves this helper, not the calling test, so callers still check active() where
        // it matters.
        ASSERT_TRUE(reader.waitUntilIdle(std::chrono::seconds(10)));
        emergency.poll();
    }
    QStringList events() const
    {
        // A row becomes its event and origin, with a suffix for drills, as in "start 命令行 drill".
        QStringList out;
        for (const EmergencyLogRow &r : EmergencyLog::rows(tdm.Conn1()))
            out << r.event + QLatin1Char(' ') + r.origin + (r.drill ? " drill" : "");
        return out;
    }

    // As a member of the derived class it is built after the rig's members it refers to and
    // destroyed before them. It already exists when SetUp runs.
    Emergency emergency{tdm, clock, engine, sequencer, reader, voice, flags, scheduler, status};
};

TEST_F(EmergencyTest, ABellDueMeanwhileStaysSilentAndTheSoundRepeatsAtItsInterval)
{
    const QString bell = track("bell.mp3", 30);
    const QString alarm = track("alarm.mp3", 20);
    const QString music = track("music.mp3", 600);
    // Repeat after two minutes, with no text and no tone, so the alarm file is what sounds each
    // time.
    setPreset(QStringLiteral("封闭校园"), alarm, QString(), false, 2);
    plan({{"08:00:00", "08:30:00", bell}, {"08:05:00", "08:06:00", bell}});
    // The first row's window has been open for almost half a minute, but no tick has run yet, so
    // it is still unmarked and due.
    at(8, 0, 30);
    playByHand(music);

    ASSERT_TRUE(emergency.start(QStringLiteral("封闭校园"), false, QStringLiteral("窗口")).ok);
    EXPECT_EQ(playingPath(), alarm) << "what was playing gives way at once";
    EXPECT_EQ(engine.volume(), 100);

    // The bell due at 08:00:01 was never launched: the tick is held.
    tick();
    // The mark must stay empty: a √ given now would keep the bell from ringing after the
    // all-clear.
    EXPECT_EQ(mark(1), QString());
    EXPECT_EQ(playingPath(), alarm);

    // The alarm ends after 20 s; it comes back two minutes after it began, not before.
    audio.advance(20);
    // The interval runs from the start at 08:00:30, not from the alarm's end, so 08:02:29 is one
    // second early.
    at(8, 2, 29);
    emergency.poll();
    EXPECT_FALSE(playing());
    at(8, 2, 30);
    emergency.poll();
    EXPECT_EQ(playingPath(), alarm);
    // The count includes the first sounding.
    EXPECT_EQ(emergency.soundings(), 2);

    // 08:05 passes during the emergency: that row is marked passed afterwards, never played.
    at(8, 10, 0);
    ASSERT_TRUE(emergency.allClear(QStringLiteral("托盘")).ok);
    EXPECT_TRUE(scheduler.held()) << "the all-clear sounds before the bells resume";
    // With no clear file, the all-clear is the text 警报解除, read by the voice.
    ASSERT_TRUE(voice.waitForUtterances(1, std::chrono::seconds(10)));
    settle();
    EXPECT_FALSE(emergency.active());
    EXPECT_FALSE(scheduler.held());
    EXPECT_EQ(engine.volume(), 90) << "the playback volume is as it was";
    // Its window closed at 08:06:00 and it is now 08:10:00, so it is marked without having been
    // launched.
    EXPECT_EQ(mark(2), DayPlan::kDone);
    // The 08:00 bell's window is still open: it rings now.
    tick();
    EXPECT_EQ(mark(1), DayPlan::kDone);
    EXPECT_EQ(playingPath(), bell);

    // The repeat carries the origin of the start, while the all-clear has its own.
    EXPECT_EQ(events(), (QStringList{"start 窗口", "repeat 窗口", "allclear 托盘"}));
}

// The operator's own controls neither start another sound nor stop or move the alarm until the
// all-clear has sounded; then they work again.
TEST_F(EmergencyTest, ThePlayersOwnControlsAreHeldUntilTheBellsResume)
{
    const QString bell = track("bell.mp3", 30);
    const QString alarm = track("alarm.mp3", 20);
    setPreset(QStringLiteral("封闭校园"), alarm, QString(), false, 0);
    // This row's window closed at 07:40:00 and the test runs no tick, so the bell can be heard
    // only if a hand control plays it.
    plan({{"07:30:00", "07:40:00", bell}});
    at(9, 0, 0);
    ASSERT_TRUE(emergency.start(QStringLiteral("封闭校园"), false, QStringLiteral("窗口")).ok);
    audio.advance(5);
    // playingPath alone would not reveal the alarm being restarted from the same file; an
    // unchanged stream handle does.
    const StreamHandle stream = engine.currentStream();

    scheduler.N21Click(1); // the audition
    EXPECT_EQ(status.panel(3), Emergency::kPlayerHeld);
    // The panel is cleared between attempts so that each refusal has to write the message itself.
    status.setPanel(3, QString());
    scheduler.audition(bell); // the entry editor's test-play
    EXPECT_EQ(status.panel(3), Emergency::kPlayerHeld);
    status.setPanel(3, QString());
    engine.TrackBar3MouseUp(18); // a seek towards the end
    EXPECT_EQ(status.panel(3), Emergency::kPlayerHeld);
    EXPECT_EQ(engine.currentStream(), stream);
    EXPECT_EQ(playingPath(), alarm);
    EXPECT_FALSE(audio.played().contains(bell));

    ASSERT_TRUE(emergency.allClear(QStringLiteral("窗口")).ok);
    // allClear has returned, but the release waits for its sound to end, which settle brings
    // about.
    EXPECT_TRUE(engine.handsOff()) << "held while the all-clear sounds";
    settle();
    ASSERT_FALSE(emergency.active());
    EXPECT_FALSE(engine.handsOff());
    // The same call that was refused above now plays the bell, showing that the hold was the only
    // obstacle.
    scheduler.N21Click(1);
    EXPECT_EQ(playingPath(), bell);
}

TEST_F(EmergencyTest, AContinuousSoundStartsAgainAsSoonAsItEnds)
{
    const QString alarm = track("alarm.mp3", 20);
    // A repeat of 0 minutes means without a pause, not once only.
    setPreset(QStringLiteral("火警疏散"), alarm, QString(), false, 0);
    at(9, 0, 0);
    ASSERT_TRUE(emergency.start(QStringLiteral("火警疏散"), true, QStringLiteral("命令行")).ok);
    // The sound's position and the clock are separate, so both are moved by the same ten seconds.
    // Halfway through the 20 second alarm, a poll must not start it again.
    audio.advance(10);
    at(9, 0, 10);
    emergency.poll();
    EXPECT_EQ(emergency.soundings(), 1);
    audio.advance(10);
    at(9, 0, 20);
    emergency.poll();
    EXPECT_EQ(emergency.soundings(), 2);
    EXPECT_EQ(playingPath(), alarm);
    EXPECT_EQ(events(), (QStringList{"start 命令行 drill", "repeat 命令行 drill"}));
}

TEST_F(EmergencyTest, ASecondStartIsRefusedNamingTheRunningOneAndAnUnknownNameToo)
{
    at(9, 0, 0);
    ASSERT_TRUE(emergency.start(QStringLiteral("地震疏散"), true, QStringLiteral("窗口")).ok);
    // This attempt differs in name, drill flag and origin, so the checks below would show if a
    // refused start had overwritten part of the running one.
    const Emergency::Result again =
        emergency.start(QStringLiteral("火警疏散"), false, QStringLiteral("托盘"));
    EXPECT_FALSE(again.ok);
    EXPECT_TRUE(again.message.contains(QStringLiteral("地震疏散"))) << qPrintable(again.message);
    EXPECT_EQ(emergency.name(), QStringLiteral("地震疏散"));
    EXPECT_TRUE(emergency.drill());

    // While the all-clear sounds a new start is refused as well.
    ASSERT_TRUE(emergency.allClear(QStringLiteral("窗口")).ok);
    EXPECT_FALSE(emergency.start(QStringLiteral("火警疏散"), false, QStringLiteral("窗口")).ok);
    settle();
    ASSERT_FALSE(emergency.active());
    const Emergency::Result unknown =
        emergency.start(QStringLiteral("演习"), false, QStringLiteral("窗口"));
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(unknown.message, Emergency::unknownMessage(QStringLiteral("演习")));
    // The two rows are the start and the all-clear; the three refused starts left none.
    EXPECT_EQ(events().size(), 2) << "refusals are not recorded";
}

TEST_F(EmergencyTest, AllClearWithNothingRunningIsRefused)
{
    const Emergency::Result r = emergency.allClear(QStringLiteral("窗口"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, Emergency::kNothingToClear);
    EXPECT_TRUE(events().isEmpty());
}

// What sounds first, for each way a preset can be set up; never nothing.
TEST_F(EmergencyTest, TheSoundFallsBackButIsNeverSilent)
{
    // The order of choice is the tone if it is asked for, then the file if it exists, then the
    // text if the engine has a voice, and the tone again as the last resort. speechReady does not
    // affect the outcome: with it false and a voice present, 文本 is still read.
    struct Case {
        const char *what;
        bool fileThere;
        const char *text;
        bool tone;
        bool speechReady;
        bool engineHasVoice;
        const char *expect; // "tone", "file" or "text"
    } cases[] = {
        {"file there", true, "文本", false, true, true, "file"},
        {"file missing, text", false, "文本", false, true, true, "text"},
        {"file missing, no text", false, "", false, true, true, "tone"},
        {"text, speech never set up: the engine's own voice", false, "文本", false, false, true,
         "text"},
        {"file missing, speech never set up", false, "文本", false, false, true, "text"},
        {"text, an engine with no voice", false, "文本", false, false, false, "tone"},
        {"text, the chosen voice gone and no other", false, "文本", false, true, false, "tone"},
        {"nothing at all", false, "", false, true, true, "tone"},
        {"tone first", true, "文本", true, true, true, "tone"},
    };
    const QString alarm = track("alarm.mp3", 20);
    // Kept so that the cases without a voice can be undone before the next one.
    const QList<SpeechVoice::Voice> voices = voice.GetVoices();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reader.setSpeechReady(c.speechReady);
        voice.setVoices(c.engineHasVoice ? voices : QList<SpeechVoice::Voice>{});
        // Two ways of having no file: a path that leads nowhere, and for the last fallback case no
        // path at all.
        const QString file = c.fileThere ? alarm
                             : QString(c.what) == "nothing at all"
                                 ? QString()
                                 : dir.filePath(QStringLiteral("gone.mp3"));
        setPreset(QStringLiteral("火警疏散"), file, QString::fromUtf8(c.text), c.tone, 0);
        // Utterances from the case before would satisfy the wait below at once and hide a text
        // that was never read.
        voice.clearUtterances();
        ASSERT_TRUE(emergency.start(QStringLiteral("火警疏散"), false, QStringLiteral("窗口")).ok);
        const QString expect = QString::fromUtf8(c.expect);
        if (expect == "text") {
            ASSERT_TRUE(voice.waitForUtterances(1, std::chrono::seconds(10)));
            EXPECT_EQ(voice.spokenTexts().first(), QStringLiteral("文本"));
            EXPECT_EQ(status.panel(2), QStringLiteral("正在朗读：紧急广播“火警疏散”"));
        } else {
            EXPECT_EQ(playingPath(), expect == "tone" ? emergency.tonePath() : alarm);
            EXPECT_EQ(status.panel(2), QStringLiteral("紧急广播“火警疏散”"))
                << "the preset's name, not the file it plays";
        }
        ASSERT_TRUE(emergency.allClear(QStringLiteral("窗口")).ok);
        reader.setSpeechReady(true);
        voice.setVoices(voices);
        ASSERT_TRUE(reader.waitUntilIdle(std::chrono::seconds(10)));
        // The all-clear may be a reading or a sound, so each round moves the audio by five seconds
        // and waits for the reader. The limit of 100 rounds makes a stuck emergency fail instead
        // of hang.
        for (int i = 0; i < 100 && emergency.active(); ++i) {
            audio.advance(5);
            settle();
        }
        ASSERT_FALSE(emergency.active());
        QCoreApplication::processEvents(); // the reader's word that its reading has ended
        EXPECT_FALSE(status.panel(2).startsWith(QStringLiteral("正在朗读")))
            << "the all-clear has been read: " << qPrintable(status.panel(2));
    }
}

TEST_F(EmergencyTest, ToneFirstIsFollowedByTheText)
{
    // No file is set, so the text is what has to follow the tone.
    setPreset(QStringLiteral("封闭校园"), QString(), QStringLiteral("请进入教室。"), true, 5);
    at(10, 0, 0);
    ASSERT_TRUE(emergency.start(QStringLiteral("封闭校园"), false, QStringLiteral("窗口")).ok);
    EXPECT_EQ(playingPath(), emergency.tonePath());
    // The tone is still playing, so this poll must leave it alone.
    emergency.poll();
    EXPECT_TRUE(voice.spokenTexts().isEmpty()) << "the text waits for the tone";
    audio.advance(Emergency::kToneSeconds);
    // The clock is still at 10:00:00, so the text comes as the second half of the first sounding
    // and not from the five-minute repeat.
    emergency.poll();
    ASSERT_TRUE(voice.waitForUtterances(1, std::chrono::seconds(10)));
    EXPECT_EQ(voice.spokenTexts().first(), QStringLiteral("请进入教室。"));
}

TEST_F(EmergencyTest, AScheduledReadingIsStoppedBeforeTheEmergencyTextIsRead)
{
    const QString text = touch("lesson.txt", QByteArray("第一句。第二句。第三句。"));
    // Each utterance takes 300 ms, so the emergency starts while the three-sentence lesson is
    // still being read.
    voice.setSpeakDuration(std::chrono::milliseconds(300));
    reader.readtext(text, false);
    ASSERT_TRUE(voice.waitForUtterances(1, std::chrono::seconds(10)));
    setPreset(QStringLiteral("火警疏散"), QString(), QStringLiteral("火警。"), false, 0);
    ASSERT_TRUE(emergency.start(QStringLiteral("火警疏散"), false, QStringLiteral("窗口")).ok);
    // Later utterances end at once, which keeps the rest of the test short.
    voice.setSpeakDuration(std::chrono::milliseconds(0));
    settle();
    ASSERT_TRUE(reader.waitUntilIdle(std::chrono::seconds(10)));
    const QStringList spoken = voice.spokenTexts();
    // The third sentence would be heard if the lesson ran to its end; whether the second one got
    // through is not checked.
    EXPECT_FALSE(spoken.contains(QStringLiteral("第三句。"))) << qPrintable(spoken.join('|'));
    EXPECT_TRUE(spoken.contains(QStringLiteral("火警。"))) << qPrintable(spoken.join('|'));
}

TEST_F(EmergencyTest, ARestartDuringAnEmergencyResumesIt)
{
    at(11, 0, 0);
    ASSERT_TRUE(emergency.start(QStringLiteral("地震疏散"), true, QStringLiteral("托盘")).ok);
    at(11, 3, 0);
    // A new object over the same database stands in for the program after a restart; what it knows
    // of the emergency must come from the log.
    Emergency second{tdm, clock, engine, sequencer, reader, voice, flags, scheduler, status};
    ASSERT_TRUE(second.resumeFromRecord());
    EXPECT_EQ(second.name(), QStringLiteral("地震疏散"));
    EXPECT_TRUE(second.drill());
    // The time is that of the recorded start, 11:00:00, not of the resumption at 11:03:00.
    EXPECT_EQ(second.startedAt(), QDateTime(monday(), QTime(11, 0, 0)));
    EXPECT_TRUE(scheduler.held());

    ASSERT_TRUE(second.allClear(QStringLiteral("窗口")).ok);
    Emergency third{tdm, clock, engine, sequencer, reader, voice, flags, scheduler, status};
    // The all-clear's own sound has not been waited for: the record is closed by the request, so a
    // restart during that sound does not bring the alarm back.
    EXPECT_FALSE(third.resumeFromRecord()) << "a cleared emergency stays cleared";
}

TEST(AlarmTone, IsAPlayableLoudWave)
{
    const QByteArray wav = Emergency::alarmToneWav(2);
    // A plain PCM wave has a 44 byte header, so a larger size means that there are samples.
    ASSERT_GT(wav.size(), 44);
    EXPECT_EQ(wav.left(4), QByteArray("RIFF"));
    EXPECT_EQ(wav.mid(8, 8), QByteArray("WAVEfmt "));
    // Bytes 40 to 43 hold the length of the sample data, little-endian, and must equal what
    // follows the header.
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 40), quint32(wav.size() - 44));
    // Two seconds at 44100 samples of two bytes each, on one channel, make 176400 bytes.
    EXPECT_EQ(wav.size() - 44, 2 * 44100 * 2);
    int peak = 0;
    for (int i = 44; i + 1 < wav.size(); i += 2)
        peak = qMax(peak, qAbs(int(qFromLittleEndian<qint16>(wav.constData() + i))));
    // The largest 16-bit sample is 32767, so the peak must pass about 61 per cent of full scale.
    EXPECT_GT(peak, 20000);

    // The real audio library decodes it.
    QTemporaryDir dir;
    // The file is closed before the library opens it by name, so that buffered bytes are on disk.
    QFile file(dir.filePath(QStringLiteral("alarm.wav")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(wav);
    file.close();
    SdlAudioLibrary library;
    EXPECT_TRUE(library.StreamTestFile(file.fileName()));
}
