#pragma once

#include <QIdentityProxyModel>

// The day plan as the grid SGrid2 shows it: the row whose launched sound is on stands out
// in its own colours, and the all-weather condition reads "全天候" while the plan holds the
// stored "全天侯".
class DayPlanView : public QIdentityProxyModel
{
    Q_OBJECT
public:
    static const QColor kSoundingBackground;
    static const QColor kSoundingText;

    explicit DayPlanView(QObject *parent = nullptr) : QIdentityProxyModel(parent) {}

    // Day plan row 1..N that sounds, 0 for none.
    void setSoundingRow(int row);
    int soundingRow() const { return m_soundingRow; }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    void rowChanged(int row);

    int m_soundingRow = 0;
};
