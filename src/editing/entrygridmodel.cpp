/*
 * Holds the entry grid's own copy of the store's entry rows and lays at most one edited row over
 * it. The view reads cells through data and writes them through setData, which collects them in
 * the pending row until submitRow hands it to the poster or revertRow drops it. Zones are the
 * exception, written at once through zoneWriter. Signals from the data module cause a reload, but
 * while a row or cell is being edited the reload is held back and catchUp makes it later. Another
 * site's change also sets a notice.
 */
#include "editing/entrygridmodel.h"

#include "store/values.h"

#include "base/textrules.h"
#include "editing/entryform.h"
#include "store/storeerror.h"
#include "store/tdm.h"

#include <QBrush>
#include <QColor>
#include <QCoreApplication>

// Indexed by Column, so the order and the count of 16 must match the enum. The texts are only
// marked for translation here; headerData translates them when asked, using these Chinese texts as
// keys.
const QStringList EntryGridModel::kTitles = {
    QStringLiteral("No"),
    QStringLiteral(QT_TRANSLATE_NOOP("EntryGridModel", "主题")),
    QStringLiteral(QT_TRANSLATE_NOOP("EntryGridModel", "播放时间")),
    QStringLiteral(QT_TRANSLATE_NOOP("EntryGridModel", "结束时间")),
    QStringLiteral(QT_TRANSLATE_NOOP("EntryGridModel", "歌曲或列表")),
    QStringLiteral(QT_TRANSLATE_NOOP("EntryGridModel", "一")),
    QStringLiteral(QT_TRANSLATE_NOOP("EntryGridModel", "二")),
    QStringLiteral(QT_TRANSLATE_NOOP("EntryGridModel", "三")),
    QStringLiteral(QT_TRANSLATE_NOOP("EntryGridModel", "四")),
    QStringLiteral(QT_TRANSLATE_NOOP("EntryGridModel", "五")),
    QStringLiteral(QT_TRANSLATE_NOOP("EntryGridModel", "六")),
    QStringLiteral(QT_TRANSLATE_NOOP("EntryGridModel", "日")),
    QStringLiteral(QT_TRANSLATE_NOOP("EntryGridModel", "播放方式")),
    QStringLiteral(QT_TRANSLATE_NOOP("EntryGridModel", "循环")),
    QStringLiteral(QT_TRANSLATE_NOOP("EntryGridModel", "播放环境")),
    QStringLiteral(QT_TRANSLATE_NOOP("EntryGridModel", "播放区域"))};
// Column widths in Column order; a new column needs an entry here as well as in kTitles.
const int EntryGridModel::kWidths[ColumnCount] = {20, 116, 57, 58, 196, 20, 20, 20,
                                                  20, 20,  20, 20, 57,  30, 58, 90};

namespace
{
const QColor kMoneyGreen(0xC0, 0xDC, 0xC0);

// The seven day columns lie together, 5 to 11, so column - Monday gives the weekdays index: column
// 7 is index 2, Wednesday.
bool isDayColumn(int column)
{
    return column >= EntryGridModel::Monday && column <= EntryGridModel::Sunday;
}
bool isYesNoColumn(int column)
{
    return isDayColumn(column) || column == EntryGridModel::Dumpplay;
}
} // namespace

EntryGridModel::EntryGridModel(TDM &tdm, bool readOnly, QObject *parent)
    : QAbstractTableModel(parent), m_tdm(tdm), m_readOnly(readOnly)
{
    connect(&m_tdm, &TDM::entryDataChanged, this, &EntryGridModel::queryChanged);
    connect(&m_tdm, &TDM::storeChanged, this, &EntryGridModel::takeStoreChange);
    reload();
}

// An empty site name is replaced by a general wording. catchUp compares the current notice with
// this text to see whether it still has to be changed.
QString EntryGridModel::changedBy(const QString &site)
{
    return QCoreApplication::translate("editing", "作息时间表已由 %1 更新")
        .arg(site.isEmpty() ? QCoreApplication::translate("editing", "另一台打铃电脑") : site);
}

QString EntryGridModel::changedWhileEditing(const QString &site)
{
    return changedBy(site) +
           QCoreApplication::translate("editing", "；正在编辑的行已保留，保存时核对是否冲突");
}

// Drops the pending row and its typed values without asking, so callers must first make sure that
// no edit is to be kept. The model reset also makes views discard their indexes.
void EntryGridModel::reload()
{
    beginResetModel();
    m_rows = m_tdm.entryRows();
    loadZones();
    m_pendingRow = -1;
    m_behind = false;
    endResetModel();
}

// Emptied before loading, so a closed connection or a failed read leaves no zones rather than
// those of an earlier load.
void EntryGridModel::loadZones()
{
    m_zones = ZoneSetup{};
    try {
        if (m_tdm.isConnected())
            m_zones = ZoneTables::load(m_tdm.Conn1());
    } catch (const StoreError &) {
        // Shown without zones; the players read the store themselves.
    }
}

// A cell editor counts as well because its text has not reached the model yet, so m_pendingRow may
// still be -1 while the user types.
bool EntryGridModel::editing() const
{
    return m_pendingRow >= 0 || (cellEditorOpen && cellEditorOpen());
}

void EntryGridModel::queryChanged()
{
    // Set while setData or setCurrentRow tells the query something; a signal caused by that brings
    // no new rows.
    if (m_quiet)
        return;
    // A save reads the rows again (also when it was refused as stale): shown as they are now.
    if (m_posting || !editing()) {
        reload();
        return;
    }
    // Only noted here; submitRow or revertRow makes up for it, or a call to catchUp once the cell
    // editor is closed.
    m_behind = true;
}

// After a held-back reload the notice still says that the edited row was kept. Once the rows are
// current it is changed to the plain wording. A null m_changedBySite means there is no site's
// change left to tell.
void EntryGridModel::catchUp()
{
    if (m_behind && !editing())
        reload();
    if (!m_behind && !m_changedBySite.isNull() && m_notice != changedBy(m_changedBySite))
        setNotice(changedBy(m_changedBySite));
}

// Takes notice only of another copy's change to the timetable now bound, and only while the entry
// query is open.
void EntryGridModel::takeStoreChange(const StoreChange &change)
{
    if (change.fromThisCopy || !m_tdm.Q_mp3().isOpen())
        return;
    if (change.table != QLatin1String("sch_det") && change.table != QLatin1String("scheduling"))
        return;
    // Both the old and the new name are compared, since a rename, or an entry moved away, matches
    // only by the name before. With "A" bound, a rename from "A" to "B" still passes and ends in
    // renamedElsewhere("A", "B").
    const QString bound = trimBlanksAndControls(m_tdm.boundTimetable());
    if (trimBlanksAndControls(change.timetable) != bound &&
        trimBlanksAndControls(change.timetableBefore) != bound)
        return;
    // The rows themselves are read again by whoever follows the store (the data module's
    // follower); this model only keeps an edit from being swept away with them.
    m_changedBySite = change.site;
    setNotice(editing() ? changedWhileEditing(change.site) : changedBy(change.site));
    const QString before = trimBlanksAndControls(change.timetableBefore);
    const QString after = trimBlanksAndControls(change.timetable);
    // An empty new name is no rename, and an unchanged one means that something else in the
    // scheduling row changed.
    if (change.table == QLatin1String("scheduling") && before == bound && !after.isEmpty() &&
        after != before)
        emit renamedElsewhere(before, after);
}

void EntryGridModel::setNotice(const QString &notice)
{
    if (m_notice == notice)
        return;
    m_notice = notice;
    emit noticeChanged(m_notice);
}

// The site is reset as well; otherwise the next catchUp would bring the notice back.
void EntryGridModel::clearNotice()
{
    m_changedBySite = QString();
    setNotice(QString());
}

int EntryGridModel::rowOfId(int id) const
{
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_rows.at(r).id == id)
            return r;
    return -1;
}

// A flat table: a valid parent is a cell, and cells have no children.
int EntryGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int EntryGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// The pending row hides the stored one, so the grid shows values as typed before they are saved.
// The row is not checked here; callers pass one within m_rows.
EntryRecord EntryGridModel::rowAt(int row) const
{
    return row == m_pendingRow ? m_pending : m_rows.at(row);
}

std::optional<EntryRecord> EntryGridModel::pending() const
{
    if (m_pendingRow < 0)
        return std::nullopt;
    return m_pending;
}

QVariant EntryGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const EntryRecord e = rowAt(index.row());
    const int c = index.column();
    // The colour marks the source columns as locked. It goes away on unlocking and is not used in
    // a read-only grid, where no column can be edited.
    if (role == Qt::BackgroundRole && isSourceColumn(c) && !m_unlocked && !m_readOnly)
        return QBrush(kMoneyGreen);
    if (role == Qt::CheckStateRole && isYesNoColumn(c)) {
        const bool yes = c == Dumpplay ? e.dumpplay : e.weekdays[c - Monday];
        return yes ? Qt::Checked : Qt::Unchecked;
    }
    // Yes/no columns pass this point for the text roles too, but end in the default case below, so
    // they show a check box without text.
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (c) {
    case No:
        // The running number of the shown row, not the stored id.
        return index.row() + 1;
    case Name:
        return e.name;
    case Playtime:
        return e.playtime;
    case Endtime:
        return e.endtime;
    case Filepath:
        return role == Qt::DisplayRole ? Values::sourceShown(e.filepath) : e.filepath;
    case Playmodel:
        return role == Qt::DisplayRole ? Values::shown(e.playmodel) : e.playmodel;
    case Zones:
        // Looked up by the stored id; an entry without targets gets an empty value, which describe
        // turns into the text shown.
        return m_zones.describe(m_zones.entryTargets.value(e.id));
    case Weather: {
        // A stored value outside the pick list shows as its first item; the all-weather
        // condition reads "全天候" while its stored spelling stays. The display is in the
        // interface's language, the edit value the Chinese text the editor's items carry.
        const QString w = e.weather.toString();
        const QString shown =
            Values::weatherShown(editing::kWeathers.contains(w) ? w : editing::kWeathers.first());
        return role == Qt::DisplayRole ? Values::shown(shown) : shown;
    }
    default:
        return {};
    }
}

QVariant EntryGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < ColumnCount)
        return tr(kTitles.at(section).toUtf8().constData());
    return QAbstractTableModel::headerData(section, orientation, role);
}

// setData relies on these flags too, so a lock set here also refuses writes that do not come from
// the view.
Qt::ItemFlags EntryGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!index.isValid() || m_readOnly)
        return f;
    const int c = index.column();
    if (c == No)
        return f;
    if (isSourceColumn(c) && !m_unlocked)
        return f;
    if (isYesNoColumn(c))
        return f | Qt::ItemIsUserCheckable;
    return f | Qt::ItemIsEditable;
}

// Returns early for the row already pending, so that a second cell edited in it does not overwrite
// the first one's typed value with the stored row.
void EntryGridModel::startPending(int row)
{
    if (m_pendingRow == row)
        return;
    m_pendingRow = row;
    m_pending = m_rows.at(row);
}

bool EntryGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    const int c = index.column();
    if (c == Zones) {
        // Written at once, apart from the row's pending values.
        const int id = idAt(index.row());
        // An entry with id 0 has no stored row to attach zones to. The checks stop at the first
        // failure, so the writer runs only for a real edit.
        if (role != Qt::EditRole || id == 0 || !zoneWriter || !zoneWriter(id, value.toString()))
            return false;
        // Read back from the store, so the cell shows what was written rather than what was typed.
        loadZones();
        emit dataChanged(index, index);
        return true;
    }
    // A yes/no column takes only the check role and the other columns never take it, so the
    // branches below can rely on the role.
    if (isYesNoColumn(c) != (role == Qt::CheckStateRole))
        return false;
    if (role != Qt::CheckStateRole && role != Qt::EditRole)
        return false;
    // Only one row is edited at a time: the row being left is saved first.
    if (m_pendingRow >= 0 && m_pendingRow != index.row() && !submitRow())
        return false;
    // Comes after submitRow, which may have read m_rows again; the pending copy must start from
    // the new rows.
    startPending(index.row());
    if (role == Qt::CheckStateRole) {
        const bool yes = value.toInt() == Qt::Checked;
        if (c == Dumpplay)
            m_pending.dumpplay = yes;
        else
            m_pending.weekdays[c - Monday] = yes;
    } else {
        const QString text = value.toString();
        switch (c) {
        case Name:
            m_pending.name = text;
            break;
        case Playtime:
            m_pending.playtime = text;
            break;
        case Endtime:
            m_pending.endtime = text;
            break;
        case Filepath:
            m_pending.filepath = text;
            break;
        case Playmodel:
            m_pending.playmodel = text;
            break;
        case Weather:
            m_pending.weather = Values::weatherStored(text);
            break;
        default:
            return false;
        }
    }
    // The query is told that a field changed, but the model must not take this for news from the
    // store: queryChanged would set m_behind for its own edit.
    m_quiet = true;
    m_tdm.Q_mp3().markFieldChanged();
    m_quiet = false;
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), ColumnCount - 1));
    return true;
}

bool EntryGridModel::submitRow()
{
    if (m_pendingRow < 0)
        return true;
    // The poster gets a copy, so whatever it changes in the record does not reach the pending
    // values if the save is refused.
    EntryRecord row = m_pending;
    // Lets queryChanged reload during the save although a row is still pending. Without a poster
    // nothing is written and the edit stays.
    m_posting = true;
    const bool written = poster && poster(row);
    m_posting = false;
    if (!written) {
        // Kept as typed; the row stays in editing.
        return false;
    }
    // The store's rows were read again; the pending row went with the reload, but a poster
    // that does not reload leaves it to be dropped here.
    if (m_pendingRow >= 0 || m_behind)
        reload();
    catchUp();
    return true;
}

// m_pendingRow is cleared before the signal, because views then read the row again through rowAt
// and must get the stored values. catchUp comes last, as it reloads only when nothing is being
// edited.
void EntryGridModel::revertRow()
{
    if (m_pendingRow < 0)
        return;
    const int row = m_pendingRow;
    m_pendingRow = -1;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    catchUp();
}

void EntryGridModel::setCurrentRow(int row)
{
    // By id: while the rows shown are held back, the query's order may differ, and a delete or
    // a test-play must take the entry the user sees.
    const int id = idAt(row);
    // With ids 5, 7, 9 shown and only 7, 9 left in the query, row 1 (id 7) becomes query index 0,
    // while row 0 (id 5) is not found. A row outside the grid has id 0, skips the search and sets
    // index -1.
    const QList<EntryRecord> queried = m_tdm.entryRows();
    int at = -1;
    for (int r = 0; r < queried.size() && id != 0; ++r)
        if (queried.at(r).id == id)
            at = r;
    if (at < 0 && id != 0) {
        // Deleted elsewhere: no entry is current rather than the wrong one.
        m_tdm.Q_mp3().clearCurrent();
        return;
    }
    // Moving the current row may report a change; without the flag a mere selection would reload
    // the grid.
    m_quiet = true;
    m_tdm.Q_mp3().setCurrentIndex(at);
    m_quiet = false;
}

void EntryGridModel::unlockSources()
{
    m_unlocked = true;
    // The whole grid is announced, as the background of the source columns depends on the lock.
    emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

// Does not touch the pending row: a source already typed stays in it and is saved with it.
void EntryGridModel::lockSources()
{
    m_unlocked = false;
    emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}
