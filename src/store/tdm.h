#pragma once

#include "store/connection.h"
#include "store/entrycheck.h"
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

// A committed change of a shared table on a database server, as announced to every copy.
struct StoreChange {
    QString table;
    QString timetableBefore; // the timetable a changed row belonged to (a rename: the old name)
    QString timetable;       // the one it belongs to now; both empty for the lists and calendar
    QString site;            // the site that made it, as its setinfo.ini names it
    bool fromThisCopy = false;
};

// The data module: the one connection to the program's database and every query and statement
// the program runs on it. Created before any window; user-interface thread only. It shows no
// message itself: refusals come back as values and failures as lastError() or StoreError.
// Statements that the engine refuses throw StoreError with the engine's message.
class TDM : public QObject
{
    Q_OBJECT
public:
    static inline const QString kDatabaseFileName = SqliteStore::kDatabaseFileName;
    // What the program shows, before it ends, when DataModuleCreate fails.
    static inline const QString kConnectFailedMessage = QStringLiteral("数据连接失败!");
    static constexpr const char *kPasswordVariable = SqliteStore::kPasswordVariable;

    // A data module over <dataDir>/draft.dat, opened by DataModuleCreate through
    // openSqliteStore.
    explicit TDM(const QString &dataDir, QObject *parent = nullptr);
    // A data module over a connection already open (on any engine with the seven tables); it
    // is owned from now on and removed with the data module.
    explicit TDM(StoreConnection connection, QObject *parent = nullptr);
    ~TDM() override;

    // Opens the connection when the data module was given a data directory (openSqliteStore:
    // draft.dat is created with all seven tables when it is missing), brings the tables up to
    // the current version (Schema::upgrade), then the standing queries. False on any failure: an
    // existing file that is not a usable database is then left exactly as it was. lastError() says
    // why. Shows nothing; the caller does.
    bool DataModuleCreate();
    bool isConnected() const { return m_connected; }
    // The database file: <dataDir>/draft.dat, or the file behind a given connection (empty for
    // a database server).
    QString databasePath() const;
    QString lastError() const { return m_lastError; }
    // The data directory this module opens its store from (empty for a given connection).
    QString dataDirectory() const { return m_dataDir; }
    // Why the tables could not be brought up to the current version at the last open (the
    // database was opened all the same, without them); empty when they were.
    QString upgradeError() const { return m_upgradeError; }
    const QSqlDatabase &Conn1() const { return m_conn1; }
    // How a worker thread opens a connection of its own to this store.
    ConnectionSpec connectionSpec() const { return ConnectionSpec::of(m_conn1, m_site); }
    // Whether the store is a database server shared with other copies (not draft.dat).
    bool isServerStore() const;
    // On a database server that went away: opens the same connection again (every query of
    // the module keeps working on it), names the site and listens for changes once more.
    // False when the server still cannot be reached.
    bool reopenServerConnection();
    // Started from the local copy of a shared store because the server could not be reached
    // (lastError() says why); nothing can be written then.
    bool runningFromLocalCopy() const { return m_fromLocalCopy; }
    // The status line while running from the local copy; empty otherwise.
    QString localCopyMessage() const;
    // On a shared store: writes the local copy anew from the server. Returns why it failed.
    QString refreshLocalCopy();

    // Set by every change the entry query reports (a run, a move, a saved or deleted row) and
    // by opening the draft query; cleared only by its users.
    bool entryDataHasChanged() const { return EntryDataChanged; }
    void clearEntryDataChanged() { EntryDataChanged = false; }

    // --- Q_mp3, the shared entry query -----------------------------------------------------
    EntryQuery &Q_mp3() { return m_mp3; }
    // Binds Q_mp3 to a timetable by name (surrounding blanks removed) and runs it.
    void getgriddata(const QString &name);
    void requeryEntries() { m_mp3.requery(); }
    QString boundTimetable() const { return m_mp3.boundTimetable(); }
    QList<EntryRecord> entryRows() const { return m_mp3.rows(); }
    // The entries of the timetable `name` (surrounding blanks removed) in the entry query's
    // order, read without moving the shared entry query.
    QList<EntryRecord> entriesOf(const QString &name) const;
    int entryCount() const { return m_mp3.count(); }
    // Both run the entry check first and return its verdict. When it refused, nothing is
    // written, `entry` keeps the typed values and the caller shows verdict.message. appendEntry
    // always inserts a new row, postEntry updates the row of entry.id (inserts when it is 0).
    EntryVerdict appendEntry(EntryRecord &entry);
    EntryVerdict postEntry(EntryRecord &entry) { return m_mp3.post(entry); }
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
    // A shared table changed on the database server (by this copy or another one).
    void storeChanged(const StoreChange &change);

private:
    bool EntryDataChanged = false; // see entryDataHasChanged()
    // Before tables are added to an existing file: a whole copy of it, as it was, in
    // backups/draft-before-upgrade-<n>.dat.
    void copyBeforeUpgrade();
    void listenForChanges();
    void upgradeTables();
    void openStandingQueries();
    void disconnectDatabase();
    void copyBoundEntries(const QString &newName);
    int insertTimetable(const QString &name);
    void raiseEntryDataChanged();

    // Set when DataModuleCreate opens the connection itself, from m_dataDir.
    bool m_opensConnection;
    QString m_dataDir;
    StoreConnection m_connection;
    QSqlDatabase m_conn1;
    bool m_connected = false;
    QString m_lastError;
    QString m_upgradeError;
    QString m_site;
    bool m_fromLocalCopy = false;
    EntryQuery m_mp3;
    ReminderQuery m_reminder;
};
