#include "platform/clock.h"

#include <QRegularExpression>

QString Clock::timeText() const
{
    return now().toString(QStringLiteral("hh:mm:ss"));
}

QString Clock::dateText() const
{
    return now().toString(QStringLiteral("yyyy-MM-dd"));
}

int msToNextSecond(const QDateTime &now)
{
    return 1000 - now.time().msec() + kWakeLeadMs;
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
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}
