// What a higher sound does to a lower one in the default output, ducking off and on: off, it
// stops it, as always; on, the lower one plays on (the mixer lowers it) and the newer of two
// equal sounds replaces the older.
#include "schedulerrig.h"

namespace
{

enum class Sound { MusicEntry, MusicByHand, Bell, Reading, Station };

const char *nameOf(Sound s)
{
    switch (s) {
    case Sound::MusicEntry:
        return "music entry";
    case Sound::MusicByHand:
        return "music by hand";
    case Sound::Bell:
        return "bell";
    case Sound::Reading:
        return "reading";
    case Sound::Station:
        return "station";
    }
    return "?";
}

struct Case {
    Sound first;
    Sound second;
    bool ducking;
    bool firstPlaysOn; // the first sound still plays once the second has started
};

class Priorities : public SchedulerRig
{
protected:
    void SetUp() override
    {
        SchedulerRig::SetUp();
        track("music/a.mp3");
        track("music/b.mp3");
        m_bell1 = track("bell1.mp3", 20);
        m_bell2 = track("bell2.mp3", 20);
        m_text = touch("notice.txt", "各位同学请注意。");
    }

    // The entry of `sound` in a window of its own; none for music by hand.
    PlanRow rowFor(Sound sound, const QString &start, const QString &end, const QString &bell)
    {
        switch (sound) {
        case Sound::MusicEntry:
            return {start, end, QStringLiteral("目录") + dir.filePath("music"),
                    QStringLiteral("顺序播放")};
        case Sound::Bell:
            return {start, end, bell};
        case Sound::Reading:
            return {start, end, QStringLiteral("文件") + m_text};
        case Sound::Station:
            return {start, end, QStringLiteral("电台") + QStringLiteral("http://radio.example/")};
        case Sound::MusicByHand:
            break;
        }
        return {};
    }

    // The stream of the sound started last (0 for a reading or a station).
    StreamHandle soundingStream(Sound sound)
    {
        if (sound == Sound::Bell && engine.duckingOn())
            return engine.bellLayer().currentStream();
        if (sound == Sound::Reading || sound == Sound::Station)
            return 0;
        return engine.currentStream();
    }

    QString m_bell1, m_bell2, m_text;
};

TEST_F(Priorities, AHigherOrEqualSoundStopsTheOtherOrLetsItPlayOnUnderIt)
{
    const Case cases[] = {
        // Ducking off: as always, the newer sound stops the one that played.
        {Sound::MusicEntry, Sound::Bell, false, false},
        {Sound::MusicByHand, Sound::Bell, false, false},
        {Sound::MusicEntry, Sound::Reading, false, false},
        {Sound::MusicEntry, Sound::Station, false, false},
        {Sound::Bell, Sound::Reading, false, false},
        {Sound::Bell, Sound::Bell, false, false},
        // Ducking on: a lower sound plays on under a higher one...
        {Sound::MusicEntry, Sound::Bell, true, true},
        {Sound::MusicByHand, Sound::Bell, true, true},
        {Sound::MusicEntry, Sound::Reading, true, true},
        {Sound::MusicByHand, Sound::Reading, true, true},
        {Sound::MusicEntry, Sound::Station, true, true},
        {Sound::Bell, Sound::Reading, true, true},
        // ... and the newer of two equal ones replaces the older.
        {Sound::Bell, Sound::Bell, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.first)) + " then " + nameOf(c.second) +
                     (c.ducking ? ", ducking on" : ", ducking off"));
        DuckingSettings ducking;
        ducking.on = c.ducking;
        engine.setDucking(ducking);
        engine.mp3_stopClick();
        reader.waitUntilIdle(std::chrono::seconds(5));
        audio.clearLog();

        QList<PlanRow> rows;
        if (c.first != Sound::MusicByHand)
            rows << rowFor(c.first, "07:59:59", "08:30:00", m_bell1);
        rows << rowFor(c.second, "08:09:59", "08:10:30", m_bell2);
        plan(rows);
        at(8, 0, 0);
        if (c.first == Sound::MusicByHand)
            playByHand(dir.filePath("music/a.mp3"));
        else
            tick();
        const StreamHandle first = soundingStream(c.first);
        ASSERT_TRUE(audio.isPlaying(first));

        at(8, 10, 0);
        tick();
        at(8, 10, 1);
        tick(); // the tick after a reading's or a station's launch releases music (ducking off)
        EXPECT_EQ(audio.isPlaying(first), c.firstPlaysOn);
        if (c.second == Sound::Bell) {
            const StreamHandle bell = soundingStream(Sound::Bell);
            EXPECT_TRUE(audio.isPlaying(bell));
            EXPECT_EQ(audio.pathOf(bell), m_bell2);
            EXPECT_EQ(audio.priorityOf(bell),
                      c.ducking ? SoundPriority::Bell : SoundPriority::Music)
                << "the mixer is told what the bell is only where it steps aside";
        }
        if (c.firstPlaysOn && c.first != Sound::Bell) {
            EXPECT_EQ(audio.priorityOf(first), SoundPriority::Music);
        }
        // Music by hand stays the user's under the higher sound: the scheduler does not stop it
        // when the higher sound's window closes.
        if (c.first == Sound::MusicByHand && c.ducking) {
            EXPECT_TRUE(engine.manualPlayOn());
            at(8, 11, 0);
            tick();
            EXPECT_TRUE(audio.isPlaying(first)) << "stopped at the end of the higher one's window";
        }
    }
}

TEST_F(Priorities, WithDuckingOnAPreparedBellStartsBesideTheMusicInsteadOfCuttingIt)
{
    DuckingSettings ducking;
    ducking.on = true;
    engine.setDucking(ducking);
    EXPECT_TRUE(audio.duckingOf(kDefaultOutput).on);
    audio.setStartsAhead(true);
    plan({rowFor(Sound::MusicEntry, "07:59:59", "08:30:00", m_bell1),
          rowFor(Sound::Bell, "08:09:59", "08:10:30", m_bell2)});
    at(8, 0, 0);
    tick();
    const StreamHandle music = engine.currentStream();
    ASSERT_TRUE(audio.isPlaying(music));
    clock.set(QDateTime(monday(), QTime(8, 9, 59, 800)));
    tick(); // prepares the bell for the boundary
    const StreamHandle prepared = engine.bellLayer().prepared().handle();
    ASSERT_GE(prepared, 45u);
    EXPECT_EQ(engine.preparedStream(), 0u) << "prepared as the default output's single stream";
    EXPECT_EQ(audio.priorityOf(prepared), SoundPriority::Bell);
    // Its start comes: the music is not cut on its sample.
    const int64_t start = engine.bellLayer().prepared().startNs();
    audio.setSteadyClock([start] { return start + 1; });
    audio.advance(0.1);
    EXPECT_TRUE(audio.isPlaying(music)) << "cut by the prepared bell";
    at(8, 10, 0);
    tick();
    EXPECT_EQ(engine.bellLayer().currentStream(), prepared) << "the launch opened it again";
    EXPECT_TRUE(audio.isPlaying(music));
}

} // namespace
