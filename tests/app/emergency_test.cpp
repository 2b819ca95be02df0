/*
 * Drives the whole running program through its widgets to check how an emergency is started,
 * shown, protected and ended, and how its presets are edited. A test queues the answer to a
 * question first and then clicks, because the click returns only after the question has been
 * answered. Starts come from the window button, the tray item or the command layer, and all lead
 * to the same `Emergency` object, whose state the banner, tray, scheduler, player buttons and
 * shutdown follow. Time comes from the rig's clock, so moments such as 22:08:00 are set rather
 * than waited for.
 */
#include "programrig.h"

#include "audio/playerengine.h"
#include "base/statusbarmodel.h"
#include "core/commands.h"
#include "core/core.h"
#include "editing/emergencypresets.h"
#include "gui/main/emergencycontrol.h"
#include "gui/main/emergencypresetwindow.h"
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
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTableWidget>
#include <QToolButton>

using testsupport::child;

namespace
{
// Answers the emergency question once it is shown: the preset, the drill tick, then the start
// button, or Cancel.
void answerPrompt(QWidget *window, const QString &preset, bool drill, bool start)
{
    // Call this before the click that opens the question. The widgets are looked up now, but
    // nothing is pressed until the event loop runs inside that click.
    auto *prompt = child<EmergencyPrompt>(window, "EmergencyPrompt");
    auto *list = child<QComboBox>(prompt, "PresetList");
    auto *tick = child<QCheckBox>(prompt, "DrillCheck");
    auto *go = child<QPushButton>(prompt, "StartButton");
    auto *cancel = child<QPushButton>(prompt, "CancelButton");
    // Captured by value, since this function has returned by the time the timer fires. With
    // `prompt` as the context object, the call is dropped if the prompt is destroyed first.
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
    // Counts clearly red pixels and asks for a strict majority, so text and borders in other
    // colours don't matter. A 100 by 20 image has 2000 pixels and needs at least 1001. An empty
    // image gives 0 > 0, which is false.
    int red = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // The condition adds 1 or 0. A pixel of (208, 0, 0) counts; white text (255, 255, 255)
            // fails on green and blue.
            red += c.red() > 180 && c.green() < 60 && c.blue() < 60;
        }
    return red * 2 > img.width() * img.height();
}
} // namespace

TEST(EmergencyWindow, OneQuestionStartsItTheBannerAndTrayTurnRedThePasswordClearsIt)
{
    ProgramRig rig;
    // The banner is later expected to show this very time, 09:30:05, as the start of the
    // emergency.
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
    // Queued ahead of the answer, so the list is copied while the question is still open. Reading
    // it after the click could not tell a wake during the question from one after it.
    QTimer::singleShot(0, w, [&] { awakeWhileAsked = rig.audio->keptAwake(); });
    answerPrompt(w, QStringLiteral("火警疏散"), true, false);
    button->click();
    EXPECT_FALSE(emergency.active());
    // A longer list than before the click proves a new wake, and also that `back()` below has an
    // element to return.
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
    // One exact colour at the left of the icon, half way down its 32 pixels. Unlike the banner's
    // majority test, this has no tolerance.
    EXPECT_EQ(trayIcon.pixelColor(6, 16), QColor(0xd0, 0, 0));
    std::printf("screenshot: %s\n", qPrintable(savedShot(w, "tolvane-emergency.png")));

    // A wrong password leaves it running; the right one gives the all-clear.
    rig.program->settings().writePwd(QStringLiteral("open sesame"));
    // The same button now ends the emergency instead of asking which one to start, and the
    // password is what it asks for.
    rig.withPassword("wrong", [&] { button->click(); });
    EXPECT_EQ(emergency.state(), Emergency::State::Running);
    rig.withPassword("open sesame", [&] { button->click(); });
    // The right password does not end it at once: while Clearing, `active()` is still true. Hence
    // the two waits below, first for the reader to finish, then with the event loop running until
    // the state changes.
    EXPECT_EQ(emergency.state(), Emergency::State::Clearing);
    ASSERT_TRUE(rig.program->core()->reader().waitUntilIdle(std::chrono::seconds(10)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !emergency.active(); }, 10000));
    EXPECT_FALSE(banner->isVisible());
    EXPECT_FALSE(rig.program->scheduler()->held());
    EXPECT_EQ(rig.program->trayIcon()->toolTip(), TrayIcon::kTip);

    const QList<EmergencyLogRow> rows = EmergencyLog::rows(rig.program->core()->store().Conn1());
    // Rows come oldest first. At least two are required rather than exactly two, so further events
    // logged between start and all-clear do no harm.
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
    // The action is triggered directly, so the tray menu never has to be opened.
    auto *item = child<QAction>(child<QMenu>(w, "PopupMenu4"), "NEmergency");
    answerPrompt(w, QStringLiteral("地震疏散"), false, true);
    item->trigger();
    ASSERT_TRUE(emergency.active());
    EXPECT_EQ(emergency.origin(), QStringLiteral("托盘"));
    EXPECT_FALSE(emergency.drill());

    // A second start from the tray while it runs asks the password instead of starting another.
    rig.withPassword("wrong", [&] { item->trigger(); });
    // The name still being the first preset's shows that the refused password left the running
    // emergency as it was.
    EXPECT_EQ(emergency.name(), QStringLiteral("地震疏散"));

    auto *record = child<EmergencyRecord>(w, "EmergencyRecord");
    auto *prompt = child<EmergencyPrompt>(w, "EmergencyPrompt");
    // `click()` also works on a hidden button, so the record can be opened without asking the
    // question again.
    child<QPushButton>(prompt, "RecordButton")->click();
    ASSERT_TRUE(record->isVisible());
    auto *grid = child<QTableWidget>(record, "RecordGrid");
    // One row: the start. The refused second attempt from the tray must not have added another.
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("地震疏散"));
    EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("托盘"));
    std::printf("screenshot: %s\n", qPrintable(savedShot(record, "tolvane-drillrecord.png")));

    const QString csvPath = rig.path("record.csv");
    // Stands in for the file dialog, which would otherwise wait for a user. It holds `csvPath` by
    // reference, so that variable must outlive the export click.
    record->chooseFile = [&] { return csvPath; };
    child<QPushButton>(record, "ExportButton")->click();
    const QByteArray csv = rig.read("record.csv");
    // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding of the
    // Chinese text.
    EXPECT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(QString::fromUtf8(csv).contains(
        QStringLiteral("2026-01-05 10:00:00,地震疏散,开始,托盘,否\r\n")))
        << csv.toStdString();
}

// During an emergency the window's own Play, Pause and Stop neither silence the alarm nor start
// anything else, and the armed shutdown waits: after the all-clear the warning comes, and the
// computer is asked to go off only five minutes later (the fake power control logs it).
TEST(EmergencyWindow, ThePlayerButtonsAndTheShutdownWaitForTheAllClear)
{
    ProgramRig rig;
    ASSERT_EQ(rig.start(QDateTime(QDate(2026, 1, 5), QTime(21, 58, 0))), Program::Running);
    Tfplayer *w = rig.program->window();
    autoshutdown::AutoShutdown &shut = rig.program->core()->autoShutdown();
    shut.arm(QStringLiteral("22:00"), true, true);
    shut.setPromptShown(true); // the warning of 21:55 was seen
    Emergency &emergency = rig.program->core()->emergency();
    // Started through the commands, not the button, so no question opens and no answer has to be
    // queued.
    ASSERT_EQ(rig.program->core()->commands().startEmergency(QStringLiteral("封闭校园"), false,
                                                             QStringLiteral("窗口")),
              QString());
    ASSERT_TRUE(emergency.active());
    // What sounds now is the yardstick: after each button the stream and the reading flag must be
    // unchanged.
    const StreamHandle sounding = rig.program->core()->engine().currentStream();
    const bool reading = rig.program->core()->flags().ReadingAloud;
    for (const char *name : {"mp3_stop", "mp3_pause", "mp3_player"}) {
        SCOPED_TRACE(name);
        QToolButton *b = child<QToolButton>(w, name);
        // `click()` does nothing on a disabled button, so without this the handler might not be
        // reached at all.
        b->setEnabled(true);
        b->click();
        EXPECT_EQ(rig.program->status().panel(3), Emergency::kPlayerHeld);
        EXPECT_EQ(rig.program->core()->engine().currentStream(), sounding);
        EXPECT_EQ(rig.program->core()->flags().ReadingAloud.load(), reading);
        // Cleared so that the next button has to produce the message itself instead of passing on
        // the previous one's.
        rig.program->status().setPanel(3, QString());
    }
    // Nobody turns the alarm down: the volume bar goes back to where the emergency set it.
    QSlider *volume = child<QSlider>(w, "TrackBar4");
    const int full = rig.program->core()->engine().volume();
    // Moves the bar as a user would. With a full volume of 100 it goes to 25, and both engine and
    // bar must then read 100 again.
    volume->setValue(full / 4);
    EXPECT_EQ(rig.program->status().panel(3), Emergency::kPlayerHeld);
    EXPECT_EQ(rig.program->core()->engine().volume(), full);
    EXPECT_EQ(volume->value(), full);

    // Three minutes past the armed 22:00. The timer handler is called by hand, so each check sees
    // exactly one tick at a known time.
    rig.clock->set(QDateTime(QDate(2026, 1, 5), QTime(22, 3, 0)));
    w->Timer1Timer();
    EXPECT_FALSE(rig.program->hasEnded());
    EXPECT_FALSE(rig.read("platform.log").contains("powerOff"));

    rig.program->settings().writePwd(QStringLiteral("pw"));
    rig.withPassword("pw", [&] { child<QToolButton>(w, "EmergencyButton")->click(); });
    ASSERT_TRUE(rig.program->core()->reader().waitUntilIdle(std::chrono::seconds(10)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !emergency.active(); }, 10000));
    w->Timer1Timer();
    EXPECT_FALSE(rig.program->hasEnded()) << "not at once after the all-clear";
    // The all-clear and the tick after it both happened at 22:03:00, so five minutes end at
    // 22:08:00. One second earlier must not end the program; the exact second must.
    rig.clock->set(QDateTime(QDate(2026, 1, 5), QTime(22, 7, 59)));
    w->Timer1Timer();
    EXPECT_FALSE(rig.program->hasEnded());
    rig.clock->set(QDateTime(QDate(2026, 1, 5), QTime(22, 8, 0)));
    w->Timer1Timer();
    EXPECT_TRUE(rig.program->hasEnded());
    EXPECT_TRUE(rig.read("platform.log").endsWith("powerOff\n"));
}

// The preset editor opens from the question window's "预案设置…" only with the password; bad
// input gets its message, a tone-only preset is allowed with a note, and the question lists
// what was saved.
TEST(EmergencyWindow, ThePresetEditorIsBehindThePasswordAndChecksWhatItSaves)
{
    ProgramRig rig;
    ASSERT_EQ(rig.start(), Program::Running);
    rig.program->settings().writePwd(QStringLiteral("pw"));
    EmergencyControl *control = rig.program->emergencyControl();
    ASSERT_NE(control, nullptr);
    int opened = 0;
    std::function<void(EmergencyPresetWindow &)> work;
    // Replaces the running of the editor window. `work` is held by reference, so assigning it
    // later changes what the next opening does.
    control->runPresetWindow = [&](EmergencyPresetWindow &w) {
        ++opened;
        work(w);
    };
    // Calling an empty `std::function` throws. With this no-op, an editor opened despite the wrong
    // password shows up as `opened` being 1.
    work = [](EmergencyPresetWindow &) {};
    control->prompt().setPresets({QStringLiteral("封闭校园"), QStringLiteral("火警疏散")});
    control->prompt().show();
    std::printf("screenshot: %s\n",
                qPrintable(savedShot(&control->prompt(), "tolvane-emergency-prompt.png")));
    control->prompt().hide();
    rig.withPassword("wrong",
                     [&] { child<QPushButton>(&control->prompt(), "PresetsButton")->click(); });
    EXPECT_EQ(opened, 0);

    work = [&](EmergencyPresetWindow &w) {
        w.resize(760, 520);
        w.show();
        auto *list = child<QListWidget>(&w, "PresetList");
        auto *name = child<QLineEdit>(&w, "NameEdit");
        auto *text = child<QPlainTextEdit>(&w, "TextEdit");
        auto *note = child<QLabel>(&w, "NoteLabel");
        auto *save = child<QPushButton>(&w, "SaveButton");
        // The editor lists the three presets in the store, not the two names handed to the
        // question above for its picture.
        EXPECT_EQ(list->count(), 3);
        EXPECT_FALSE(name->text().isEmpty());
        std::printf("screenshot: %s\n", qPrintable(savedShot(&w, "tolvane-presets.png")));

        // New empties the form but adds nothing to the list; the count stays 3 through both
        // refused saves and becomes 4 with the first accepted one.
        child<QPushButton>(&w, "NewButton")->click();
        EXPECT_TRUE(name->text().isEmpty());
        EXPECT_TRUE(note->text().contains(EmergencyPresets::kToneOnlyNote));
        save->click();
        EXPECT_EQ(rig.dialogs.texts().last(), EmergencyPresets::kEmptyName);
        name->setText(QStringLiteral("火警疏散"));
        save->click();
        EXPECT_EQ(rig.dialogs.texts().last(),
                  EmergencyPresets::duplicateName(QStringLiteral("火警疏散")));
        EXPECT_EQ(list->count(), 3);

        name->setText(QStringLiteral("停电"));
        save->click(); // tone only: allowed
        EXPECT_EQ(list->count(), 4);
        EXPECT_EQ(list->currentItem()->text(), QStringLiteral("停电"));
        text->setPlainText(QStringLiteral("请留在教室。"));
        // The note follows the text as it is typed, before any save.
        EXPECT_FALSE(note->text().contains(EmergencyPresets::kToneOnlyNote));
        save->click();
        std::printf("screenshot: %s\n", qPrintable(savedShot(&w, "tolvane-presets-new.png")));
        w.close();
    };
    // `work` runs inside this click, so both of its saves are done once the call returns.
    rig.withPassword("pw",
                     [&] { child<QPushButton>(&control->prompt(), "PresetsButton")->click(); });
    EXPECT_EQ(opened, 1);
    // Read back from the database rather than the form, which proves that the second save, the one
    // with the text, was stored.
    const std::optional<EmergencyPreset> saved =
        EmergencyLog::preset(rig.program->core()->store().Conn1(), QStringLiteral("停电"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->soundText, QStringLiteral("请留在教室。"));
    auto *names = child<QComboBox>(&control->prompt(), "PresetList");
    EXPECT_GE(names->findText(QStringLiteral("停电")), 0) << "the question lists the new one";
}
