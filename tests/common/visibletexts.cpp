/*
 * Walks a widget tree and collects its texts as labelled strings, then filters such a list for
 * Chinese. Each widget is tested against every class of interest in turn, since one widget may
 * match several. Nothing asks whether a widget is shown, so hidden pages and closed menus count
 * too. A text can be listed more than once; the filter drops the duplicates.
 */
#include "visibletexts.h"

#ifdef TOLVANE_TEST_WIDGETS
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>

namespace testsupport
{
namespace
{

// Blank texts are dropped here, so callers pass whatever they find without checking.
void add(QStringList &out, const QObject *from, const QString &text)
{
    if (!text.trimmed().isEmpty())
        out << QStringLiteral("%1 %2: %3")
                   .arg(QString::fromLatin1(from->metaObject()->className()), from->objectName(),
                        text);
}

// Reads top-level rows only: no parent index is passed, so the children of a tree's rows are not
// visited.
void addModel(QStringList &out, const QAbstractItemView *view)
{
    const QAbstractItemModel *model = view->model();
    if (model == nullptr)
        return;
    for (int c = 0; c < model->columnCount(); ++c)
        add(out, view, model->headerData(c, Qt::Horizontal).toString());
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c) {
            const QModelIndex i = model->index(r, c);
            add(out, view, i.data(Qt::DisplayRole).toString());
            add(out, view, i.data(Qt::ToolTipRole).toString());
        }
}

void addActions(QStringList &out, const QWidget *w)
{
    for (const QAction *a : w->actions()) {
        add(out, w, a->text());
        // Without a tooltip of its own an action returns its text, less any mnemonic: "Open" is
        // listed once, "&Open" also as "Open".
        add(out, w, a->toolTip() == a->text() ? QString() : a->toolTip());
        if (a->menu() != nullptr)
            addActions(out, a->menu());
    }
}

void addWidget(QStringList &out, const QWidget *w)
{
    if (w->isWindow())
        add(out, w, w->windowTitle());
    add(out, w, w->toolTip());
    addActions(out, w);
    if (auto *l = qobject_cast<const QLabel *>(w))
        add(out, w, l->text());
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        add(out, w, b->text());
    if (auto *g = qobject_cast<const QGroupBox *>(w))
        add(out, w, g->title());
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        add(out, w, e->placeholderText());
    if (auto *e = qobject_cast<const QPlainTextEdit *>(w))
        add(out, w, e->placeholderText());
    if (auto *e = qobject_cast<const QTextEdit *>(w))
        add(out, w, e->placeholderText());
    if (auto *c = qobject_cast<const QComboBox *>(w))
        for (int i = 0; i < c->count(); ++i)
            add(out, w, c->itemText(i));
    if (auto *t = qobject_cast<const QTabWidget *>(w))
        for (int i = 0; i < t->count(); ++i)
            add(out, w, t->tabText(i));
    if (auto *s = qobject_cast<const QSpinBox *>(w)) {
        add(out, w, s->prefix());
        add(out, w, s->suffix());
    }
    if (auto *s = qobject_cast<const QAbstractSpinBox *>(w))
        add(out, w, s->specialValueText());
    // A header view shares its table's model and would repeat every cell. A view directly under a
    // combo box is skipped because the items were added above.
    if (auto *v = qobject_cast<const QAbstractItemView *>(w);
        v != nullptr && qobject_cast<const QHeaderView *>(w) == nullptr &&
        qobject_cast<const QComboBox *>(w->parentWidget()) == nullptr)
        addModel(out, v);
    if (auto *s = qobject_cast<const QStatusBar *>(w))
        add(out, w, s->currentMessage());
}

} // namespace

QStringList visibleTexts(const QWidget *root)
{
    QStringList out;
    // findChildren leaves out the root itself, so it is added first.
    addWidget(out, root);
    for (const QWidget *w : root->findChildren<QWidget *>())
        addWidget(out, w);
    // Menus are windows of their own, children of the widget that opens them.
    for (const QMenu *m : root->findChildren<QMenu *>())
        addActions(out, m);
    return out;
}

QStringList withChinese(const QStringList &texts, const QStringList &userData)
{
    // CJK punctuation, the common ideographs and full-width forms: a lone full-width colon is
    // enough to match.
    static const QRegularExpression chinese(QStringLiteral("[\\x{3000}-\\x{303f}\\x{4e00}-"
                                                           "\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    QStringList out;
    for (const QString &text : texts) {
        // User data is cut from a copy, so a match is returned whole, with its class and object
        // name.
        QString rest = text;
        for (const QString &data : userData)
            rest.remove(data);
        if (rest.contains(chinese))
            out << text;
    }
    out.removeDuplicates();
    return out;
}

} // namespace testsupport
#endif
