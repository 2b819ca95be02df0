// The built program over a real timetable, with its sound captured by SDL's disk driver: a
// bell must ring in its window and only there, and a text entry must be heard.
#include "audio/sdlaudiolibrary.h"
#include "base/settings.h"
#include "calendar/schoolyear.h"
#include "programprocess.h"
#include "speech/espeakspeechvoice.h"
#include "store/calendartables.h"
#include "store/emergencystore.h"
#include "store/tdm.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <vector>

namespace
{
using testsupport::programEnvironment;
using testsupport::stopProgram;

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kFrameBytes = 2 * kChannels;
constexpr int kBlock = kRate / 10; // loudness is judged per 100 ms of the program's clock
// The timetable starts this long after the program's clock, so that a slow start-up still
// leaves silence to hear before the first bell.
constexpr int kLeadSeconds = 6;

qint64 monoNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

QString at(int seconds)
{
    return QTime(8, 0, 0).addSecs(kLeadSeconds + seconds).toString(QStringLiteral("hh:mm:ss"));
}

EntryRecord entry(const QString &name, const QString &start, const QString &end,
                  const QString &path, int weekday, const QString &weather)
{
    EntryRecord e;
    e.name = name;
    e.playtime = start;
    e.endtime = end;
    e.filepath = path;
    e.weekdays[weekday] = true;
    e.playmodel = QStringLiteral("单曲播放");
    e.scheduling = QStringLiteral("作息时间");
    e.weather = weather;
    return e;
}

// When each part of SDL's disk capture was made. The driver writes at about the device's pace,
// so the file's growth, sampled often, places every frame in CLOCK_MONOTONIC time; a driver
// that falls behind real time only stretches the mapping.
class CaptureTimes
{
public:
    explicit CaptureTimes(QString path) : m_path(std::move(path)) {}

    void poll()
    {
        const qint64 frames = QFileInfo(m_path).size() / kFrameBytes;
        const qint64 now = monoNs();
        // The newest device buffer in the file was made just now (stdio may hold the one
        // before it back until then, so the file grows by one or two buffers at a time).
        const qint64 newest = frames - SdlAudioLibrary::kBufferFrames;
        if (newest >= 0 && (m_growth.empty() || newest > m_growth.back().frames))
            m_growth.push_back({now, newest});
    }

    // True once the file holds what was made up to `ns`.
    bool covers(qint64 ns) const { return !m_growth.empty() && m_growth.back().ns >= ns; }

    // The frame made at `ns`, interpolated between the growths around it; -1 when the capture
    // had not begun or the file had not been watched that far.
    qint64 frameAt(qint64 ns) const
    {
        if (m_growth.empty() || ns > m_growth.back().ns)
            return -1;
        if (ns <= m_growth.front().ns) {
            // Before the first sighting the driver ran at the device's rate.
            const qint64 f =
                m_growth.front().frames - (m_growth.front().ns - ns) * kRate / 1000000000;
            return f >= 0 ? f : -1;
        }
        const auto next = std::lower_bound(m_growth.begin(), m_growth.end(), ns,
                                           [](const Growth &g, qint64 t) { return g.ns < t; });
        const auto prev = next - 1;
        return prev->frames + (next->frames - prev->frames) * (ns - prev->ns) /
                                  std::max<qint64>(1, next->ns - prev->ns);
    }

private:
    struct Growth {
        qint64 ns;
        qint64 frames;
    };
    QString m_path;
    std::vector<Growth> m_growth;
};

// The program's "<CLOCK_MONOTONIC ns> <clock ms since the epoch>" line, once it is complete.
std::optional<std::pair<qint64, qint64>> readyLine(const QString &path)
{
    const QByteArray line = testsupport::readFile(path);
    if (!line.endsWith('\n'))
        return {};
    const QList<QByteArray> parts = line.trimmed().split(' ');
    if (parts.size() != 2)
        return {};
    return std::make_pair(parts[0].toLongLong(), parts[1].toLongLong());
}

// Peak level of one block of the capture (S16LE, stereo); -1 when the capture lacks it.
int blockPeak(const QByteArray &raw, qint64 firstFrame)
{
    if (firstFrame < 0 || (firstFrame + kBlock) * kFrameBytes > raw.size())
        return -1;
    const auto *s = reinterpret_cast<const int16_t *>(raw.constData());
    int peak = 0;
    for (qsizetype i = firstFrame * kChannels; i < (firstFrame + kBlock) * kChannels; ++i)
        peak = std::max(peak, std::abs(int(s[i])));
    return peak;
}

// Runs the built program over `data` with its clock started at `clockStart` and returns the
// peak of each 100 ms block of its clock from then on, up to `endBlock` (-1 for a block from
// before the capture began). Fails the test when the program does not get that far.
std::vector<int> listenToRun(const QString &base, const QString &data, const QDateTime &clockStart,
                             int endBlock)
{
    const QString runtime = base + "/run";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString capture = base + "/out.raw";
    const QString ready = base + "/ready";
    QProcess p;
    p.setProcessEnvironment(programEnvironment(runtime, capture, ready));
    p.start(TOLVANE_BINARY,
            {"--data-dir", data, "--clock", clockStart.toString("yyyy-MM-dd hh:mm:ss")});
    EXPECT_TRUE(p.waitForStarted(120000));

    CaptureTimes times(capture);
    std::optional<std::pair<qint64, qint64>> readyAt;
    const auto blockNs = [&](int block) {
        return readyAt->first +
               (clockStart.toMSecsSinceEpoch() + block * 100 - readyAt->second) * 1000000;
    };
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 120000 && p.state() == QProcess::Running) {
        times.poll();
        if (!readyAt)
            readyAt = readyLine(ready);
        if (readyAt && times.covers(blockNs(endBlock + 1)))
            break;
        QThread::msleep(10);
    }
    const bool running = p.state() == QProcess::Running;
    EXPECT_TRUE(running) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(readyAt) << "the program never reported its window on screen";
    p.terminate();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    EXPECT_TRUE(testsupport::readFile(data + "/dialogs.log").isEmpty())
        << testsupport::readFile(data + "/dialogs.log").toStdString();
    if (!running || !readyAt || !times.covers(blockNs(endBlock + 1))) {
        ADD_FAILURE() << "the capture did not reach block " << endBlock + 1;
        return {};
    }
    const QByteArray raw = testsupport::readFile(capture);
    std::vector<int> peaks;
    for (int k = 0; k < endBlock; ++k)
        peaks.push_back(blockPeak(raw, times.frameAt(blockNs(k))));
    return peaks;
}

// The first block of [from, to) louder than a bell's half level, or -1.
int firstLoud(const std::vector<int> &peaks, int from, int to)
{
    for (int i = from; i < to && i < int(peaks.size()); ++i)
        if (peaks[i] > 8000)
            return i;
    return -1;
}

// The loudest block of [from, to).
int loudest(const std::vector<int> &peaks, int from, int to)
{
    int top = 0;
    for (int i = from; i < to && i < int(peaks.size()); ++i)
        top = std::max(top, peaks[i]);
    return top;
}

// Two bells a few seconds apart, each filed by `first` and `second`; the calendar decides
// which one rings on `day`. The first window is seconds 0 to 3 of the timetable, the second
// seconds 5 to 8.
struct CalendarRun {
    std::vector<int> peaks;
    int lead = kLeadSeconds * 10;
};

CalendarRun runCalendarDay(const QDate &day,
                           const std::function<void(TDM &, const QString &)> &arrange,
                           int blocksAfterLead = 100)
{
    QTemporaryDir dir;
    dir.setAutoRemove(true);
    const QString data = dir.path() + "/data";
    QDir().mkpath(data);
    const QString tone = dir.path() + "/tone.wav";
    EXPECT_TRUE(testsupport::run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth",
                                         "10", "sine", "440", "vol", "0.5"}));
    {
        TDM tdm(data);
        EXPECT_TRUE(tdm.DataModuleCreate()) << tdm.lastError().toStdString();
        arrange(tdm, tone);
    }
    CalendarRun run;
    run.peaks =
        listenToRun(dir.path(), data, QDateTime(day, QTime(8, 0, 0)), run.lead + blocksAfterLead);
    return run;
}

TEST(EndToEnd, TheBellRingsInItsWindowAndNowhereElseAndATextIsRead)
{
    QTemporaryDir dir;
    const QString data = dir.path() + "/data";
    const QString runtime = dir.path() + "/run";
    QDir().mkpath(data);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString tone = dir.path() + "/tone.wav";
    ASSERT_TRUE(testsupport::run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth",
                                         "10", "sine", "440", "vol", "0.5"}));

    {
        // 2026-01-05 is a Monday (weekday 0); the program starts sunny.
        TDM tdm(data);
        ASSERT_TRUE(tdm.DataModuleCreate()) << tdm.lastError().toStdString();
        tdm.addTimetable(QStringLiteral("作息时间"));
        tdm.getgriddata(QStringLiteral("作息时间"));
        EntryRecord bell = entry("上课", at(0), at(3), tone, 0, "全天侯");
        EntryRecord rainy = entry("雨天", at(5), at(7), tone, 0, "仅雨天");
        EntryRecord tuesday = entry("周二", at(9), at(11), tone, 1, "全天侯");
        EntryRecord text = entry("通知", at(12), at(17),
                                 QStringLiteral("文件") + dir.path() + "/通知.txt", 0, "全天侯");
        ASSERT_TRUE(tdm.appendEntry(bell));
        ASSERT_TRUE(tdm.appendEntry(rainy));
        ASSERT_TRUE(tdm.appendEntry(tuesday));
        ASSERT_TRUE(tdm.appendEntry(text));
    }

    ASSERT_TRUE(
        testsupport::writeFile(dir.path() + "/通知.txt", QStringLiteral("同学们好。").toUtf8()));
    const QString voice = EspeakSpeechVoice(nullptr).descriptionOf(QStringLiteral("sit/cmn"));
    ASSERT_FALSE(voice.isEmpty()) << "espeak-ng has no Mandarin voice";
    Settings(data).writeSpeaker(voice);

    const QString capture = dir.path() + "/out.raw";
    const QString ready = dir.path() + "/ready";
    QProcess p;
    p.setProcessEnvironment(programEnvironment(runtime, capture, ready));
    const QDateTime clockStart(QDate(2026, 1, 5), QTime(8, 0, 0));
    p.start(TOLVANE_BINARY, {"--data-dir", data, "--clock", "2026-01-05 08:00:00"});
    ASSERT_TRUE(p.waitForStarted(120000));

    // Block k of the judgement is 100 ms of the program's clock from 08:00:00 + k * 100 ms.
    // The program tells where its clock stood at a CLOCK_MONOTONIC time; the capture's growth
    // places that time in the file.
    const int lead = kLeadSeconds * 10;
    const int endBlock = lead + 160; // a second past the latest the text may be heard
    CaptureTimes times(capture);
    std::optional<std::pair<qint64, qint64>> readyAt;
    const auto blockNs = [&](int block) {
        return readyAt->first +
               (clockStart.toMSecsSinceEpoch() + block * 100 - readyAt->second) * 1000000;
    };
    // Wait, however slow the machine, until the capture holds every block to be judged.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 120000 && p.state() == QProcess::Running) {
        times.poll();
        if (!readyAt)
            readyAt = readyLine(ready);
        if (readyAt && times.covers(blockNs(endBlock + 1)))
            break;
        QThread::msleep(10);
    }
    ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
    ASSERT_TRUE(readyAt) << "the program never reported its window on screen";
    ASSERT_TRUE(times.covers(blockNs(endBlock + 1)))
        << "the capture did not reach 08:00:" << (endBlock + 1) / 10 << " within two minutes";
    p.terminate();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    EXPECT_TRUE(testsupport::readFile(data + "/dialogs.log").isEmpty())
        << testsupport::readFile(data + "/dialogs.log").toStdString();

    const QByteArray raw = testsupport::readFile(capture);
    std::vector<int> peaks; // -1 for a block from before the capture began
    for (int k = 0; k < endBlock; ++k)
        peaks.push_back(blockPeak(raw, times.frameAt(blockNs(k))));
    ASSERT_TRUE(std::all_of(peaks.begin() + lead, peaks.end(), [](int p) { return p >= 0; }))
        << "the capture began after 08:00:0" << kLeadSeconds
        << ": the program took longer than the timetable's lead to start";
    const int loud = 8000; // the tone peaks near 16000
    const int quiet = 50;
    int first = -1;
    int last = -1;
    const int speechFrom = lead + 120; // the text entry's start: the bell's part ends before it
    for (int i = 0; i < speechFrom; ++i)
        if (peaks[i] > loud) {
            if (first < 0)
                first = i;
            last = i;
        }
    ASSERT_GE(first, 0) << "no sound at all";
    // The window opens once the start time is passed, a second after it (block lead + 10);
    // one block is the mapping's slack, six are the way to the device.
    EXPECT_GE(first, lead + 9);
    EXPECT_LE(first, lead + 16);
    // It sounds until its end time: about two seconds.
    EXPECT_NEAR(last - first, 20, 4);
    for (int i = first + 2; i < last - 1; ++i)
        EXPECT_GT(peaks[i], loud) << "gap in the bell at block " << i;
    // Silent before, and after: neither the rainy-day entry nor Tuesday's sounds.
    for (int i = 0; i < first - 1; ++i) {
        if (peaks[i] >= 0) {
            EXPECT_LT(peaks[i], quiet) << "sound before the bell at block " << i;
        }
    }
    for (int i = last + 3; i < speechFrom; ++i)
        EXPECT_LT(peaks[i], quiet) << "sound after the bell at block " << i;
    // The text entry's window opens a second after its start; its sentence is heard from then.
    int spoken = -1;
    for (int i = speechFrom; i < endBlock; ++i)
        if (peaks[i] > 1000) {
            spoken = i;
            break;
        }
    ASSERT_GE(spoken, 0) << "the text entry was not heard";
    EXPECT_GE(spoken, speechFrom + 9);
    EXPECT_LE(spoken, speechFrom + 26);
}

TEST(EndToEnd, OnASpecialDayTheSpecialTimetableRingsAndTheActiveOneDoesNot)
{
    // 2026-01-05 is a Monday; both bells are Monday bells, the active timetable's first.
    const CalendarRun run = runCalendarDay(QDate(2026, 1, 5), [](TDM &tdm, const QString &tone) {
        tdm.addTimetable(QStringLiteral("作息时间"));
        tdm.addTimetable(QStringLiteral("考试日"));
        EntryRecord daily = entry("上课", at(0), at(3), tone, 0, "全天侯");
        EntryRecord exam = entry("考试", at(5), at(8), tone, 0, "全天侯");
        exam.scheduling = QStringLiteral("考试日");
        EXPECT_TRUE(tdm.appendEntry(daily));
        EXPECT_TRUE(tdm.appendEntry(exam));
        calendartables::putSpecialDay(
            tdm.Conn1(), {QDate(2026, 1, 5), QStringLiteral("考试日"), QStringLiteral("期末考试")});
    });
    ASSERT_FALSE(run.peaks.empty());
    const int lead = run.lead;
    EXPECT_LT(loudest(run.peaks, lead, lead + 50), 50) << "the active timetable's bell rang";
    const int first = firstLoud(run.peaks, lead + 50, lead + 100);
    ASSERT_GE(first, 0) << "the special timetable's bell did not ring";
    EXPECT_GE(first, lead + 59);
    EXPECT_LE(first, lead + 66);
}

TEST(EndToEnd, AMakeUpSaturdayRunningAsMondayRingsTheMondayBell)
{
    // 2026-01-10 is a Saturday, a make-up workday run as Monday: the Monday bell rings, the
    // Saturday one does not.
    const CalendarRun run = runCalendarDay(QDate(2026, 1, 10), [](TDM &tdm, const QString &tone) {
        tdm.addTimetable(QStringLiteral("作息时间"));
        EntryRecord monday = entry("周一", at(0), at(3), tone, 0, "全天侯");
        EntryRecord saturday = entry("周六", at(5), at(8), tone, 5, "全天侯");
        EXPECT_TRUE(tdm.appendEntry(monday));
        EXPECT_TRUE(tdm.appendEntry(saturday));
        calendartables::putMakeupDay(tdm.Conn1(), {QDate(2026, 1, 10), 1, QStringLiteral("调休")});
    });
    ASSERT_FALSE(run.peaks.empty());
    const int lead = run.lead;
    const int first = firstLoud(run.peaks, 0, lead + 50);
    ASSERT_GE(first, 0) << "the Monday bell did not ring";
    EXPECT_GE(first, lead + 9);
    EXPECT_LE(first, lead + 16);
    EXPECT_LT(loudest(run.peaks, lead + 45, lead + 100), 50) << "the Saturday bell rang";
}

TEST(EndToEnd, InsideATermInWeekBTheTermsBWeekBellRings)
{
    // 2027-10-04 is a Monday of the winter term, week B of a rotation anchored on 2027-09-27.
    // Three Monday bells: the main window's timetable's, the term's and its B week's.
    const CalendarRun run = runCalendarDay(
        QDate(2027, 10, 4),
        [](TDM &tdm, const QString &tone) {
            const QStringList timetables = {QStringLiteral("作息时间"), QStringLiteral("冬季作息"),
                                            QStringLiteral("冬季B")};
            for (const QString &t : timetables)
                tdm.addTimetable(t);
            for (int i = 0; i < timetables.size(); ++i) {
                EntryRecord bell = entry("上课", at(5 * i), at(5 * i + 3), tone, 0, "全天侯");
                bell.scheduling = timetables.at(i);
                EXPECT_TRUE(tdm.appendEntry(bell));
            }
            EXPECT_EQ(calendar::saveTerm(tdm.Conn1(),
                                         {QStringLiteral("冬季"), QDate(2027, 10, 1),
                                          QDate(2028, 4, 30), QStringLiteral("冬季作息")},
                                         {}, timetables),
                      QString());
            EXPECT_EQ(calendar::saveRotation(tdm.Conn1(),
                                             {QStringLiteral("单双周"),
                                              QDate(2027, 9, 27),
                                              QStringLiteral("冬季"),
                                              {QString(), QStringLiteral("冬季B")}},
                                             {}, timetables),
                      QString());
        },
        150);
    ASSERT_FALSE(run.peaks.empty());
    const int lead = run.lead;
    EXPECT_LT(loudest(run.peaks, lead, lead + 95), 50)
        << "the main window's or the term's A-week bell rang";
    const int first = firstLoud(run.peaks, lead + 95, lead + 150);
    ASSERT_GE(first, 0) << "the B-week bell did not ring";
    EXPECT_GE(first, lead + 109);
    EXPECT_LE(first, lead + 116);
}

TEST(EndToEnd, AStartOnANoBroadcastDateStaysSilentThroughTheBell)
{
    QTemporaryDir dir;
    const QString data = dir.path() + "/data";
    const QString runtime = dir.path() + "/run";
    QDir().mkpath(data);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString tone = dir.path() + "/tone.wav";
    ASSERT_TRUE(testsupport::run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth",
                                         "10", "sine", "440", "vol", "0.5"}));
    {
        TDM tdm(data);
        ASSERT_TRUE(tdm.DataModuleCreate()) << tdm.lastError().toStdString();
        tdm.addTimetable(QStringLiteral("作息时间"));
        tdm.getgriddata(QStringLiteral("作息时间"));
        EntryRecord bell = entry("上课", at(0), at(3), tone, 0, "全天侯");
        ASSERT_TRUE(tdm.appendEntry(bell));
        // The date as a user types it into the table, not as the program would write it.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "endtoend-holiday");
        db.setDatabaseName(tdm.databasePath());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("insert into holiday (date, mp3) values ('2026/1/5', -1)"));
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase("endtoend-holiday");

    const QString capture = dir.path() + "/out.raw";
    const QString ready = dir.path() + "/ready";
    QProcess p;
    p.setProcessEnvironment(programEnvironment(runtime, capture, ready));
    const QDateTime clockStart(QDate(2026, 1, 5), QTime(8, 0, 0));
    p.start(TOLVANE_BINARY, {"--data-dir", data, "--clock", "2026-01-05 08:00:00"});
    ASSERT_TRUE(p.waitForStarted(120000));

    const int lead = kLeadSeconds * 10;
    const int endBlock = lead + 50; // past the bell's whole window
    CaptureTimes times(capture);
    std::optional<std::pair<qint64, qint64>> readyAt;
    const auto blockNs = [&](int block) {
        return readyAt->first +
               (clockStart.toMSecsSinceEpoch() + block * 100 - readyAt->second) * 1000000;
    };
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 120000 && p.state() == QProcess::Running) {
        times.poll();
        if (!readyAt)
            readyAt = readyLine(ready);
        if (readyAt && times.covers(blockNs(endBlock + 1)))
            break;
        QThread::msleep(10);
    }
    ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
    ASSERT_TRUE(readyAt) << "the program never reported its window on screen";
    ASSERT_TRUE(times.covers(blockNs(endBlock + 1)));
    p.terminate();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    const QByteArray raw = testsupport::readFile(capture);
    int judged = 0;
    for (int k = lead; k < endBlock; ++k) {
        const int peak = blockPeak(raw, times.frameAt(blockNs(k)));
        if (peak < 0)
            continue;
        ++judged;
        EXPECT_LT(peak, 50) << "sound on a no-broadcast date at block " << k;
    }
    EXPECT_GE(judged, endBlock - lead - 1) << "the capture did not cover the bell's window";
}

} // namespace

namespace
{

// The built program on the disk driver, over `data`, its clock starting at `clock`.
void startProgram(QProcess &p, const QString &dir, const QString &data, const QString &capture,
                  const QString &ready, const QString &clock)
{
    p.setProcessEnvironment(programEnvironment(dir + "/run", capture, ready));
    p.start(TOLVANE_BINARY, {"--data-dir", data, "--clock", clock});
}

// The play log's rows of entry `id`, read through a connection of our own: "outcome" each.
QStringList loggedOutcomes(const QString &databasePath, int id)
{
    QStringList out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "endtoend-log");
        db.setDatabaseName(databasePath);
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare("select outcome from playlog where entryid = :id order by id");
            q.bindValue(":id", id);
            if (q.exec())
                while (q.next())
                    out << q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("endtoend-log");
    return out;
}

int capturePeak(const QByteArray &raw)
{
    const auto *s = reinterpret_cast<const int16_t *>(raw.constData());
    int peak = 0;
    for (qsizetype i = 0; i < raw.size() / 2; ++i)
        peak = std::max(peak, std::abs(int(s[i])));
    return peak;
}

} // namespace

// The bell rings and is logged; the program is stopped and started again inside the bell's
// window: the second run stays silent and logs no second launch.
TEST(EndToEnd, ARestartInsideTheBellsWindowDoesNotRingItAgain)
{
    QTemporaryDir dir;
    const QString data = dir.path() + "/data";
    QDir().mkpath(data);
    QDir().mkpath(dir.path() + "/run");
    QFile::setPermissions(dir.path() + "/run",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString tone = dir.path() + "/tone.wav";
    ASSERT_TRUE(testsupport::run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth",
                                         "1", "sine", "440", "vol", "0.5"}));
    int id = 0;
    {
        TDM tdm(data);
        ASSERT_TRUE(tdm.DataModuleCreate()) << tdm.lastError().toStdString();
        tdm.addTimetable(QStringLiteral("作息时间"));
        tdm.getgriddata(QStringLiteral("作息时间"));
        EntryRecord bell = entry("上课", "08:00:02", "08:05:00", tone, 0, "全天侯");
        ASSERT_TRUE(tdm.appendEntry(bell));
        id = bell.id;
    }
    ASSERT_GT(id, 0);
    const QString database = data + "/draft.dat";

    // The first run rings the bell; the log says so within the generous bound.
    {
        QProcess p;
        startProgram(p, dir.path(), data, dir.path() + "/first.raw", dir.path() + "/ready1",
                     "2026-01-05 08:00:00");
        ASSERT_TRUE(p.waitForStarted(120000));
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 120000 && p.state() == QProcess::Running &&
               loggedOutcomes(database, id).isEmpty())
            QThread::msleep(100);
        ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
        stopProgram(p);
        EXPECT_EQ(loggedOutcomes(database, id), QStringList({"sounded"}));
        EXPECT_GT(capturePeak(testsupport::readFile(dir.path() + "/first.raw")), 8000)
            << "the first run did not ring: the second run's silence would prove nothing";
    }

    // The second run starts inside the window and runs four seconds of its clock past its
    // start on screen, as the capture shows.
    const QString capture = dir.path() + "/second.raw";
    const QString ready = dir.path() + "/ready2";
    QProcess p;
    startProgram(p, dir.path(), data, capture, ready, "2026-01-05 08:00:30");
    ASSERT_TRUE(p.waitForStarted(120000));
    CaptureTimes times(capture);
    std::optional<std::pair<qint64, qint64>> readyAt;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 120000 && p.state() == QProcess::Running) {
        times.poll();
        if (!readyAt)
            readyAt = readyLine(ready);
        if (readyAt && times.covers(readyAt->first + 4000LL * 1000 * 1000))
            break;
        QThread::msleep(10);
    }
    ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
    ASSERT_TRUE(readyAt) << "the program never reported its window on screen";
    ASSERT_TRUE(times.covers(readyAt->first + 4000LL * 1000 * 1000));
    stopProgram(p);
    EXPECT_LT(capturePeak(testsupport::readFile(capture)), 50) << "the bell rang again";
    EXPECT_EQ(loggedOutcomes(database, id), QStringList({"sounded"}));
    EXPECT_TRUE(testsupport::readFile(data + "/dialogs.log").isEmpty())
        << testsupport::readFile(data + "/dialogs.log").toStdString();
}

// Music of a directory plays in its window; the program is stopped and started again inside
// the window: the second run plays the music again, and logs it as a second launch.
TEST(EndToEnd, ARestartInsideAMusicBlocksWindowResumesTheMusic)
{
    QTemporaryDir dir;
    const QString data = dir.path() + "/data";
    QDir().mkpath(data);
    QDir().mkpath(dir.path() + "/run");
    QDir().mkpath(dir.path() + "/music");
    QFile::setPermissions(dir.path() + "/run",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const char *name : {"a.wav", "b.wav"})
        ASSERT_TRUE(testsupport::run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16",
                                             dir.path() + "/music/" + name, "synth", "30", "sine",
                                             "440", "vol", "0.5"}));
    int id = 0;
    {
        TDM tdm(data);
        ASSERT_TRUE(tdm.DataModuleCreate()) << tdm.lastError().toStdString();
        tdm.addTimetable(QStringLiteral("作息时间"));
        tdm.getgriddata(QStringLiteral("作息时间"));
        EntryRecord music = entry("课间音乐", "08:00:02", "08:10:00",
                                  QStringLiteral("目录") + dir.path() + "/music", 0, "全天侯");
        music.playmodel = QStringLiteral("顺序播放");
        ASSERT_TRUE(tdm.appendEntry(music));
        id = music.id;
    }
    ASSERT_GT(id, 0);
    const QString database = data + "/draft.dat";

    // Each run: started at `clock`, watched until its log has `rows` rows of the entry and the
    // capture covers four seconds past its window on screen; the capture's loudest sample.
    auto run = [&](const QString &name, const QString &clock, int rows) {
        const QString capture = dir.path() + "/" + name + ".raw";
        const QString ready = dir.path() + "/" + name + ".ready";
        QProcess p;
        startProgram(p, dir.path(), data, capture, ready, clock);
        EXPECT_TRUE(p.waitForStarted(120000));
        CaptureTimes times(capture);
        std::optional<std::pair<qint64, qint64>> readyAt;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 120000 && p.state() == QProcess::Running) {
            times.poll();
            if (!readyAt)
                readyAt = readyLine(ready);
            if (readyAt && times.covers(readyAt->first + 4000LL * 1000 * 1000) &&
                loggedOutcomes(database, id).size() >= rows)
                break;
            QThread::msleep(20);
        }
        EXPECT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
        EXPECT_TRUE(readyAt) << "the program never reported its window on screen";
        stopProgram(p);
        return capturePeak(testsupport::readFile(capture));
    };
    EXPECT_GT(run("first", "2026-01-05 08:00:00", 1), 8000) << "the music did not play";
    EXPECT_EQ(loggedOutcomes(database, id), QStringList({"sounded"}));
    EXPECT_GT(run("second", "2026-01-05 08:01:00", 2), 8000) << "the music did not resume";
    EXPECT_EQ(loggedOutcomes(database, id), QStringList({"sounded", "sounded"}));
    EXPECT_TRUE(testsupport::readFile(data + "/dialogs.log").isEmpty())
        << testsupport::readFile(data + "/dialogs.log").toStdString();
}

namespace
{
// Sign changes of the left channel in one block: twice the pitch of a pure tone per 100 ms
// (440 Hz gives 88, 660 Hz 132, 1000 Hz 200); -1 when the capture lacks the block.
int blockCrossings(const QByteArray &raw, qint64 firstFrame)
{
    if (firstFrame < 0 || (firstFrame + kBlock) * kFrameBytes > raw.size())
        return -1;
    const auto *s = reinterpret_cast<const int16_t *>(raw.constData());
    int crossings = 0;
    for (qint64 i = firstFrame + 1; i < firstFrame + kBlock; ++i)
        crossings += (s[i * kChannels] >= 0) != (s[(i - 1) * kChannels] >= 0);
    return crossings;
}

// What a block holds: 'b' the bell (440 Hz), 'c' the all-clear (660 Hz), 'a' the alarm
// (1000 Hz), '.' silence, '?' anything else (a start or an end inside the block).
char blockSound(const QByteArray &raw, qint64 firstFrame)
{
    const int peak = blockPeak(raw, firstFrame);
    if (peak < 0)
        return '?';
    if (peak < 50)
        return '.';
    // A tone the whole block long: loud in each of its quarters.
    const auto *s = reinterpret_cast<const int16_t *>(raw.constData());
    for (int q = 0; q < 4; ++q) {
        int quarter = 0;
        for (qint64 i = firstFrame + q * kBlock / 4; i < firstFrame + (q + 1) * kBlock / 4; ++i)
            quarter = std::max(quarter, std::abs(int(s[i * kChannels])));
        if (quarter < 8000)
            return '?';
    }
    const int c = blockCrossings(raw, firstFrame);
    if (std::abs(c - 88) <= 4)
        return 'b';
    if (std::abs(c - 132) <= 4)
        return 'c';
    if (std::abs(c - 200) <= 4)
        return 'a';
    return '?';
}
} // namespace

// An emergency started from the command line in the running program: the bell due meanwhile
// stays silent, the alarm repeats a minute after it began, the all-clear is heard, and the bell
// whose window is still open rings after it. Heard in SDL's disk capture. About 80 s long, for
// the one-minute repetition.
TEST(EndToEnd, DuringAnEmergencyOnlyItSoundsAndTheBellsResumeAfterTheAllClear)
{
    QTemporaryDir dir;
    const QString data = dir.path() + "/data";
    const QString runtime = dir.path() + "/run";
    QDir().mkpath(data);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const auto sine = [&](const QString &name, int seconds, int hz) {
        const QString path = dir.path() + "/" + name;
        EXPECT_TRUE(testsupport::run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", path,
                                             "synth", QString::number(seconds), "sine",
                                             QString::number(hz), "vol", "0.5"}));
        return path;
    };
    const QString bell = sine("bell.wav", 30, 440);
    const QString alarm = sine("alarm.wav", 1, 1000);
    const QString clear = sine("clear.wav", 1, 660);
    {
        TDM tdm(data);
        ASSERT_TRUE(tdm.DataModuleCreate()) << tdm.lastError().toStdString();
        tdm.addTimetable(QStringLiteral("作息时间"));
        tdm.getgriddata(QStringLiteral("作息时间"));
        // Due during the emergency, and over before its end.
        EntryRecord recess = entry("课间", at(5), at(8), bell, 0, "全天侯");
        ASSERT_TRUE(tdm.appendEntry(recess));
        // Due during the emergency, its window still open after the all-clear.
        EntryRecord lesson = entry("上课", at(20), at(100), bell, 0, "全天侯");
        ASSERT_TRUE(tdm.appendEntry(lesson));
        EmergencyPreset preset;
        preset.name = QStringLiteral("测试警报");
        preset.soundFile = alarm;
        preset.repeatMinutes = 1;
        preset.clearFile = clear;
        EmergencyLog::savePreset(tdm.Conn1(), preset);
        ASSERT_GT(preset.id, 0);
    }

    const QString capture = dir.path() + "/out.raw";
    const QString ready = dir.path() + "/ready";
    const QProcessEnvironment env = programEnvironment(runtime, capture, ready);
    QProcess p;
    p.setProcessEnvironment(env);
    const QDateTime clockStart(QDate(2026, 1, 5), QTime(8, 0, 0));
    p.start(TOLVANE_BINARY, {"--data-dir", data, "--clock", "2026-01-05 08:00:00"});
    ASSERT_TRUE(p.waitForStarted(120000));

    const int lead = kLeadSeconds * 10;
    const int startAt = lead + 10;          // the emergency is asked for at 08:00:07
    const int clearAt = startAt + 600 + 40; // the all-clear, 64 s later
    const int endBlock = clearAt + 100;
    CaptureTimes times(capture);
    std::optional<std::pair<qint64, qint64>> readyAt;
    const auto blockNs = [&](int block) {
        return readyAt->first +
               (clockStart.toMSecsSinceEpoch() + block * 100 - readyAt->second) * 1000000;
    };
    // The command-line clients, run while the capture is watched.
    QProcess clients[2];
    const QStringList clientArgs[2] = {{"--emergency", "测试警报"}, {"--all-clear"}};
    const int clientAt[2] = {startAt, clearAt};
    bool started[2] = {false, false};
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 240000 && p.state() == QProcess::Running) {
        times.poll();
        if (!readyAt)
            readyAt = readyLine(ready);
        if (readyAt && times.covers(blockNs(endBlock + 1)))
            break;
        for (int i = 0; i < 2; ++i) {
            if (readyAt && !started[i] && monoNs() >= blockNs(clientAt[i])) {
                started[i] = true;
                clients[i].setProcessEnvironment(env);
                clients[i].start(TOLVANE_BINARY, clientArgs[i]);
            }
        }
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    int clientExit[2] = {-1, -1};
    for (int i = 0; i < 2; ++i)
        if (clients[i].waitForFinished(30000) || clients[i].state() == QProcess::NotRunning)
            clientExit[i] =
                clients[i].exitStatus() == QProcess::NormalExit ? clients[i].exitCode() : -1;
    ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
    ASSERT_TRUE(readyAt) << "the program never reported its window on screen";
    ASSERT_TRUE(times.covers(blockNs(endBlock + 1))) << "the capture did not get far enough";
    p.terminate();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    EXPECT_EQ(clientExit[0], 0) << "--emergency: "
                                << clients[0].readAllStandardError().toStdString();
    EXPECT_EQ(clientExit[1], 0) << "--all-clear: "
                                << clients[1].readAllStandardError().toStdString();
    EXPECT_TRUE(testsupport::readFile(data + "/dialogs.log").isEmpty())
        << testsupport::readFile(data + "/dialogs.log").toStdString();

    const QByteArray raw = testsupport::readFile(capture);
    std::string heard;
    for (int k = 0; k < endBlock; ++k)
        heard += blockSound(raw, times.frameAt(blockNs(k)));
    const auto first = [&](char sound, int from) {
        const size_t at = heard.find(sound, size_t(std::max(0, from)));
        return at == std::string::npos ? -1 : int(at);
    };
    SCOPED_TRACE("heard from 08:00:06 on: " + heard.substr(size_t(lead)));
    // Silence before the emergency.
    EXPECT_EQ(heard.substr(size_t(lead), size_t(startAt - lead)).find_first_not_of(".?"),
              std::string::npos);
    // The alarm begins within the client's start-up time, lasts about a second, and comes back
    // one minute after it began; nothing else sounds in between.
    const int alarm1 = first('a', startAt);
    ASSERT_GE(alarm1, 0) << "the alarm was not heard";
    EXPECT_LE(alarm1, startAt + 50);
    const int alarm2 = first('a', alarm1 + 20);
    ASSERT_GE(alarm2, 0) << "the alarm did not repeat";
    EXPECT_NEAR(alarm2 - alarm1, 600, 6);
    EXPECT_EQ(
        heard.substr(size_t(alarm1 + 15), size_t(alarm2 - alarm1 - 20)).find_first_not_of('.'),
        std::string::npos)
        << "only silence between the soundings: the bells due meanwhile stayed silent";
    // The all-clear, then the bell whose window is still open; the bell never before it.
    const int cleared = first('c', alarm2);
    ASSERT_GE(cleared, 0) << "the all-clear was not heard";
    EXPECT_GE(cleared, clearAt);
    EXPECT_LE(cleared, clearAt + 50);
    EXPECT_EQ(first('b', 0), first('b', cleared)) << "a bell rang during the emergency";
    const int rang = first('b', cleared);
    ASSERT_GE(rang, 0) << "the open bell did not ring after the all-clear";
    EXPECT_GE(rang, cleared + 8) << "the bell waits for the all-clear's end";
    EXPECT_LE(rang, cleared + 35);
}
