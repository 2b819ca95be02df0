// The zone tables: zones, groups and the entries' zones, on both engines; a store made before
// them gains them on opening; the names an entry's zones are shown and read by.
#include "storefixture.h"

#include "store/sqlstatement.h"
#include "store/storeerror.h"
#include "store/zonetables.h"

#include <QSqlRecord>

namespace
{

using K = ZoneTarget::Kind;

class ZoneTablesTest : public BothEngines
{
protected:
    QSqlDatabase db() { return m_dm->Conn1(); }
};
TOLVANE_ON_BOTH_ENGINES(ZoneTablesTest);

TEST_P(ZoneTablesTest, ZonesGroupsAndEntryLinksAreWrittenAndReadBack)
{
    QSqlDatabase conn = db();
    ASSERT_TRUE(ZoneTables::hasTables(conn));
    EXPECT_TRUE(ZoneTables::load(conn).zones.isEmpty());

    ZoneRow east{0, QStringLiteral("东楼"), QStringLiteral("alsa_output.east"), 80};
    ZoneRow west{0, QStringLiteral("西楼"), QStringLiteral("alsa_output.west"), 100};
    ZoneTables::addZone(conn, east);
    ZoneTables::addZone(conn, west);
    ASSERT_GT(east.id, 0);
    ASSERT_GT(west.id, east.id);
    ZoneGroupRow block{0, QStringLiteral("教学楼"), {east.id, west.id, east.id}};
    ZoneTables::addGroup(conn, block);
    const int entry =
        addEntry(QStringLiteral("夏季"), QStringLiteral("08:00:00"), QStringLiteral("08:00:10"));
    ZoneTables::setEntryTargets(conn, entry, {{K::Group, block.id}, {K::Zone, west.id}});

    ZoneSetup setup = ZoneTables::load(conn);
    ASSERT_EQ(setup.zones.size(), 2);
    EXPECT_EQ(setup.zones[0].name, QStringLiteral("东楼"));
    EXPECT_EQ(setup.zones[0].sink, QStringLiteral("alsa_output.east"));
    EXPECT_EQ(setup.zones[0].volume, 80);
    ASSERT_EQ(setup.groups.size(), 1);
    EXPECT_EQ(setup.groups[0].zones, (QList<int>{east.id, west.id})); // a member once
    EXPECT_EQ(setup.zonesOfEntry(entry), (QList<int>{east.id, west.id}));
    EXPECT_EQ(setup.describe(setup.entryTargets.value(entry)), QStringLiteral("教学楼、西楼"));

    // A name is a zone's alone.
    ZoneRow twin{0, QStringLiteral("东楼"), QString(), 100};
    EXPECT_THROW(ZoneTables::addZone(conn, twin), StoreError);

    // A zone that goes leaves its group and the entries; the others keep theirs.
    west.name = QStringLiteral("西楼二层");
    west.volume = 55;
    ZoneTables::updateZone(conn, west);
    ZoneTables::removeZone(conn, east.id);
    setup = ZoneTables::load(conn);
    ASSERT_EQ(setup.zones.size(), 1);
    EXPECT_EQ(setup.zones[0].name, QStringLiteral("西楼二层"));
    EXPECT_EQ(setup.zones[0].volume, 55);
    EXPECT_EQ(setup.groups[0].zones, QList<int>{west.id});
    EXPECT_EQ(setup.zonesOfEntry(entry), QList<int>{west.id});
    ZoneTables::removeGroup(conn, block.id);
    ZoneTables::setEntryTargets(conn, entry, {});
    setup = ZoneTables::load(conn);
    EXPECT_TRUE(setup.groups.isEmpty());
    EXPECT_FALSE(setup.entryTargets.contains(entry));
}

// A store of a version before zones: it opens, gains the four tables and keeps its entries,
// which have no zones and so sound in the default output.
TEST_P(ZoneTablesTest, AStoreMadeBeforeZonesGainsTheTablesOnOpening)
{
    const int entry =
        addEntry(QStringLiteral("夏季"), QStringLiteral("08:00:00"), QStringLiteral("08:00:10"));
    for (const QString &table : ZoneTables::tableNames())
        raw(QStringLiteral("drop table ") + table);
    reopen();
    QSqlDatabase conn = db();
    EXPECT_TRUE(ZoneTables::hasTables(conn));
    EXPECT_TRUE(m_dm->upgradeError().isEmpty()) << m_dm->upgradeError().toStdString();
    const ZoneSetup setup = ZoneTables::load(conn);
    EXPECT_TRUE(setup.zones.isEmpty());
    EXPECT_TRUE(setup.zonesOfEntry(entry).isEmpty());
    m_dm->getgriddata(QStringLiteral("夏季"));
    EXPECT_EQ(m_dm->Q_mp3().count(), 1);
}

// A store that refuses one of the new tables gains none of them, and still opens.
TEST_P(ZoneTablesTest, TheTablesComeInOneTransaction)
{
    for (const QString &table : ZoneTables::tableNames())
        raw(QStringLiteral("drop table ") + table);
    // A table of that name in the way of the last one: its creation fails.
    raw(QStringLiteral("create view entry_zone as select 1 as x"));
    QSqlDatabase conn = db();
    EXPECT_THROW(ZoneTables::addTables(conn), StoreError);
    const QStringList tables = conn.tables();
    for (const QString &table : {QStringLiteral("zone"), QStringLiteral("zone_group")})
        EXPECT_FALSE(tables.contains(table)) << table.toStdString() << " was left behind";
    EXPECT_TRUE(ZoneTables::load(conn).zones.isEmpty());
}

} // namespace

// How an entry's zones are shown and read back (the grid and the exchange files).
TEST(ZoneSetupNames, TargetsAreParsedAndDescribedByName)
{
    ZoneSetup setup;
    setup.zones = {{1, QStringLiteral("东楼"), {}, 100},
                   {2, QStringLiteral("西楼"), {}, 100},
                   {3, QStringLiteral("操场"), {}, 100}};
    setup.groups = {{7, QStringLiteral("教学楼"), {2, 1}}};
    struct Case {
        QString text;
        bool ok;
        QList<int> zones;
        QString shown;
    };
    const Case cases[] = {
        {QString(), true, {}, QString()},
        {QStringLiteral("全部"), true, {1, 2, 3}, QStringLiteral("全部")},
        {QStringLiteral("操场、教学楼"), true, {1, 2, 3}, QStringLiteral("操场、教学楼")},
        {QStringLiteral(" 西楼 ,西楼;东楼"), true, {1, 2}, QStringLiteral("西楼、东楼")},
        {QStringLiteral("教学楼，操场"), true, {1, 2, 3}, QStringLiteral("教学楼、操场")},
        {QStringLiteral("东楼、北楼"), false, {}, QString()},
    };
    for (const Case &c : cases) {
        QList<ZoneTarget> targets;
        QString unknown;
        EXPECT_EQ(setup.parse(c.text, targets, &unknown), c.ok) << c.text.toStdString();
        EXPECT_EQ(setup.resolve(targets), c.zones) << c.text.toStdString();
        EXPECT_EQ(setup.describe(targets), c.shown) << c.text.toStdString();
        if (!c.ok) {
            EXPECT_EQ(unknown, QStringLiteral("北楼"));
        }
    }
    // A target whose zone or group is gone reaches nothing.
    EXPECT_TRUE(setup.resolve({{K::Zone, 9}, {K::Group, 8}}).isEmpty());
}
