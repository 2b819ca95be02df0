#pragma once

#include "audio/playerengine.h"
#include "base/playbackflags.h"
#include "base/statusbarmodel.h"
#include "platform/clock.h"
#include "testing/fakeaudiolibrary.h"
#include "testing/fakedialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

// The player over the scripted library and a clock that stands still, plus a temporary
// directory for the files whose existence the player checks.
struct PlayerRig {
    FakeAudioLibrary lib;
    ManualClock clock{QDateTime(QDate(2026, 1, 5), QTime(8, 0, 0))};
    StatusBarModel status;
    PlaybackFlags flags;
    FakeDialogs dialogs;
    PlayerEngine engine{lib, clock, status, flags};
    QTemporaryDir dir;

    // Creates an empty file and scripts it as a track of `seconds`; returns its path.
    QString track(const QString &name, double seconds)
    {
        const QString path = touch(name);
        lib.addFile(path, seconds);
        return path;
    }
    QString touch(const QString &name)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
        return path;
    }
    // One second of playback followed by the progress tick, as the running program does it.
    void second()
    {
        lib.advance(1.0);
        engine.Cycle_timerTimer();
    }
    // Plays the current stream to its end and lets the progress tick see it.
    void finish()
    {
        lib.advance(1e6);
        engine.Cycle_timerTimer();
    }
    void setTime(int h, int m, int s) { clock.set(QDateTime(QDate(2026, 1, 5), QTime(h, m, s))); }
};

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

inline std::ostream &operator<<(std::ostream &os, const PlayerButtons &b)
{
    return os << "{play " << b.play << ", stop " << b.stop << ", pause " << b.pause << "}";
}
