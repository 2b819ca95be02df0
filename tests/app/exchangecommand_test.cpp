#include "app/commandline.h"
#include "calendar/calendarexchange.h"
#include "calendar/schoolyear.h"
#include "store/exchange.h"
#include "store/sqlstatement.h"
#include "store/tdm.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

struct RunResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// Blocks until the child ends or two minutes pass. If it fails to start or times out, the result
// keeps exit code -1 and empty text; a crash gives -2, so neither can be mistaken for a code the
// tests expect.
RunResult tolvane(const QStringList &args)
{
    QProcess p;
    p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    p.start(TOLVANE_BINARY, args);
    RunResult r;
    if (!p.waitForFinished(120000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    // Decoded with the locale's encoding, so the Chinese text comparisons need a locale that can
    // carry those characters.
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

EntryRecord bell(const QString &name, const QString &start, const QString &end)
{
    EntryRecord e;
    e.name = name;
    e.playtime = start;
    e.endtime = end;
    e.filepath = QStringLiteral("/srv/bells/ring.mp3");
    e.weekdays = {true, true, true, true, true, false, false};
    e.playmodel = QStringLiteral("单曲播放");
    e.weather = QStringLiteral("全天侯");
    return e;
}

TEST(ExchangeCommand, ExportThenImportUnderANewNameWithItsExitCodes)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    {
        // The inner scope destroys this TDM before a child process opens the same directory.
        TDM tdm(data);
        ASSERT_TRUE(tdm.DataModuleCreate());
        const Exchange::Parsed start{QString(),
                                     {{"夏季",
                                       {bell("上课, \"第一节\"", "08:00:00", "08:45:00"),
                                        bell("下课\n铃", "08:45:00", "08:46:00")}}},
                                     {}};
        // An empty string means success; otherwise the returned text shows up in the failure
        // output.
        ASSERT_EQ(Exchange::importTimetables(tdm, start), QString());
    }
    const QString csv = dir.filePath("夏季 表.csv");
    const QString json = dir.filePath("all.json");

    RunResult r = tolvane({"--data-dir", data, "--export", csv});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("已导出 1 个作息时间表, 2 条铃声")) << r.out.toStdString();
    ASSERT_EQ(tolvane({"--data-dir", data, "--export", json, "--timetable", "夏季"}).exitCode, 0);

    // 夏季 is still in the store, so importing its own export without a new name must be refused.
    r = tolvane({"--data-dir", data, "--import", csv});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.err.contains("作息时间表 \"夏季\" 已经存在")) << r.err.toStdString();

    r = tolvane({"--data-dir", data, "--import", json, "--name", "冬季"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("已导入 1 个作息时间表, 2 条铃声")) << r.out.toStdString();
    const QStringList copies = QDir(data + "/backups").entryList(QDir::Files);
    // Two imports have run by now, so a count of one also shows that the refused one left no copy.
    EXPECT_EQ(copies.size(), 1) << "the store is copied before the import";
    {
        TDM tdm(data);
        ASSERT_TRUE(tdm.DataModuleCreate());
        // List equality is order-sensitive: the imported timetable must come after the seeded one.
        EXPECT_EQ(tdm.timetableNames(), (QStringList{"夏季", "冬季"}));
        const QList<EntryRecord> rows = tdm.entriesOf("冬季");
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows.at(0).name, "上课, \"第一节\"");
        EXPECT_EQ(rows.at(1).name, "下课\n铃");
    }

    // The files and stores that are refused, and what they get.
    QFile bad(dir.filePath("bad.json"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{\"tolvane\": 1, \"timetables\": [");
    // Closing flushes the truncated JSON to disk, where the child will read it.
    bad.close();
    QTemporaryDir broken;
    QFile notADatabase(broken.filePath("draft.dat"));
    ASSERT_TRUE(notADatabase.open(QIODevice::WriteOnly));
    notADatabase.write("not a database");
    notADatabase.close();
    // Expected codes: 2 for a bad option combination or missing value, 3 for refused input or
    // names, 4 when a file cannot be written.
    const struct {
        QStringList args;
        int exitCode;
        const char *said;
    } cases[] = {
        {{"--import", dir.filePath("bad.json")}, 3, "不是有效的JSON"},
        {{"--import", dir.filePath("missing.csv")}, 3, "不能读取"},
        {{"--import", dir.filePath("table.xlsx")}, 3, ".csv 或 .json"},
        {{"--export", dir.filePath("no/such/dir/out.csv")}, 4, "不能写入"},
        {{"--export", json, "--timetable", "秋季"}, 3, "秋季"},
        {{"--import", csv, "--name", "冬季"}, 3, "已经存在"},
        {{"--export", csv, "--import", csv}, 2, "cannot be combined"},
        {{"--name", "x"}, 2, "--name needs --import"},
        {{"--import"}, 2, "--import needs a value"},
    };
    // Every case uses the same store, which must still hold 夏季 and 冬季 for the name clash to occur.
    for (const auto &c : cases) {
        QStringList args{"--data-dir", data};
        args << c.args;
        r = tolvane(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.said))) << r.err.toStdString();
    }
    r = tolvane({"--data-dir", broken.path(), "--export", csv});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_TRUE(r.err.contains(TDM::kConnectFailedMessage)) << r.err.toStdString();
    // The text written above is 14 bytes long, so a rewritten or extended file would show as
    // another size.
    EXPECT_EQ(notADatabase.size(), 14) << "a store that is not a database is left alone";

    {
        TDM tdm(data);
        ASSERT_TRUE(tdm.DataModuleCreate());
        EXPECT_EQ(tdm.timetableNames(), (QStringList{"夏季", "冬季"})) << "nothing else added";
    }
}

QString write(const QString &path, const QByteArray &content)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    return path;
}

QByteArray calendarOf(const QByteArray &events)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//holidays//CN\r\n" + events +
           "END:VCALENDAR\r\n";
}

// National Day 2026, 1 to 7 October, and the make-up Sunday before it.
const QByteArray kNationalDay =
    calendarOf("BEGIN:VEVENT\r\nUID:1@t\r\nSUMMARY:国庆节\r\nDTSTART;VALUE=DATE:20261001\r\n"
               "DTEND;VALUE=DATE:20261008\r\nEND:VEVENT\r\n"
               "BEGIN:VEVENT\r\nUID:2@t\r\nSUMMARY:国庆节补班\r\n"
               "DTSTART;VALUE=DATE:20260927\r\nEND:VEVENT\r\n");

QStringList calendarRows(const QString &data)
{
    TDM tdm(data);
    if (!tdm.DataModuleCreate())
        return {"no store"};
    QStringList rows;
    for (const char *sql : {"select date, mp3 from holiday order by date",
                            "select date, note from holiday_note order by date",
                            "select date, weekday from makeup_day order by date"})
        for (const QSqlRecord &r : SqlStatement::fetchAll(tdm.Conn1(), sql))
            rows << r.value(0).toString() + "|" + r.value(1).toString();
    return rows;
}

TEST(ExchangeCommand, ACalendarIsImportedWholeWithItsExitCodes)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    const QString ics = write(dir.filePath("2026 假日.ics"), kNationalDay);

    RunResult r = tolvane({"--data-dir", data, "--import-calendar", ics});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("7 个不播音日、1 个调休上课日")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("新写入 8 天")) << r.out.toStdString();
    EXPECT_EQ(QDir(data + "/backups").entryList(QDir::Files).size(), 1)
        << "the store is copied before the import";
    const QStringList written = calendarRows(data);
    EXPECT_EQ(written.size(), 7 + 7 + 1) << written.join(", ").toStdString();
    EXPECT_TRUE(written.contains("2026-09-27|4")) << written.join(", ").toStdString();

    r = tolvane({"--data-dir", data, "--import-calendar=" + ics});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("新写入 0 天，8 天原来就是这样")) << r.out.toStdString();
    EXPECT_EQ(calendarRows(data), written);

    // A store that refuses one of the writes keeps none of them.
    const QString refusing = dir.filePath("refusing");
    {
        TDM tdm(refusing);
        ASSERT_TRUE(tdm.DataModuleCreate());
        SqlStatement::exec(tdm.Conn1(), "drop table holiday_note");
        SqlStatement::exec(tdm.Conn1(), "create table holiday_note (date varchar(10) primary "
                                        "key, note text check (note <> '国庆节'))");
    }
    QTemporaryDir broken;
    write(broken.filePath("draft.dat"), "not a database");
    const struct {
        QString dataDir;
        QStringList args;
        int exitCode;
        const char *said;
    } cases[] = {
        {data, {"--import-calendar", dir.filePath("missing.ics")}, 3, "无法打开"},
        {data,
         {"--import-calendar", write(dir.filePath("list.csv"), "2026-10-01,国庆节\n")},
         3,
         "不是 ICS"},
        {data,
         {"--import-calendar", write(dir.filePath("meetings.ics"),
                                     calendarOf("BEGIN:VEVENT\r\nUID:3@t\r\nSUMMARY:例会\r\n"
                                                "DTSTART:20261009T090000Z\r\nEND:VEVENT\r\n"))},
         3,
         "没有可导入的全天事件"},
        {refusing, {"--import-calendar", ics}, 4, "什么也没有写入"},
        {broken.path(), {"--import-calendar", ics}, 4, "数据连接失败"},
        {data, {"--import-calendar"}, 2, "--import-calendar needs a value"},
        {data, {"--import-calendar", ics, "--import", ics}, 2, "cannot be combined"},
    };
    for (const auto &c : cases) {
        QStringList args{"--data-dir", c.dataDir};
        args << c.args;
        r = tolvane(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.said))) << r.err.toStdString();
    }
    EXPECT_EQ(calendarRows(data), written) << "nothing else was written";
    EXPECT_TRUE(calendarRows(refusing).isEmpty())
        << calendarRows(refusing).join(", ").toStdString();
}

// A district's calendar: every rule of one store carried to another school's store by JSON,
// the part ICS can say by ICS, and a file that would leave bad rules refused whole.
TEST(ExchangeCommand, ACalendarTravelsToAnotherSchoolWholeOrNotAtAll)
{
    namespace ct = calendartables;
    QTemporaryDir dir;
    const QStringList timetables = {"夏季作息", "冬季作息", "冬季B", "考试日"};
    const auto store = [&](const QString &name) {
        const QString data = dir.filePath(name);
        TDM tdm(data);
        EXPECT_TRUE(tdm.DataModuleCreate());
        for (const QString &t : timetables)
            tdm.addTimetable(t);
        return data;
    };
    const QString district = store("district");
    {
        TDM tdm(district);
        ASSERT_TRUE(tdm.DataModuleCreate());
        const QSqlDatabase db = tdm.Conn1();
        ct::putNoBroadcast(db, {QDate(2027, 10, 1), "国庆节"});
        ct::putSpecialDay(db, {QDate(2027, 11, 10), "考试日", "期中考试"});
        ct::putMakeupDay(db, {QDate(2027, 10, 9), 4, "调休", QDate(2027, 10, 7)});
        ASSERT_EQ(calendar::saveTerm(db,
                                     {"夏季", QDate(2027, 5, 1), QDate(2027, 9, 30), "夏季作息"},
                                     {}, timetables),
                  QString());
        ASSERT_EQ(calendar::saveTerm(db,
                                     {"冬季", QDate(2027, 10, 1), QDate(2028, 4, 30), "冬季作息"},
                                     {}, timetables),
                  QString());
        ASSERT_EQ(calendar::saveRotation(db, {"单双周", QDate(2027, 9, 27), "冬季", {"", "冬季B"}},
                                         {}, timetables),
                  QString());
    }
    const QString json = dir.filePath("区校历.json");
    const QString ics = dir.filePath("区校历.ics");
    RunResult r = tolvane({"--data-dir", district, "--export-calendar", json});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = tolvane({"--data-dir", district, "--export-calendar=" + ics});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(".json")) << "says what ICS left out: " << r.out.toStdString();

    const auto rulesOf = [](const QString &data) {
        TDM tdm(data);
        EXPECT_TRUE(tdm.DataModuleCreate());
        return calendar::readRules(tdm.Conn1());
    };
    const calendar::CalendarRules wanted = rulesOf(district);

    // The school's own special day on another date stays; the file's rules all arrive.
    const QString school = store("school");
    {
        TDM tdm(school);
        ASSERT_TRUE(tdm.DataModuleCreate());
        ct::putSpecialDay(tdm.Conn1(), {QDate(2027, 6, 1), "考试日", "儿童节"});
    }
    r = tolvane({"--data-dir", school, "--import-calendar", json});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("新增 冬季：2027-10-01 至 2028-04-30，冬季作息"))
        << r.out.toStdString();
    calendar::CalendarRules got = rulesOf(school);
    EXPECT_EQ(got.terms, wanted.terms);
    EXPECT_EQ(got.rotations, wanted.rotations);
    ASSERT_EQ(got.makeup.size(), 1);
    EXPECT_EQ(got.makeup.first().standsFor, QDate(2027, 10, 7));
    EXPECT_EQ(got.noBroadcast.size(), 1);
    EXPECT_EQ(got.special.size(), 2);
    // Again: nothing to change.
    r = tolvane({"--data-dir", school, "--import-calendar", json});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("将改动 0 项")) << r.out.toStdString();

    // ICS carries the no-broadcast date and the special day, nothing more.
    const QString other = store("other");
    r = tolvane({"--data-dir", other, "--import-calendar", ics});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    got = rulesOf(other);
    EXPECT_EQ(got.noBroadcast.size(), 1);
    ASSERT_EQ(got.special.size(), 1);
    EXPECT_EQ(got.special.first().timetable, QStringLiteral("考试日"));
    EXPECT_TRUE(got.terms.isEmpty());

    // A school whose own term overlaps the district's, or lacking a timetable the file names:
    // refused with the reason, nothing written.
    const QString clash = store("clash");
    {
        TDM tdm(clash);
        ASSERT_TRUE(tdm.DataModuleCreate());
        ASSERT_EQ(calendar::saveTerm(tdm.Conn1(),
                                     {"秋季", QDate(2027, 9, 1), QDate(2027, 12, 31), "冬季作息"},
                                     {}, timetables),
                  QString());
    }
    const QString missing = dir.filePath("missing");
    {
        TDM tdm(missing);
        ASSERT_TRUE(tdm.DataModuleCreate());
        tdm.addTimetable("夏季作息");
    }
    const QString broken = write(dir.filePath("broken.json"),
                                 R"({"format": "tolvane-calendar", "version": 1,
                                     "terms": [{"name": "x", "first": "2027-5-1",
                                                "last": "2027-09-30", "timetable": "夏季作息"}]})");
    const struct {
        QString data;
        QString file;
        const char *said;
    } cases[] = {
        {clash, json, "重叠"},
        {missing, json, "不存在"},
        {school, broken, "2027-5-1"},
        {school, write(dir.filePath("other.json"), R"({"timetables": []})"), "不是 Tolvane"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data.toStdString() + " " + c.file.toStdString());
        const calendar::CalendarRules before = rulesOf(c.data);
        r = tolvane({"--data-dir", c.data, "--import-calendar", c.file});
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.said))) << r.err.toStdString();
        const calendar::CalendarRules after = rulesOf(c.data);
        EXPECT_EQ(after.terms, before.terms);
        EXPECT_EQ(after.special.size(), before.special.size());
        EXPECT_EQ(after.noBroadcast.size(), before.noBroadcast.size());
    }
    r = tolvane({"--data-dir", school, "--export-calendar", dir.filePath("x.txt")});
    EXPECT_EQ(r.exitCode, 3);
}

TEST(ExchangeCommand, OptionsParse)
{
    const CommandLineOptions e =
        parseCommandLine({"tolvane", "--export=a.csv", "--timetable", "夏季"});
    ASSERT_TRUE(e.ok()) << e.error.toStdString();
    EXPECT_EQ(e.exportFile, "a.csv");
    EXPECT_EQ(e.timetableName, "夏季");
    EXPECT_TRUE(e.exchange());
    const CommandLineOptions i = parseCommandLine({"tolvane", "--import", "b.json", "--name=冬"});
    ASSERT_TRUE(i.ok()) << i.error.toStdString();
    EXPECT_EQ(i.importFile, "b.json");
    EXPECT_EQ(i.newName, "冬");
    const CommandLineOptions c =
        parseCommandLine({"tolvane", "--data-dir", "/srv/bells", "--import-calendar=假日.ics"});
    ASSERT_TRUE(c.ok()) << c.error.toStdString();
    EXPECT_EQ(c.calendarFile, QStringLiteral("假日.ics"));
    EXPECT_TRUE(c.exchange());
    EXPECT_FALSE(parseCommandLine({"tolvane", "--timetable", "x"}).ok());
    EXPECT_FALSE(parseCommandLine({"tolvane"}).exchange());
}

} // namespace
