// A school day built in the running program from an empty database, through the windows only:
// unlock, a new timetable in the manager, then bells of every kind added from the day plan's
// menu and in the manager's editor, each step checked in the day plan and in sch_det; then a
// bell auditioned and the day postponed by five minutes, and the bells ring at the new times.
#include "audio/playerengine.h"
#include "core/core.h"
#include "core/storefollower.h"
#include "editing/timetablemanager.h"
#include "gui/editing/entrygrid.h"
#include "gui/editing/tfschedul_add.h"
#include "gui/editing/tfscheduling.h"
#include "gui/editing/tfschplaymp3.h"
#include "gui/main/tfplayer.h"
#include "gui/scheduler/tfchangtime.h"
#include "programrig.h"
#include "scheduler/scheduler.h"
#include "services/password.h"
#include "store/tdm.h"
#include "testsupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>

namespace
{
using testsupport::child;

// Runs `act` once `dialog` is on screen (it is opened modally right after this call);
// fails the test when it never comes up.
void whenShown(QWidget *dialog, std::function<void()> act)
{
    auto *poll = new QTimer(dialog);
    auto *waited = new QElapsedTimer;
    waited->start();
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, dialog, [dialog, poll, waited, act] {
        if (dialog->isVisible() && QApplication::activeModalWidget() == dialog) {
            poll->stop();
            poll->deleteLater();
            delete waited;
            act();
        } else if (waited->elapsed() > 20000) {
            poll->stop();
            poll->deleteLater();
            delete waited;
            ADD_FAILURE() << "the dialog " << dialog->objectName().toStdString()
                          << " was never shown";
        }
    });
    poll->start();
}

class SchoolDay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(rig.start(QDateTime(QDate(2026, 1, 5), QTime(7, 0))), Program::Running);
        rig.program->settings().writePwd(password::protect("pw"));
        editor = rig.program->entryEditor();
        editor->chooseSong = [this] { return takeChoice(); };
        editor->chooseDirectory = [this] { return takeChoice(); };
        editor->chooseTextFile = [this] { return takeChoice(); };
    }
    QString takeChoice() { return choices.isEmpty() ? QString() : choices.takeFirst(); }
    QString file(const QString &name, double seconds = 20)
    {
        const QString path = rig.path(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        rig.audio->addFile(path, seconds);
        return path;
    }
    template <class T> T *inEditor(const char *name)
    {
        return child<T>(editor, QLatin1String(name));
    }
    void clickRadio(const char *name)
    {
        auto *rb = inEditor<QRadioButton>(name);
        QTest::mouseClick(rb, Qt::LeftButton, {}, QPoint(8, rb->height() / 2));
    }
    // Fills the panel's common fields.
    void panel(const QString &subject, const QTime &start, const QTime &end)
    {
        inEditor<QComboBox>("edit1")->setEditText(subject);
        inEditor<QTimeEdit>("TimeEdit1")->setTime(start);
        inEditor<QTimeEdit>("TimeEdit2")->setTime(end);
    }
    // "增加铃声" from the day plan: the password, then the editor, where `fill` composes and
    // adds entries; the editor is closed afterwards.
    void addBell(const std::function<void()> &fill)
    {
        whenShown(editor, [this, fill] {
            fill();
            QTest::qWait(50); // a chooser opened on a click runs after the click
            inEditor<QPushButton>("Btn_add")->click();
            inEditor<QPushButton>("Btn_close")->click();
        });
        rig.withPassword("pw", [&] { child<QAction>(rig.program->window(), "N22")->trigger(); });
        EXPECT_FALSE(editor->isVisible());
    }
    QStringList plan()
    {
        QStringList rows;
        const DayPlan &p = rig.program->scheduler()->dayPlan();
        for (int r = 1; r <= p.entryCount(); ++r)
            rows << p.cell(r, DayPlan::Start) + " " + p.cell(r, DayPlan::Subject) + " " +
                        p.cell(r, DayPlan::Source) + " " + p.cell(r, DayPlan::PlayMode) + " " +
                        p.cell(r, DayPlan::Loop);
        return rows;
    }
    QStringList stored()
    {
        QStringList rows;
        QSqlQuery q(rig.program->core()->store().Conn1());
        EXPECT_TRUE(q.exec("select playtime, name, filepath, playmodel, dumpplay, txtplay, "
                           "isstop, scheduling from sch_det order by playtime"));
        while (q.next())
            rows << QStringList{q.value(0).toString(),
                                q.value(1).toString(),
                                q.value(2).toString(),
                                q.value(3).toString(),
                                q.value(4).toBool() ? "loop" : "once",
                                q.value(5).toBool() ? "txt" : "-",
                                q.value(6).toBool() ? "stop" : "-",
                                q.value(7).toString()}
                        .join(' ');
        return rows;
    }

    ProgramRig rig;
    Tfschplaymp3 *editor = nullptr;
    QStringList choices;
};

TEST_F(SchoolDay, BuiltFromAnEmptyDatabaseThroughTheWindows)
{
    Tfplayer *w = rig.program->window();
    ASSERT_TRUE(rig.program->scheduler()->Comb1().items.isEmpty());
    const QString bell = file("bells/ring.mp3");
    const QString anthem = file("bells/anthem.mp3");
    const QString exercise = file("music/exercise/one.mp3", 300);
    const QString song = file("list/song.mp3", 300);
    rig.program->core()->store().addMusicRow("song.mp3", song);
    const QString notice = rig.path("notice.txt");
    testsupport::writeFile(notice, "今天下午三点开会。");

    // 1. Unlock.
    rig.withPassword("pw", [&] { child<QToolButton>(w, "ToolButton2")->click(); });
    ASSERT_FALSE(rig.program->scheduler()->modes().locked());

    // With no timetable yet a bell has nowhere to go: it is refused, no editor opens.
    rig.withPassword("pw", [&] { child<QAction>(w, "N22")->trigger(); });
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(rig.dialogs.texts(), QStringList{kNoTimetableForBell});
    rig.dialogs.clear();

    // 2. A new timetable in the manager.
    TFscheduling *manager = rig.program->timetableManager();
    TFschedul_add *add = rig.program->newTimetableDialog();
    whenShown(manager, [&] {
        whenShown(add, [&] {
            EXPECT_EQ(add->windowTitle(), QStringLiteral("建立新的作息时间表"));
            child<QLineEdit>(add, "Edit1")->setText(QStringLiteral("冬季作息"));
            child<QPushButton>(add, "BitBtn1")->click();
            add->close();
        });
        child<QToolButton>(manager, "SpeedButton1")->click();
        EXPECT_EQ(child<QComboBox>(manager, "Comb1")->currentText(), QStringLiteral("冬季作息"));
        manager->close();
    });
    rig.withPassword("pw", [&] { child<QToolButton>(w, "ToolButton9")->click(); });
    EXPECT_EQ(rig.dialogs.texts(), QStringList{QStringLiteral("新建成功!")});
    EXPECT_EQ(rig.program->scheduler()->Comb1().text(), QStringLiteral("冬季作息"));
    EXPECT_EQ(child<QComboBox>(w, "Comb1")->currentText(), QStringLiteral("冬季作息"));
    EXPECT_TRUE(plan().isEmpty());
    EXPECT_TRUE(stored().isEmpty());

    // 3. A single bell.
    addBell([&] {
        choices << bell;
        inEditor<QPushButton>("btn_open")->click();
        panel(QStringLiteral("第一节上课"), QTime(8, 0), QTime(8, 0, 20));
    });
    EXPECT_EQ(plan(), QStringList{"08:00:00 第一节上课 " + bell + " 单曲播放 "});
    EXPECT_EQ(stored(),
              QStringList{"08:00:00 第一节上课 " + bell + " 单曲播放 once - stop 冬季作息"});

    // 4. A looping bell.
    addBell([&] {
        choices << anthem;
        inEditor<QPushButton>("btn_open")->click();
        inEditor<QCheckBox>("chk_dump")->setChecked(true);
        panel(QStringLiteral("预备铃"), QTime(7, 50), QTime(7, 51));
    });
    ASSERT_EQ(plan().size(), 2);
    EXPECT_EQ(plan().first(), "07:50:00 预备铃 " + anthem + " 单曲播放 √");
    EXPECT_EQ(stored().first(), "07:50:00 预备铃 " + anthem + " 单曲播放 loop - stop 冬季作息");

    // 5. A directory, at random.
    addBell([&] {
        clickRadio("RB3");
        choices << rig.path("music/exercise");
        QTest::qWait(50);
        inEditor<QComboBox>("Comb1")->setCurrentIndex(1);
        panel(QStringLiteral("广播操"), QTime(9, 30), QTime(9, 50));
    });
    ASSERT_EQ(plan().size(), 3);
    EXPECT_EQ(plan().at(2), "09:30:00 广播操 目录" + rig.path("music/exercise") + " 随机播放 ");
    EXPECT_EQ(stored().at(2), "09:30:00 广播操 目录" + rig.path("music/exercise") +
                                  " 随机播放 once - stop 冬季作息");

    // 6. The music list, in order.
    addBell([&] {
        inEditor<QRadioButton>("RB2")->click();
        inEditor<QComboBox>("Comb1")->setCurrentIndex(0);
        panel(QStringLiteral("午休"), QTime(12, 0), QTime(12, 30));
    });
    ASSERT_EQ(plan().size(), 4);
    EXPECT_EQ(plan().at(3), "12:00:00 午休 播放列表框音乐 顺序播放 ");
    EXPECT_EQ(stored().at(3), "12:00:00 午休 播放列表框音乐 顺序播放 once - stop 冬季作息");

    // 7. A text read aloud, added in the manager's editor this time.
    whenShown(manager, [&] {
        whenShown(editor, [&] {
            EXPECT_EQ(editor->windowTitle(), QStringLiteral("冬季作息"));
            EXPECT_EQ(child<EntryGrid>(editor, "DBGridEh1")->model()->rowCount(), 4);
            clickRadio("RB5");
            choices << notice;
            QTest::qWait(50);
            panel(QStringLiteral("第二节下课"), QTime(9, 25), QTime(9, 28));
            inEditor<QPushButton>("Btn_add")->click();
            inEditor<QPushButton>("Btn_close")->click();
        });
        child<QToolButton>(manager, "SpeedButton4")->click();
        // The manager's grid shows the new entry.
        EXPECT_EQ(child<QTableView>(manager, "DBGridEh1")->model()->rowCount(), 5);
        manager->close();
    });
    rig.withPassword("pw", [&] { child<QToolButton>(w, "ToolButton9")->click(); });
    ASSERT_EQ(plan().size(), 5);
    EXPECT_EQ(plan().at(2), "09:25:00 第二节下课 文件" + notice + " 顺序播放 ");
    EXPECT_EQ(stored().at(2),
              "09:25:00 第二节下课 文件" + notice + " 顺序播放 once - stop 冬季作息");
    EXPECT_EQ(child<QTableView>(w, "SGrid2")->model()->rowCount(), 5);

    // No box but the one of step 2 was shown on the way.
    EXPECT_EQ(rig.dialogs.texts(), QStringList{QStringLiteral("新建成功!")});

    // 8. The lesson bell auditioned from the day plan: it sounds at once, its row stays unmarked.
    rig.clock->set(QDateTime(QDate(2026, 1, 5), QTime(7, 30)));
    QTableView *grid = child<QTableView>(w, "SGrid2");
    const QRect lesson = grid->visualRect(grid->model()->index(1, 3));
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, lesson.center());
    child<QAction>(w, "N21")->trigger();
    PlayerEngine *engine = rig.program->engine();
    EXPECT_TRUE(rig.audio->isPlaying(engine->currentStream()));
    EXPECT_EQ(rig.audio->pathOf(engine->currentStream()), bell);
    EXPECT_EQ(grid->model()->index(1, 0).data().toString(), QString());
    engine->mp3_stopClick();

    // 9. Today's plan postponed by 5 minutes; the stored timetable keeps its times.
    const QStringList before = stored();
    rig.withPassword("pw", [&] { child<QAction>(w, "N24")->trigger(); });
    Tfchangtime *shift = rig.program->shiftDialog();
    ASSERT_NE(shift, nullptr);
    child<QComboBox>(shift, "Comb1")->setCurrentIndex(1); // postpone
    child<QSpinBox>(shift, "SpinEdit1")->setValue(5);
    child<QPushButton>(shift, "Button1")->click();
    shift->close();
    EXPECT_EQ(grid->model()->index(0, 1).data().toString(), QStringLiteral("07:55:00"));
    EXPECT_EQ(grid->model()->index(1, 1).data().toString(), QStringLiteral("08:05:00"));
    EXPECT_EQ(stored(), before);

    // The day runs on the shifted plan: the warning bell at 07:55, the lesson bell at 08:05.
    rig.clock->set(QDateTime(QDate(2026, 1, 5), QTime(7, 50, 1)));
    rig.program->scheduler()->playmp3Timer();
    EXPECT_FALSE(rig.audio->isPlaying(engine->currentStream())) << "07:50 was moved";
    rig.clock->set(QDateTime(QDate(2026, 1, 5), QTime(7, 55, 1)));
    rig.program->scheduler()->playmp3Timer();
    EXPECT_TRUE(rig.audio->isPlaying(engine->currentStream()));
    EXPECT_EQ(rig.audio->pathOf(engine->currentStream()), anthem);
    rig.clock->set(QDateTime(QDate(2026, 1, 5), QTime(8, 5, 1)));
    rig.program->scheduler()->playmp3Timer();
    EXPECT_EQ(rig.audio->pathOf(engine->currentStream()), bell);
}

} // namespace

namespace
{
QStringList itemsOf(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}
} // namespace

// Timetables added, renamed or deleted on another bell PC appear in an open timetable manager
// when the store's changes are followed; it keeps its choice by name while the choice lasts.
TEST(TimetableManagerWindow, TimetablesChangedElsewhereAreListedAnewKeepingTheChoice)
{
    ProgramRig rig;
    ASSERT_EQ(rig.start(), Program::Running);
    TDM &store = rig.program->core()->store();
    store.addTimetable(QStringLiteral("夏季"));
    store.addTimetable(QStringLiteral("冬季"));
    StoreFollower &follower = rig.program->core()->storeFollower();
    TFscheduling *manager = rig.program->timetableManager();
    bool ran = false;
    whenShown(manager, [&] {
        ran = true;
        QComboBox *list = child<QComboBox>(manager, "Comb1");
        list->setCurrentIndex(list->findText(QStringLiteral("冬季")));
        ASSERT_EQ(list->currentText(), QStringLiteral("冬季"));

        store.addTimetable(QStringLiteral("春季")); // as another bell PC would
        emit follower.followed();
        EXPECT_EQ(itemsOf(list), QStringList({QStringLiteral("夏季"), QStringLiteral("冬季"),
                                              QStringLiteral("春季")}));
        EXPECT_EQ(list->currentText(), QStringLiteral("冬季"));

        store.deleteTimetable(QStringLiteral("冬季"));
        emit follower.followed();
        EXPECT_EQ(itemsOf(list), QStringList({QStringLiteral("夏季"), QStringLiteral("春季")}));
        EXPECT_FALSE(list->currentText().isEmpty());
        manager->close();
    });
    manager->exec();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(rig.dialogs.texts().isEmpty()) << rig.dialogs.texts().join('\n').toStdString();
}
