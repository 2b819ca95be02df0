/*
 * Drives the zones page against a database in a temporary folder and a Core with fake audio and
 * voices. The page reaches the password, the outputs and Core through callbacks, so a change goes
 * from a call on the page into the zone tables and, by the reload hook, on to the zone players.
 * The checks therefore read the tables and the players as well as the widgets. The outputs arrive
 * by signal after the page is shown, so a test that needs them calls showAndList first.
 */
#include "gui/services/zonespage.h"
#include "namedchild.h"

#include "audio/playerengine.h"
#include "audio/zoneplayer.h"
#include "audio/zonerouter.h"
#include "base/settings.h"
#include "core/core.h"
#include "platform/clock.h"
#include "store/tdm.h"
#include "testing/fakeaudiolibrary.h"
#include "testing/fakedialogs.h"
#include "testing/fakespeechvoice.h"

#include <QComboBox>
#include <QListWidget>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

using testsupport::child;

class ZonesPageTest : public ::testing::Test
{
protected:
    // The page is made here and not as a plain member, because DataModuleCreate has to succeed
    // before it.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(tdm.DataModuleCreate());
        page = std::make_unique<ZonesPage>(
            tdm, dialogs,
            [this] {
                // Counts refused requests too. With no answer queued the password is refused, so a
                // test has to allow a change expressly.
                ++passwordAsked;
                return passwordAnswers.isEmpty() ? false : passwordAnswers.takeFirst();
            },
            ZonesPageHooks{
                [] {
                    // The sink name comes first, then the description the user sees.
                    return QList<QPair<QString, QString>>{
                        {QStringLiteral("sink_east"), QStringLiteral("东楼功放")},
                        {QStringLiteral("sink_west"), QStringLiteral("西楼功放")}};
                },
                [this](const QHash<QString, QString> &names) { core.reloadZones(names); },
                [this](int zoneId) { core.playZoneTestTone(zoneId); }});
        // An empty name stands for a cancelled question, so no dialog can hold up a test; the
        // tests pass names to the methods directly.
        page->askName = [](const QString &, const QString &) { return QString(); };
    }
    // Static because it runs while the member core is being initialised. The audio keeps its
    // concrete type until the test tone is added, since CoreParts takes it over afterwards.
    static CoreParts fakes()
    {
        CoreParts parts;
        auto audio = std::make_unique<FakeAudioLibrary>();
        audio->addFile(Core::zoneTestTonePath(), 2.5);
        parts.audio = std::move(audio);
        parts.voice = std::make_unique<FakeSpeechVoice>();
        parts.setupVoice = std::make_unique<FakeSpeechVoice>();
        return parts;
    }
    FakeAudioLibrary &audio() { return static_cast<FakeAudioLibrary &>(core.engine().library()); }
    // The signal must come after FormShow returns, as wait() counts only what is emitted while it
    // runs, here for up to ten seconds. A failed assertion leaves this helper and marks the test
    // as failed, but does not stop it.
    void showAndList()
    {
        QSignalSpy listed(page.get(), &ZonesPage::outputsListed);
        page->FormShow();
        ASSERT_TRUE(listed.wait(10000));
    }
    // Reads the tables afresh on each call. The pointer leads into storedSetup, which the next
    // call replaces, so use it at once or copy what is needed. It is null when no zone has the
    // name.
    const ZoneRow *stored(const QString &name)
    {
        storedSetup = ZoneTables::load(tdm.Conn1());
        for (const ZoneRow &z : storedSetup.zones)
            if (z.name == name)
                return &z;
        return nullptr;
    }

    // The order matters: Core is given the members above it, and the page, whose hooks call Core,
    // is destroyed before it.
    QTemporaryDir dir;
    FakeDialogs dialogs;
    ManualClock clock{QDateTime(QDate(2026, 9, 28), QTime(7, 0, 0))};
    TDM tdm{dir.path()};
    Settings settings{dir.path()};
    Core core{tdm, settings, clock, dialogs, fakes()};
    std::unique_ptr<ZonesPage> page;
    QList<bool> passwordAnswers;
    int passwordAsked = 0;
    ZoneSetup storedSetup;
};

TEST_F(ZonesPageTest, ZonesAreMadeBehindThePasswordOnTheListedOutputsAndReachThePlayers)
{
    showAndList();
    // A refused password writes nothing.
    page->addZone(QStringLiteral("东楼"));
    EXPECT_EQ(passwordAsked, 1);
    EXPECT_TRUE(ZoneTables::load(tdm.Conn1()).zones.isEmpty());

    // Accepted once, it holds until the tab is shown again.
    passwordAnswers = {true};
    page->addZone(QStringLiteral("东楼"));
    page->addZone(QStringLiteral("西楼"));
    // One request was refused and one accepted; the second zone was added without asking.
    EXPECT_EQ(passwordAsked, 2);
    ASSERT_NE(stored(QStringLiteral("西楼")), nullptr);

    // The output is shown by description and stored by sink name.
    const int east = stored(QStringLiteral("东楼"))->id;
    // The combo and the spin box below change the selected zone.
    page->selectZone(east);
    auto *combo = child<QComboBox>(page.get(), "OutputCombo");
    const int index = combo->findText(QStringLiteral("东楼功放"));
    ASSERT_GE(index, 0);
    combo->setCurrentIndex(index);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test sends it
    // itself.
    emit combo->activated(index);
    child<QSpinBox>(page.get(), "VolumeSpin")->setValue(40);
    ASSERT_NE(stored(QStringLiteral("东楼")), nullptr);
    EXPECT_EQ(stored(QStringLiteral("东楼"))->sink, QStringLiteral("sink_east"));
    EXPECT_EQ(stored(QStringLiteral("东楼"))->volume, 40);

    // The running players follow: the zone is on its sink, found by its description, at its
    // volume, and the test tone sounds there alone.
    ZonePlayer *player = core.engine().zones().player(east);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->sink(), QStringLiteral("sink_east"));
    EXPECT_EQ(player->deviceName(), QStringLiteral("东楼功放"));
    EXPECT_EQ(player->zoneVolume(), 40);
    page->testZone();
    EXPECT_TRUE(player->playing());
    EXPECT_EQ(audio().outputOf(player->currentStream()), QStringLiteral("sink_east"));
    const int west = stored(QStringLiteral("西楼"))->id;
    ASSERT_NE(core.engine().zones().player(west), nullptr);
    EXPECT_FALSE(core.engine().zones().player(west)->playing());

    // A group of both; a zone deleted leaves it and the players.
    page->addGroup(QStringLiteral("教学楼"));
    // No group is selected in between, so the members go into the group just added.
    page->setGroupMember(east, true);
    page->setGroupMember(west, true);
    ZoneSetup setup = ZoneTables::load(tdm.Conn1());
    ASSERT_EQ(setup.groups.size(), 1);
    EXPECT_EQ(setup.groups.first().zones, (QList<int>{east, west}));
    page->selectZone(west);
    // The answer is queued first, because removeZone asks before it deletes.
    dialogs.answer(true);
    page->removeZone();
    setup = ZoneTables::load(tdm.Conn1());
    EXPECT_EQ(setup.groups.first().zones, QList<int>{east});
    EXPECT_EQ(core.engine().zones().player(west), nullptr);
    EXPECT_EQ(child<QListWidget>(page.get(), "ZoneList")->count(), 1);

    // Shown again, the password is asked again.
    showAndList();
    // No answer is left by now, so the third request is refused and the old name stays in the
    // table.
    page->renameZone(QStringLiteral("东教学楼"));
    EXPECT_EQ(passwordAsked, 3);
    EXPECT_NE(stored(QStringLiteral("东楼")), nullptr);
}

// Tries each name as a zone and as a group. One accepted password covers all the calls, as the
// page is not shown again in between.
TEST_F(ZonesPageTest, NamesThatWouldBeAmbiguousAreRefusedWithAReason)
{
    passwordAnswers = {true};
    page->addZone(QStringLiteral("东楼"));
    page->addGroup(QStringLiteral("教学楼"));
    dialogs.clear();
    struct Case {
        const char *name;
        const char *said;
    };
    const Case cases[] = {
        {"全部", "系统自带"},   // the built-in all
        {"东楼", "已经有叫"},   // a zone's name
        {"教学楼", "已经有叫"}, // a group's name
        {"东楼、西楼", "顿号"}, // would read as two names in the exchange
    };
    for (const Case &c : cases) {
        dialogs.clear();
        page->addZone(QString::fromUtf8(c.name));
        page->addGroup(QString::fromUtf8(c.name));
        // One refusal for the zone and one for the group; the reason is checked on the first, the
        // zone's.
        ASSERT_EQ(dialogs.shown().size(), 2) << c.name;
        EXPECT_TRUE(dialogs.texts().first().contains(QString::fromUtf8(c.said))) << c.name;
    }
    // Only the zone and the group made before the loop are there.
    const ZoneSetup setup = ZoneTables::load(tdm.Conn1());
    EXPECT_EQ(setup.zones.size(), 1);
    EXPECT_EQ(setup.groups.size(), 1);
}

// The row is written straight to the table before the page is shown, with a sink that is neither
// of the two the hook lists.
TEST_F(ZonesPageTest, ASinkTheServerDoesNotListIsKeptAndSaidToBeMissing)
{
    ZoneRow zone{0, QStringLiteral("操场"), QStringLiteral("sink_gone"), 80};
    QSqlDatabase db = tdm.Conn1();
    ZoneTables::addZone(db, zone);
    showAndList();
    auto *combo = child<QComboBox>(page.get(), "OutputCombo");
    EXPECT_EQ(combo->currentData().toString(), QStringLiteral("sink_gone"));
    EXPECT_TRUE(combo->currentText().contains(QStringLiteral("现在不可用")));
    // Showing the page must not replace the stored sink with one that happens to be listed.
    EXPECT_EQ(stored(QStringLiteral("操场"))->sink, QStringLiteral("sink_gone"));
}

} // namespace
