#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

// The tips query Q_reminder: every row of reminder in the store's order with a current row
// that the tips window pages through. User-interface thread only.
class ReminderQuery
{
public:
    static inline const QString kSelect = QStringLiteral("select * from reminder");

    struct Tip {
        int id = 0;
        QString remark;
    };

    void setDatabase(const QSqlDatabase &db) { m_db = db; }
    // Reads the table again; the current tip stays when it still exists, else the first.
    // Throws StoreError on a failed read.
    void open();

    int count() const { return m_tips.size(); }
    // Running number of the current tip in the query, 1-based; 0 when there is none.
    int position() const { return m_current + 1; }
    bool isEmpty() const { return m_tips.isEmpty(); }
    // The current tip; an empty Tip when there is none.
    Tip current() const;
    QString remark() const { return current().remark; }

    // Moves; at either end the position stays. Each returns whether it moved.
    bool first();
    bool prior();
    bool next();
    // Moves to the tip with that id; when there is none the position stays and false is given.
    bool locate(int id);

    // Appends a tip numbered one above the highest id and makes it current.
    void append(const QString &remark);
    // Stores `remark` into the current tip; does nothing when there is none.
    void edit(const QString &remark);

private:
    void load(int keepId);

    QSqlDatabase m_db;
    QList<Tip> m_tips;
    int m_current = -1;
};
