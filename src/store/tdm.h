#pragma once

#include "store/entryquery.h"
#include "store/entryrecord.h"
#include "store/musicrow.h"
#include "store/reminderquery.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class Dialogs;

// The data module: the one connection to draft.dat in the data directory and every query and
// statement the program runs on it. Created before any window; user-interface thread only.
// Statements that the engine refuses throw StoreError with the engine's message.
class TDM : public QObject
{
    Q_OBJECT
public:
    static inline const QString kDatabaseFileName = QStringLiteral("draft.dat");
    // What the program shows, before it ends, when DataModuleCreate fails.
    static inline const QString kConnectFailedMessage = QStringLiteral("数据连接失败!");
    // Environment variable that holds the database password of the deployment.
    static inline const char kPasswordVariable[] = "TOLVANE_DB_PASSWORD";

    // `dialogs` shows the warnings of the entry check; it must outlive the data module.
    TDM(const QString &dataDir, Dialogs &dialogs, QObject *parent = nullptr);
    ~TDM() override;

    // Connects to <dataDir>/draft.dat, creating it with all seven tables when it is missing,
    // and opens the standing queries. False on any failure: an existing file that is not a
    // usable database is then left exactly as it was. lastError() says why.
    bool DataModuleCreate();
    bool isConnected() const { return m_connected; }
    QString databasePath() const;
    QString lastError() const { return m_lastError; }
    const QSqlDatabase &Conn1() const { return m_conn1; }

    // Set by every change the entry query reports (a run, a move, a saved or deleted row) and
    // by opening the draft query; cleared only by its users.
    bool EntryDataChanged = false;

    // --- Q_mp3, the shared entry query -----------------------------------------------------
    EntryQuery &Q_mp3() { return m_mp3; }
    // Binds Q_mp3 to a timetable by name (surrounding blanks removed) and runs it.
    void getgriddata(const QString &name);
    void requeryEntries() { m_mp3.requery(); }
    QString boundTimetable() const { return m_mp3.boundTimetable(); }
    QList<EntryRecord> entryRows() const { return m_mp3.rows(); }
    int entryCount() const { return m_mp3.count(); }
    // Both run the entry check first; false when it refused (nothing written). appendEntry
    // always inserts a new row, postEntry updates the row of entry.id (inserts when it is 0).
    bool appendEntry(EntryRecord &entry);
    bool postEntry(EntryRecord &entry) { return m_mp3.post(entry); }
    void deleteEntry(int id) { m_mp3.remove(id); }

    // --- Timetables (Q_scheduling) -------------------------------------------------------
    // Names in creation (id) order; a null name reads as empty text.
    QStringList timetableNames() const;
    // The id of the first timetable whose name equals `name` exactly.
    std::optional<int> findTimetable(const QString &name) const;
    // Appends a timetable with `name` as given and returns its id.
    int addTimetable(const QString &name);
    // Copies every row now held by Q_mp3 into the timetable `newName` (blanks removed): txtplay
    // false, the other copied columns as read. No entry check runs. All or nothing.
    void copyEntriesTo(const QString &newName);
    // addTimetable followed by copyEntriesTo, in one transaction. Returns the new id.
    int addTimetableCopy(const QString &name);
    // Deletes the entries filed under `name` and the timetable row of that name in one
    // transaction; Q_mp3 is closed, its users bind it again. Returns whether a timetable row
    // was found (a row stored with surrounding blanks is found by its trimmed name).
    bool deleteTimetable(const QString &name);

    // --- Music list (Q_filelist) ---------------------------------------------------------
    QList<MusicRow> musicRows() const;
    int musicCount() const;
    int addMusicRow(const QString &filename, const QString &filepath);
    void deleteMusicRow(int id);
    void deleteAllMusic();

    // --- No-broadcast dates (Q_holiday) --------------------------------------------------
    // Nothing when no row has that date (at midnight); otherwise the row's mp3 as a bool, or a
    // null QVariant when the column is null.
    std::optional<QVariant> holidayMp3(const QDate &date) const;
    int holidayCount() const;

    // --- Tips (Q_reminder) ---------------------------------------------------------------
    ReminderQuery &Q_reminder() { return m_reminder; }

signals:
    // Raised together with EntryDataChanged.
    void entryDataChanged();

private:
    void connectDatabase();
    void createDatabase(const QString &path);
    void openStandingQueries();
    void disconnectDatabase();
    void copyBoundEntries(const QString &newName);
    int insertTimetable(const QString &name);
    void raiseEntryDataChanged();

    QString m_dataDir;
    QString m_connectionName;
    QSqlDatabase m_conn1;
    bool m_connected = false;
    QString m_lastError;
    EntryQuery m_mp3;
    ReminderQuery m_reminder;
};
