#pragma once

#include "store/calendartables.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The school year's rules: terms (a date range running one timetable) and rotations (a cycle
// of 2 to 8 weeks counted from a Monday). The checks refuse, with the reason, terms that
// overlap, a rotation without weeks or with too many, an anchor that is not a Monday, a
// timetable or a term that does not exist, a second rotation for the same term (or a second
// one tied to no term). A change is checked against all the rules it leaves and written in one
// transaction, or not at all.
namespace calendar
{
// The longest name of a term or a rotation, in characters.
constexpr int kMaxRuleNameLength = 50;

// Why this set of rules is refused, or empty text. `timetables` are the names that exist.
QString checkRules(const QList<calendartables::Term> &terms,
                   const QList<calendartables::Rotation> &rotations, const QStringList &timetables);

// Writes `term` in place of the term named `replacing` (empty: a new term), after checking the
// rules it leaves. Returns the refusal (nothing written) or empty text. Throws StoreError when
// the engine refuses a statement (nothing written either).
QString saveTerm(const QSqlDatabase &db, const calendartables::Term &term, const QString &replacing,
                 const QStringList &timetables);
QString saveRotation(const QSqlDatabase &db, const calendartables::Rotation &rotation,
                     const QString &replacing, const QStringList &timetables);
// Removes the term named so; refused while a rotation is tied to it.
QString deleteTerm(const QSqlDatabase &db, const QString &name);
QString deleteRotation(const QSqlDatabase &db, const QString &name);

// "2027-05-01 至 2027-09-30 夏季作息" and "单双周：A 周 按作息期，B 周 夏季B（从 2027-04-26 起）".
QString describeTerm(const calendartables::Term &term);
QString describeRotation(const calendartables::Rotation &rotation);
} // namespace calendar
