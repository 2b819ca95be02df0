#pragma once

#include "audio/playerengine.h"
#include "audio/sequencer.h"
#include "base/playbackflags.h"
#include "base/settings.h"
#include "base/statusbarmodel.h"
#include "planrows.h"
#include "platform/clock.h"
#include "scheduler/scheduler.h"
#include "speech/textreader.h"
#include "store/tdm.h"
#include "testing/fakeaudiolibrary.h"
#include "testing/fakedialogs.h"
#include "testing/fakespeechvoice.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The scheduler over the real player, sequencer, text reader and data module, with the
// scripted audio library and speech engine, a clock that moves only when told, and a
// private data directory for draft.dat, setinfo.ini and the files entries name.
class SchedulerRig : public ::testing::Test
{
protected:
    static QDate monday() { return QDate(2026, 1, 5); }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(tdm.DataModuleCreate()) << tdm.lastError().toStdString();
        reader.setSpeechReady(true);
        reader.setSpeechSettings(0, 0, 100);
    }

    void TearDown() override
    {
        flags.SpeechStopRequest = true;
        voice.Purge();
        reader.waitUntilIdle(std::chrono::seconds(5));
        if (m_raw.isValid()) {
            m_raw.close();
            m_raw = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("scheduler-test-raw"));
        }
    }

    void plan(const QList<PlanRow> &rows) { scheduler.dayPlan().getsgrid2data(records(rows)); }
    void at(int h, int m, int s, int day = 0)
    {
        clock.set(QDateTime(monday().addDays(day), QTime(h, m, s)));
    }
    // One tick; true when it issued the Stop command (which always sets the stop request).
    bool tick()
    {
        flags.SpeechStopRequest = false;
        scheduler.playmp3Timer();
        return flags.SpeechStopRequest;
    }
    QString mark(int row) const { return scheduler.dayPlan().cell(row, DayPlan::Mark); }
    bool playing() const { return audio.isPlaying(engine.currentStream()); }
    QString playingPath() const
    {
        return playing() ? audio.pathOf(engine.currentStream()) : QString();
    }

    // An empty file scripted as a track of `seconds`.
    QString track(const QString &name, double seconds = 600)
    {
        const QString path = touch(name);
        audio.addFile(path, seconds);
        return path;
    }
    QString touch(const QString &name, const QByteArray &bytes = {})
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
        f.write(bytes);
        return path;
    }
    // Music playing by hand, as the list's single-play command leaves it.
    void playByHand(const QString &path)
    {
        engine.bassplay(path);
        engine.setmanualplay();
    }

    // A statement on a second connection to draft.dat, for rows the program never writes.
    void raw(const QString &sql, const QVariantList &values = {})
    {
        if (!m_raw.isValid()) {
            m_raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                              QStringLiteral("scheduler-test-raw"));
            m_raw.setDatabaseName(tdm.databasePath());
            ASSERT_TRUE(m_raw.open());
        }
        QSqlQuery q(m_raw);
        ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        for (const QVariant &v : values)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }

    QTemporaryDir dir;
    FakeDialogs dialogs;
    ManualClock clock{QDateTime(monday(), QTime(7, 0, 0))};
    TDM tdm{dir.path()};
    Settings settings{dir.path()};
    FakeAudioLibrary audio;
    StatusBarModel status;
    PlaybackFlags flags;
    PlayerEngine engine{audio, clock, status, flags};
    Sequencer sequencer{engine, clock, status};
    FakeSpeechVoice voice{{{QStringLiteral("cmn"), QStringLiteral("Chinese (Mandarin)")}}};
    TextReader reader{engine, voice, status, flags};
    Scheduler scheduler{tdm, settings, clock, dialogs, engine, sequencer, reader, status, flags};

private:
    QSqlDatabase m_raw;
};
