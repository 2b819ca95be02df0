/*
 * Turns a clock's time into fixed-width text, parses such text back, and paces timers that run
 * once a second. The text methods and timer helpers read the time through now(), which each
 * subclass supplies. runEachSecond() only makes the connection; startOnNextSecond() must be called
 * once to set the timer going, and each run then re-arms it.
 */
#include "platform/clock.h"

#include <QRegularExpression>

QString Clock::timeText() const
{
    return timeText(now().time());
}

QString Clock::timeText(const QTime &t)
{
    if (!t.isValid())
        return QString();
    const int parts[3] = {t.hour(), t.minute(), t.second()};
    QChar text[8];
    for (int i = 0; i < 3; ++i) {
        // For 09:05:07 the minutes (i = 1) put '0' and '5' at places 3 and 4 and the colon at 5.
        text[3 * i] = QChar(u'0' + parts[i] / 10);
        text[3 * i + 1] = QChar(u'0' + parts[i] % 10);
        if (i < 2)
            text[3 * i + 2] = QChar(u':');
    }
    return QString(text, 8);
}

QString Clock::dateText() const
{
    return now().toString(QStringLiteral("yyyy-MM-dd"));
}

int msToNextSecond(const QDateTime &now)
{
    // At .250 this is 1000 - 250 + 2 = 752 ms; on an exact second it is 1002, a full second on.
    return 1000 - now.time().msec() + kWakeLeadMs;
}

void runEachSecond(QTimer &timer, const Clock &clock, QObject *context, std::function<void()> work)
{
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    // The clock is captured by reference and must outlive the connection.
    QObject::connect(&timer, &QTimer::timeout, context, [&timer, &clock, work = std::move(work)] {
        work();
        startOnNextSecond(timer, clock);
    });
}

void startOnNextSecond(QTimer &timer, const Clock &clock)
{
    timer.start(msToNextSecond(clock.now()));
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

RehearsalClock::RehearsalClock(const QDateTime &start) : m_start(start)
{
    m_elapsed.start();
}

QDateTime RehearsalClock::now() const
{
    return m_start.addMSecs(m_elapsed.elapsed());
}

ManualClock::ManualClock(const QDateTime &start) : m_now(start) {}

QDateTime parseClockArgument(const QString &text)
{
    // Anchored as a whole: "$" alone would also accept a trailing line feed.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("([0-9]{4})-([0-9]{2})-([0-9]{2}) ([0-9]{2}):([0-9]{2}):([0-9]{2})")));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern lets 2026-02-30 and 25:00:00 through; they are turned down here.
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}
