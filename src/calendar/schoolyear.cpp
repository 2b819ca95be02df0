/*
 * Checks the school year's terms and rotations as one set and stores a change when the set it
 * leaves passes. A save opens a transaction, reads the stored rules, puts the change into the
 * lists in memory and hands them to checkRules; a refusal returns before anything is removed or
 * put, otherwise the old row goes, the new one is written and the transaction commits. Deletes
 * skip checkRules: removing a term looks for a rotation tied to it instead. The describe functions
 * build the one-line texts that show a rule.
 */
#include "calendar/schoolyear.h"

#include "base/textrules.h"
#include "calendar/calendaredit.h"
#include "calendar/dayrun.h"
#include "store/sqlstatement.h"

#include <QCoreApplication>
#include <QSet>

namespace ct = calendartables;

namespace
{
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

QString dateText(const QDate &date)
{
    return date.toString(kDateFormat);
}

// Both sides are compared trimmed, so a timetable stored with a blank at its end is still found;
// upper and lower case stay distinct. A name that trims to nothing never matches, even when the
// list holds an empty name.
bool exists(const QStringList &timetables, const QString &name)
{
    const QString wanted = trimBlanksAndControls(name);
    for (const QString &t : timetables)
        if (!wanted.isEmpty() && trimBlanksAndControls(t) == wanted)
            return true;
    return false;
}

// `what` is the translated word for the kind of rule. The empty test comes first: a name of blanks
// alone also differs from its trimmed form and would otherwise be told that its ends have blanks.
QString nameMessage(const QString &name, const QString &what)
{
    if (trimBlanksAndControls(name).isEmpty())
        return QCoreApplication::translate("calendar", "请为%1起一个名字").arg(what);
    if (name != trimBlanksAndControls(name))
        return QCoreApplication::translate("calendar", "%1名称“%2”的首尾不能有空格")
            .arg(what, name);
    // size() counts UTF-16 units, so a character outside the basic plane counts as two. A name of
    // exactly 50 passes.
    if (name.size() > calendar::kMaxRuleNameLength)
        return QCoreApplication::translate("calendar", "%1名称“%2”太长（最多 %3 个字）")
            .arg(what, name)
            .arg(calendar::kMaxRuleNameLength);
    return {};
}

// Judges a term by itself and returns the first fault found; duplicates and overlaps need the
// other terms and are left to checkRules.
QString termMessage(const ct::Term &t, const QStringList &timetables)
{
    const QString name = nameMessage(t.name, QCoreApplication::translate("calendar", "作息期"));
    if (!name.isEmpty())
        return name;
    if (!t.first.isValid() || !t.last.isValid())
        return QCoreApplication::translate("calendar", "作息期“%1”缺少开始或结束日期").arg(t.name);
    // A term of a single day, `first` equal to `last`, passes.
    if (t.last < t.first)
        return QCoreApplication::translate("calendar", "作息期“%1”的结束日期 %2 早于开始日期 %3")
            .arg(t.name, dateText(t.last), dateText(t.first));
    if (!exists(timetables, t.timetable))
        return QCoreApplication::translate("calendar", "作息期“%1”的作息时间表“%2”不存在")
            .arg(t.name, t.timetable);
    return {};
}

// `termNames` must already hold the names of the whole set of terms. They are matched exactly,
// while timetables are matched trimmed through exists().
QString rotationMessage(const ct::Rotation &r, const QStringList &timetables,
                        const QSet<QString> &termNames)
{
    const QString name = nameMessage(r.name, QCoreApplication::translate("calendar", "轮换周"));
    if (!name.isEmpty())
        return name;
    // The range test below would catch an empty list too; tested here, it gets a message of its
    // own.
    if (r.weeks.isEmpty())
        return QCoreApplication::translate("calendar", "轮换周“%1”没有设置任何一周").arg(r.name);
    if (r.weeks.size() < calendar::kMinRotationWeeks ||
        r.weeks.size() > calendar::kMaxRotationWeeks)
        return QCoreApplication::translate("calendar",
                                           "轮换周“%1”有 %2 周；一个轮换应有 %3 到 %4 周")
            .arg(r.name)
            .arg(r.weeks.size())
            .arg(calendar::kMinRotationWeeks)
            .arg(calendar::kMaxRotationWeeks);
    if (!r.anchor.isValid())
        return QCoreApplication::translate("calendar", "轮换周“%1”缺少起始日（A 周的星期一）")
            .arg(r.name);
    // Qt numbers the weekdays from 1 for Monday to 7 for Sunday. An invalid date gives 0, so
    // validity has to be tested first.
    if (r.anchor.dayOfWeek() != 1)
        return QCoreApplication::translate("calendar", "轮换周“%1”的起始日 %2 是%3，不是星期一")
            .arg(r.name, dateText(r.anchor), calendar::weekdayName(r.anchor.dayOfWeek()));
    // An empty week is allowed: it names no timetable of its own, and describeRotation shows it as
    // following the term.
    for (int i = 0; i < r.weeks.size(); ++i)
        if (!r.weeks.at(i).isEmpty() && !exists(timetables, r.weeks.at(i)))
            return QCoreApplication::translate("calendar",
                                               "轮换周“%1”的 %2 周的作息时间表“%3”不存在")
                .arg(r.name, calendar::weekLetter(i), r.weeks.at(i));
    if (!r.term.isEmpty() && !termNames.contains(r.term))
        return QCoreApplication::translate("calendar", "轮换周“%1”所属的作息期“%2”不存在")
            .arg(r.name, r.term);
    return {};
}

// The rules as they are with `name` (empty: none) of `list` replaced by `item`.
template <typename T> QList<T> replaced(QList<T> list, const QString &name, const T &item)
{
    // An empty or unknown `name` replaces nothing and the item goes to the end. With A and B
    // stored, replacing "B" changes the second place, while replacing "C" gives three items. The
    // list is a copy, so the caller's stays as it was.
    for (int i = 0; i < list.size(); ++i)
        if (!name.isEmpty() && list.at(i).name == name) {
            list[i] = item;
            return list;
        }
    list << item;
    return list;
}
} // namespace

// Stops at the first fault. Terms go first because a rotation is checked against the complete set
// of their names.
QString calendar::checkRules(const QList<ct::Term> &terms, const QList<ct::Rotation> &rotations,
                             const QStringList &timetables)
{
    QSet<QString> termNames;
    for (int i = 0; i < terms.size(); ++i) {
        const ct::Term &t = terms.at(i);
        const QString bad = termMessage(t, timetables);
        if (!bad.isEmpty())
            return bad;
        if (termNames.contains(t.name))
            return QCoreApplication::translate("calendar", "已有名为“%1”的作息期").arg(t.name);
        termNames.insert(t.name);
        // Comparing each term with the ones before it meets every pair once, and those earlier
        // terms are already known to have valid dates in order.
        for (int j = 0; j < i; ++j) {
            const ct::Term &o = terms.at(j);
            // Both ends belong to a term. One ending on 04-30 and one starting on 04-30 share that
            // day and are refused; a start on 05-01 passes.
            if (t.first <= o.last && o.first <= t.last)
                return QCoreApplication::translate(
                           "calendar", "作息期“%1”（%2 至 %3）与“%4”（%5 至 %6）的日期重叠")
                    .arg(t.name, dateText(t.first), dateText(t.last), o.name, dateText(o.first),
                         dateText(o.last));
        }
    }
    QSet<QString> rotationNames;
    QSet<QString> tiedTerms; // "" for the rotation tied to no term
    for (const ct::Rotation &r : rotations) {
        const QString bad = rotationMessage(r, timetables, termNames);
        if (!bad.isEmpty())
            return bad;
        if (rotationNames.contains(r.name))
            return QCoreApplication::translate("calendar", "已有名为“%1”的轮换周").arg(r.name);
        rotationNames.insert(r.name);
        if (tiedTerms.contains(r.term))
            return r.term.isEmpty()
                       ? QCoreApplication::translate("calendar",
                                                     "不属于任何作息期的轮换周只能有一个")
                       : QCoreApplication::translate("calendar", "作息期“%1”已有一个轮换周")
                             .arg(r.term);
        tiedTerms.insert(r.term);
    }
    return {};
}

QString calendar::saveTerm(const QSqlDatabase &db, const ct::Term &term, const QString &replacing,
                           const QStringList &timetables)
{
    // A copy of a QSqlDatabase stands for the same connection, so the transaction opened on it
    // covers the calls below that take `db`.
    QSqlDatabase conn = db;
    SqlTransaction transaction(conn);
    const QList<ct::Term> terms = replaced(ct::terms(db), replacing, term);
    QList<ct::Rotation> rotations = ct::rotations(db);
    // A renamed term takes its rotation along.
    const bool renamed = !replacing.isEmpty() && replacing != term.name;
    // Retied in memory before the check; otherwise checkRules would find the rotation naming a
    // term that is no longer in the list.
    for (ct::Rotation &r : rotations)
        if (renamed && r.term == replacing)
            r.term = term.name;
    const QString refusal = checkRules(terms, rotations, timetables);
    if (!refusal.isEmpty())
        return refusal;
    // Putting a term under a new name would leave the old one beside it, so the old row is removed
    // first.
    if (!replacing.isEmpty())
        ct::removeTerm(db, replacing);
    ct::putTerm(db, term);
    // Finds the rotation retied above by its new term name. checkRules allows one rotation for a
    // term, so at most one is written.
    for (const ct::Rotation &r : rotations)
        if (renamed && r.term == term.name)
            ct::putRotation(db, r);
    transaction.commit();
    return {};
}

// The whole set is checked, so a stored rule that no longer holds, such as a term whose timetable
// is gone, refuses this save as well.
QString calendar::saveRotation(const QSqlDatabase &db, const ct::Rotation &rotation,
                               const QString &replacing, const QStringList &timetables)
{
    QSqlDatabase conn = db;
    SqlTransaction transaction(conn);
    const QString refusal =
        checkRules(ct::terms(db), replaced(ct::rotations(db), replacing, rotation), timetables);
    if (!refusal.isEmpty())
        return refusal;
    if (!replacing.isEmpty())
        ct::removeRotation(db, replacing);
    ct::putRotation(db, rotation);
    transaction.commit();
    return {};
}

QString calendar::deleteTerm(const QSqlDatabase &db, const QString &name)
{
    // A rotation left behind would name a term that does not exist, and checkRules would then
    // refuse later saves. The first one found is named in the message.
    for (const ct::Rotation &r : ct::rotations(db))
        if (r.term == name)
            return QCoreApplication::translate("calendar",
                                               "轮换周“%1”属于作息期“%2”，请先删除或改动这个轮换周")
                .arg(r.name, name);
    QSqlDatabase conn = db;
    SqlTransaction transaction(conn);
    ct::removeTerm(db, name);
    transaction.commit();
    return {};
}

// Nothing is checked beforehand: no term refers to a rotation, and taking one away cannot break a
// rule in checkRules.
QString calendar::deleteRotation(const QSqlDatabase &db, const QString &name)
{
    QSqlDatabase conn = db;
    SqlTransaction transaction(conn);
    ct::removeRotation(db, name);
    transaction.commit();
    return {};
}

QString calendar::describeTerm(const ct::Term &term)
{
    // One arg() call with several texts fills the places in a single pass, so a name that itself
    // contains "%2" is shown as it stands.
    return QCoreApplication::translate("calendar", "%1：%2 至 %3，%4")
        .arg(term.name, dateText(term.first), dateText(term.last), term.timetable);
}

QString calendar::describeRotation(const ct::Rotation &rotation)
{
    QStringList weeks;
    for (int i = 0; i < rotation.weeks.size(); ++i)
        weeks << QCoreApplication::translate("calendar", "%1 周 %2")
                     .arg(weekLetter(i), rotation.weeks.at(i).isEmpty()
                                             ? QCoreApplication::translate("calendar", "按作息期")
                                             : rotation.weeks.at(i));
    // The bracket opened here is closed in the return, which lets the term's clause go inside it.
    QString text =
        QCoreApplication::translate("calendar", "%1：%2（从 %3 起")
            .arg(rotation.name, weeks.join(QCoreApplication::translate("calendar", "，")),
                 dateText(rotation.anchor));
    if (!rotation.term.isEmpty())
        text += QCoreApplication::translate("calendar", "，只在作息期“%1”内").arg(rotation.term);
    return text + QCoreApplication::translate("calendar", "）");
}
