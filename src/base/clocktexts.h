#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// What the main window's clock and status bar show for a moment in time.
namespace clocktexts
{

// "星期日" .. "星期六", Sunday first.
QString weekdayName(const QDate &date);
// Status bar panel 0 at start: "yyyy-mm-dd" + " " + weekday name.
QString startPanelText(const QDate &date);

struct ClockTexts {
    QString led1;       // hours "hh"
    QString led2;       // minutes "nn"
    QString led3;       // seconds "ss"
    QString staticText; // StaticText12: "yyyy-mm-dd", a line break, the weekday name
};
ClockTexts clockTexts(const QDateTime &now);

} // namespace clocktexts
