/*
 * Keeps the reminder rows in memory with a cursor on one of them. Each change is written to the
 * database first and the whole list is then read again, with the cursor set by id because
 * positions may have shifted. The cursor is -1 exactly when the list is empty.
 */
#include "store/reminderquery.h"

#include "store/sqlstatement.h"
#include "store/storeerror.h"

#include <QSqlRecord>

void ReminderQuery::open()
{
    // Opening again keeps the current row; with none, 0 is passed as the id.
    load(m_current >= 0 ? current().id : 0);
}

void ReminderQuery::load(int keepId)
{
    const QList<QSqlRecord> records = SqlStatement::fetchAll(m_db, kSelect);
    m_tips.clear();
    for (const QSqlRecord &r : records)
        m_tips.append(
            {r.value(QStringLiteral("id")).toInt(), r.value(QStringLiteral("remark")).toString()});
    // The first row is the fallback: locate leaves the cursor alone when keepId is gone.
    m_current = m_tips.isEmpty() ? -1 : 0;
    locate(keepId);
}

ReminderQuery::Tip ReminderQuery::current() const
{
    return m_current >= 0 ? m_tips.at(m_current) : Tip{};
}

bool ReminderQuery::first()
{
    // False means the cursor did not move, not that the list is empty.
    if (m_tips.isEmpty() || m_current == 0)
        return false;
    m_current = 0;
    return true;
}

bool ReminderQuery::prior()
{
    if (m_current <= 0)
        return false;
    --m_current;
    return true;
}

bool ReminderQuery::next()
{
    // With three rows and the cursor at 2, 2 + 1 >= 3 stops the move.
    if (m_current < 0 || m_current + 1 >= m_tips.size())
        return false;
    ++m_current;
    return true;
}

bool ReminderQuery::locate(int id)
{
    for (int i = 0; i < m_tips.size(); ++i) {
        if (m_tips.at(i).id == id) {
            m_current = i;
            return true;
        }
    }
    return false;
}

void ReminderQuery::append(const QString &remark)
{
    // One statement, so two windows appending at once cannot pick the same number.
    SqlStatement::exec(m_db,
                       QStringLiteral("insert into reminder (id, remark) select coalesce(max(id), "
                                      "0) + 1, :remark from reminder"),
                       {{QStringLiteral(":remark"), remark}});
    // The insert numbers by the highest id, so 1, 2, 5 gives 6 and an empty table gives 1. Reading
    // the maximum back finds the row to select.
    const QList<QSqlRecord> top =
        SqlStatement::fetchAll(m_db, QStringLiteral("select max(id) from reminder"));
    load(top.isEmpty() ? 0 : top.first().value(0).toInt());
}

void ReminderQuery::edit(const QString &remark)
{
    if (m_current < 0)
        return;
    // Taken before the reload, which clears the list current() reads from.
    const int id = current().id;
    SqlStatement::exec(m_db, QStringLiteral("update reminder set remark=:remark where id=:id"),
                       {{QStringLiteral(":remark"), remark}, {QStringLiteral(":id"), id}});
    load(id);
}
