// The time of day as the schedule compares it, "hh:mm:ss", made without Qt's format parser:
// it must give exactly what QTime::toString gives, for every second of the day.
#include "platform/clock.h"

#include <QTime>
#include <gtest/gtest.h>

TEST(ClockTimeText, EverySecondOfTheDayAsQtFormatsIt)
{
    const QString format = QStringLiteral("hh:mm:ss");
    for (int s = 0; s < 24 * 3600; ++s) {
        const QTime t = QTime(0, 0).addSecs(s).addMSecs(s % 1000);
        ASSERT_EQ(Clock::timeText(t), t.toString(format)) << s;
    }
    EXPECT_EQ(Clock::timeText(QTime()), QString());
    ManualClock clock(QDateTime(QDate(2026, 1, 5), QTime(7, 5, 9, 999)));
    EXPECT_EQ(clock.timeText(), QStringLiteral("07:05:09"));
}
