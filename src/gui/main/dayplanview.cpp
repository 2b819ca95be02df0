#include "gui/main/dayplanview.h"

#include "scheduler/dayplan.h"
#include "store/values.h"

#include <QColor>

const QColor DayPlanView::kSoundingBackground(255, 200, 0);
const QColor DayPlanView::kSoundingText(0, 0, 0);

void DayPlanView::setSoundingRow(int row)
{
    if (row == m_soundingRow)
        return;
    const int old = m_soundingRow;
    m_soundingRow = row;
    rowChanged(old);
    rowChanged(row);
}

void DayPlanView::rowChanged(int row)
{
    if (row < 1 || row > rowCount())
        return;
    emit dataChanged(index(row - 1, 0), index(row - 1, columnCount() - 1),
                     {Qt::BackgroundRole, Qt::ForegroundRole});
}

QVariant DayPlanView::data(const QModelIndex &index, int role) const
{
    const bool sounding = index.isValid() && index.row() == m_soundingRow - 1;
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == DayPlan::Weather)
            return Values::weatherShown(QIdentityProxyModel::data(index, role).toString());
        break;
    case Qt::BackgroundRole:
        if (sounding)
            return kSoundingBackground;
        break;
    case Qt::ForegroundRole:
        if (sounding)
            return kSoundingText;
        break;
    default:
        break;
    }
    return QIdentityProxyModel::data(index, role);
}
