/*
 * Answers the web page's administration requests from the store and the media directory. handle()
 * hands a request to the method for its path group, which checks the arguments, reads or changes
 * the store and returns an AdminOutcome: the response, plus store changes to pass on and accounts
 * whose sessions should end. The methods share one connection, which db() opens on first use.
 * paths() lists the right a path needs, but handle() does not test it, so the caller must do that
 * first. upload() works outside handle() and puts sounds where mediaFiles() finds them for entries
 * and presets to name.
 */
#include "remote/webadmin.h"

#include "base/textrules.h"
#include "calendar/calendaredit.h"
#include "calendar/schoolyear.h"
#include "editing/emergencypresets.h"
#include "editing/entryform.h"
#include "remote/roles.h"
#include "services/password.h"
#include "services/playlog.h"
#include "store/accounts.h"
#include "store/calendartables.h"
#include "store/emergencystore.h"
#include "store/entryquery.h"
#include "store/sqlstatement.h"
#include "store/storeerror.h"
#include "store/values.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cstring>
#include <unistd.h>

namespace remote
{

namespace
{

// Rows of the record of changes given when the request holds no whole number for limit.
constexpr int kRecordRows = 200;
// Upper bound for that limit, so one request cannot load a record of unbounded length into memory.
constexpr int kRecordMostRows = 5000;
// Counted in QString units: seven letters are refused, eight pass.
constexpr int kMinPasswordLength = 8;
// In lower case, since cleanFileName() lowers a suffix before looking it up here. mediaFiles()
// builds its filters from the same list, so a type added here is both accepted and listed. The
// refusal text in upload() names the types by hand and has to be changed with it.
const QStringList kSoundSuffixes = {QStringLiteral("mp3"), QStringLiteral("wav"),
                                    QStringLiteral("flac"), QStringLiteral("ogg")};

// The flag is inserted last, so it replaces an "ok" that a caller put in more.
http::Response ok(QJsonObject more = {})
{
    more.insert(QStringLiteral("ok"), true);
    return http::jsonResponse(more);
}

// Builds the plain error response first, then reopens its JSON body to merge the extra fields, so
// the message keeps the shape errorResponse() gives it. Where more and the body share a key, the
// value from more wins.
http::Response refusal(int status, const QString &message, QJsonObject more = {})
{
    http::Response r = http::errorResponse(status, message);
    if (!more.isEmpty()) {
        // The refusal's own fields, and the field at fault or the row as it is now.
        QJsonObject body = QJsonDocument::fromJson(r.body).object();
        for (auto it = more.begin(); it != more.end(); ++it)
            body.insert(it.key(), it.value());
        r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    }
    return r;
}

// Wraps a response that has nothing to pass on: the outcome's changes and endSessions are left as
// they start.
AdminOutcome answer(http::Response r)
{
    AdminOutcome o;
    o.response = std::move(r);
    return o;
}

// Local time to the second, with the largest unit first so that the texts sort in order of time.
QString nowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Ten letters and digits that cannot be taken for one another, from the system's random source.
QString oneTimePassword()
{
    // 31 characters: the letters i, l and o and the digits 0 and 1 are left out. bounded() gives
    // an index from 0 to 30, which keeps at() in range, and ten draws make 31 to the tenth power
    // possible passwords.
    static const QString alphabet = QStringLiteral("abcdefghjkmnpqrstuvwxyz23456789");
    QString out;
    for (int i = 0; i < 10; ++i)
        out += alphabet.at(QRandomGenerator::system()->bounded(alphabet.size()));
    return out;
}

// The one JSON form of an entry: the page receives it, sends it back as "was", and sameAsRead()
// holds that against a fresh one. A key added here therefore joins the stale check, and the page
// has to return it as well. A weather or stoptime that is not set goes out as JSON null, which
// keeps it apart from empty text or zero.
QJsonObject entryJson(const EntryRecord &e)
{
    QJsonArray days;
    for (bool d : e.weekdays)
        days.append(d);
    return {{"id", e.id},
            {"rowVersion", e.rowVersion},
            {"name", e.name},
            {"playtime", e.playtime},
            {"endtime", e.endtime},
            {"filepath", e.filepath},
            {"weekdays", days},
            {"txtplay", e.txtplay},
            {"playmodel", e.playmodel},
            {"dumpplay", e.dumpplay},
            {"isstop", e.isstop},
            {"scheduling", e.scheduling},
            {"weather", e.weather.isNull() ? QJsonValue() : QJsonValue(e.weather.toString())},
            {"stoptime", e.stoptime.isNull() ? QJsonValue() : QJsonValue(e.stoptime.toInt())}};
}

// The names are keys of entryJson(), so the page can find the input at fault. "stale" is the
// exception: it is no key and concerns the row as a whole. None gives an empty name.
const char *fieldName(EntryField f)
{
    switch (f) {
    case EntryField::Playtime:
        return "playtime";
    case EntryField::Endtime:
        return "endtime";
    case EntryField::Stoptime:
        return "stoptime";
    case EntryField::Stale:
        return "stale";
    case EntryField::None:
        break;
    }
    return "";
}

// Gives nullopt when no row has the id. It reads through the connection it is given, so a call
// made inside a transaction sees the row as that transaction does.
std::optional<EntryRecord> entryById(const QSqlDatabase &db, int id)
{
    const QList<QSqlRecord> rows = SqlStatement::fetchAll(
        db, QStringLiteral("select * from sch_det where id=:id"), {{QStringLiteral(":id"), id}});
    if (rows.isEmpty())
        return std::nullopt;
    return EntryQuery::fromRecord(rows.first());
}

// The name is bound as a value and not pasted into the SQL, so a quote in it is an ordinary
// character.
bool timetableExists(const QSqlDatabase &db, const QString &name)
{
    return !SqlStatement::fetchAll(db,
                                   QStringLiteral("select id from scheduling where scheduling=:n"),
                                   {{QStringLiteral(":n"), name}})
                .isEmpty();
}

// A missing key and a value that is not text both come back as an empty string. Where those must
// be told from text that was sent empty, hasText() has to be asked first.
QString textArg(const QJsonObject &args, const char *key)
{
    return args.value(QLatin1String(key)).toString();
}

// True for empty text too; a missing key or another JSON type gives false.
bool hasText(const QJsonObject &args, const char *key)
{
    return args.value(QLatin1String(key)).isString();
}

// before and after are timetable names. Adding leaves before empty, deleting leaves after empty,
// and renaming A to B fills in both. Calendar changes pass two empty names.
StoreChange changeOf(const QString &table, const QString &before, const QString &after,
                     const Actor &actor)
{
    StoreChange c;
    c.table = table;
    c.timetableBefore = before;
    c.timetable = after;
    c.site = actor.origin;
    return c;
}

} // namespace

// Pairs paths with the rights they need and dispatches nothing: handle() and the group methods
// compare paths on their own. A new command thus needs a row here and a branch there. The right is
// held as an int and must be cast back to Right before roleHas() can take it.
const QList<QPair<QByteArray, int>> &WebAdmin::paths()
{
    static const QList<QPair<QByteArray, int>> all = {
        {"/api/password", int(Right::View)},
        {"/api/record", int(Right::View)},
        {"/api/playlog", int(Right::View)},
        {"/api/accounts", int(Right::Accounts)},
        {"/api/accounts/add", int(Right::Accounts)},
        {"/api/accounts/role", int(Right::Accounts)},
        {"/api/accounts/reset", int(Right::Accounts)},
        {"/api/accounts/delete", int(Right::Accounts)},
        {"/api/timetables/add", int(Right::Edit)},
        {"/api/timetables/rename", int(Right::Edit)},
        {"/api/timetables/delete", int(Right::Edit)},
        {"/api/entries", int(Right::Edit)},
        {"/api/entries/add", int(Right::Edit)},
        {"/api/entries/save", int(Right::Edit)},
        {"/api/entries/delete", int(Right::Edit)},
        {"/api/calendar", int(Right::Edit)},
        {"/api/calendar/set", int(Right::Edit)},
        {"/api/calendar/clear", int(Right::Edit)},
        {"/api/calendar/term", int(Right::Edit)},
        {"/api/calendar/term/delete", int(Right::Edit)},
        {"/api/calendar/rotation", int(Right::Edit)},
        {"/api/calendar/rotation/delete", int(Right::Edit)},
        {"/api/presets", int(Right::Edit)},
        {"/api/presets/save", int(Right::Edit)},
        {"/api/presets/delete", int(Right::Edit)},
    };
    return all;
}

WebAdmin::WebAdmin(Setup setup) : m_setup(std::move(setup)) {}

// The copied database handle is let go before the connection it came from, so that this object no
// longer holds a handle while the connection is torn down.
WebAdmin::~WebAdmin()
{
    m_db = QSqlDatabase();
    m_connection.reset();
}

// The connection is made by the first request that needs the store, not by the constructor. The
// account and change record tables are ensured at the same time, so the methods below can use both
// without checking for them.
QSqlDatabase &WebAdmin::db()
{
    if (!m_connection) {
        m_connection = std::make_unique<WorkerConnection>(m_setup.store);
        if (!m_connection->isOpen())
            throw StoreError(QStringLiteral("数据库连接失败: ") + m_connection->error());
        m_db = m_connection->database();
        Accounts::ensureTable(m_db);
        ChangeRecord::ensureTable(m_db);
    }
    return m_db;
}

// Writes through the shared connection, so the line belongs to whatever transaction the caller has
// open. It throws StoreError when the line cannot be written. A caller that notes before commit()
// then never reaches the commit, and no change is kept without its line.
void WebAdmin::note(const Actor &actor, const QString &what, const QString &before,
                    const QString &after)
{
    ChangeRecord::append(db(), {nowText(), actor.account, actor.origin, what, before, after});
}

// For changes that are already complete when they are recorded, such as calendar edits and
// uploads. Letting the StoreError through would make handle() answer 500 for a command that was in
// fact done. Code that still holds its own transaction should call note() instead.
void WebAdmin::record(const Actor &actor, const QString &what, const QString &before,
                      const QString &after)
{
    try {
        note(actor, what, before, after);
    } catch (const StoreError &) {
        // The command itself was done; a store that refuses the record cannot be told here.
    }
}

// Full paths are compared first, then prefixes, and a path that only shares a prefix is turned
// down by its group method. Exceptions end here: a StoreError becomes a 500 with the store's
// message, another std::exception a 500 without its text. A method that throws before its commit()
// has committed nothing.
AdminOutcome WebAdmin::handle(const QByteArray &path, const QJsonObject &args, const Actor &actor)
{
    try {
        if (path == "/api/record" || path == kRecordCsvPath) {
            // toInt() falls back to 200 when limit is missing, text or a fraction, and the clamp
            // then bounds it: 0 becomes 1 and 9000 becomes 5000. The JSON and the CSV answer share
            // this limit.
            const int limit = std::clamp(args.value(QStringLiteral("limit")).toInt(kRecordRows), 1,
                                         kRecordMostRows);
            const QList<ChangeRecord::Row> rows = ChangeRecord::latest(db(), limit);
            // The same rows as the JSON answer, sent as an attachment so that a browser saves them
            // instead of showing them.
            if (path == kRecordCsvPath) {
                http::Response r;
                r.contentType = "text/csv; charset=utf-8";
                r.headers.append({QByteArrayLiteral("Content-Disposition"),
                                  QByteArrayLiteral("attachment; filename=\"changes.csv\"")});
                r.body = ChangeRecord::toCsv(rows);
                return answer(r);
            }
            QJsonArray out;
            for (const ChangeRecord::Row &row : rows)
                out.append(QJsonObject{{"happened", row.happened},
                                       {"who", row.who},
                                       {"origin", row.origin},
                                       {"what", row.what},
                                       {"before", row.before},
                                       {"after", row.after}});
            return answer(ok({{"rows", out}}));
        }
        if (path == "/api/playlog") {
            // The last launches with their outcomes, newest first.
            QJsonArray out;
            // db() does not create this table, so a store without one is a normal case and is
            // answered with an empty list instead of a failed query.
            if (db().tables().contains(QStringLiteral("playlog"), Qt::CaseInsensitive)) {
                // Without a usable limit 20 rows are given; 800 is cut to 500 and -3 raised to 1.
                const int limit = std::clamp(args.value(QStringLiteral("limit")).toInt(20), 1, 500);
                // Launches with the same time are put in a fixed order by id, the later row first.
                for (const QSqlRecord &r : SqlStatement::fetchAll(
                         db(),
                         QStringLiteral("select * from playlog order by launched desc, id desc "
                                        "limit :n"),
                         {{QStringLiteral(":n"), limit}})) {
                    // Only a starting value. The answer uses outcome just when known is true, so
                    // an unrecognised key shows as empty text with failed false, and not as a
                    // sound that played.
                    playlog::Outcome outcome = playlog::Outcome::Sounded;
                    const bool known = playlog::outcomeFromKey(
                        r.value(QStringLiteral("outcome")).toString(), &outcome);
                    // A time written as yyyy-MM-dd HH:mm:ss has 19 characters, so left(19) drops
                    // whatever follows the seconds. The source is cut to its file name, which
                    // keeps the directories of this machine off the page.
                    out.append(QJsonObject{
                        {"launched", r.value(QStringLiteral("launched")).toString().left(19)},
                        {"subject", r.value(QStringLiteral("subject")).toString()},
                        {"source",
                         QFileInfo(r.value(QStringLiteral("source")).toString()).fileName()},
                        {"outcome", known ? playlog::outcomeText(outcome) : QString()},
                        {"failed", known && playlog::isFailure(outcome)},
                        {"detail", r.value(QStringLiteral("detail")).toString()}});
                }
            }
            return answer(ok({{"launches", out}}));
        }
        // The path for one's own password has no accounts prefix and must be named here to reach
        // the same method.
        if (path == "/api/password" || path.startsWith("/api/accounts"))
            return accounts(path, args, actor);
        if (path.startsWith("/api/timetables/"))
            return timetables(path, args, actor);
        if (path.startsWith("/api/entries"))
            return entries(path, args, actor);
        if (path.startsWith("/api/calendar"))
            return calendar(path, args, actor);
        if (path.startsWith("/api/presets"))
            return presets(path, args, actor);
        return answer(http::errorResponse(404));
    } catch (const StoreError &e) {
        return answer(http::errorResponse(500, e.message()));
    } catch (const std::exception &) {
        return answer(http::errorResponse(500));
    }
}

// Three kinds of request in turn: changing one's own password, listing the accounts, and changing
// one named account. The last kind shares its checks of name and role and, except for adding, its
// commit and the ending of sessions at the bottom. The owner account is turned away from changes
// in both places.
AdminOutcome WebAdmin::accounts(const QByteArray &path, const QJsonObject &args, const Actor &actor)
{
    QSqlDatabase &d = db();
    if (path == "/api/password") {
        if (!hasText(args, "old") || !hasText(args, "new"))
            return answer(http::errorResponse(400));
        // Tested before the lookup, so the owner is told where to change the password instead of
        // being treated as an unknown account.
        if (actor.account == Accounts::kOwnerName)
            return answer(
                http::errorResponse(403, QStringLiteral("本机密码请在程序的“设置”里修改")));
        // An account deleted while its page was still open is not found here and gets 401.
        const std::optional<Accounts::Account> a = Accounts::find(d, actor.account);
        if (!a)
            return answer(http::errorResponse(401));
        const QString typed = textArg(args, "new");
        // The old password is tested before the new one is judged, so the answers about the new
        // one go only to somebody who knows the old.
        if (!password::passwordMatches(textArg(args, "old"), a->hash))
            return answer(http::errorResponse(403, QStringLiteral("旧密码不对")));
        if (typed.size() < kMinPasswordLength)
            return answer(http::errorResponse(
                422, QStringLiteral("新密码至少要 %1 个字符").arg(kMinPasswordLength)));
        if (typed == textArg(args, "old"))
            return answer(http::errorResponse(422, QStringLiteral("新密码不能与旧密码相同")));
        SqlTransaction t(d);
        // Only the protected form is handed to the store. The last argument is false for a
        // password the user chose and true in the reset below, where it was generated.
        Accounts::setPassword(d, actor.account, password::protect(typed), false);
        note(actor, QStringLiteral("修改自己的密码"), {}, {});
        t.commit();
        return answer(ok());
    }
    if (path == "/api/accounts") {
        // The owner's row is built from constants, not read from the table, and stands first. It
        // carries "owner" but neither "mustChange" nor "locked", so the page must cope with those
        // being absent.
        QJsonArray out{QJsonObject{
            {"name", Accounts::kOwnerName}, {"role", Accounts::kAdmin}, {"owner", true}}};
        for (const Accounts::Account &a : Accounts::list(d))
            out.append(QJsonObject{{"name", a.name},
                                   {"role", a.role},
                                   {"mustChange", a.mustChange},
                                   {"locked", a.locked}});
        return answer(
            ok({{"accounts", out}, {"roles", QJsonArray::fromStringList(Accounts::roles())}}));
    }
    if (!hasText(args, "name"))
        return answer(http::errorResponse(400));
    const QString name = textArg(args, "name");
    if (name == Accounts::kOwnerName)
        return answer(http::errorResponse(
            403, QStringLiteral("“%1”是本机密码的账户，只能在本机修改").arg(name)));
    // Only adding an account and changing a role use a role, so a reset or a delete is not refused
    // over a missing or odd one.
    const bool wantsRole = path == "/api/accounts/add" || path == "/api/accounts/role";
    const QString role = textArg(args, "role");
    if (wantsRole && !Accounts::roles().contains(role))
        return answer(http::errorResponse(422, QStringLiteral("没有这个角色: ") + role));

    AdminOutcome o;
    SqlTransaction t(d);
    // Read inside the transaction that makes the change. Adding needs it to be empty and the other
    // commands need it filled; its old role and locked state then go into the record.
    const std::optional<Accounts::Account> before = Accounts::find(d, name);
    if (path == "/api/accounts/add") {
        const QString why = Accounts::nameRefusal(name);
        if (!why.isEmpty())
            return answer(http::errorResponse(422, why));
        if (before)
            return answer(http::errorResponse(409, QStringLiteral("该账户已存在!")));
        const QString once = oneTimePassword();
        Accounts::add(d, name, role, password::protect(once));
        note(actor, QStringLiteral("新建账户 ") + name, {}, role);
        t.commit();
        // The one time the one-time password is seen; only its hash is kept.
        o.response = ok({{"name", name}, {"password", once}});
        // Returns ahead of the shared ending below, since an account just created has no sessions
        // to end.
        return o;
    }
    if (!before)
        return answer(http::errorResponse(404, QStringLiteral("没有这个账户: ") + name));
    if (path == "/api/accounts/role") {
        Accounts::setRole(d, name, role);
        note(actor, QStringLiteral("修改账户角色 ") + name, before->role, role);
        o.response = ok();
    } else if (path == "/api/accounts/reset") {
        const QString once = oneTimePassword();
        Accounts::setPassword(d, name, password::protect(once), true);
        // The before text tells whether the account was locked. The after text only says that a
        // one-time password was set, not which.
        note(actor, QStringLiteral("重设账户密码 ") + name,
             before->locked ? QStringLiteral("已锁定") : QString(), QStringLiteral("一次性密码"));
        o.response = ok({{"name", name}, {"password", once}});
    } else if (path == "/api/accounts/delete") {
        Accounts::remove(d, name);
        note(actor, QStringLiteral("删除账户 ") + name, before->role, {});
        o.response = ok();
    } else {
        return answer(http::errorResponse(404));
    }
    t.commit();
    // Reached after a role change, a reset or a delete, so that sessions begun under the old role
    // or password do not carry on. The name is added after the commit: a change that fails ends no
    // session.
    o.endSessions << name;
    return o;
}

// Add, rename and delete follow one pattern: open a transaction, check the names, write, note,
// commit, and only then list the change. Names are trimmed first, so one that differs only by
// blanks around it counts as the same timetable.
AdminOutcome WebAdmin::timetables(const QByteArray &path, const QJsonObject &args,
                                  const Actor &actor)
{
    QSqlDatabase &d = db();
    AdminOutcome o;
    if (path == "/api/timetables/add") {
        if (!hasText(args, "name"))
            return answer(http::errorResponse(400));
        const QString name = trimBlanks(textArg(args, "name"));
        // It is the presence of copyOf as text that asks for a copy, not its content. An empty
        // copyOf is looked up like another name and ends in 404 when no such timetable exists.
        const bool copy = hasText(args, "copyOf");
        const QString source = trimBlanks(textArg(args, "copyOf"));
        if (name.isEmpty())
            return answer(http::errorResponse(422, QStringLiteral("请输入作息时间表名称")));
        // Opened ahead of the checks, so the lookups and the inserts that rely on them run in one
        // transaction. A refusal returns without reaching commit().
        SqlTransaction t(d);
        if (timetableExists(d, name))
            return answer(http::errorResponse(409, QStringLiteral("该作息时间表已存在!")));
        if (copy && !timetableExists(d, source))
            return answer(
                http::errorResponse(404, QStringLiteral("没有这个作息时间表: ") + source));
        SqlStatement::exec(d, QStringLiteral("insert into scheduling (scheduling) values (:n)"),
                           {{QStringLiteral(":n"), name}});
        // The two column lists must stay in step, 18 places each: :no stands in the place of
        // txtplay and :to in that of scheduling. The id is in neither list, so a copy does not
        // take over its source's ids. A source without entries copies nothing and leaves the new
        // timetable empty.
        if (copy)
            // As the manager's copy: every entry as stored, txtplay cleared, under the new name.
            SqlStatement::exec(
                d,
                QStringLiteral(
                    "insert into sch_det (name,playtime,endtime,filepath,Monday,Tuesday,"
                    "Wednesday,Thursday,Friday,Saturday,Sunday,txtplay,playmodel,dumpplay,isstop,"
                    "scheduling,weather,stoptime) select name,playtime,endtime,filepath,Monday,"
                    "Tuesday,Wednesday,Thursday,Friday,Saturday,Sunday,:no,playmodel,dumpplay,"
                    "isstop,:to,weather,stoptime from sch_det where scheduling=:from"),
                {{QStringLiteral(":no"), Values::kFalse},
                 {QStringLiteral(":to"), name},
                 {QStringLiteral(":from"), source}});
        note(actor,
             copy ? QStringLiteral("复制作息时间表 ") + source : QStringLiteral("新建作息时间表"),
             {}, name);
        t.commit();
        // Listed after the commit, so nobody is told of a timetable that was not stored.
        o.changes << changeOf(QStringLiteral("scheduling"), {}, name, actor);
        o.response = ok();
        return o;
    }
    if (path == "/api/timetables/rename") {
        if (!hasText(args, "from") || !hasText(args, "to"))
            return answer(http::errorResponse(400));
        const QString from = trimBlanks(textArg(args, "from"));
        const QString to = trimBlanks(textArg(args, "to"));
        if (to.isEmpty())
            return answer(http::errorResponse(422, QStringLiteral("请输入作息时间表名称")));
        SqlTransaction t(d);
        if (!timetableExists(d, from))
            return answer(http::errorResponse(404, QStringLiteral("没有这个作息时间表: ") + from));
        // This also catches a rename to the same name: from A to A finds A in place and gives 409.
        if (timetableExists(d, to))
            return answer(http::errorResponse(409, QStringLiteral("该作息时间表已存在!")));
        // One set of bindings serves up to five updates, so each statement has to use both :f and
        // :t.
        const SqlStatement::Bindings b{{QStringLiteral(":f"), from}, {QStringLiteral(":t"), to}};
        SqlStatement::exec(
            d, QStringLiteral("update scheduling set scheduling=:t where scheduling=:f"), b);
        SqlStatement::exec(
            d, QStringLiteral("update sch_det set scheduling=:t where scheduling=:f"), b);
        // The calendar names timetables too: its days keep theirs under the new name.
        const QStringList tables = d.tables();
        for (const char *table : {"special_day", "term", "rotation_week"})
            if (tables.contains(QLatin1String(table), Qt::CaseInsensitive))
                SqlStatement::exec(d,
                                   QStringLiteral("update %1 set timetable=:t where timetable=:f")
                                       .arg(QLatin1String(table)),
                                   b);
        note(actor, QStringLiteral("重命名作息时间表"), from, to);
        t.commit();
        o.changes << changeOf(QStringLiteral("scheduling"), from, to, actor);
        o.response = ok();
        return o;
    }
    if (path == "/api/timetables/delete") {
        if (!hasText(args, "name"))
            return answer(http::errorResponse(400));
        const QString name = trimBlanks(textArg(args, "name"));
        SqlTransaction t(d);
        if (!timetableExists(d, name))
            return answer(http::errorResponse(404, QStringLiteral("没有这个作息时间表: ") + name));
        // Counted before the rows go, because the record tells how many entries were lost: a
        // timetable T with 12 entries is noted as T（12 条铃声）.
        const int count =
            SqlStatement::fetchAll(d, QStringLiteral("select id from sch_det where scheduling=:n"),
                                   {{QStringLiteral(":n"), name}})
                .size();
        // The entries and their timetable go in the same transaction, so no entry stays behind
        // under a name that is gone.
        SqlStatement::exec(d, QStringLiteral("delete from sch_det where scheduling=:n"),
                           {{QStringLiteral(":n"), name}});
        SqlStatement::exec(d, QStringLiteral("delete from scheduling where scheduling=:n"),
                           {{QStringLiteral(":n"), name}});
        note(actor, QStringLiteral("删除作息时间表"),
             QStringLiteral("%1（%2 条铃声）").arg(name).arg(count), {});
        t.commit();
        o.changes << changeOf(QStringLiteral("scheduling"), name, {}, actor);
        o.response = ok();
        return o;
    }
    return answer(http::errorResponse(404));
}

namespace
{

// Walks the keys of now, so extra keys sent by the page are ignored. rowVersion is passed over: a
// row whose version moved while its values stayed the same, or came back to what they were, still
// counts as unchanged.
bool sameAsRead(const QJsonObject &read, const QJsonObject &now)
{
    for (auto it = now.begin(); it != now.end(); ++it)
        if (it.key() != QLatin1String("rowVersion") &&
            read.value(it.key()).toVariant() != it.value().toVariant())
            return false;
    return true;
}

// Wants exactly seven JSON booleans; 0 and 1 are not taken for false and true. A bad value in the
// middle leaves the days before it already written to out, so a caller must drop its target when
// this returns false. Both callers do, by answering 400.
bool weekdaysArg(const QJsonValue &v, std::array<bool, 7> *out)
{
    const QJsonArray a = v.toArray();
    if (!v.isArray() || a.size() != 7)
        return false;
    for (int d = 0; d < 7; ++d) {
        if (!a.at(d).isBool())
            return false;
        (*out)[d] = a.at(d).toBool();
    }
    return true;
}

// A stale verdict becomes 409 with the row as it is now, another verdict 422 with the field at
// fault. When the row has disappeared meanwhile, the 409 goes out without "current".
http::Response verdictRefusal(const EntryVerdict &v, const QSqlDatabase &db, int id)
{
    QJsonObject more{{"field", QString::fromLatin1(fieldName(v.field))}};
    if (v.field == EntryField::Stale)
        if (const std::optional<EntryRecord> now = entryById(db, id))
            more.insert(QStringLiteral("current"), entryJson(*now));
    return refusal(v.field == EntryField::Stale ? 409 : 422, v.message, more);
}

} // namespace

// Lists, adds and deletes entries and passes a save on to saveEntry(). An entry reaches the table
// through EntryQuery::post(), whose verdict decides between success and refusal, while a delete is
// a plain statement guarded by sameAsRead().
AdminOutcome WebAdmin::entries(const QByteArray &path, const QJsonObject &args, const Actor &actor)
{
    QSqlDatabase &d = db();
    if (path == "/api/entries/save")
        return saveEntry(args, actor);
    AdminOutcome o;
    if (path == "/api/entries") {
        if (!hasText(args, "timetable"))
            return answer(http::errorResponse(400));
        EntryQuery q;
        q.setDatabase(d);
        q.bind(textArg(args, "timetable"));
        QJsonArray rows;
        for (const EntryRecord &e : q.rows())
            rows.append(entryJson(e));
        // The sound names go along with the entries, so the page can offer the same names that
        // adding and saving accept.
        return answer(ok({{"entries", rows},
                          {"media", QJsonArray::fromStringList(mediaFiles())},
                          {"mediaDir", m_setup.mediaDir}}));
    }
    if (path == "/api/entries/add") {
        editing::EntryForm form;
        const QString timetable = trimBlanks(textArg(args, "timetable"));
        const QString source = textArg(args, "source");
        // Only presence and type are tested here; empty text passes and is left to
        // checkNewEntry(). weekdaysArg() fills form.weekdays while it checks, which is why the
        // days are not copied again below.
        if (!hasText(args, "timetable") || !hasText(args, "subject") || !hasText(args, "start") ||
            !hasText(args, "end") || !weekdaysArg(args.value("weekdays"), &form.weekdays))
            return answer(http::errorResponse(400));
        form.subject = textArg(args, "subject");
        form.start = textArg(args, "start");
        form.end = textArg(args, "end");
        form.loop = args.value("loop").toBool();
        // Without a playMode the form keeps its own default, which then has to pass the same test
        // as a mode that was sent.
        if (hasText(args, "playMode"))
            form.playMode = textArg(args, "playMode");
        if (!editing::kPlayModes.contains(form.playMode))
            return answer(refusal(422, QStringLiteral("播放方式不对"), {{"field", "playmodel"}}));
        // A wrong play mode is refused, but a weather that is missing or not in the list quietly
        // becomes kWeatherAll.
        form.weather = Values::weatherStored(textArg(args, "weather"));
        if (!editing::kWeathers.contains(form.weather))
            form.weather = Values::kWeatherAll;
        // The page names sounds of the media directory only, by name: no path comes from it.
        if (source == QLatin1String("song")) {
            // An empty name is let through with an empty songPath, so that checkNewEntry() judges
            // it along with the rest of the form. A name with a directory in it matches nothing,
            // as mediaFiles() lists bare names.
            const QString file = textArg(args, "file");
            if (!file.isEmpty() && !mediaFiles().contains(file))
                return answer(
                    refusal(422, QStringLiteral("声音文件不存在: ") + file, {{"field", "file"}}));
            form.source = editing::Source::SingleSong;
            form.songPath = file.isEmpty() ? QString() : QDir(m_setup.mediaDir).filePath(file);
        } else if (source == QLatin1String("musiclist")) {
            form.source = editing::Source::MusicList;
        } else if (source == QLatin1String("directory")) {
            form.source = editing::Source::Directory;
            // The configured directory is used whatever path the request may hold.
            form.chosenPath = m_setup.mediaDir;
        } else {
            return answer(refusal(422, QStringLiteral("声音来源不对"), {{"field", "source"}}));
        }
        if (!timetableExists(d, timetable))
            return answer(
                http::errorResponse(404, QStringLiteral("没有这个作息时间表: ") + timetable));
        // The field is worked out by comparing the message with the known ones, and a message that
        // matches none is put down to the sound file. A new refusal about another field needs its
        // own case here.
        if (const std::optional<editing::Refusal> r = editing::checkNewEntry(form)) {
            const QString field = r->message == editing::kNoSubject   ? QStringLiteral("name")
                                  : r->message == editing::kBadRange  ? QStringLiteral("endtime")
                                  : r->message == editing::kNoWeekday ? QStringLiteral("weekdays")
                                                                      : QStringLiteral("file");
            return answer(refusal(422, r->message, {{"field", field}}));
        }
        EntryRecord e = editing::entryFromForm(form, timetable);
        EntryQuery q;
        q.setDatabase(d);
        const EntryVerdict v = q.post(e);
        // The entry is not in the table yet, so there is no id to look up and 0 is passed.
        if (!v)
            return answer(verdictRefusal(v, d, 0));
        note(actor, QStringLiteral("增加铃声 (%1)").arg(timetable), {},
             ChangeRecord::entrySummary(e));
        o.changes << changeOf(QStringLiteral("sch_det"), {}, timetable, actor);
        o.response = ok({{"entry", entryJson(e)}});
        return o;
    }
    if (path == "/api/entries/delete") {
        if (!args.value("id").isDouble())
            return answer(http::errorResponse(400));
        // A fraction such as 1.5 passes the isDouble() test, but toInt() then gives 0, and 0 is
        // what gets looked up.
        const int id = args.value("id").toInt();
        SqlTransaction t(d);
        const std::optional<EntryRecord> now = entryById(d, id);
        if (!now)
            return answer(http::errorResponse(404, kNotFound));
        // "was" is optional for a delete. When it is sent, a row that has changed since the page
        // read it is kept and returned for the user to see; without it the row is deleted as it
        // stands.
        if (args.value("was").isObject() &&
            !sameAsRead(args.value("was").toObject(), entryJson(*now)))
            return answer(
                refusal(409, kStaleMessage, {{"field", "stale"}, {"current", entryJson(*now)}}));
        SqlStatement::exec(d, QStringLiteral("delete from sch_det where id=:id"),
                           {{QStringLiteral(":id"), id}});
        note(actor, QStringLiteral("删除铃声 (%1)").arg(now->scheduling),
             ChangeRecord::entrySummary(*now), {});
        t.commit();
        o.changes << changeOf(QStringLiteral("sch_det"), now->scheduling, {}, actor);
        o.response = ok();
        return o;
    }
    return answer(http::errorResponse(404));
}

// Saves in four steps inside one transaction: read the stored row, compare it with "was", lay the
// sent fields over a copy, and post the copy. Unlike a delete it insists on "was". Each refusal on
// the way returns before the commit.
AdminOutcome WebAdmin::saveEntry(const QJsonObject &args, const Actor &actor)
{
    QSqlDatabase &d = db();
    const QJsonObject in = args.value("entry").toObject();
    if (!args.value("entry").isObject() || !in.value("id").isDouble() ||
        !args.value("was").isObject())
        return answer(http::errorResponse(400));
    const int id = in.value("id").toInt();
    SqlTransaction t(d);
    const std::optional<EntryRecord> now = entryById(d, id);
    if (!now)
        return answer(http::errorResponse(404, kNotFound));
    // The row as the page read it must still be the stored one: a row changed meanwhile (in the
    // window, on another page or PC) is not overwritten, and the page is shown what is there now.
    if (!sameAsRead(args.value("was").toObject(), entryJson(*now)))
        return answer(
            refusal(409, kStaleMessage, {{"field", "stale"}, {"current", entryJson(*now)}}));

    // Starting from the stored row means that a field the page leaves out keeps its value.
    EntryRecord e = *now;
    // Just these four texts are copied by name. scheduling is not among them, so a save does not
    // move an entry to another timetable even if the page sends that key. A value that is not text
    // is skipped.
    for (const char *key : {"name", "playtime", "endtime", "playmodel"})
        if (in.value(QLatin1String(key)).isString()) {
            const QString v = in.value(QLatin1String(key)).toString();
            if (!strcmp(key, "name"))
                e.name = v;
            else if (!strcmp(key, "playtime"))
                e.playtime = v;
            else if (!strcmp(key, "endtime"))
                e.endtime = v;
            else
                e.playmodel = v;
        }
    // Days left out keep their stored values, but days sent in a wrong form refuse the whole save.
    // The two switches below are milder: a value that is not a boolean is ignored.
    if (in.contains("weekdays") && !weekdaysArg(in.value("weekdays"), &e.weekdays))
        return answer(http::errorResponse(400));
    if (in.value("dumpplay").isBool())
        e.dumpplay = in.value("dumpplay").toBool();
    if (in.value("txtplay").isBool())
        e.txtplay = in.value("txtplay").toBool();
    // Text is turned into its stored form; JSON null, or another type, clears the weather. This
    // mirrors entryJson(), which sends a cleared weather as null.
    if (in.contains("weather"))
        e.weather = in.value("weather").isString()
                        ? QVariant(Values::weatherStored(in.value("weather").toString()))
                        : QVariant();
    if (in.contains("stoptime")) {
        // null clears the time, 30 is kept as the number 30, and a text such as "abc" is kept as
        // text so that post() sees it.
        const QJsonValue s = in.value("stoptime");
        // The check judges what was typed: a text that is not a number is its refusal to give.
        e.stoptime = s.isNull()     ? QVariant()
                     : s.isDouble() ? QVariant(s.toInt())
                                    : QVariant(s.toString());
    }
    // The page names a sound by "file", while entryJson() gives the stored path as "filepath", so
    // an unchanged sound needs no key at all. Here an empty name is refused, since it matches no
    // listed file.
    if (in.value("file").isString()) {
        const QString file = in.value("file").toString();
        if (!mediaFiles().contains(file))
            return answer(
                refusal(422, QStringLiteral("声音文件不存在: ") + file, {{"field", "file"}}));
        e.filepath = QDir(m_setup.mediaDir).filePath(file);
    }
    // Compared with what the page read inside this transaction already.
    e.readAs.clear();
    // Uses the same connection, so the post falls inside the transaction that compared the row,
    // and nothing is kept until the commit below.
    EntryQuery q;
    q.setDatabase(d);
    const EntryVerdict v = q.post(e);
    if (!v)
        return answer(verdictRefusal(v, d, id));
    note(actor, QStringLiteral("修改铃声 (%1)").arg(e.scheduling), ChangeRecord::entrySummary(*now),
         ChangeRecord::entrySummary(e));
    t.commit();
    AdminOutcome o;
    o.changes << changeOf(QStringLiteral("sch_det"), now->scheduling, e.scheduling, actor);
    // The entry goes back to the page, which needs it as the "was" of its next save.
    o.response = ok({{"entry", entryJson(e)}});
    return o;
}

namespace
{

// Text that is missing or not a real day in this form gives an invalid QDate. Callers test
// isValid() where a date is required.
QDate dateArg(const QJsonObject &args, const char *key)
{
    return QDate::fromString(args.value(QLatin1String(key)).toString(),
                             QStringLiteral("yyyy-MM-dd"));
}

// The same form that dateArg() reads, so a date sent to the page can come back unchanged. An
// invalid date gives empty text.
QString dateText(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// In the order of their ids, which is the order the page receives them in.
QStringList timetableNames(const QSqlDatabase &db)
{
    QStringList names;
    for (const QSqlRecord &r : SqlStatement::fetchAll(
             db, QStringLiteral("select scheduling from scheduling order by id")))
        names << r.value(0).toString();
    return names;
}

// Sounds go out as bare file names, the form in which a save expects them back.
QJsonObject presetJson(const EmergencyPreset &p)
{
    return {{"id", p.id},
            {"name", p.name},
            {"soundFile", QFileInfo(p.soundFile).fileName()},
            {"soundText", p.soundText},
            {"toneFirst", p.toneFirst},
            {"repeatMinutes", p.repeatMinutes},
            {"clearFile", QFileInfo(p.clearFile).fileName()},
            {"clearText", p.clearText}};
}

} // namespace

// The plain path answers with a whole year, the terms and the rotations. The other branches make
// one change each, through calendar functions that run their own transactions, then use record()
// and name the table for the single StoreChange at the end.
AdminOutcome WebAdmin::calendar(const QByteArray &path, const QJsonObject &args, const Actor &actor)
{
    QSqlDatabase &d = db();
    AdminOutcome o;
    // Read once for two uses: the page's list of choices, and the names that the calendar
    // functions below are given with an edit.
    const QStringList names = timetableNames(d);
    if (path == "/api/calendar") {
        // The current year stands in when year is missing or not a whole number.
        const int year = args.value("year").toInt(QDate::currentDate().year());
        QJsonArray days;
        for (const calendar::YearEntry &e : calendar::yearList(d, year))
            days.append(QJsonObject{{"date", dateText(e.date)},
                                    {"kind", calendar::kindName(e.kind)},
                                    {"what", e.what},
                                    {"note", e.note}});
        QJsonArray terms, rotations;
        for (const calendartables::Term &t : calendartables::terms(d))
            terms.append(QJsonObject{{"name", t.name},
                                     {"first", dateText(t.first)},
                                     {"last", dateText(t.last)},
                                     {"timetable", t.timetable}});
        for (const calendartables::Rotation &r : calendartables::rotations(d))
            rotations.append(QJsonObject{{"name", r.name},
                                         {"anchor", dateText(r.anchor)},
                                         {"term", r.term},
                                         {"weeks", QJsonArray::fromStringList(r.weeks)}});
        return answer(ok({{"year", year},
                          {"days", days},
                          {"terms", terms},
                          {"rotations", rotations},
                          {"timetables", QJsonArray::fromStringList(names)}}));
    }
    QString refused;
    QString what, after, table;
    if (path == "/api/calendar/set") {
        calendar::Edit edit;
        const QString kind = textArg(args, "kind");
        // An unknown kind falls through to NoBroadcast here, so the test that follows is what
        // keeps a misspelt kind from silencing a day. A new kind has to be added to both.
        edit.kind = kind == QLatin1String("special")  ? calendar::Kind::Special
                    : kind == QLatin1String("makeup") ? calendar::Kind::Makeup
                                                      : calendar::Kind::NoBroadcast;
        if (kind != QLatin1String("special") && kind != QLatin1String("makeup") &&
            kind != QLatin1String("nobroadcast"))
            return answer(http::errorResponse(400));
        edit.from = dateArg(args, "from");
        // Without "to" the edit covers the single day of "from". A "to" that is sent but malformed
        // does not fall back to that: it stays invalid and is refused below.
        edit.to = args.contains("to") ? dateArg(args, "to") : edit.from;
        edit.timetable = textArg(args, "timetable");
        edit.weekday = args.value("weekday").toInt();
        edit.note = textArg(args, "note");
        if (!edit.from.isValid() || !edit.to.isValid())
            return answer(http::errorResponse(422, QStringLiteral("日期不对，应为 yyyy-mm-dd")));
        // The edit runs its own transaction; the note follows it.
        refused = calendar::apply(d, edit, names);
        // Empty text means the edit went through; otherwise it is the reason to show, and neither
        // a record nor a change follows.
        if (!refused.isEmpty())
            return answer(http::errorResponse(422, refused));
        what = QStringLiteral("校历：") + calendar::kindName(edit.kind);
        // Joins the days, what applies on them and the note. A special range from D1 to D2 with
        // timetable T and note N reads "D1 至 D2 T（N）", while a single day without a note is just
        // "D1 T". A make-up day names its weekday in place of the timetable.
        after = dateText(edit.from) +
                (edit.to != edit.from ? QStringLiteral(" 至 ") + dateText(edit.to) : QString()) +
                (edit.kind == calendar::Kind::Special ? QLatin1Char(' ') + edit.timetable
                 : edit.kind == calendar::Kind::Makeup
                     ? QLatin1Char(' ') + calendar::weekdayName(edit.weekday)
                     : QString()) +
                (edit.note.isEmpty() ? QString() : QStringLiteral("（%1）").arg(edit.note));
        record(actor, what, {}, after);
        table = edit.kind == calendar::Kind::Special  ? QStringLiteral("special_day")
                : edit.kind == calendar::Kind::Makeup ? QStringLiteral("makeup_day")
                                                      : QStringLiteral("holiday");
    } else if (path == "/api/calendar/clear") {
        const QDate from = dateArg(args, "from");
        const QDate to = args.contains("to") ? dateArg(args, "to") : from;
        if (!from.isValid() || !to.isValid())
            return answer(http::errorResponse(422, QStringLiteral("日期不对，应为 yyyy-mm-dd")));
        QString message;
        // A negative result means refusal, with the reason in message. Zero is a success: nothing
        // lay in the range, and the record says 0 项.
        const int removed = calendar::remove(d, from, to, &message);
        if (removed < 0)
            return answer(http::errorResponse(422, message));
        record(actor, QStringLiteral("校历：清除"),
               QStringLiteral("%1 至 %2（%3 项）").arg(dateText(from), dateText(to)).arg(removed),
               {});
        table = QStringLiteral("holiday");
    } else if (path == "/api/calendar/term" || path == "/api/calendar/term/delete") {
        const QString name = textArg(args, "name");
        const bool remove = path.endsWith("/delete");
        // A delete sends only the name, so its term may hold invalid dates; it is not used on that
        // way, and the date test below is skipped.
        calendartables::Term term{name, dateArg(args, "first"), dateArg(args, "last"),
                                  textArg(args, "timetable")};
        if (!remove && (!term.first.isValid() || !term.last.isValid()))
            return answer(http::errorResponse(422, QStringLiteral("日期不对，应为 yyyy-mm-dd")));
        // The save and the delete run their own transactions; the note follows them.
        refused = remove ? calendar::deleteTerm(d, name)
                         : calendar::saveTerm(d, term, textArg(args, "replacing"), names);
        if (!refused.isEmpty())
            return answer(http::errorResponse(422, refused));
        // "replacing" is the name the term had before the save. It is empty when the page did not
        // send one, and the before column then stays empty too.
        record(actor, remove ? QStringLiteral("删除作息期") : QStringLiteral("保存作息期"),
               remove ? name : textArg(args, "replacing"),
               remove ? QString() : calendar::describeTerm(term));
        table = QStringLiteral("term");
    } else if (path == "/api/calendar/rotation" || path == "/api/calendar/rotation/delete") {
        const QString name = textArg(args, "name");
        const bool remove = path.endsWith("/delete");
        QStringList weeks;
        // A week that is not text goes in as an empty name and is not dropped, so the weeks after
        // it keep their places in the rotation.
        for (const QJsonValue &w : args.value("weeks").toArray())
            weeks << w.toString();
        calendartables::Rotation rotation{name, dateArg(args, "anchor"), textArg(args, "term"),
                                          weeks};
        if (!remove && !rotation.anchor.isValid())
            return answer(http::errorResponse(422, QStringLiteral("日期不对，应为 yyyy-mm-dd")));
        // As with terms, a delete uses only the name, and the other parts of the rotation are not
        // looked at.
        refused = remove ? calendar::deleteRotation(d, name)
                         : calendar::saveRotation(d, rotation, textArg(args, "replacing"), names);
        if (!refused.isEmpty())
            return answer(http::errorResponse(422, refused));
        record(actor, remove ? QStringLiteral("删除轮换") : QStringLiteral("保存轮换"),
               remove ? name : textArg(args, "replacing"),
               remove ? QString() : calendar::describeRotation(rotation));
        table = QStringLiteral("rotation");
    } else {
        return answer(http::errorResponse(404));
    }
    // Both timetable names are empty because the change is to the calendar and not to one
    // timetable.
    o.changes << changeOf(table, {}, {}, actor);
    o.response = ok();
    return o;
}

// Works on one list of presets read at the start: the listing shows it, the delete takes the name
// for its record from it, and the save looks in it for clashing names and for the preset it
// replaces.
AdminOutcome WebAdmin::presets(const QByteArray &path, const QJsonObject &args, const Actor &actor)
{
    QSqlDatabase &d = db();
    const QList<EmergencyPreset> all = EmergencyLog::presets(d);
    if (path == "/api/presets") {
        QJsonArray out;
        for (const EmergencyPreset &p : all)
            out.append(presetJson(p));
        return answer(ok({{"presets", out}, {"media", QJsonArray::fromStringList(mediaFiles())}}));
    }
    if (path == "/api/presets/delete") {
        const int id = args.value("id").toInt();
        // Going through the list gives the preset's name while it still exists, and an id that is
        // not in it ends in the 404 below.
        for (const EmergencyPreset &p : all)
            if (p.id == id) {
                SqlTransaction t(d);
                EmergencyLog::removePreset(d, id);
                note(actor, QStringLiteral("删除紧急广播预案"), p.name, {});
                t.commit();
                return answer(ok());
            }
        return answer(http::errorResponse(404, kNotFound));
    }
    // Two refusals in one test: an unknown path gives 404, a save without a preset object 400.
    if (path != "/api/presets/save" || !args.value("preset").isObject())
        return answer(http::errorResponse(path == "/api/presets/save" ? 400 : 404));
    const QJsonObject in = args.value("preset").toObject();
    EmergencyPreset p;
    // A missing id is 0, which stands for a new preset in the checks below.
    p.id = in.value("id").toInt();
    p.name = in.value("name").toString().trimmed();
    p.soundText = in.value("soundText").toString();
    p.clearText = in.value("clearText").toString();
    p.toneFirst = in.value("toneFirst").toBool();
    // The fallback of -1 makes a missing or non-numeric interval fail the range test further down,
    // so it is not taken for 0.
    p.repeatMinutes = in.value("repeatMinutes").toInt(-1);
    // Sounds are named from the media directory, as an entry's are.
    const QStringList media = mediaFiles();
    // Both sounds take the same steps, with the key doubling as the field named in a refusal.
    for (const auto &[key, target] :
         {std::pair{"soundFile", &p.soundFile}, std::pair{"clearFile", &p.clearFile}}) {
        const QString file = in.value(QLatin1String(key)).toString();
        // An empty name is allowed and leaves that sound unset, also when the stored preset had
        // one.
        if (file.isEmpty())
            continue;
        if (!media.contains(file))
            return answer(refusal(422, EmergencyPresets::missingFile(file), {{"field", key}}));
        *target = QDir(m_setup.mediaDir).filePath(file);
    }
    if (p.name.isEmpty())
        return answer(refusal(422, EmergencyPresets::kEmptyName, {{"field", "name"}}));
    // Points into the list read above, which is not changed and lives until the method returns.
    const EmergencyPreset *before = nullptr;
    for (const EmergencyPreset &other : all) {
        // The preset's own id is passed over, so saving it under its present name is no clash. The
        // stored name is trimmed for the comparison, as p.name was on reading.
        if (other.id != p.id && other.name.trimmed() == p.name)
            return answer(
                refusal(422, EmergencyPresets::duplicateName(p.name), {{"field", "name"}}));
        if (other.id == p.id)
            before = &other;
    }
    // An id that is not 0 must belong to an existing preset; otherwise somebody deleted it
    // meanwhile or the id was wrong.
    if (p.id != 0 && !before)
        return answer(http::errorResponse(404, kNotFound));
    if (p.repeatMinutes < 0 || p.repeatMinutes > EmergencyPresets::kMaxRepeatMinutes)
        return answer(refusal(422,
                              QStringLiteral("重复间隔应在 0 到 %1 分钟之间")
                                  .arg(EmergencyPresets::kMaxRepeatMinutes),
                              {{"field", "repeatMinutes"}}));
    // Gives the old and the new preset the same form, so the two columns of the record can be
    // compared: A with a.mp3, text T and 5 minutes reads "A：a.mp3 T（每 5 分钟）".
    const auto describe = [](const EmergencyPreset &e) {
        return QStringLiteral("%1：%2 %3（每 %4 分钟）")
            .arg(e.name, QFileInfo(e.soundFile).fileName(), e.soundText)
            .arg(e.repeatMinutes);
    };
    // Opened only once the checks have passed; the preset and its line in the record are then
    // committed together.
    SqlTransaction t(d);
    EmergencyLog::savePreset(d, p);
    note(actor,
         p.id && before ? QStringLiteral("修改紧急广播预案") : QStringLiteral("新建紧急广播预案"),
         before ? describe(*before) : QString(), describe(p));
    t.commit();
    return answer(ok({{"preset", presetJson(p)}, {"note", EmergencyPresets::note(p)}}));
}

// Turns a sent name into a bare sound file name, or an empty string when that cannot be done.
// "C:\snd\..my?song.MP3" loses its directories, gets an underscore for the question mark and drops
// the leading dots, giving "my_song.MP3". Letter case is kept, as only the copy used for the
// suffix test is lowered.
QString WebAdmin::cleanFileName(const QString &sent)
{
    QString name = sent;
    // Whatever directories a browser or a client put in front are dropped.
    const qsizetype cut =
        std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    // lastIndexOf() gives -1 when a separator is missing, so a name with neither kind is cut at 0
    // and stays whole.
    name = name.mid(cut + 1);
    QString out;
    // Format characters are replaced along with control characters because they are invisible and
    // can change how a name is displayed, for example by reversing its direction.
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
            QStringLiteral("<>:\"|?*").contains(c))
            out += QLatin1Char('_');
        else
            out += c;
    }
    out = out.trimmed();
    // A leading dot would make the file hidden, and mediaFiles() would not list it. A leading dash
    // can be read as an option by command line tools.
    while (out.startsWith(QLatin1Char('.')) || out.startsWith(QLatin1Char('-')))
        out.remove(0, 1);
    // Measured in UTF-8 bytes, as file systems commonly limit names. A Chinese character usually
    // takes three: 65 of them with ".mp3" make 199 bytes and pass, 66 make 202 and are refused.
    if (out.toUtf8().size() > 200)
        return {};
    // Runs on the finished name, since the steps above can change what counts as the suffix.
    // ".mp3" has become "mp3" by now and has none. ". .mp3" has become " .mp3", whose suffix is
    // good but whose base is blank, so the second test refuses it.
    const QString suffix = QFileInfo(out).suffix().toLower();
    if (!kSoundSuffixes.contains(suffix) || QFileInfo(out).completeBaseName().trimmed().isEmpty())
        return {};
    return out;
}

// Gives bare names, read from the directory at each call. Entries and presets accept a sound only
// if its name is in this list. A missing directory gives an empty list.
QStringList WebAdmin::mediaFiles() const
{
    QStringList filters;
    for (const QString &s : kSoundSuffixes)
        filters << QStringLiteral("*.") + s << QStringLiteral("*.") + s.toUpper();
    // Hidden files are not asked for, which keeps the ".upload-" files of an upload in progress
    // out of the list.
    return QDir(m_setup.mediaDir).entryList(filters, QDir::Files, QDir::Name);
}

// Checks run from cheap to costly: name, size, an existing file, then the write and the decoding.
// The sound gets its final name only after passing them, and unlike the store commands the upload
// lists no StoreChange.
AdminOutcome WebAdmin::upload(const QByteArray &sentName, const QByteArray &bytes,
                              const Actor &actor)
{
    // Decoded before it is cleaned, so that an encoded separator counts as one: "a%2Fb.mp3"
    // becomes "a/b.mp3" and is then cut to "b.mp3".
    const QString name = cleanFileName(QUrl::fromPercentEncoding(sentName));
    if (name.isEmpty())
        return answer(http::errorResponse(
            422, QStringLiteral("文件名不对：只能上传 MP3、WAV、FLAC 或 OGG 声音文件")));
    // A file of exactly the limit is still accepted.
    if (bytes.size() > m_setup.uploadLimit)
        return answer(http::errorResponse(413, QStringLiteral("文件太大")));
    if (bytes.isEmpty())
        return answer(http::errorResponse(422, QStringLiteral("文件是空的")));
    if (!QDir().mkpath(m_setup.mediaDir))
        return answer(
            http::errorResponse(500, QStringLiteral("声音目录不能建立: ") + m_setup.mediaDir));
    const QString target = QDir(m_setup.mediaDir).filePath(name);
    // Spares the writing and decoding of a file that would be refused anyway. It cannot rule out
    // one that arrives later, which the link() below deals with.
    if (QFileInfo::exists(target))
        return answer(http::errorResponse(409, QStringLiteral("同名的声音文件已经有了: ") + name));
    // Written beside its place under a hidden temporary name, tested by decoding, and only then
    // renamed into place: a reader sees the whole file or none.
    QTemporaryFile part(
        QDir(m_setup.mediaDir)
            .filePath(QStringLiteral(".upload-XXXXXX.") + QFileInfo(name).suffix()));
    // The order counts: flush() hands Qt's buffer to the system, and fsync() then puts it on the
    // disk. Without the flush, fsync() could miss the last bytes. Both come before the final name
    // exists, so that name does not lead to half-written content.
    if (!part.open() || part.write(bytes) != bytes.size() || !part.flush() ||
        ::fsync(part.handle()) != 0)
        return answer(http::errorResponse(500, QStringLiteral("文件没有写完: ") + name));
    // Closing keeps the file and its name. The temporary name is removed when part is destroyed,
    // on refusals as well as on success. After a successful link() the content stays, because the
    // target is a second name for the same file.
    part.close();
    // Without a test function the upload is refused, not let through untested. The temporary file
    // has the suffix of the final name, so a test that goes by suffix sees the right type.
    if (!m_setup.playable || !m_setup.playable(part.fileName()))
        return answer(http::errorResponse(422, QStringLiteral("不是可以播放的声音文件: ") + name));
    // link() refuses an existing name, unlike rename(): a file that came meanwhile is kept.
    if (::link(QFile::encodeName(part.fileName()).constData(),
               QFile::encodeName(target).constData()) != 0)
        return answer(http::errorResponse(409, QStringLiteral("同名的声音文件已经有了: ") + name));
    // The file is already in place, so a record that cannot be written does not turn the upload
    // into a failure.
    record(actor, QStringLiteral("上传声音文件"), {},
           QStringLiteral("%1（%2 字节）").arg(name).arg(bytes.size()));
    return answer(ok({{"name", name}}));
}

} // namespace remote
