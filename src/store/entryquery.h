#pragma once

#include "store/entrycheck.h"
#include "store/entryrecord.h"

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <optional>

// The shared entry query Q_mp3: the entries of one timetable in start-time order, shared by the
// day plan, the entry editor and the timetable manager. It holds the rows of its last run and a
// current row; writes go to the database at once and the rows are read again afterwards.
// User-interface thread only.
class EntryQuery : public QObject
{
    Q_OBJECT
public:
    static inline const QString kSelect =
        QStringLiteral("select * from sch_det where scheduling=:aa order by playtime, id");

    explicit EntryQuery(QObject *parent = nullptr);

    void setDatabase(const QSqlDatabase &db) { m_db = db; }

    // Binds the query to the timetable `name` (surrounding blanks removed) and runs it. On a
    // failed run the query is left closed and StoreError is thrown.
    void bind(const QString &name);
    // Runs the query again on the same timetable; does nothing while it is closed.
    void requery();
    void close();

    bool isOpen() const { return m_open; }
    QString boundTimetable() const { return m_bound; }
    int count() const { return m_rows.size(); }
    QList<EntryRecord> rows() const;
    EntryRecord row(int index) const;
    // The rows as read, every column included; the copy of a timetable takes its values here.
    const QList<QSqlRecord> &records() const { return m_rows; }

    // The current row, -1 when the query holds none. Moving to another row reports a change.
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    // No current row (the row an editor shows is no longer in the query); nothing is reported.
    void clearCurrent() { m_current = -1; }
    std::optional<EntryRecord> current() const;
    // An editor reports each field typed into a row before it is saved; that too is a change.
    void markFieldChanged() { emit dataChanged(); }

    // Saves `entry`: inserted when its id is 0, otherwise the row with that id is updated. The
    // save check runs first and its verdict is returned; when it refuses, nothing is written,
    // `entry` is left as typed and showing the message is the caller's part. On success `entry`
    // (and the verdict's row) becomes the written row with its id, and the new or changed row
    // becomes current. Throws StoreError when the engine refuses the statement or the row to
    // update no longer exists.
    // On a shared store a row changed on another bell PC since it was read is not written: the
    // verdict then refuses with EntryField::Stale and staleMessage(that site), and the rows are
    // read again. On a store file the same holds for a row whose stored columns are no longer
    // those read (EntryRecord::readAs), with kChangedElsewhere.
    EntryVerdict post(EntryRecord &entry);
    static QString staleMessage(const QString &site);
    // On a store file, where rows carry no site: a row saved meanwhile elsewhere.
    static inline const QString kChangedElsewhere =
        QStringLiteral("这条铃声刚刚已在别处（网页或另一个窗口）修改，您的修改没有保存。已重新读取"
                       "，请核对后再改。");
    // Deletes the entry with that id at once (no check runs).
    void remove(int id);

    static EntryRecord fromRecord(const QSqlRecord &record);

signals:
    // A run of the query, a move to another row or a saved or deleted row.
    void dataChanged();

private:
    void load(int keepId);

    QSqlDatabase m_db;
    bool m_open = false;
    QString m_bound;
    QList<QSqlRecord> m_rows;
    int m_current = -1;
};
