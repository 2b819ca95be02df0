#include "programrig.h"

#include "audio/playerengine.h"
#include "core/core.h"
#include "gui/main/emergencycontrol.h"
#include "gui/main/tfplayer.h"
#include "gui/main/trayicon.h"
#include "namedchild.h"
#include "scheduler/emergency.h"
#include "scheduler/scheduler.h"
#include "speech/textreader.h"
#include "store/emergencystore.h"
#include "store/tdm.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QTableWidget>
#include <QToolButton>

using testsupport::child;

namespace
{
// Answers the emergency question once it is shown: the preset, the drill tick, then the start
// button, or Cancel.
void answerPrompt(QWidget *window, const QString &preset, bool drill, bool start)
{
    auto *prompt = child<EmergencyPrompt>(window, "EmergencyPrompt");
    auto *list = child<QComboBox>(prompt, "PresetList");
    auto *tick = child<QCheckBox>(prompt, "DrillCheck");
    auto *go = child<QPushButton>(prompt, "StartButton");
    auto *cancel = child<QPushButton>(prompt, "CancelButton");
    QTimer::singleShot(0, prompt, [=] {
        list->setCurrentText(preset);
        tick->setChecked(drill);
        (start ? go : cancel)->click();
    });
}

QString savedShot(QWidget *w, const QString &name)
{
    const QString path = QDir::temp().filePath(name);
    w->grab().save(path);
    return path;
}

bool mostlyRed(const QImage &img)
{
    int red = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            red += c.red() > 180 && c.green() < 60 && c.blue() < 60;
        }
    return red * 2 > img.width() * img.height();
}
} // namespace

TEST(EmergencyWindow, OneQuestionStartsItTheBannerAndTrayTurnRedThePasswordClearsIt)
{
    ProgramRig rig;
    ASSERT_EQ(rig.start(QDateTime(QDate(2026, 1, 5), QTime(9, 30, 5))), Program::Running);
    Tfplayer *w = rig.program->window();
    w->resize(1100, 700);
    w->show();
    Emergency &emergency = rig.program->core()->emergency();
    auto *button = child<QToolButton>(w, "EmergencyButton");
    auto *banner = child<EmergencyBanner>(w, "EmergencyBanner");
    EXPECT_EQ(button->text(), QStringLiteral("紧急广播"));
    EXPECT_FALSE(banner->isVisible());

    // Cancel changes nothing but the output, woken while the question is asked.
    const size_t wakes = rig.audio->keptAwake().size();
    std::vector<int> awakeWhileAsked;
    QTimer::singleShot(0, w, [&] { awakeWhileAsked = rig.audio->keptAwake(); });
    answerPrompt(w, QStringLiteral("火警疏散"), true, false);
    button->click();
    EXPECT_FALSE(emergency.active());
    ASSERT_GT(awakeWhileAsked.size(), wakes);
    EXPECT_EQ(awakeWhileAsked.back(), Tfplayer::kPresenceAwakeMs);

    answerPrompt(w, QStringLiteral("火警疏散"), true, true);
    button->click();
    ASSERT_TRUE(emergency.active());
    EXPECT_TRUE(emergency.drill());
    EXPECT_EQ(emergency.origin(), QStringLiteral("窗口"));
    EXPECT_TRUE(rig.program->scheduler()->held());
    EXPECT_TRUE(banner->isVisible());
    EXPECT_TRUE(banner->text().contains(QStringLiteral("火警疏散")));
    EXPECT_TRUE(banner->text().contains(QStringLiteral("09:30:05")));
    EXPECT_TRUE(banner->text().contains(QStringLiteral("演练")));
    EXPECT_TRUE(mostlyRed(banner->grab().toImage()));
    EXPECT_TRUE(rig.program->trayIcon()->toolTip().contains(QStringLiteral("火警疏散")));
    const QImage trayIcon = rig.program->trayIcon()->icon().pixmap(32, 32).toImage();
    EXPECT_EQ(trayIcon.pixelColor(6, 16), QColor(0xd0, 0, 0));
    std::printf("screenshot: %s\n", qPrintable(savedShot(w, "tolvane-emergency.png")));

    // A wrong password leaves it running; the right one gives the all-clear.
    rig.program->settings().writePwd(QStringLiteral("open sesame"));
    rig.withPassword("wrong", [&] { button->click(); });
    EXPECT_EQ(emergency.state(), Emergency::State::Running);
    rig.withPassword("open sesame", [&] { button->click(); });
    EXPECT_EQ(emergency.state(), Emergency::State::Clearing);
    ASSERT_TRUE(rig.program->core()->reader().waitUntilIdle(std::chrono::seconds(10)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !emergency.active(); }, 10000));
    EXPECT_FALSE(banner->isVisible());
    EXPECT_FALSE(rig.program->scheduler()->held());
    EXPECT_EQ(rig.program->trayIcon()->toolTip(), TrayIcon::kTip);

    const QList<EmergencyLogRow> rows = EmergencyLog::rows(rig.program->core()->store().Conn1());
    ASSERT_GE(rows.size(), 2);
    EXPECT_EQ(rows.first().event, EmergencyLog::kStart);
    EXPECT_EQ(rows.last().event, EmergencyLog::kAllClear);
    EXPECT_TRUE(rows.last().drill);
}

TEST(EmergencyWindow, TheTrayItemAsksTheSameQuestionAndTheRecordExportsCsv)
{
    ProgramRig rig;
    ASSERT_EQ(rig.start(QDateTime(QDate(2026, 1, 5), QTime(10, 0, 0))), Program::Running);
    Tfplayer *w = rig.program->window();
    Emergency &emergency = rig.program->core()->emergency();
    auto *item = child<QAction>(child<QMenu>(w, "PopupMenu4"), "NEmergency");
    answerPrompt(w, QStringLiteral("地震疏散"), false, true);
    item->trigger();
    ASSERT_TRUE(emergency.active());
    EXPECT_EQ(emergency.origin(), QStringLiteral("托盘"));
    EXPECT_FALSE(emergency.drill());

    // A second start from the tray while it runs asks the password instead of starting another.
    rig.withPassword("wrong", [&] { item->trigger(); });
    EXPECT_EQ(emergency.name(), QStringLiteral("地震疏散"));

    auto *record = child<EmergencyRecord>(w, "EmergencyRecord");
    auto *prompt = child<EmergencyPrompt>(w, "EmergencyPrompt");
    child<QPushButton>(prompt, "RecordButton")->click();
    ASSERT_TRUE(record->isVisible());
    auto *grid = child<QTableWidget>(record, "RecordGrid");
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("地震疏散"));
    EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("托盘"));
    std::printf("screenshot: %s\n", qPrintable(savedShot(record, "tolvane-drillrecord.png")));

    const QString csvPath = rig.path("record.csv");
    record->chooseFile = [&] { return csvPath; };
    child<QPushButton>(record, "ExportButton")->click();
    const QByteArray csv = rig.read("record.csv");
    EXPECT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(QString::fromUtf8(csv).contains(
        QStringLiteral("2026-01-05 10:00:00,地震疏散,开始,托盘,否\r\n")))
        << csv.toStdString();
}
