#pragma once

#include "store/entryrecord.h"
#include "store/zonetables.h"

#include <QString>

#include <QAbstractTableModel>
#include <QList>
#include <functional>
#include <optional>

class TDM;
struct StoreChange;

// The entry grid over the shared entry query: 15 columns, the running row number in the
// first, yes/no columns as check boxes, the source and play-mode columns locked until
// unlocked. Edits collect in one pending row, as typed, until the row is saved (submitRow)
// or dropped (revertRow); a refused save keeps the pending row with its values. A read-only
// grid (the timetable manager's) takes no edits. When another bell PC changes the timetable
// shown (a shared store), the rows are read again, but never under a row being edited: that
// row and its typed values stay, the other rows follow once it is saved or dropped, and the
// notice says who changed the timetable (the save itself is checked against the stored row).
// UI thread only.
class EntryGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        No = 0,
        Name = 1,
        Playtime = 2,
        Endtime = 3,
        Filepath = 4,
        Monday = 5,
        Sunday = 11,
        Playmodel = 12,
        Dumpplay = 13,
        Weather = 14,
        Zones = 15, // where the entry sounds: zone and group names; kept beside sch_det
        ColumnCount = 16
    };
    static const QStringList kTitles;
    static const int kWidths[ColumnCount];

    explicit EntryGridModel(TDM &tdm, bool readOnly, QObject *parent = nullptr);

    // The notice after another site changed the timetable shown, and while a row is edited.
    static QString changedBy(const QString &site);
    static QString changedWhileEditing(const QString &site);

    // How a pending row is saved: true when it was written (the store's rows are then read
    // again), false when it was refused or failed and the row stays pending.
    std::function<bool(EntryRecord &)> poster;
    // Whether a cell editor of the grid is open (its text not yet in the model); the rows are
    // not read again under it either.
    std::function<bool()> cellEditorOpen;
    // How an entry's zones typed in the grid are written (at once, apart from the row's other
    // values): true when they were.
    std::function<bool(int entryId, const QString &zones)> zoneWriter;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // The source and play-mode columns take edits ("修改歌曲名"); locked again by lockSources.
    void unlockSources();
    void lockSources();
    bool sourcesUnlocked() const { return m_unlocked; }
    static bool isSourceColumn(int column) { return column == Filepath || column == Playmodel; }

    // The row being edited and not yet saved, -1 when none.
    int pendingRow() const { return m_pendingRow; }
    std::optional<EntryRecord> pending() const;
    // Saves the pending row; true when there was none or it was written.
    bool submitRow();
    // Drops the pending row's edits (Esc).
    void revertRow();
    // Esc in a cell editor drops the whole row's edits as well.
    void revert() override { revertRow(); }

    // Follows the entry query's current row (a move is a change the store reports).
    void setCurrentRow(int row);
    // The entry query's rows were read again.
    void reload();
    // Reads the rows that changed meanwhile, once no row or cell is being edited.
    void catchUp();
    // The rows shown are older than the entry query's (held back for a row being edited).
    bool behind() const { return m_behind; }
    // What another site's change of this timetable left to say; empty when none.
    QString notice() const { return m_notice; }
    void clearNotice();
    // The stored id of a row, and the row of an id (-1 when not shown).
    int idAt(int row) const { return row >= 0 && row < m_rows.size() ? m_rows.at(row).id : 0; }
    int rowOfId(int id) const;

signals:
    void noticeChanged(const QString &notice);
    // Another site renamed the timetable shown (names without surrounding blanks).
    void renamedElsewhere(const QString &from, const QString &to);

private:
    EntryRecord rowAt(int row) const;
    void startPending(int row);
    bool editing() const;
    void queryChanged();
    void takeStoreChange(const StoreChange &change);
    void setNotice(const QString &notice);
    void loadZones();

    TDM &m_tdm;
    bool m_readOnly;
    bool m_unlocked = false;
    bool m_quiet = false;   // set while this model itself reports a change to the query
    bool m_posting = false; // set while the pending row is being saved
    bool m_behind = false;
    QString m_notice;
    QString m_changedBySite;
    QList<EntryRecord> m_rows;
    ZoneSetup m_zones;
    int m_pendingRow = -1;
    EntryRecord m_pending;
};
