#pragma once

#include <QStyledItemDelegate>
#include <QTableView>

class EntryGridModel;

// The editing behaviour of an entry grid, as in a spreadsheet: Tab and Enter move to the next
// cell, Esc drops the row's edits, leaving a row saves it, a refused save brings the user back
// to that row with the typed values, and Down on the last row does nothing.
class EntryGrid : public QTableView
{
    Q_OBJECT
public:
    explicit EntryGrid(QWidget *parent = nullptr);
    void setEntryModel(EntryGridModel *model);
    // Saves the row being edited; false when it was refused (the user stays in it).
    bool commitPendingRow();
    // A cell editor is open.
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void leaveRow(int fromRow, int fromColumn, int toId, int toColumn);

    EntryGridModel *m_model = nullptr;
    bool m_moving = false; // set while the grid itself places the current cell
};

// Cell editors: the two time columns with the mask "99:99:99", the weather pick list, text
// elsewhere; Enter in an editor moves on like Tab.
class EntryGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *editor, QEvent *event) override;
};
