/*
 * Runs the built program as a child process against a temporary data directory and checks the exit
 * code, the printed text and the store left behind. The same directory is opened in-process
 * through TDM, first to seed a timetable and later to read back what the child changed. The steps
 * of the first test build on each other, so the files and timetables made early are inputs to the
 * later refusals. A second, independent test calls the option parser directly, without a process
 * or a store.
 */
#include "app/commandline.h"
#include "store/exchange.h"
#include "store/tdm.h"

#include <QDir>
#include <QFile>
#include <QProcess>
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

// Covers both spellings, "--option=value" and "--option value", and that --timetable on its own is
// an error.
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
    EXPECT_FALSE(parseCommandLine({"tolvane", "--timetable", "x"}).ok());
    EXPECT_FALSE(parseCommandLine({"tolvane"}).exchange());
}

} // namespace
