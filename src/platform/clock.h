#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <functional>

// Every piece of code reads the time through a Clock, so that rehearsals and tests can run
// the program at any time of day.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    // The current local time as "hh:nn:ss", the form every schedule comparison uses.
    QString timeText() const;
    // `t` as "hh:nn:ss", as QTime::toString("hh:mm:ss") gives it without parsing the format
    // (the tick asks ten times a second).
    static QString timeText(const QTime &t);
    // The current local date as "yyyy-mm-dd".
    QString dateText() const;
};

class SystemClock : public Clock
{
public:
    QDateTime now() const override;
};

// Starts at a given local time and runs on at real speed from there.
class RehearsalClock : public Clock
{
public:
    explicit RehearsalClock(const QDateTime &start);
    QDateTime now() const override;
    QDateTime start() const { return m_start; }

private:
    QDateTime m_start;
    QElapsedTimer m_elapsed;
};

// Stands still until a test moves it.
class ManualClock : public Clock
{
public:
    explicit ManualClock(const QDateTime &start = QDateTime(QDate(2026, 1, 5), QTime(8, 0, 0)));
    QDateTime now() const override { return m_now; }
    void set(const QDateTime &t) { m_now = t; }
    void advanceMs(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
    QDateTime m_now;
};

// Timers that run once a second wake kWakeLeadMs after the clock's whole second, as the tick
// does on its tenths: they then share the tick's wake-up instead of waking the program apart.
constexpr int kWakeLeadMs = 2;
// Milliseconds from `now` to kWakeLeadMs after the clock's next whole second.
int msToNextSecond(const QDateTime &now);

// Makes `timer` run `work` just after each of `clock`'s seconds once startOnNextSecond has
// started it: a single shot re-armed after every run, so that a late run cannot shift the
// rhythm for good. `context` owns the connection.
void runEachSecond(QTimer &timer, const Clock &clock, QObject *context, std::function<void()> work);
void startOnNextSecond(QTimer &timer, const Clock &clock);

// Parses the --clock argument "yyyy-mm-dd hh:nn:ss" as a local time; invalid on any other form.
QDateTime parseClockArgument(const QString &text);
