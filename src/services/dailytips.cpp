/*
 * Chooses a tip at each showing and passes paging and edits on to the query, whose current record
 * is the shared state. FormShow() makes the chosen tip current; text() and positionText() then
 * read from there.
 */
#include "services/dailytips.h"

#include "base/settings.h"
#include "store/reminderquery.h"

#include <algorithm>

DailyTips::DailyTips(ReminderQuery &query, Settings &settings, bool firstRun,
                     std::function<int(int)> random)
    : m_query(query), m_settings(settings), m_firstRun(firstRun), m_random(std::move(random))
{
}

bool DailyTips::showAtStart(const Settings &settings)
{
    return settings.readRemind();
}

void DailyTips::FormShow()
{
    m_remind = m_settings.readRemind();
    const int m = m_query.count();
    if (m_firstRun || m == 0 || !m_random)
        m_chosen = 1;
    else
        m_chosen = std::clamp(m_random(m), 0, m - 1) + 1;
    // A number without a tip (a gap in the ids) leaves the current tip where it stood.
    m_query.locate(m_chosen);
}

bool DailyTips::BitBtn1Click()
{
    return m_query.prior();
}

bool DailyTips::BitBtn2Click()
{
    return m_query.next();
}

void DailyTips::CheckBox1Click(bool checked)
{
    m_settings.writeRemind(checked);
    m_remind = checked;
}

void DailyTips::Button1Click(const QString &text)
{
    // Trimming serves the test alone; the text is passed on as typed.
    if (!text.trimmed().isEmpty())
        m_query.append(text);
}

void DailyTips::Button2Click(const QString &text)
{
    if (!text.trimmed().isEmpty())
        m_query.edit(text);
}

QString DailyTips::text() const
{
    return m_query.remark();
}

QString DailyTips::positionText() const
{
    return QStringLiteral("当前记录：%1  总条数：%2").arg(m_query.position()).arg(m_query.count());
}
