#include "editing/entrygridmodel.h"

#include "store/values.h"

#include "editing/entryform.h"
#include "store/tdm.h"

#include <QBrush>
#include <QColor>

const QStringList EntryGridModel::kTitles = {
    QStringLiteral("No"),       QStringLiteral("主题"),       QStringLiteral("播放时间"),
    QStringLiteral("结束时间"), QStringLiteral("歌曲或列表"), QStringLiteral("一"),
    QStringLiteral("二"),       QStringLiteral("三"),         QStringLiteral("四"),
    QStringLiteral("五"),       QStringLiteral("六"),         QStringLiteral("日"),
    QStringLiteral("播放方式"), QStringLiteral("循环"),       QStringLiteral("播放环境")};
const int EntryGridModel::kWidths[ColumnCount] = {20, 116, 57, 58, 196, 20, 20, 20,
                                                  20, 20,  20, 20, 57,  30, 58};

namespace
{
const QColor kMoneyGreen(0xC0, 0xDC, 0xC0);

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
    connect(&m_tdm, &TDM::entryDataChanged, this, [this] {
        if (!m_quiet)
            reload();
    });
    reload();
}

void EntryGridModel::reload()
{
    beginResetModel();
    m_rows = m_tdm.entryRows();
    m_pendingRow = -1;
    endResetModel();
}

int EntryGridModel::rowOfId(int id) const
{
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_rows.at(r).id == id)
            return r;
    return -1;
}

int EntryGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int EntryGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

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
    if (role == Qt::BackgroundRole && isSourceColumn(c) && !m_unlocked && !m_readOnly)
        return QBrush(kMoneyGreen);
    if (role == Qt::CheckStateRole && isYesNoColumn(c)) {
        const bool yes = c == Dumpplay ? e.dumpplay : e.weekdays[c - Monday];
        return yes ? Qt::Checked : Qt::Unchecked;
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (c) {
    case No:
        return index.row() + 1;
    case Name:
        return e.name;
    case Playtime:
        return e.playtime;
    case Endtime:
        return e.endtime;
    case Filepath:
        return e.filepath;
    case Playmodel:
        return e.playmodel;
    case Weather: {
        // A stored value outside the pick list shows as its first item; the all-weather
        // condition reads "全天候" while its stored spelling stays.
        const QString w = e.weather.toString();
        return Values::weatherShown(editing::kWeathers.contains(w) ? w
                                                                   : editing::kWeathers.first());
    }
    default:
        return {};
    }
}

QVariant EntryGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < ColumnCount)
        return kTitles.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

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
    if (isYesNoColumn(c) != (role == Qt::CheckStateRole))
        return false;
    if (role != Qt::CheckStateRole && role != Qt::EditRole)
        return false;
    // Only one row is edited at a time: the row being left is saved first.
    if (m_pendingRow >= 0 && m_pendingRow != index.row() && !submitRow())
        return false;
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
    EntryRecord row = m_pending;
    if (!poster || !poster(row)) {
        // Kept as typed; the row stays in editing.
        return false;
    }
    // The store's rows were read again; the pending row went with the reload, but a poster
    // that does not reload leaves it to be dropped here.
    if (m_pendingRow >= 0)
        reload();
    return true;
}

void EntryGridModel::revertRow()
{
    if (m_pendingRow < 0)
        return;
    const int row = m_pendingRow;
    m_pendingRow = -1;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void EntryGridModel::setCurrentRow(int row)
{
    m_quiet = true;
    m_tdm.Q_mp3().setCurrentIndex(row);
    m_quiet = false;
}

void EntryGridModel::unlockSources()
{
    m_unlocked = true;
    emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

void EntryGridModel::lockSources()
{
    m_unlocked = false;
    emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}
