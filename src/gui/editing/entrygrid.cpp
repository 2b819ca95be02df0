/*
 * Saves a grid's edits a whole row at a time, when the current cell leaves the row.
 * currentChanged() only notices the departure; leaveRow() saves later from the event loop, then
 * follows the user to the target or puts the current cell back. Rows are found again by entry id
 * after a save, because their positions may have changed. m_moving marks the grid's own cell
 * placements, so that they don't start another save. The delegate supplies the cell editors and
 * writes a value back only when it differs; without a model the grid behaves as a plain table
 * view.
 */
#include "gui/editing/entrygrid.h"

#include "editing/entryform.h"
#include "editing/entrygridmodel.h"
#include "store/values.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

EntryGrid::EntryGrid(QWidget *parent) : QTableView(parent)
{
    setItemDelegate(new EntryGridDelegate(this));
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(22);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setStretchLastSection(true);
}

// The model keeps a callback that points at this grid, so it must not call it after the grid is
// gone.
void EntryGrid::setEntryModel(EntryGridModel *model)
{
    m_model = model;
    setModel(model);
    // Rows changed elsewhere are not read in under an open cell editor.
    model->cellEditorOpen = [this] { return isEditing(); };
    for (int c = 0; c < EntryGridModel::ColumnCount; ++c)
        setColumnWidth(c, EntryGridModel::kWidths[c] + 8);
}

bool EntryGrid::commitPendingRow()
{
    // Nothing pending counts as success, so callers can use the result directly as leave to go on.
    if (!m_model || m_model->pendingRow() < 0)
        return true;
    const int row = m_model->pendingRow();
    const int column = currentIndex().isValid() ? currentIndex().column() : 1;
    // The id is taken before the save, which may move the row: a row 5 with id 12 that lands at 2
    // is found again through rowOfId(12).
    const int id = m_model->idAt(row);
    if (!m_model->submitRow()) {
        // Without m_moving this placement would go through currentChanged() as if the user had
        // moved.
        m_moving = true;
        setCurrentIndex(m_model->index(row, column));
        m_moving = false;
        return false;
    }
    // A negative row means the id is no longer listed; the current cell is then left where it is
    // and the save still counts as done.
    const int now = m_model->rowOfId(id);
    if (now >= 0) {
        m_moving = true;
        setCurrentIndex(m_model->index(now, column));
        m_moving = false;
    }
    return true;
}

void EntryGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (!m_model || m_moving)
        return;
    if (current.isValid())
        m_model->setCurrentRow(current.row());
    if (!previous.isValid() || !current.isValid() || previous.row() == current.row())
        return;
    // Only leaving the pending row calls for a save; moves between cells of one row have already
    // returned above.
    if (m_model->pendingRow() != previous.row())
        return;
    // Left the row being edited: it is saved once the move has settled, and the user is put
    // back into it when the save is refused.
    const int toId = m_model->idAt(current.row());
    // Plain numbers are captured instead of model indexes, which may be stale by the time the
    // timer fires. The target is kept by id because the save can shift it. With this grid as the
    // timer's context, the call is dropped if the grid is destroyed first.
    const int fromRow = previous.row();
    const int fromColumn = previous.column();
    const int toColumn = current.column();
    QTimer::singleShot(0, this, [this, fromRow, fromColumn, toId, toColumn] {
        leaveRow(fromRow, fromColumn, toId, toColumn);
    });
}

void EntryGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
    // Once the editor's text is in the model (or dropped), rows held back may be read in;
    // a row that became pending stays.
    QTimer::singleShot(0, this, [this] {
        // A close with EditNextItem can open the next cell's editor at once. isEditing() is then
        // true again, and the catch-up waits until that editor closes.
        if (m_model && !isEditing())
            m_model->catchUp();
    });
}

void EntryGrid::leaveRow(int fromRow, int fromColumn, int toId, int toColumn)
{
    // The row may have been saved or reverted between the move and this call; there is nothing
    // left to do then.
    if (!m_model || m_model->pendingRow() != fromRow)
        return;
    const bool saved = m_model->submitRow();
    m_moving = true;
    if (!saved) {
        setCurrentIndex(m_model->index(fromRow, fromColumn));
    } else {
        // If row 3 is saved and sorts below the target at row 4, the target is now at row 3, and
        // its id leads there. A target that has vanished leaves the current cell alone.
        const int to = m_model->rowOfId(toId);
        if (to >= 0)
            setCurrentIndex(m_model->index(to, toColumn));
    }
    m_moving = false;
    // currentChanged() returned early while m_moving was set, so the model is told the final row
    // here.
    if (currentIndex().isValid())
        m_model->setCurrentRow(currentIndex().row());
}

void EntryGrid::keyPressEvent(QKeyEvent *event)
{
    if (m_model) {
        const QModelIndex cur = currentIndex();
        switch (event->key()) {
        case Qt::Key_Down:
            // No empty row is started below the last one.
            if (!cur.isValid() || cur.row() >= m_model->rowCount() - 1) {
                event->accept();
                return;
            }
            break;
        case Qt::Key_Escape:
            // The event is accepted so that Esc doesn't travel on to a parent dialog, which would
            // close on it.
            m_model->revertRow();
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // From the last column the next cell lies in another row, so this move can also set
            // off the save in currentChanged().
            if (state() != QAbstractItemView::EditingState && cur.isValid()) {
                // Enter moves on like Tab.
                const QModelIndex next = moveCursor(QAbstractItemView::MoveNext, Qt::NoModifier);
                if (next.isValid())
                    setCurrentIndex(next);
                event->accept();
                return;
            }
            break;
        default:
            break;
        }
    }
    QTableView::keyPressEvent(event);
}

QWidget *EntryGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    switch (index.column()) {
    case EntryGridModel::Playtime:
    case EntryGridModel::Endtime: {
        auto *edit = new QLineEdit(parent);
        // The mask settles only the shape, digits and colons: 25:61:00 still fits it.
        edit->setInputMask(QStringLiteral("99:99:99"));
        edit->setFrame(false);
        return edit;
    }
    case EntryGridModel::Weather: {
        auto *box = new QComboBox(parent);
        // Each item shows the display text and carries the stored value as its data; reading and
        // writing the cell both use the data.
        for (const QString &weather : editing::kWeathersShown)
            box->addItem(Values::shown(weather), weather);
        return box;
    }
    default:
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
}

void EntryGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        // findData() gives -1 for a value that isn't in the list, and qMax turns that into the
        // first choice.
        box->setCurrentIndex(qMax(0, box->findData(index.data(Qt::EditRole).toString())));
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void EntryGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                     const QModelIndex &index) const
{
    // Only a change makes the row an edited one.
    QVariant value;
    if (auto *box = qobject_cast<QComboBox *>(editor))
        value = box->currentData().toString();
    else if (auto *line = qobject_cast<QLineEdit *>(editor))
        value = line->text();
    // A QVariant holding an empty string is still valid, so clearing a text cell is written too.
    // Only an editor of another kind falls through to the base class.
    if (value.isValid()) {
        if (value.toString() != index.data(Qt::EditRole).toString())
            model->setData(index, value, Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

bool EntryGridDelegate::eventFilter(QObject *object, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            auto *editor = qobject_cast<QWidget *>(object);
            // The commit has to come before the close, which discards the editor with its text.
            // Returning true keeps the base class from handling Enter a second time.
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::EditNextItem);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
