/*
 * Takes timetables out of one store as CSV or JSON and into another, and checks that nothing
 * changes on the way and that a refused import writes nothing. The path is readTimetables, write,
 * parse and importTimetables, with toCsv, toJson, parseCsv and parseJson for a fixed format.
 * Errors come at three levels: Parsed.error refuses the whole file, Parsed.refused lists single
 * rows with their reasons, and importTimetables returns a message, empty on success, or throws
 * StoreError when a statement fails. The ExchangeParse tests need no store; the others use the
 * fixture.
 */
#include "storefixture.h"

#include "store/exchange.h"
#include "store/storeerror.h"
#include "store/values.h"
#include "store/zonetables.h"

namespace
{

using Exchange::Format;

class ExchangeTest : public StoreFixture
{
protected:
    // One entry of every kind, with every field set apart from its default, and texts that a
    // CSV writer gets wrong: quotes, commas, line breaks, CJK and surrounding blanks.
    QList<EntryRecord> everyKind() const
    {
        QList<EntryRecord> rows;
        // Returns a pointer into rows so that the caller can change the fields without a parameter
        // here. The next add may move the list's storage, so a returned pointer must be used up
        // before add is called again.
        auto add = [&](const QString &name, const QString &start, const QString &end,
                       const QString &source, const QString &mode) {
            // The timetable name is left empty because an entry takes it from the Timetable it is
            // imported under; the round trip checks scheduling for that.
            EntryRecord e = entry(QString(), start, end, name);
            e.filepath = source;
            e.playmodel = mode;
            rows << e;
            return &rows.last();
        };
        add("第一节上课", "08:00:00", "08:00:30", "/srv/bells/上课 铃.mp3", Values::kModeSingle);
        EntryRecord *loop = add("课间 \"眼保健操\", 第二遍", "10:00:00", "10:05:00",
                                "/srv/bells/a,b.mp3", Values::kModeSingle);
        loop->dumpplay = true;
        loop->weekdays = {false, true, false, true, false, true, true};
        loop->weather = Values::kWeatherSunnyOnly;
        EntryRecord *dir = add("午间音乐\n第二行\r\n第三行", "12:00:00", "12:30:00",
                               Values::kDirectoryPrefix + "/srv/music/午间", Values::kModeRandom);
        dir->weather = Values::kWeatherRainyOnly;
        add("  放学 ", "16:30:00", "16:45:00", Values::kMusicListSource, Values::kModeSequential);
        EntryRecord *text =
            add("通知", "07:50:00", "07:55:00", Values::kTextFilePrefix + "/srv/texts/通知.txt",
                Values::kModeSequential);
        text->txtplay = true;
        text->dumpplay = true;
        text->stoptime = 5;
        text->weather = QVariant();
        // The one entry with isstop off. It must not be repeated as well: the entry check sets
        // isstop wherever dumpplay is set, and the comparison after the round trip would then
        // fail.
        add("电台", "18:00:00", "19:00:00", Values::kStationPrefix + "http://radio.example/live",
            Values::kModeSingle)
            ->isstop = false;
        return rows;
    }
    QList<Exchange::Timetable> sample() const
    {
        return {{"夏季 \"A\", 1", everyKind()}, {"冬季", {everyKind().first()}}};
    }
    // Leaves out id and scheduling, which belong to the store and the timetable rather than to the
    // exchanged entry. Null is compared separately for weather and stoptime, because a null
    // QVariant converts to the same empty string or 0 as a value that is really empty or zero.
    static void expectSame(const EntryRecord &a, const EntryRecord &b)
    {
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.playtime, b.playtime);
        EXPECT_EQ(a.endtime, b.endtime);
        EXPECT_EQ(a.filepath, b.filepath);
        EXPECT_EQ(a.weekdays, b.weekdays) << a.name.toStdString();
        EXPECT_EQ(a.txtplay, b.txtplay);
        EXPECT_EQ(a.playmodel, b.playmodel);
        EXPECT_EQ(a.dumpplay, b.dumpplay);
        EXPECT_EQ(a.isstop, b.isstop) << a.name.toStdString();
        EXPECT_EQ(a.weather.isNull(), b.weather.isNull()) << a.name.toStdString();
        EXPECT_EQ(a.weather.toString(), b.weather.toString());
        EXPECT_EQ(a.stoptime.isNull(), b.stoptime.isNull());
        EXPECT_EQ(a.stoptime.toInt(), b.stoptime.toInt());
    }
    // The entries of `name` as the store holds them, in start-time order.
    QList<EntryRecord> stored(const QString &name) const { return m_dm->entriesOf(name); }
    // Times of the fixed form hh:nn:ss sort correctly as text. std::sort does not keep the order
    // of equal elements, so the entries passed in need different start times, as those of
    // everyKind have.
    static QList<EntryRecord> byStart(QList<EntryRecord> rows)
    {
        std::sort(rows.begin(), rows.end(), [](const EntryRecord &a, const EntryRecord &b) {
            return a.playtime < b.playtime;
        });
        return rows;
    }
};

// Written to a file, read back and imported into another store: every field of every kind.
TEST_F(ExchangeTest, RoundTripThroughBothFormatsAndAnotherStore)
{
    for (const Format format : {Format::Csv, Format::Json}) {
        // Declared before the store that lives in it: destruction runs in reverse order, so the
        // store is closed before its directory is removed.
        QTemporaryDir first;
        TDM source(first.path());
        ASSERT_TRUE(source.DataModuleCreate());
        const Exchange::Parsed original{QString(), sample(), {}};
        ASSERT_EQ(Exchange::importTimetables(source, original), QString());

        const QByteArray file = Exchange::write(Exchange::readTimetables(source), format);
        if (format == Format::Csv) {
            EXPECT_TRUE(file.startsWith("\xEF\xBB\xBF作息时间表,主题,开始时间"));
        }
        const Exchange::Parsed parsed = Exchange::parse(file, format);
        ASSERT_TRUE(parsed.ok()) << parsed.error.toStdString();
        EXPECT_TRUE(parsed.refused.isEmpty());
        ASSERT_EQ(Exchange::importTimetables(*m_dm, parsed), QString());

        EXPECT_EQ(m_dm->timetableNames(), (QStringList{"夏季 \"A\", 1", "冬季"}));
        for (const Exchange::Timetable &t : sample()) {
            const QList<EntryRecord> want = byStart(t.entries);
            const QList<EntryRecord> got = stored(t.name);
            ASSERT_EQ(got.size(), want.size());
            for (int i = 0; i < want.size(); ++i) {
                SCOPED_TRACE(format == Format::Csv ? "csv" : "json");
                expectSame(got.at(i), want.at(i));
                EXPECT_EQ(got.at(i).scheduling, t.name);
            }
        }
        reopen();
        // The next format needs an empty store, or its import would be refused because the names
        // already exist. The store is released before its file is removed, and the last reopen
        // starts with a new one.
        m_dm.reset();
        ASSERT_TRUE(QFile::remove(m_dir.filePath("draft.dat")));
        reopen();
    }
}

TEST_F(ExchangeTest, ImportIsRefusedWholeWhenANameExistsOrARowIsBad)
{
    m_dm->addTimetable("夏季");
    addEntry("夏季", "08:00:00", "08:45:00");
    const QByteArray csv = Exchange::toCsv({{"夏季", everyKind()}});
    EXPECT_EQ(Exchange::importTimetables(*m_dm, Exchange::parseCsv(csv)),
              "作息时间表 \"夏季\" 已经存在");
    EXPECT_EQ(Exchange::importTimetables(
                  *m_dm, Exchange::parseCsv(Exchange::toCsv({{"  夏季 ", everyKind()}}))),
              "作息时间表 \"夏季\" 已经存在")
        << "names are compared without surrounding blanks";
    EXPECT_EQ(Exchange::importTimetables(*m_dm, Exchange::parseCsv(csv), "夏季(二)"), QString())
        << "the user's new name";
    EXPECT_EQ(stored("夏季(二)").size(), everyKind().size());
    EXPECT_EQ(stored("夏季").size(), 1);

    // Two timetables, the second with one bad row: neither is imported.
    QList<EntryRecord> bad = everyKind();
    // The last of the six entries gets an hour of 25. The refusal below names row 6, not 12: in
    // JSON the rows count from 1 within their own timetable. The parse as a whole still succeeds,
    // and it is importTimetables that turns one refused row into a refusal of both timetables.
    bad.last().playtime = "25:00:00";
    const Exchange::Parsed parsed =
        Exchange::parseJson(Exchange::toJson({{"甲", everyKind()}, {"乙", bad}}));
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.refused, (QList<Exchange::Refusal>{{6, EntryCheck::kFormatMessage}}));
    EXPECT_TRUE(Exchange::importTimetables(*m_dm, parsed).startsWith("有1行不能导入"));
    EXPECT_EQ(m_dm->timetableNames(), (QStringList{"夏季", "夏季(二)"}));
    EXPECT_TRUE(stored("甲").isEmpty());
}

TEST_F(ExchangeTest, AFailingStatementLeavesNothingHalfImported)
{
    // A trigger makes the engine refuse the third entry.
    raw("create trigger refuse before insert on sch_det when new.name = '第三' "
        "begin select raise(abort, 'refused'); end");
    QList<EntryRecord> rows;
    for (const char *name : {"第一", "第二", "第三"})
        rows << entry(QString(), "08:00:00", "08:10:00", QString::fromUtf8(name));
    // The third insert fails after two have gone through, so only undoing the whole import can
    // leave the store without the entries and without the timetable name.
    EXPECT_THROW(Exchange::importTimetables(*m_dm, {QString(), {{"新表", rows}}, {}}), StoreError);
    EXPECT_TRUE(m_dm->timetableNames().isEmpty());
    EXPECT_TRUE(stored("新表").isEmpty());
}

QByteArray csvWith(const QString &rows, bool bom = true)
{
    const QByteArray body = (Exchange::csvHeadings().join(',') + "\r\n" + rows).toUtf8();
    return bom ? "\xEF\xBB\xBF" + body : body;
}

TEST(ExchangeParse, BadInputIsRefusedWithItsReason)
{
    const QString good = "表,上课,08:00:00,08:45:00,/a.mp3,√,√,√,√,√,,,,单曲播放,,√,全天侯,\r\n";
    struct Case {
        const char *what;
        QByteArray bytes;
        Format format;
        QString fileError;                // the whole file refused
        QList<Exchange::Refusal> refused; // otherwise these rows
        int accepted;
    };
    QByteArray missing = csvWith(good);
    // Both replacements aim at the heading line. The first empties the last heading, the second
    // removes the comma left before it; the following "表" ties the match to the line break after
    // the headings. The data row keeps its 18 cells, so the error has to come from the headings.
    missing.replace("重复间隔", "");
    missing.replace(",\r\n表", "\r\n表");
    QByteArray gbk("\xD7\xF7\xCF\xA2,\xC9\xCF\xBF\xCE\r\n"); // "作息,上课" in GBK
    const QList<Case> cases = {
        {"a good row with a BOM", csvWith(good), Format::Csv, {}, {}, 1},
        {"a good row without one", csvWith(good, false), Format::Csv, {}, {}, 1},
        {"LF line ends, no final line break",
         csvWith(QString(good).remove('\r').chopped(1)),
         Format::Csv,
         {},
         {},
         1},
        {"a missing column", missing, Format::Csv, "缺少列: 重复间隔", {}, 0},
        {"an extra column",
         csvWith(good).replace("重复间隔", "重复间隔,备注"),
         Format::Csv,
         "多余的列: 备注",
         {},
         0},
        {"an empty file", QByteArray(), Format::Csv, "文件是空的", {}, 0},
        {"GBK text", gbk, Format::Csv, "文件不是UTF-8编码 (请在表格程序中另存为 CSV UTF-8)", {}, 0},
        {"a quote left open",
         csvWith("表,\"上课,08:00:00\r\n"),
         Format::Csv,
         "第2行: 引号没有结束",
         {},
         0},
        {"a quote left open on line 3, with lines after it: the line where it opened",
         csvWith(good + "表,\"上课,08:00:00\r\n表,下课\r\n\r\n表\r\n"),
         Format::Csv,
         "第3行: 引号没有结束",
         {},
         0},
        {"bad rows among good ones",
         csvWith(good + "表,上课,8:00:00,08:45:00,/a.mp3,√,,,,,,,,单曲播放,,√,,\r\n" +
                 "表,上课,09:00:00,08:45:00,/a.mp3,√,,,,,,,,单曲播放,,√,,\r\n" +
                 "表,上课,08:00:00,08:45:00,/a.mp3,x,,,,,,,,单曲播放,,√,,\r\n" +
                 "表,上课,08:00:00,08:45:00\r\n" +
                 "表,上课,08:00:00,08:45:00,/a.mp3,,,,,,,,"
                 "√,,√,√,,0\r\n" +
                 ",上课,08:00:00,08:45:00,/a.mp3,,,,,,,,,单曲播放,,√,,\r\n" +
                 "表,上课,08:00:00,08:45:00,/a.mp3,,,,,,,,,单曲播放,,√,,五\r\n"),
         Format::Csv,
         {},
         {{3, EntryCheck::kFormatMessage},
          {4, EntryCheck::kOrderMessage},
          {5, "星期一: \"x\" 应为 √ 或空"},
          {6, "有4列, 应为18列"},
          {7, EntryCheck::kIntervalMessage},
          {8, "作息时间表的名称是空的"},
          {9, "重复间隔: \"五\" 不是整数"}},
         1},
        {"not JSON", "{\"tolvane\": 1,", Format::Json, "", {}, 0},
        {"JSON of another shape", "[1, 2]", Format::Json, "不是本程序导出的作息时间表文件", {}, 0},
        {"a timetable without entries list",
         "{\"tolvane\":1,\"timetables\":[{\"name\":\"表\"}]}",
         Format::Json,
         "作息时间表应有名称(name)和铃声列表(entries)",
         {},
         0},
        {"wrongly typed fields",
         "{\"tolvane\":1,\"timetables\":[{\"name\":\"表\",\"entries\":["
         "{\"playtime\":\"08:00:00\",\"endtime\":\"08:10:00\",\"Monday\":\"yes\"},"
         "{\"playtime\":\"08:00:00\",\"endtime\":\"08:10:00\",\"stoptime\":1.5},"
         "7,"
         "{\"playtime\":\"08:00:00\",\"endtime\":\"08:10:00\"}]}]}",
         Format::Json,
         {},
         {{1, "Monday 应为 true 或 false"}, {2, "stoptime 应为整数"}, {3, "不是一条铃声"}},
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Exchange::Parsed p = Exchange::parse(c.bytes, c.format);
        // A JSON case that expects no error, no refusals and no entries stands for text that does
        // not parse, which only the "not JSON" case does. Its message carries more than the fixed
        // opening words, so only those are compared and the checks below, which would expect an
        // empty error, are skipped.
        if (c.format == Format::Json && c.fileError.isEmpty() && c.refused.isEmpty() &&
            c.accepted == 0) {
            EXPECT_TRUE(p.error.startsWith("不是有效的JSON")) << p.error.toStdString();
            continue;
        }
        EXPECT_EQ(p.error, c.fileError);
        EXPECT_EQ(p.refused, c.refused);
        // Refused rows are left out of the timetables while the good ones beside them stay, so
        // this counts only what an import could use.
        int accepted = 0;
        for (const Exchange::Timetable &t : p.timetables)
            accepted += t.entries.size();
        EXPECT_EQ(accepted, c.accepted);
    }
}

// A spreadsheet runs a cell that begins with "=", "+", "-" or "@" (also behind a tab or a line
// break) as a formula: such cells, and those that begin with an apostrophe themselves, are
// written behind an apostrophe and read back as they were.
TEST_F(ExchangeTest, CellsASpreadsheetWouldRunAreWrittenAsTextAndReadBackUnchanged)
{
    EntryRecord e = entry(QString(), "-1:00:00", "08:00:00", "=HYPERLINK(\"http://x.example\")");
    e.filepath = "@SUM(A1)";
    e.playmodel = "+cmd|' /C calc'!A0";
    e.weather = "'全天侯";
    e.stoptime = -5;
    const QByteArray csv = Exchange::toCsv({{"=1+1", {e}}});
    const QList<QByteArray> lines = csv.split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(QString::fromUtf8(lines.at(1)),
              "'=1+1,\"'=HYPERLINK(\"\"http://x.example\"\")\",'-1:00:00,08:00:00,'@SUM(A1),"
              "√,√,√,√,√,,,,'+cmd|' /C calc'!A0,,√,''全天侯,'-5,\r");

    // A text with an apostrophe of its own needs the guard too: otherwise a typed "'=x" and the
    // guarded form of "=x" would be the same cell, and reading could not tell them apart. "x'",
    // "a=b" and " =x" have their special character further in.
    const QStringList texts = {"=x", "+x",  "-", "-x", "@x",  "\tx", "\rx",
                               "'x", "''x", "'", "x'", "a=b", " =x", "普通"};
    QList<EntryRecord> rows;
    for (const QString &text : texts) {
        EntryRecord r = entry(QString(), "08:00:00", "08:10:00", text);
        r.filepath = text;
        rows << r;
    }
    const Exchange::Parsed back = Exchange::parseCsv(Exchange::toCsv({{"表", rows}, {"'表", {e}}}));
    ASSERT_TRUE(back.ok()) << back.error.toStdString();
    EXPECT_TRUE(back.refused.isEmpty());
    ASSERT_EQ(back.timetables.size(), 2);
    ASSERT_EQ(back.timetables.first().entries.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(texts.at(i).toStdString());
        EXPECT_EQ(back.timetables.first().entries.at(i).name, texts.at(i));
        EXPECT_EQ(back.timetables.first().entries.at(i).filepath, texts.at(i));
    }
    EXPECT_EQ(back.timetables.last().name, "'表");
    ASSERT_EQ(back.timetables.last().entries.size(), 1);
    expectSame(back.timetables.last().entries.first(), e);
}

// The entry check reads only a time's first eight characters; a file's time must be nothing
// more than "hh:nn:ss" once its surrounding blanks are gone, and is stored without them.
TEST(ExchangeParse, AnImportedTimeWithAnythingBehindItIsRefused)
{
    const QString nul(QChar(0));
    struct Case {
        QString start;
        QString end;
        QString storedStart; // empty when the row is refused
        QString storedEnd;
    };
    // Blanks, a tab or a lone NUL at the ends are dropped before the time is stored, but a NUL
    // with an "x" behind it is refused, as it would hide the rest from a check of eight
    // characters. "-1:00:00" is itself eight characters long and passes.
    const QList<Case> cases = {
        {"10:00:00" + nul + "x", "10:05:00", {}, {}},
        {"10:00:00", "10:05:00" + nul + "x", {}, {}},
        {"10:00:00xyz", "10:05:00", {}, {}},
        {"10:00:00 x", "10:05:00", {}, {}},
        {" 10:00:00\t", "10:05:00 ", "10:00:00", "10:05:00"},
        {"10:00:00" + nul, "10:05:00", "10:00:00", "10:05:00"},
        {"-1:00:00", "10:05:00", "-1:00:00", "10:05:00"},
    };
    for (const Case &c : cases) {
        EntryRecord e;
        e.playtime = c.start;
        e.endtime = c.end;
        for (const Format format : {Format::Csv, Format::Json}) {
            SCOPED_TRACE((format == Format::Csv ? "csv: " : "json: ") + c.start.toStdString() +
                         " - " + c.end.toStdString());
            const Exchange::Parsed p =
                Exchange::parse(Exchange::write({{"表", {e}}}, format), format);
            ASSERT_TRUE(p.ok()) << p.error.toStdString();
            if (c.storedStart.isEmpty()) {
                const int row = format == Format::Csv ? 2 : 1;
                EXPECT_EQ(p.refused, (QList<Exchange::Refusal>{{row, EntryCheck::kFormatMessage}}));
                continue;
            }
            EXPECT_TRUE(p.refused.isEmpty());
            ASSERT_EQ(p.timetables.size(), 1);
            ASSERT_EQ(p.timetables.first().entries.size(), 1);
            EXPECT_EQ(p.timetables.first().entries.first().playtime, c.storedStart);
            EXPECT_EQ(p.timetables.first().entries.first().endtime, c.storedEnd);
        }
    }
}

TEST(ExchangeParse, FormatByFileName)
{
    // The ending is compared without regard to case and only the last one counts, so "a.b.json" is
    // JSON. A bare "csv" has no ending and gives no format.
    EXPECT_EQ(Exchange::formatOfPath("/tmp/夏季.CSV"), Format::Csv);
    EXPECT_EQ(Exchange::formatOfPath("a.b.json"), Format::Json);
    EXPECT_FALSE(Exchange::formatOfPath("a.xlsx").has_value());
    EXPECT_FALSE(Exchange::formatOfPath("csv").has_value());
}

} // namespace

namespace
{

// Zones travel by name: the other store's zones of the same names (other ids) take the
// entries; a file of a version without zones imports as before; a name the store does not
// know refuses the file whole.
TEST_F(ExchangeTest, AnEntrysZonesTravelByNameAndOldFilesImportWithout)
{
    QTemporaryDir first;
    TDM source(first.path());
    ASSERT_TRUE(source.DataModuleCreate());
    QSqlDatabase src = source.Conn1();
    // The ids start as 0 and addZone fills them in. Both zones must therefore be added before the
    // group is built, since it lists its members by id.
    ZoneRow east{0, "东楼", "east", 100}, west{0, "西楼", "west", 100};
    ZoneTables::addZone(src, east);
    ZoneTables::addZone(src, west);
    ZoneGroupRow both{0, "教学楼", {east.id, west.id}};
    ZoneTables::addGroup(src, both);
    // The third member runs parallel to the entries by position: the first entry gets a group and
    // a zone, the second none, the third all. The list may be shorter than the entries, and the
    // remaining three go without zones. "全部" is stored as a target of its own, which is why two
    // entries are counted below, not one.
    Exchange::Timetable t{"夏季", everyKind(), {"教学楼、东楼", "", "全部"}};
    ASSERT_EQ(Exchange::importTimetables(source, {QString(), {t}, {}}), QString());
    const QList<EntryRecord> written = source.entriesOf("夏季");
    ASSERT_EQ(written.size(), t.entries.size());
    const ZoneSetup srcZones = ZoneTables::load(src);
    int withZones = 0;
    for (const EntryRecord &e : written)
        withZones += srcZones.entryTargets.contains(e.id);
    EXPECT_EQ(withZones, 2);

    // The target store numbers its zones otherwise: a zone first that the source lacks.
    QSqlDatabase dst = m_dm->Conn1();
    ZoneRow field{0, "操场", "field", 100};
    ZoneTables::addZone(dst, field);
    // West goes in before east here, the reverse of the source, so an id carried over unchanged
    // would point at another zone. The second texts differ as well, which leaves the name as the
    // only link.
    ZoneRow dstWest{0, "西楼", "w", 100}, dstEast{0, "东楼", "e", 100};
    ZoneTables::addZone(dst, dstWest);
    ZoneTables::addZone(dst, dstEast);
    ZoneGroupRow dstBoth{0, "教学楼", {dstEast.id, dstWest.id}};
    ZoneTables::addGroup(dst, dstBoth);

    for (const Format format : {Format::Csv, Format::Json}) {
        SCOPED_TRACE(format == Format::Csv ? "csv" : "json");
        const QByteArray file = Exchange::write(Exchange::readTimetables(source), format);
        Exchange::Parsed parsed = Exchange::parse(file, format);
        ASSERT_TRUE(parsed.ok()) << parsed.error.toStdString();
        ASSERT_TRUE(parsed.refused.isEmpty());
        const QString name = format == Format::Csv ? "夏季 csv" : "夏季 json";
        ASSERT_EQ(Exchange::importTimetables(*m_dm, parsed, name), QString());
        const ZoneSetup zones = ZoneTables::load(dst);
        // Ids cannot be compared between the stores, so describe turns each target into zone names
        // first. Subject and start time together identify an entry, as no two of everyKind share
        // them.
        QMap<QString, QString> byName; // subject and start: the zones shown
        for (const EntryRecord &e : m_dm->entriesOf(name))
            byName.insert(e.name + e.playtime, zones.describe(zones.entryTargets.value(e.id)));
        for (const EntryRecord &e : written)
            EXPECT_EQ(byName.value(e.name + e.playtime),
                      srcZones.describe(srcZones.entryTargets.value(e.id)))
                << e.name.toStdString();
        EXPECT_TRUE(byName.values().contains("教学楼、东楼"));
        EXPECT_TRUE(byName.values().contains("全部"));
    }

    // A file without the zone column: the eighteen columns of before, every row without zones.
    QList<QByteArray> lines = Exchange::toCsv({{"旧表", everyKind()}}).split('\n');
    // Cuts the last column from the text. A data row without zones ends in an empty cell, so two
    // bytes go and the carriage return comes back; the heading line loses its last heading with
    // the comma before it. The pieces of the subject that contains line breaks end in neither way
    // and pass through unchanged, so joining the lines restores that cell.
    for (QByteArray &line : lines)
        if (line.endsWith(",\r"))
            line.chop(2), line.append('\r');
        else if (line.endsWith("播放区域\r"))
            line.chop(QByteArray(",播放区域\r").size()), line.append('\r');
    const Exchange::Parsed old = Exchange::parseCsv(lines.join('\n'));
    ASSERT_TRUE(old.ok()) << old.error.toStdString();
    ASSERT_TRUE(old.refused.isEmpty()) << old.refused.first().reason.toStdString();
    ASSERT_EQ(Exchange::importTimetables(*m_dm, old), QString());
    const ZoneSetup after = ZoneTables::load(dst);
    for (const EntryRecord &e : m_dm->entriesOf("旧表"))
        EXPECT_FALSE(after.entryTargets.contains(e.id));

    // An unknown name: nothing of the file is written.
    Exchange::Timetable unknown{"新表", everyKind(), {"", "北楼"}};
    const QString refusal = Exchange::importTimetables(*m_dm, {QString(), {unknown}, {}});
    EXPECT_TRUE(refusal.contains("北楼")) << refusal.toStdString();
    EXPECT_FALSE(m_dm->timetableNames().contains("新表"));
}

} // namespace
