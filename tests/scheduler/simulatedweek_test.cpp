// A week of the scheduler on a manual clock: two timetables of every kind of entry, weekday
// sets and weather conditions, a pause, a weather switch, a no-broadcast date, a timetable
// switch and back, and music started by hand. The program's timers are fired by a small event
// loop in the order their deadlines come due; what the scheduler launched is compared with
// launches worked out here from the timetable alone.
//
// Launches are seen through the launch itself: a state mark that becomes "√" (or "×" for a
// weather skip) while playmp3Timer runs. Each launch must also leave its trace in the fakes: the
// file it opens in the audio library, the sentence the speech engine starts, or the station
// flag. A launch that did not mark its row would still show up there as an unexplained trace.
//
// Time: playmp3 ticks every 100 ms in the seconds around every window's start and end, around
// midnight and around the user's actions, and once per second (at the whole second) elsewhere;
// every second of the week gets at least one tick. Timer2 runs from the start, Cycle_timer and
// Timer5 from the moment they are enabled; chk_login every 60 s from the start. Timers due at
// the same moment fire in the order they were armed (the one-second timers before the tick).
#include "schedulerrig.h"

#include <QElapsedTimer>
#include <algorithm>
#include <array>
#include <condition_variable>
#include <ctime>
#include <iostream>
#include <limits>
#include <mutex>
#include <random>
#include <tuple>

namespace
{

constexpr qint64 kSec = 1000;
constexpr qint64 kDay = 86400 * kSec;
constexpr qint64 kNever = std::numeric_limits<qint64>::max();
// Day 0 of the simulation is Sunday 2026-01-04; the week runs to day 8 (Monday 2026-01-12).
const QDate kDay0(2026, 1, 4);

constexpr int hms(int h, int m, int s)
{
    return h * 3600 + m * 60 + s;
}
constexpr qint64 moment(int day, int h, int m, int s, int ms = 0)
{
    return day * kDay + hms(h, m, s) * kSec + ms;
}
int secondOfDay(qint64 t)
{
    return int((t % kDay) / kSec);
}
int dayOf(qint64 t)
{
    return int(t / kDay);
}
qint64 ceilTo100(qint64 t)
{
    return (t + 99) / 100 * 100;
}
QString describe(qint64 t)
{
    return QDateTime(kDay0.addDays(dayOf(t)), QTime::fromMSecsSinceStartOfDay(int(t % kDay)))
        .toString(QStringLiteral("ddd yyyy-MM-dd hh:mm:ss.zzz"));
}

enum class Kind { Once, Loop, DirSequential, DirRandom, ListSequential, ListRandom, Text, Station };

// One timetable entry as this test knows it.
struct Row {
    QString timetable;
    int start = 0; // seconds of the day
    int end = 0;
    QString days; // "1".."7", Monday 1
    QString weather;
    Kind kind = Kind::Once;
    double trackSeconds = 10; // single files
    int readSeconds = 0;      // text files: how long the reading lasts
    int id = 0;               // the store's id, once saved
    QString sentence;         // text files: what is spoken
    QStringList firstOpens;   // files the launch may open
};

struct Launch {
    qint64 tick = 0;
    int id = 0;
    bool launched = true; // false: marked "×"
    bool operator<(const Launch &o) const
    {
        return std::tie(tick, id, launched) < std::tie(o.tick, o.id, o.launched);
    }
    bool operator==(const Launch &o) const
    {
        return tick == o.tick && id == o.id && launched == o.launched;
    }
};

// Holds every sentence the speech engine starts until the test ends it, so that a reading
// lasts in simulated time.
class SpeechGate
{
public:
    void enter(const QString &text)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_texts << text;
        const int mine = m_entered++;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open || m_released > mine; });
    }
    bool waitEntered(int count, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_entered >= count; });
    }
    void releaseAll()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = m_entered;
        m_changed.notify_all();
    }
    void openForGood()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    int entered()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entered;
    }
    QString text(int i)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts.value(i);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QStringList m_texts;
    int m_entered = 0;
    int m_released = 0;
    bool m_open = false;
};

const QString kRegular = QStringLiteral("常规作息");
const QString kExam = QStringLiteral("考试作息");

// The user's actions and the dates of the week.
const qint64 kStart = moment(0, 23, 59, 36, 970); // the program starts on Sunday evening
const qint64 kFinish = moment(8, 0, 1, 0);
const qint64 kPause = moment(2, 9, 0, 0, 30); // Tuesday
const qint64 kResume = moment(2, 11, 30, 0, 30);
const qint64 kToExam = moment(3, 12, 0, 10, 30); // Wednesday
const qint64 kBackToRegular = moment(3, 12, 20, 0, 30);
// Paused again over Thursday's rollover, which then marks nothing.
const qint64 kNightPause = moment(3, 23, 58, 0, 30);
const qint64 kNightResume = moment(4, 0, 0, 45, 30);
const qint64 kRain = moment(4, 12, 0, 0, 30); // Thursday
const int kNoMusicDay = 5;                    // Friday 2026-01-09, holiday row with mp3 true
const int kMusicHolidayDay = 6;               // Saturday 2026-01-10, holiday row with mp3 false

// The launches and skips the rules give for the week, worked out per day plan build from the
// rows' windows, weekdays and weather, the running intervals and the passed-row markings.
class Oracle
{
public:
    Oracle(const QList<Row> &rows, qint64 manualAt) : m_rows(rows), m_manualAt(manualAt)
    {
        for (qint64 t = kStart + 60 * kSec; t < kFinish; t += 60 * kSec) {
            if (dayOf(t) != dayOf(t - 60 * kSec))
                m_rollovers.push_back(t);
        }
        for (const QString &name : {kRegular, kExam}) {
            std::vector<char> &open = name == kExam ? m_examOpen : m_regularOpen;
            open.assign(86400, 0);
            for (const Row &r : rows) {
                if (r.timetable == name) {
                    for (int s = r.start + 1; s < r.end; ++s)
                        open[s] = 1;
                }
            }
        }
        compute();
    }

    const std::vector<Launch> &expected() const { return m_expected; }
    const std::vector<qint64> &rollovers() const { return m_rollovers; }

    QString timetableAt(qint64 t) const
    {
        return (t >= kToExam && t < kBackToRegular) ? kExam : kRegular;
    }
    bool noMusic(qint64 t) const
    {
        return t >= rolloverOf(kNoMusicDay) && t < rolloverOf(kNoMusicDay + 1);
    }
    static bool paused(qint64 t)
    {
        return (t >= kPause && t < kResume) || (t >= kNightPause && t < kNightResume);
    }
    bool running(qint64 t) const { return !paused(t) && !noMusic(t); }
    bool sunny(qint64 t) const { return t < kRain; }
    bool windowOpen(qint64 t) const
    {
        const std::vector<char> &open = timetableAt(t) == kExam ? m_examOpen : m_regularOpen;
        return open[size_t(secondOfDay(t))] != 0;
    }
    // Music started by hand stays the user's until the next automatic launch.
    bool manual(qint64 t) const { return t >= m_manualAt && t < m_manualEnd; }

private:
    qint64 rolloverOf(int day) const
    {
        for (qint64 r : m_rollovers) {
            if (dayOf(r) == day)
                return r;
        }
        return kFinish;
    }

    static bool excluded(const QString &weather, bool sunnyMode)
    {
        return weather == (sunnyMode ? QStringLiteral("仅雨天") : QStringLiteral("仅晴天"));
    }

    // Pieces of [from, to) during which the bell system runs on a broadcast day.
    std::vector<std::pair<qint64, qint64>> runningPieces(qint64 from, qint64 to) const
    {
        std::vector<std::pair<qint64, qint64>> pieces{{from, to}};
        const std::pair<qint64, qint64> stops[] = {
            {kPause, kResume},
            {kNightPause, kNightResume},
            {rolloverOf(kNoMusicDay), rolloverOf(kNoMusicDay + 1)}};
        for (const auto &stop : stops) {
            std::vector<std::pair<qint64, qint64>> next;
            for (const auto &p : pieces) {
                if (p.first < std::min(p.second, stop.first))
                    next.push_back({p.first, std::min(p.second, stop.first)});
                if (std::max(p.first, stop.second) < p.second)
                    next.push_back({std::max(p.first, stop.second), p.second});
            }
            pieces = next;
        }
        std::sort(pieces.begin(), pieces.end());
        return pieces;
    }

    void compute()
    {
        // Day plan builds: the start, every rollover and both timetable switches. Each is
        // followed by the marking of passed rows, as is the resume.
        std::vector<std::pair<qint64, QString>> builds{{kStart, kRegular}};
        for (qint64 r : m_rollovers)
            builds.push_back({r, timetableAt(r)});
        builds.push_back({kToExam, kExam});
        builds.push_back({kBackToRegular, kRegular});
        std::sort(builds.begin(), builds.end());
        std::vector<qint64> markings;
        for (const auto &b : builds)
            markings.push_back(b.first);
        markings.push_back(kResume);
        markings.push_back(kNightResume);
        std::sort(markings.begin(), markings.end());

        for (size_t i = 0; i < builds.size(); ++i) {
            const qint64 from = builds[i].first;
            const qint64 to = i + 1 < builds.size() ? builds[i + 1].first : kFinish;
            for (const Row &row : m_rows) {
                if (row.timetable == builds[i].second)
                    decide(row, from, to, markings);
            }
        }
        std::sort(m_expected.begin(), m_expected.end());
        m_manualEnd = kFinish;
        for (const Launch &l : m_expected) {
            if (l.launched && l.tick > m_manualAt) {
                m_manualEnd = l.tick;
                break;
            }
        }
    }

    // The first tick of the build [from, to) at which the row is due, if any.
    void decide(const Row &row, qint64 from, qint64 to, const std::vector<qint64> &markings)
    {
        // Marked as passed: at a marking made while running whose time is past the row's end.
        // At a rollover the no-broadcast flag is still the previous day's.
        qint64 inert = to;
        for (qint64 c : markings) {
            if (c < from || c >= to)
                continue;
            const bool effective = !paused(c) && !noMusic(c - 1);
            if (effective && secondOfDay(c) > row.end) {
                inert = c;
                break;
            }
        }
        for (int day = dayOf(from); day <= dayOf(to - 1); ++day) {
            if (!row.days.contains(QString::number(kDay0.addDays(day).dayOfWeek())))
                continue;
            const qint64 open = std::max(from, day * kDay + (row.start + 1) * kSec);
            const qint64 close = std::min(to, day * kDay + row.end * kSec);
            if (open >= close)
                continue;
            for (const auto &piece : runningPieces(open, close)) {
                const qint64 tick = ceilTo100(piece.first);
                if (tick >= piece.second)
                    continue;
                if (inert < tick)
                    return;
                m_expected.push_back({tick, row.id, !excluded(row.weather, sunny(tick))});
                return;
            }
        }
    }

    QList<Row> m_rows;
    qint64 m_manualAt;
    qint64 m_manualEnd = kFinish;
    std::vector<qint64> m_rollovers;
    std::vector<char> m_regularOpen;
    std::vector<char> m_examOpen;
    std::vector<Launch> m_expected;
};

class SimulatedWeek : public SchedulerRig
{
protected:
    void SetUp() override
    {
        // The week's arithmetic takes every day as 86,400 s: a zone without clock changes.
        m_oldTz = qgetenv("TZ");
        m_hadTz = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", "Asia/Shanghai");
        tzset();
        SchedulerRig::SetUp();
        voice.setSpeakHook([this](const QString &text) { gate.enter(text); });
        // Random runs drawn from a fixed seed, so that a failing week can be run again.
        sequencer.setRandomSource(
            [this](int n) { return std::uniform_int_distribution<int>(0, n - 1)(generator); });
        clock.set(clockAt(kStart));
        makeTimetables();
        makeMusicList();
        raw(QStringLiteral("insert into holiday (date, mp3) values (?, ?)"),
            {kDay0.addDays(kNoMusicDay), -1});
        raw(QStringLiteral("insert into holiday (date, mp3) values (?, ?)"),
            {kDay0.addDays(kMusicHolidayDay), 0});
    }

    void TearDown() override
    {
        gate.openForGood();
        reader.waitUntilIdle(std::chrono::seconds(5));
        voice.setSpeakHook({});
        SchedulerRig::TearDown();
        if (m_hadTz)
            qputenv("TZ", m_oldTz);
        else
            qunsetenv("TZ");
        tzset();
    }

    static QDateTime clockAt(qint64 t)
    {
        return QDateTime(kDay0.addDays(dayOf(t)), QTime::fromMSecsSinceStartOfDay(int(t % kDay)));
    }

    void add(Row row)
    {
        const int n = int(rows.size()) + 1;
        QString source;
        switch (row.kind) {
        case Kind::Once:
        case Kind::Loop:
            source = track(QStringLiteral("bells/r%1.mp3").arg(n), row.trackSeconds);
            row.firstOpens = {source};
            break;
        case Kind::DirSequential:
        case Kind::DirRandom: {
            const QString d = QStringLiteral("dirs/r%1/").arg(n);
            const QString a = track(d + QStringLiteral("a.mp3"), 5);
            const QString b = track(d + QStringLiteral("b.mp3"), 8);
            track(d + QStringLiteral("c.mp3"), 3);
            source = QStringLiteral("目录") + dir.filePath(d.chopped(1));
            // A random run never starts with the last of two or more files.
            row.firstOpens = row.kind == Kind::DirSequential ? QStringList{a} : QStringList{a, b};
            break;
        }
        case Kind::ListSequential:
        case Kind::ListRandom:
            source = QStringLiteral("播放列表框音乐");
            break;
        case Kind::Text:
            row.sentence = QStringLiteral("第%1条通知。").arg(n);
            source = QStringLiteral("文件") +
                     touch(QStringLiteral("texts/r%1.txt").arg(n), row.sentence.toUtf8());
            break;
        case Kind::Station:
            source = QStringLiteral("电台http://radio.example/%1").arg(n);
            break;
        }
        EntryRecord e;
        e.name = QStringLiteral("条目%1").arg(n);
        e.playtime = QTime::fromMSecsSinceStartOfDay(row.start * 1000).toString("hh:mm:ss");
        e.endtime = QTime::fromMSecsSinceStartOfDay(row.end * 1000).toString("hh:mm:ss");
        e.filepath = source;
        for (int d = 0; d < 7; ++d)
            e.weekdays[d] = row.days.contains(QChar(u'1' + d));
        e.playmodel = (row.kind == Kind::Once || row.kind == Kind::Loop || row.kind == Kind::Text ||
                       row.kind == Kind::Station)
                          ? QStringLiteral("单曲播放")
                      : (row.kind == Kind::DirSequential || row.kind == Kind::ListSequential)
                          ? QStringLiteral("顺序播放")
                          : QStringLiteral("随机播放");
        e.dumpplay = row.kind == Kind::Loop;
        e.weather = row.weather.isNull() ? QVariant() : QVariant(row.weather);
        e.scheduling = row.timetable;
        ASSERT_TRUE(tdm.appendEntry(e)) << dialogs.texts().join(' ').toStdString();
        row.id = e.id;
        rows.append(row);
    }

    void makeMusicList()
    {
        QList<MusicList::Row> items;
        const double lengths[] = {4, 7, 9};
        for (int i = 0; i < 3; ++i) {
            const QString path = track(QStringLiteral("list/m%1.mp3").arg(i + 1), lengths[i]);
            items.append({QStringLiteral("m%1.mp3").arg(i + 1), path, i + 1});
            listPaths << path;
        }
        sequencer.musicList().setRows(items);
        for (Row &r : rows) {
            if (r.kind == Kind::ListSequential)
                r.firstOpens = {listPaths[0]};
            else if (r.kind == Kind::ListRandom)
                r.firstOpens = {listPaths[0], listPaths[1]};
        }
    }

    void makeTimetables()
    {
        tdm.addTimetable(kRegular);
        tdm.addTimetable(kExam);
        const QString all = QStringLiteral("1234567");
        const QString anyWeather = QStringLiteral("全天侯");
        auto row = [](const QString &tt, int start, int end, const QString &days,
                      const QString &weather, Kind kind) {
            Row r;
            r.timetable = tt;
            r.start = start;
            r.end = end;
            r.days = days;
            r.weather = weather;
            r.kind = kind;
            return r;
        };
        // Rows placed where the rules meet: midnight and the rollover, the pause, the
        // timetable switch, the weather switch, equal starts, nested and empty windows.
        QList<Row> placed{
            // Opens just after midnight: held back by the previous day's mark until the rollover.
            row(kRegular, hms(0, 0, 0), hms(0, 0, 50), all, anyWeather, Kind::Once),
            // Over before the rollover: only a rollover that marked nothing lets it ring.
            row(kRegular, hms(0, 0, 5), hms(0, 0, 20), QStringLiteral("1347"), anyWeather,
                Kind::Once),
            row(kRegular, hms(23, 59, 30), hms(23, 59, 59), all, anyWeather, Kind::Station),
            // Open when the bell system is paused on Tuesday: plays on through the pause.
            row(kRegular, hms(8, 59, 0), hms(9, 3, 0), all, anyWeather, Kind::Once),
            // Open when it is resumed: launched late.
            row(kRegular, hms(11, 29, 0), hms(11, 33, 0), all, QString(), Kind::DirSequential),
            // Wednesday only; open across the timetable switch and back.
            row(kRegular, hms(11, 58, 0), hms(12, 30, 0), QStringLiteral("3"), anyWeather,
                Kind::ListRandom),
            // Around the switch to rain on Thursday.
            row(kRegular, hms(11, 59, 0), hms(12, 1, 0), all, QStringLiteral("仅雨天"), Kind::Once),
            row(kRegular, hms(12, 0, 0), hms(12, 2, 0), all, QStringLiteral("仅晴天"), Kind::Loop),
            row(kRegular, hms(11, 59, 30), hms(12, 3, 0), all, QStringLiteral("仅晴天"),
                Kind::Text),
            // One second apart: no time lies strictly between.
            row(kRegular, hms(12, 0, 0), hms(12, 0, 1), all, anyWeather, Kind::Once),
            // Equal starts: both launched in one tick.
            row(kRegular, hms(13, 13, 0), hms(13, 14, 0), all, anyWeather, Kind::Once),
            row(kRegular, hms(13, 13, 0), hms(13, 15, 0), all, QStringLiteral(""), Kind::DirRandom),
            // Nested windows.
            row(kRegular, hms(14, 40, 0), hms(14, 50, 0), all, anyWeather, Kind::ListSequential),
            row(kRegular, hms(14, 42, 0), hms(14, 43, 0), QStringLiteral("67"), anyWeather,
                Kind::Station),
            // No weekday at all.
            row(kRegular, hms(15, 0, 0), hms(15, 5, 0), QString(""), anyWeather, Kind::Once),
            // Friday only, over before the rollover: Thursday's rollover came while paused,
            // the resume after it marks the row, so it does not ring on Friday night either.
            row(kRegular, hms(0, 0, 8), hms(0, 0, 18), QStringLiteral("5"), anyWeather, Kind::Once),
        };
        placed[0].trackSeconds = 20;
        placed[1].trackSeconds = 5;
        placed[3].trackSeconds = 900;
        placed[7].trackSeconds = 6;
        placed[8].readSeconds = 60; // the loop row comes due while it is being read
        for (const Row &r : placed)
            add(r);

        // Regular rows every seven minutes, kept clear of the rows above, cycling through the
        // kinds, weekday sets and weather conditions with different periods.
        const QString daySets[] = {all, "12345", "67", "135", "246",  "7",
                                   "1", "3456",  "2",  all,   "12356"};
        const QString weathers[] = {anyWeather, "仅晴天", "仅雨天", "", QString()};
        const Kind kinds[] = {Kind::Once,      Kind::Loop,           Kind::DirSequential,
                              Kind::DirRandom, Kind::ListSequential, Kind::ListRandom,
                              Kind::Text,      Kind::Station};
        int k = 0;
        for (int slot = hms(0, 3, 0); rows.size() < 200 && slot < hms(23, 50, 0); slot += 7 * 60) {
            const int start = slot + (k * 13) % 50;
            const Kind kind = kinds[k % 8];
            const int variant = (k / 8) % 3;
            int length = 0;
            Row r = row(kRegular, start, 0, daySets[(k * 3) % 11], weathers[k % 5], kind);
            auto pick = [variant](std::array<int, 3> values) { return values[size_t(variant)]; };
            switch (kind) {
            case Kind::Once:
                length = pick({2, 15, 120});
                r.trackSeconds = (k / 8) % 2 ? 400 : 10;
                break;
            case Kind::Loop:
                length = pick({30, 60, 200});
                r.trackSeconds = 6;
                break;
            case Kind::Text:
                // The longest reading outlasts its window and is ended by the tick's Stop.
                length = pick({30, 60, 120});
                r.readSeconds = pick({8, 20, length + 40});
                break;
            case Kind::Station:
                length = pick({10, 60, 180});
                break;
            default:
                length = pick({45, 90, 240});
                break;
            }
            r.end = start + length;
            const bool clash = std::any_of(placed.begin(), placed.end(), [&](const Row &s) {
                return r.start < s.end + 120 && s.start < r.end + 120;
            });
            if (clash)
                continue;
            add(r);
            ++k;
        }
        ASSERT_EQ(rows.size(), 200);

        // The other timetable, active on Wednesday from 12:00:10 to 12:20:00.
        QList<Row> exam{
            row(kExam, hms(12, 0, 0), hms(12, 5, 0), all, anyWeather, Kind::Once),
            row(kExam, hms(12, 6, 0), hms(12, 7, 0), all, anyWeather, Kind::Text),
            row(kExam, hms(12, 8, 0), hms(12, 9, 30), all, QStringLiteral("仅雨天"),
                Kind::DirSequential),
            row(kExam, hms(12, 10, 0), hms(12, 11, 0), QStringLiteral("3"), anyWeather,
                Kind::Station),
            row(kExam, hms(12, 12, 0), hms(12, 14, 0), QStringLiteral("12"), anyWeather,
                Kind::ListSequential),
            row(kExam, hms(12, 15, 0), hms(12, 16, 0), all, QStringLiteral("仅晴天"), Kind::Loop),
            row(kExam, hms(12, 19, 0), hms(12, 25, 0), all, anyWeather, Kind::DirRandom),
            row(kExam, hms(8, 0, 0), hms(8, 45, 0), all, anyWeather, Kind::Once),
        };
        exam[0].trackSeconds = 30;
        exam[1].readSeconds = 20;
        exam[5].trackSeconds = 6;
        for (const Row &r : exam)
            add(r);
    }

    const Row *rowById(int id) const
    {
        for (const Row &r : rows) {
            if (r.id == id)
                return &r;
        }
        return nullptr;
    }

    // The first second from `from` after which no regular window opens for two minutes.
    qint64 quietMomentAfter(qint64 from) const
    {
        for (qint64 t = from;; t += kSec) {
            const int s = secondOfDay(t);
            const bool busy = std::any_of(rows.begin(), rows.end(), [&](const Row &r) {
                return r.timetable == kRegular && r.start < s + 120 && s - 60 < r.end;
            });
            if (!busy)
                return t + 30;
        }
    }

    void fail(const QString &what)
    {
        if (failures.size() < 40)
            failures << what;
        ++failureCount;
    }

    SpeechGate gate;
    std::mt19937 generator{20260104};
    QList<Row> rows;
    QStringList listPaths;
    QStringList failures;
    int failureCount = 0;

private:
    QByteArray m_oldTz;
    bool m_hadTz = false;
};

TEST_F(SimulatedWeek, EveryEntryLaunchesOnceInItsWindowAndPlaybackEndsWithTheLastWindow)
{
    const qint64 manualAt = quietMomentAfter(moment(4, 16, 0, 0));
    const QString manualTrack = track(QStringLiteral("manual.mp3"), 7200);
    const Oracle oracle(rows, manualAt);

    // Seconds that get ten ticks: around every window edge, midnight and every action.
    std::vector<char> fine(size_t(kFinish / kSec) + 2, 0);
    auto markFine = [&](qint64 second) {
        if (second >= 0 && second < qint64(fine.size()))
            fine[size_t(second)] = 1;
    };
    for (int day = 0; day <= 8; ++day) {
        for (const Row &r : rows) {
            for (int s : {r.start, r.start + 1, r.start + 2, r.end - 1, r.end, r.end + 1})
                markFine(day * 86400 + s);
        }
        for (int s = -5; s <= 60; ++s)
            markFine(day * 86400 + s);
    }
    for (qint64 t : {kStart, kPause, kResume, kNightPause, kNightResume, kToExam, kBackToRegular,
                     kRain, manualAt}) {
        markFine(t / kSec);
        markFine(t / kSec + 1);
    }

    // What the scheduler does: marks written while the tick runs.
    std::vector<Launch> observed;
    bool inTick = false;
    qint64 now = kStart;
    DayPlan &plan = scheduler.dayPlan();
    QObject::connect(&plan, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex &from, const QModelIndex &to) {
                         if (!inTick || from.column() != DayPlan::Mark)
                             return;
                         for (int r = from.row() + 1; r <= to.row() + 1; ++r) {
                             const QString mark = plan.cell(r, DayPlan::Mark);
                             observed.push_back(
                                 {now, plan.cell(r, DayPlan::Id).toInt(), mark == DayPlan::kDone});
                         }
                     });

    // Program start on Sunday evening, sunny, running, timetable 0; unlocked at once.
    settings.writeOpendate(kDay0.toString(QStringLiteral("yyyy-MM-dd")));
    scheduler.startup(0, true, true);
    scheduler.chkhaveplayed(); // the main window is shown
    scheduler.unlock();
    ASSERT_FALSE(scheduler.modes().locked());
    ASSERT_EQ(plan.entryCount(), 200);

    qint64 manualHandle = 0;
    std::vector<std::pair<qint64, std::function<void()>>> actions{
        {kPause, [&] { scheduler.setBellSystemOn(false); }},
        {kResume, [&] { scheduler.setBellSystemOn(true); }},
        {kNightPause, [&] { scheduler.setBellSystemOn(false); }},
        {kNightResume, [&] { scheduler.setBellSystemOn(true); }},
        {kToExam,
         [&] {
             scheduler.Comb1().select(1);
             scheduler.Comb1Change();
         }},
        {kBackToRegular,
         [&] {
             scheduler.Comb1().select(0);
             scheduler.Comb1Change();
         }},
        {kRain, [&] { scheduler.setSunnyMode(false); }},
        {manualAt,
         [&] {
             playByHand(manualTrack);
             manualHandle = engine.currentStream();
         }},
    };
    std::sort(actions.begin(), actions.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    size_t nextAction = 0;

    // The reading in progress, held by the speech gate until its end or until it is stopped.
    // Once readings have overlapped, the worker threads no longer follow the script, and the
    // waits for them are cut short so that the faults are reported quickly.
    int readings = 0;
    qint64 readingEnds = kNever;
    bool readingsInStep = true;
    auto speechWait = [&] { return std::chrono::milliseconds(readingsInStep ? 5000 : 10); };
    auto endReading = [&] {
        gate.releaseAll();
        if (!reader.waitUntilIdle(speechWait()))
            fail(QStringLiteral("%1: a reading did not end when let go").arg(describe(now)));
        readingEnds = kNever;
    };

    qint64 nextTick = ceilTo100(kStart);
    qint64 nextRollover = kStart + 60 * kSec;
    qint64 nextTimer2 = kStart + kSec;
    qint64 cycleDue = kNever;
    qint64 timer5Due = kNever;
    qint64 advancedTo = kStart;
    int ticks = 0;
    int stopsChecked = 0; // ticks with no window open right after something was playing
    int manualChecked = 0;
    int silencedChecked = 0; // ticks that found music under a reading or station
    QElapsedTimer elapsed;
    elapsed.start();

    auto armed = [&](QTimer &timer, qint64 &due) {
        if (!timer.isActive())
            due = kNever;
        else if (due == kNever)
            due = now + kSec;
    };

    auto checkTick = [&](int logBefore, bool radioBefore, bool readingBefore, bool streamBefore,
                         size_t launchesBefore, int spokenBefore) {
        auto when = [&] { return describe(now); };
        const bool running = oracle.running(now);
        const QStringList &log = audio.log();
        QStringList opens;
        for (int i = logBefore; i < log.size(); ++i) {
            if (log[i].startsWith(QLatin1String("open ")) &&
                !log[i].endsWith(QLatin1String(" failed")))
                opens << log[i].mid(5);
        }
        if (!running) {
            if (observed.size() != launchesBefore || log.size() != logBefore ||
                flags.RadioPlaying != radioBefore || flags.ReadingAloud != readingBefore)
                fail(when() +
                     QStringLiteral(": the tick acted while paused or on a no-broadcast day"));
            return;
        }
        int audioLaunches = 0;
        int textLaunches = 0;
        bool stationLaunched = false;
        for (size_t i = launchesBefore; i < observed.size(); ++i) {
            const Launch &l = observed[i];
            const Row *row = rowById(l.id);
            if (!row) {
                fail(when() + QStringLiteral(": unknown row id %1 marked").arg(l.id));
                continue;
            }
            const int s = secondOfDay(now);
            const int weekday = kDay0.addDays(dayOf(now)).dayOfWeek();
            if (!(s > row->start && s < row->end) || !row->days.contains(QString::number(weekday)))
                fail(when() +
                     QStringLiteral(": row %1 marked outside its window or weekday").arg(l.id));
            if (!l.launched)
                continue;
            if (row->kind == Kind::Text) {
                ++textLaunches;
                if (readingBefore || readingEnds != kNever) {
                    fail(when() + QStringLiteral(": a reading started over another one"));
                    readingsInStep = false;
                }
                readingEnds = now + row->readSeconds * kSec + 10;
                if (!gate.waitEntered(spokenBefore + textLaunches, speechWait()) ||
                    !gate.text(spokenBefore + textLaunches - 1).contains(row->sentence.chopped(1)))
                    fail(when() +
                         QStringLiteral(": row %1 launched but its text was not read").arg(l.id));
            } else if (row->kind == Kind::Station) {
                stationLaunched = true;
            } else {
                if (audioLaunches >= opens.size() ||
                    !row->firstOpens.contains(opens[audioLaunches]))
                    fail(when() +
                         QStringLiteral(": row %1 launched without opening %2 (opened: %3)")
                             .arg(l.id)
                             .arg(row->firstOpens.join(QLatin1String(" or ")))
                             .arg(opens.join(QLatin1String(", "))));
                ++audioLaunches;
            }
        }
        if (opens.size() != audioLaunches)
            fail(when() + QStringLiteral(": %1 files opened by %2 launches: %3")
                              .arg(opens.size())
                              .arg(audioLaunches)
                              .arg(opens.join(QLatin1String(", "))));
        if (stationLaunched ? !flags.RadioPlaying : (flags.RadioPlaying && !radioBefore))
            fail(when() + QStringLiteral(": station flag and station launches disagree"));
        readings += textLaunches;

        if (oracle.windowOpen(now)) {
            // Under an automatic reading or station, music started before is let go.
            if ((readingBefore || radioBefore) && audioLaunches == 0 && !oracle.manual(now)) {
                silencedChecked += streamBefore;
                if (audio.isPlaying(engine.currentStream()))
                    fail(when() + QStringLiteral(": %1 plays under a reading or station")
                                      .arg(audio.pathOf(engine.currentStream())));
            }
            return;
        }
        if (oracle.manual(now)) {
            ++manualChecked;
            if (!audio.isPlaying(manualHandle))
                fail(when() + QStringLiteral(": music started by hand was stopped"));
            return;
        }
        stopsChecked += streamBefore || radioBefore || readingBefore;
        const bool otherStreams =
            audio.openStreams() > (audio.isOpen(engine.currentStream()) ? 1 : 0);
        if (audio.isPlaying(engine.currentStream()) || otherStreams || flags.ReadingAloud ||
            flags.RadioPlaying)
            fail(when() +
                 QStringLiteral(": no window is open, yet playing %1, reading %2, station %3")
                     .arg(audio.isPlaying(engine.currentStream())
                              ? audio.pathOf(engine.currentStream())
                              : QStringLiteral("nothing"))
                     .arg(flags.ReadingAloud.load())
                     .arg(flags.RadioPlaying));
    };

    while (true) {
        // The next thing due, and among equal times the one armed first.
        enum Source { Action, ReadingEnd, Timer2, Cycle, Loop, Rollover, Tick };
        const std::pair<qint64, Source> due[] = {
            {nextAction < actions.size() ? actions[nextAction].first : kNever, Action},
            {readingEnds, ReadingEnd},
            {nextTimer2, Timer2},
            {cycleDue, Cycle},
            {timer5Due, Loop},
            {nextRollover, Rollover},
            {nextTick, Tick},
        };
        const auto next = *std::min_element(std::begin(due), std::end(due));
        if (next.first >= kFinish)
            break;
        if (failureCount > 1000) {
            fail(QStringLiteral("too many faults: the week was stopped at ") + describe(now));
            break;
        }
        now = next.first;
        clock.set(clockAt(now));
        audio.advance(double(now - advancedTo) / kSec);
        advancedTo = now;

        switch (next.second) {
        case Action:
            actions[nextAction++].second();
            break;
        case ReadingEnd:
            endReading();
            break;
        case Timer2:
            sequencer.Timer2Timer();
            nextTimer2 += kSec;
            break;
        case Cycle:
            engine.Cycle_timerTimer();
            cycleDue = now + kSec;
            break;
        case Loop:
            engine.Timer5Timer();
            timer5Due = now + kSec;
            break;
        case Rollover:
            scheduler.chk_loginTimer();
            nextRollover += 60 * kSec;
            break;
        case Tick: {
            const int logBefore = audio.log().size();
            const bool radioBefore = flags.RadioPlaying;
            const bool readingBefore = flags.ReadingAloud;
            const bool streamBefore = audio.isPlaying(engine.currentStream());
            const size_t launchesBefore = observed.size();
            const int spokenBefore = gate.entered();
            inTick = true;
            scheduler.playmp3Timer();
            inTick = false;
            ++ticks;
            checkTick(logBefore, radioBefore, readingBefore, streamBefore, launchesBefore,
                      spokenBefore);
            nextTick = now + 100;
            if (nextTick % kSec != 0 && !fine[size_t(nextTick / kSec)])
                nextTick = (nextTick / kSec + 1) * kSec;
            break;
        }
        }
        // A reading that was stopped ends with the sentence it is in.
        if (readingEnds != kNever && !flags.ReadingAloud)
            endReading();
        armed(engine.Cycle_timer, cycleDue);
        armed(engine.Timer5, timer5Due);
    }
    const qint64 runMs = elapsed.elapsed();

    EXPECT_TRUE(failures.isEmpty()) << failureCount << " faults, the first ones:\n"
                                    << failures.join('\n').toStdString();
    // The mode switches are acts without questions: no box at all.
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.texts().join('\n').toStdString();

    // Launches and skips, exactly as worked out from the timetable.
    std::vector<Launch> seen = observed;
    std::sort(seen.begin(), seen.end());
    const std::vector<Launch> &expected = oracle.expected();
    std::vector<Launch> missing, extra;
    std::set_difference(expected.begin(), expected.end(), seen.begin(), seen.end(),
                        std::back_inserter(missing));
    std::set_difference(seen.begin(), seen.end(), expected.begin(), expected.end(),
                        std::back_inserter(extra));
    auto list = [&](const std::vector<Launch> &launches) {
        QStringList out;
        for (size_t i = 0; i < launches.size() && i < 20; ++i) {
            const Row *r = rowById(launches[i].id);
            out << QStringLiteral("%1 row %2 (%3-%4 %5 \"%6\") %7")
                       .arg(describe(launches[i].tick))
                       .arg(launches[i].id)
                       .arg(QTime::fromMSecsSinceStartOfDay(r->start * 1000).toString())
                       .arg(QTime::fromMSecsSinceStartOfDay(r->end * 1000).toString())
                       .arg(r->timetable, r->weather)
                       .arg(launches[i].launched ? "launch" : "skip");
        }
        return out.join('\n').toStdString();
    };
    EXPECT_TRUE(missing.empty()) << missing.size() << " expected, not seen:\n" << list(missing);
    EXPECT_TRUE(extra.empty()) << extra.size() << " seen, not expected:\n" << list(extra);
    EXPECT_EQ(gate.entered(), readings) << "readings started without a launch";

    // The situations the week is built for, worked out by hand: the ticks at which the
    // placed rows (in the order they were added) were launched or skipped on one day.
    auto seenOn = [&](int row, int day, bool launched) {
        QList<qint64> out;
        for (const Launch &l : seen) {
            if (l.id == rows[row].id && dayOf(l.tick) == day && l.launched == launched)
                out << l.tick;
        }
        return out;
    };
    using Ticks = QList<qint64>;
    // Held back by the previous day's mark until the rollover, on Thursday until the resume;
    // none on the no-broadcast Friday.
    EXPECT_EQ(seenOn(0, 2, true), Ticks{moment(2, 0, 0, 37)});
    EXPECT_EQ(seenOn(0, 4, true), Ticks{moment(4, 0, 0, 45, 100)});
    EXPECT_EQ(seenOn(0, 5, true), Ticks{});
    EXPECT_EQ(seenOn(0, 6, true), Ticks{moment(6, 0, 0, 37)});
    // Marked at the start and by every rollover but Saturday's, which came with the
    // no-broadcast flag still set.
    EXPECT_EQ(seenOn(1, 1, true), Ticks{});
    EXPECT_EQ(seenOn(1, 7, true), Ticks{moment(7, 0, 0, 6)});
    EXPECT_EQ(seenOn(15, 5, true), Ticks{});
    // Pause and resume on Tuesday: plays before the pause, late after the resume.
    EXPECT_EQ(seenOn(3, 2, true), Ticks{moment(2, 8, 59, 1)});
    EXPECT_EQ(seenOn(4, 2, true), Ticks{moment(2, 11, 30, 0, 100)});
    // Open across the switch to the other timetable and back: once per build.
    EXPECT_EQ(seenOn(5, 3, true), (Ticks{moment(3, 11, 58, 1), moment(3, 12, 20, 0, 100)}));
    // Weather at the moment a row comes due; a skip is not revisited after the switch.
    EXPECT_EQ(seenOn(6, 4, false), Ticks{moment(4, 11, 59, 1)});
    EXPECT_EQ(seenOn(6, 4, true), Ticks{});
    EXPECT_EQ(seenOn(6, 6, true), Ticks{moment(6, 11, 59, 1)});
    EXPECT_EQ(seenOn(7, 4, false), Ticks{moment(4, 12, 0, 1)});
    EXPECT_EQ(seenOn(8, 4, true), Ticks{moment(4, 11, 59, 31)});
    // Equal starts launch in one tick; a one-second window never.
    EXPECT_EQ(seenOn(10, 1, true), Ticks{moment(1, 13, 13, 1)});
    EXPECT_EQ(seenOn(11, 1, true), Ticks{moment(1, 13, 13, 1)});
    for (int day = 0; day <= 8; ++day)
        EXPECT_EQ(seenOn(9, day, true), Ticks{}) << day;

    EXPECT_GT(stopsChecked, 0);
    EXPECT_GT(manualChecked, 0);
    EXPECT_GT(silencedChecked, 0);
    std::cout << "[ simulated week ] " << ticks << " ticks, " << seen.size()
              << " launches and skips, " << readings << " readings, " << audio.played().size()
              << " files played, " << stopsChecked << " ends of playback, " << manualChecked
              << " ticks under music played by hand, " << silencedChecked
              << " releases under a reading or station, " << runMs << " ms\n";
}

} // namespace
