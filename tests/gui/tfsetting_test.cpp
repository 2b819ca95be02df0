/*
 * Drives the tabbed settings dialog and the shutdown reminder through their named child widgets,
 * then checks what reached the settings file, the message boxes, the shutdown state and the
 * platform log. A fixture test first changes the inputs it cares about, such as the server list or
 * the stored values, and then calls make(), which builds the dialog from them. The settings and
 * the platform fakes share one temporary directory, so stored() and platformLog() can read the
 * results back as plain text. The time synchronisation tests talk to UDP servers on loopback and
 * have to let the event loop run until the round is over.
 */
#include "gui/services/autostartpage.h"
#include "gui/services/tf_shutprompt.h"
#include "gui/services/tfsetting.h"
#include "gui/services/timesyncpage.h"
#include "namedchild.h"
#include "privatechrony.h"

#include "base/settings.h"
#include "platform/autostart.h"
#include "platform/clock.h"
#include "platform/systemtimesetter.h"
#include "services/autoshutdown.h"
#include "services/password.h"
#include "services/sntp.h"
#include "testing/fakedialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <QUdpSocket>
#include <QtEndian>
#include <gtest/gtest.h>

#include <memory>

namespace
{

using testsupport::child;

// The space and the double quote are there on purpose: the path must arrive at the autostart
// object exactly as it stands here, with no quoting or splitting done on the way.
const QString kExe = QStringLiteral("/opt/Tolvane Apps/tol\"vane");

// Members are built in the order written and destroyed in reverse. The dialog therefore comes
// after the settings, the fakes and the shutdown state it is handed, and goes before them.
class TfsettingTest : public ::testing::Test
{
protected:
    // Has to stay first, because the initialisers of the settings and of the platform fakes below
    // call dir.path(). The directory is deleted with its contents when the test ends.
    QTemporaryDir dir;
    Settings settings{dir.path()};
    FakeDialogs dialogs;
    // Noon is the "now" that the shutdown cases are measured against: 11:59 has passed, 12:00 is
    // equal and 13:00 is still to come.
    ManualClock clock{QDateTime(QDate(2026, 1, 5), QTime(12, 0))};
    autoshutdown::AutoShutdown state;
    FakeAutostart autostart{dir.path()};
    FakeSystemTimeSetter timeSetter{dir.path()};
    QList<bool> passwordAnswers; // the prompt's answers, in order; refused once used up
    int passwordAsked = 0;
    QStringList servers = defaultTimeServers();
    TimeSync::Options sntp;
    // Null until make() has run, so c() and any direct use of the dialog must come after it.
    std::unique_ptr<Tfsetting> dialog;
    QList<DuckingSettings> applied; // what the running player was handed

    // May be called again within a test to play the next start of the program: settings, state and
    // fakes carry on while the dialog is new. The old dialog is destroyed by the assignment, so
    // widget pointers fetched from it earlier must be fetched again. An `otherAutostart` takes the
    // place of the fake one.
    Tfsetting &make(Autostart *otherAutostart = nullptr)
    {
        // The braces fill the parts by position, so the order here must follow that of
        // TfsettingParts. The ducking callback is set by name afterwards.
        TfsettingParts parts{settings,
                             dialogs,
                             clock,
                             state,
                             otherAutostart ? *otherAutostart : autostart,
                             timeSetter,
                             [this] {
                                 // Counted before the answer is worked out, so a refused prompt
                                 // counts too. The isEmpty() test must come first, since
                                 // takeFirst() may not be called on an empty list.
                                 ++passwordAsked;
                                 return !passwordAnswers.isEmpty() && passwordAnswers.takeFirst();
                             },
                             kExe,
                             servers,
                             sntp};
        parts.applyDucking = [this](const DuckingSettings &s) { applied << s; };
        dialog = std::make_unique<Tfsetting>(std::move(parts));
        return *dialog;
    }

    template <class T> T *c(const char *name) { return child<T>(dialog.get(), name); }

    QString stored(const QString &key)
    {
        QFile f(settings.path());
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("<no file>");
        // The multiline option lets ^ and $ match at each line and not just at the ends of the
        // whole text. With the "=" directly after the key, asking for Ducking does not pick up a
        // line such as "DuckingDepth=-18".
        const QRegularExpression line("^" + key + "=(.*)$", QRegularExpression::MultilineOption);
        const auto m = line.match(QString::fromUtf8(f.readAll()));
        return m.hasMatch() ? m.captured(1).trimmed() : QStringLiteral("<none>");
    }

    // A missing log reads as empty, so an empty result means that no platform action has been
    // logged in this test.
    QString platformLog()
    {
        QFile f(dir.path() + "/platform.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // With TOLVANE_SCREENSHOT_DIR set, the tab `index` as a PNG there, for a person to look at.
    void screenshot(int index, const QString &name)
    {
        const QString out = qEnvironmentVariable("TOLVANE_SCREENSHOT_DIR");
        if (out.isEmpty())
            return;
        // grab() paints the page in front, so the tab has to be switched first. It stays selected
        // afterwards.
        c<QTabWidget>("PageControl1")->setCurrentIndex(index);
        QDir().mkpath(out);
        dialog->grab().save(out + "/" + name + ".png");
    }
};

TEST_F(TfsettingTest, EightTabsWithTheirCaptionsAndControls)
{
    // Not shown yet: the checks down to the show() below see the values the dialog has straight
    // after it is built.
    make();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("系统设置"));
    // Equal limits mean that the window cannot be resized.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    auto *tabs = c<QTabWidget>("PageControl1");
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i)
        captions << tabs->tabText(i);
    EXPECT_EQ(captions, (QStringList{"修改密码", "定时关机", "开机运行", "初始音量", "时间同步",
                                     "网页遥控", "共享数据库", "报警通知"}));
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), QStringLiteral("开机运行"));

    EXPECT_EQ(c<QLineEdit>("Edit1")->echoMode(), QLineEdit::Password);
    c<QLineEdit>("Edit1")->setText("abc");
    // displayText() is what the field paints, not what it holds, so three characters come out as
    // three asterisks.
    EXPECT_EQ(c<QLineEdit>("Edit1")->displayText(), QStringLiteral("***"));
    c<QLineEdit>("Edit1")->clear();
    EXPECT_EQ(c<QLineEdit>("Edit3")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(c<QToolButton>("BitBtn1")->toolTip(), QStringLiteral("保存"));
    EXPECT_EQ(c<QLabel>("Label7")->text(), QStringLiteral("注意：系统初始密码为空。 "));

    EXPECT_EQ(c<QCheckBox>("CheckBox5")->text(), QStringLiteral("定时关机"));
    EXPECT_FALSE(c<QCheckBox>("CheckBox5")->isChecked());
    EXPECT_EQ(c<QTimeEdit>("TimeEdit1")->time(), QTime(22, 0));
    EXPECT_EQ(c<QTimeEdit>("TimeEdit1")->displayFormat(), QStringLiteral("HH:mm"));
    EXPECT_EQ(c<QCheckBox>("CheckBox6")->text(), QStringLiteral("关机前五分钟提示"));
    EXPECT_TRUE(c<QRadioButton>("thistimes")->isChecked());
    EXPECT_EQ(c<QRadioButton>("thistimes")->text(), QStringLiteral("本次有效"));
    EXPECT_EQ(c<QRadioButton>("alltimes")->text(), QStringLiteral("每次有效"));

    EXPECT_EQ(c<QCheckBox>("CheckBox7")->text(), QStringLiteral("开机自动运行本软件"));
    EXPECT_TRUE(c<QLabel>("Label6")->text().startsWith(QStringLiteral("注意：设置开机运行本软件")));

    EXPECT_EQ(c<QSlider>("TrackBar4")->maximum(), 100);
    EXPECT_EQ(c<QSlider>("TrackBar4")->toolTip(), QStringLiteral("音量"));
    EXPECT_EQ(c<QLabel>("Label1")->text(), QStringLiteral("0"));
    EXPECT_EQ(c<QLabel>("Label4")->text(),
              QStringLiteral("此处音量是指运行本软件时设置电脑的音量"));

    EXPECT_EQ(c<QLabel>("StaticText5")->text(), QStringLiteral("选择服务器 "));
    EXPECT_EQ(c<QComboBox>("cbbTimeSvr")->count(), 12);
    EXPECT_TRUE(c<QComboBox>("cbbTimeSvr")->isEditable());
    EXPECT_EQ(c<QComboBox>("cbbTimeSvr")->currentIndex(), 0);
    EXPECT_EQ(c<QPushButton>("btn_sntp")->text(), QStringLiteral("网络时间同步"));

    // A stored volume and some ticks and text give the pictures below something to show. Without a
    // screenshot directory the loop has no effect.
    settings.writeVoice(75);
    dialog->show();
    EXPECT_EQ(c<QLabel>("Label5")->text(), QStringLiteral("网络时间同步需要有网络才可以。"));
    c<QCheckBox>("CheckBox5")->setChecked(true);
    c<QCheckBox>("CheckBox6")->setChecked(true);
    c<QLineEdit>("Edit1")->setText("old");
    for (int i = 0; i < 5; ++i)
        screenshot(i, QStringLiteral("tfsetting-%1").arg(i));
    dialog->hide();
}

TEST_F(TfsettingTest, ShutdownSavePaths)
{
    // One row is one click on the save button. The last three fields are what stored() must return
    // afterwards, so "<no file>" says that the save stopped before writing anything.
    struct Case {
        const char *what;
        bool password;
        bool ticked;
        QTime time;
        bool everyDay;
        QList<bool> answers;
        QStringList shownKinds; // the boxes, in order
        QString autoshut, alltimes, shuttime;
    };
    // With the clock at 12:00 a time of 11:59 is turned down with a warning, while 12:00 itself is
    // accepted: only an earlier time counts as passed. With the box clear the time is not looked
    // at, so 01:00 raises no warning, and just autoshut=0 is written, without a message.
    const Case cases[] = {
        {"password refused",
         false,
         true,
         QTime(13, 0),
         false,
         {},
         {},
         "<no file>",
         "<no file>",
         "<no file>"},
        {"time passed",
         true,
         true,
         QTime(11, 59),
         false,
         {},
         {"warning"},
         "<no file>",
         "<no file>",
         "<no file>"},
        {"this time only", true, true, QTime(13, 0), false, {}, {"info"}, "1", "0", "13:00"},
        {"equal to now", true, true, QTime(12, 0), false, {}, {"info"}, "1", "0", "12:00"},
        {"every day, No",
         true,
         true,
         QTime(13, 0),
         true,
         {false},
         {"question"},
         "<no file>",
         "<no file>",
         "<no file>"},
        {"every day, Yes",
         true,
         true,
         QTime(13, 0),
         true,
         {true},
         {"question", "info"},
         "1",
         "1",
         "13:00"},
        {"box clear", true, false, QTime(1, 0), false, {}, {}, "0", "<none>", "<none>"},
    };
    for (const Case &k : cases) {
        // The fixture lives through all rows, so the file, the boxes, the password answers and the
        // state are reset by hand. A file left by the previous row would turn an expected "<no
        // file>" into an old value.
        QFile::remove(settings.path());
        dialogs = FakeDialogs();
        for (bool a : k.answers)
            dialogs.answer(a);
        passwordAnswers = {k.password};
        passwordAsked = 0;
        state = autoshutdown::AutoShutdown();
        make();
        c<QCheckBox>("CheckBox5")->setChecked(k.ticked);
        // Ticked in every row, which is why each row that arms the shutdown must store beforetime
        // as 1.
        c<QCheckBox>("CheckBox6")->setChecked(true);
        c<QTimeEdit>("TimeEdit1")->setTime(k.time);
        c<QRadioButton>(k.everyDay ? "alltimes" : "thistimes")->setChecked(true);
        c<QToolButton>("SpeedButton1")->click();

        // One prompt per click in every row, also when the box is clear or the time has passed.
        // The refused row shows no box at all, so nothing is said before the password is accepted.
        EXPECT_EQ(passwordAsked, 1) << k.what;
        QStringList kinds;
        for (const auto &s : dialogs.shown())
            kinds << s.kind;
        EXPECT_EQ(kinds, k.shownKinds) << k.what;
        EXPECT_EQ(stored("autoshut"), k.autoshut) << k.what;
        EXPECT_EQ(stored("alltimes"), k.alltimes) << k.what;
        EXPECT_EQ(stored("shuttime"), k.shuttime) << k.what;
        // The state in memory must agree with the file: armed exactly in the rows that store 1,
        // and untouched when the save is refused, warned about or answered with No.
        EXPECT_EQ(state.autoShutOn(), k.autoshut == "1") << k.what;
        if (k.autoshut == "1") {
            EXPECT_EQ(stored("beforetime"), "1") << k.what;
            EXPECT_EQ(state.shutOnceOnly(), !k.everyDay) << k.what;
            EXPECT_EQ(dialogs.shown().last().text, QStringLiteral("保存成功!")) << k.what;
        }
        if (kinds.contains("warning")) {
            EXPECT_EQ(dialogs.shown().first().text, QStringLiteral("关机时间不能少于现在时间"));
        }
        if (kinds.contains("question")) {
            // The question is the first box and names the chosen time. The success message follows
            // only after a Yes.
            EXPECT_EQ(dialogs.shown().first().text, autoshutdown::confirmationText("13:00"));
        }
    }
}

TEST_F(TfsettingTest, TheShutdownTabShowsWhatIsArmedSoThatSavingItUnchangedKeepsIt)
{
    // As the start-up loads it from the settings file.
    state.arm(QStringLiteral("13:30"), true, false);
    // Of the two flags armed above, true has to show up as the five-minute reminder being ticked,
    // and false, not just once, as the every-time button.
    make();
    dialog->show();
    EXPECT_TRUE(c<QCheckBox>("CheckBox5")->isChecked());
    EXPECT_EQ(c<QTimeEdit>("TimeEdit1")->time(), QTime(13, 30));
    EXPECT_TRUE(c<QCheckBox>("CheckBox6")->isChecked());
    EXPECT_TRUE(c<QRadioButton>("alltimes")->isChecked());

    passwordAnswers = {true};
    dialogs.answer(true); // the every-day question
    // No control is touched between showing and saving. If the tab opened with its built-in 22:00
    // and "this time only", this click would overwrite the armed 13:30 without the user noticing.
    c<QToolButton>("SpeedButton1")->click();
    EXPECT_TRUE(state.autoShutOn());
    EXPECT_EQ(stored("autoshut"), "1");
    EXPECT_EQ(stored("shuttime"), "13:30");
    EXPECT_EQ(stored("alltimes"), "1");
    EXPECT_EQ(stored("beforetime"), "1");
    dialog->hide();

    // Disarmed meanwhile (a refused power-off): the next showing is clear, with the last time.
    state.disarm();
    // The same dialog is shown again without make(), so the tab must be refilled at each showing
    // and not just when it is built.
    dialog->show();
    EXPECT_FALSE(c<QCheckBox>("CheckBox5")->isChecked());
    EXPECT_EQ(c<QTimeEdit>("TimeEdit1")->time(), QTime(13, 30));
    dialog->hide();
}

TEST_F(TfsettingTest, AutostartSaveWritesOrRemovesTheEntryAfterThePassword)
{
    make();
    passwordAnswers = {false, true, true};
    c<QCheckBox>("CheckBox7")->setChecked(true);
    c<QToolButton>("SB_save1")->click(); // refused
    EXPECT_TRUE(platformLog().isEmpty());
    EXPECT_TRUE(dialogs.shown().isEmpty());

    // The box is not ticked again: the refusal left the tick in place, so a second try with the
    // right password is enough.
    c<QToolButton>("SB_save1")->click();
    EXPECT_EQ(autostart.exePath(), kExe);
    c<QCheckBox>("CheckBox7")->setChecked(false);
    c<QToolButton>("SB_save1")->click();
    // Compared whole, so the refused first click must have left no line, and enabling must come
    // before disabling.
    EXPECT_EQ(platformLog(), "autostart enable " + kExe + "\nautostart disable\n");
    EXPECT_EQ(dialogs.texts(), (QStringList{"保存成功!", "保存成功!"}));
    EXPECT_EQ(passwordAsked, 3);
}

TEST_F(TfsettingTest, AnAutostartDirectoryThatCannotBeWrittenSaysSoAndLeavesNothing)
{
    // A file where the directory should be: nothing can be created below it, even as root.
    const QString blocked = dir.path() + "/autostart";
    // Opening for writing creates the empty file. The temporary QFile closes it again at the end
    // of the statement.
    ASSERT_TRUE(QFile(blocked).open(QIODevice::WriteOnly));
    XdgAutostart xdg(blocked);
    // The real XDG implementation is used here, since the failure has to come from the file
    // system.
    make(&xdg);
    passwordAnswers = {true};
    c<QCheckBox>("CheckBox7")->setChecked(true);
    c<QToolButton>("SB_save1")->click();
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].kind, "warning");
    EXPECT_TRUE(dialogs.shown()[0].text.startsWith(AutostartPage::kFailedMessage));
    EXPECT_TRUE(dialogs.shown()[0].text.contains(blocked));
    EXPECT_TRUE(QFileInfo(blocked).isFile());
    // The exact listing shows that the failed save left neither a partial entry nor a settings
    // file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"autostart"}));
}

TEST_F(TfsettingTest, VolumeTabShowsTheStoredValueAndSavesOnlyOnSave)
{
    // Above the slider's maximum of 100 on purpose: the tab shows 100, while the file keeps 250
    // until the save button is pressed.
    settings.writeVoice(250);
    make();
    dialog->show();
    auto *slider = c<QSlider>("TrackBar4");
    EXPECT_EQ(slider->value(), 100);
    EXPECT_EQ(c<QLabel>("Label3")->text(), QStringLiteral("100/100"));
    slider->setValue(40);
    EXPECT_EQ(c<QLabel>("Label3")->text(), QStringLiteral("40/100"));
    EXPECT_EQ(stored("Voice"), "250"); // moving the slider stores nothing
    c<QToolButton>("SpeedButton2")->click();
    EXPECT_EQ(stored("Voice"), "40");
    EXPECT_EQ(dialogs.texts(), (QStringList{"保存成功!"}));
    // The volume is saved without asking for the password, unlike the shutdown and autostart tabs.
    EXPECT_EQ(passwordAsked, 0);
    EXPECT_TRUE(platformLog().isEmpty()); // the current volume is not changed
    dialog->hide();
}

TEST_F(TfsettingTest, TheDuckingBoxShowsWhatIsStoredAndSavesAndAppliesOnSave)
{
    make();
    dialog->show();
    auto *box = c<QGroupBox>("DuckingBox");
    EXPECT_EQ(box->title(), QStringLiteral("背景音乐避让"));
    EXPECT_TRUE(box->isCheckable());
    EXPECT_FALSE(box->isChecked()) << "off unless switched on";
    auto *depth = c<QComboBox>("DuckingDepth");
    EXPECT_EQ(depth->currentText(), QStringLiteral("-12 dB"));
    EXPECT_EQ(depth->itemText(0), QStringLiteral("-6 dB"));
    // Counted from the end, so the check holds however many steps lie between: the deepest level
    // comes next to last and the pause entry last.
    EXPECT_EQ(depth->itemText(depth->count() - 2), QStringLiteral("-30 dB"));
    EXPECT_EQ(depth->itemText(depth->count() - 1), QStringLiteral("暂停"));
    EXPECT_EQ(c<QSpinBox>("DuckingDown")->value(), 200);
    EXPECT_EQ(c<QSpinBox>("DuckingHold")->value(), 500);
    EXPECT_EQ(c<QSpinBox>("DuckingUp")->value(), 1500);

    box->setChecked(true);
    depth->setCurrentText(QStringLiteral("-18 dB"));
    c<QSpinBox>("DuckingUp")->setValue(2000);
    EXPECT_EQ(stored("Ducking"), "<no file>") << "stored before the save";
    EXPECT_TRUE(applied.isEmpty());
    c<QToolButton>("DuckingSave")->click();
    EXPECT_EQ(stored("Ducking"), "1");
    EXPECT_EQ(stored("DuckingDepth"), "-18");
    EXPECT_EQ(stored("DuckingUpMs"), "2000");
    // Stops the test here if the callback did not run, because the lines below index into the
    // list.
    ASSERT_EQ(applied.size(), 1);
    // The player must be handed the same values that a later start would read from the file.
    EXPECT_TRUE(applied[0] == settings.readDucking());
    EXPECT_EQ(applied[0].depthDb, -18);
    EXPECT_FALSE(applied[0].pause);

    depth->setCurrentText(QStringLiteral("暂停"));
    c<QToolButton>("DuckingSave")->click();
    EXPECT_EQ(stored("DuckingPause"), "1");
    ASSERT_EQ(applied.size(), 2);
    EXPECT_TRUE(applied[1].pause);
    dialog->hide();
    // What is stored comes back, a depth written by hand between two entries as the deeper one.
    DuckingSettings byHand = settings.readDucking();
    // The last save stored a pause, which would be shown in place of any depth, so it is cleared
    // before the depth is tried.
    byHand.pause = false;
    // Lies between the entries -12 and -15. The deeper one, -15, must be selected, not the nearer
    // -12.
    byHand.depthDb = -13;
    settings.writeDucking(byHand);
    // The dialog was hidden before this, so show() is a real new showing and reloads the tab. On a
    // visible dialog it would do nothing.
    dialog->show();
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(depth->currentText(), QStringLiteral("-15 dB"));
    EXPECT_EQ(c<QSpinBox>("DuckingUp")->value(), 2000);
    EXPECT_EQ(dialogs.texts(), (QStringList{"保存成功!", "保存成功!"}));
    EXPECT_EQ(passwordAsked, 0);
    dialog->hide();
}

TEST_F(TfsettingTest, PasswordTabChecksTheOldOneAndTheConfirmation)
{
    // The settings hold the protected form, so the test stores the old password the same way.
    settings.writePwd(password::protect("abc"));
    make();
    // Fills in the old password, the new one and its confirmation, saves, and returns the newest
    // box. It counts on every click raising one: without it, last() would give the box of the
    // click before.
    auto change = [this](const char *o, const char *n, const char *cf) {
        c<QLineEdit>("Edit1")->setText(o);
        c<QLineEdit>("Edit2")->setText(n);
        c<QLineEdit>("Edit3")->setText(cf);
        c<QToolButton>("BitBtn1")->click();
        return dialogs.shown().last();
    };
    // The new password and its confirmation agree here, so only the wrong old one can be the
    // reason for the message.
    EXPECT_EQ(change("abd", "x", "x").text, QStringLiteral("旧密码不对"));
    // Spaces around the old password do not matter: " abc " passes as "abc", and the complaint is
    // about the confirmation instead.
    EXPECT_EQ(change(" abc ", "x", "y").text, QStringLiteral("两次密码不同"));
    EXPECT_EQ(dialogs.shown().last().kind, "warning");
    EXPECT_EQ(change(" abc ", "new", "new").text, QStringLiteral("密码修改成功!"));
    EXPECT_EQ(dialogs.shown().last().kind, "info");
    EXPECT_TRUE(password::passwordMatches("new", settings.readPwd()));
    EXPECT_EQ(c<QLineEdit>("Edit2")->text(), "new"); // the fields keep their contents
    EXPECT_EQ(passwordAsked, 0);
}

// A time server on a loopback address that answers well, or not at all.
class TinyServer
{
public:
    // Port 0 lets the system pick a free port, which the test then reads with localPort().
    // `aheadMs` is how far the served time runs ahead of the real clock. The handler captures
    // `this`, and its connection ends with the socket, which is a member.
    TinyServer(const QString &address, quint16 port, bool answers, qint64 aheadMs)
    {
        // Kept for the test to assert, since a constructor cannot report a failed bind itself.
        ok = socket.bind(QHostAddress(address), port);
        QObject::connect(&socket, &QUdpSocket::readyRead, [this, answers, aheadMs] {
            while (socket.hasPendingDatagrams()) {
                // The silent server reads its datagrams too: QUdpSocket does not emit readyRead
                // again while one is left unread.
                const QNetworkDatagram d = socket.receiveDatagram();
                if (!answers)
                    continue;
                QByteArray a(48, '\0');
                a[0] = char(0x24);
                a[1] = 1;
                // Copies the request's transmit timestamp into the reply's originate field, which
                // is how an SNTP client recognises the answer to its own request.
                a.replace(24, 8, d.data().mid(40, 8));
                // Based on the real system clock, not on the fixture's manual one.
                const quint64 now = sntp::toNtp(QDateTime::currentMSecsSinceEpoch() + aheadMs);
                // NTP fields are big-endian. The receive and transmit timestamps are the same, so
                // the server claims to have spent no time on the request.
                qToBigEndian<quint64>(now, reinterpret_cast<uchar *>(a.data() + 32));
                qToBigEndian<quint64>(now, reinterpret_cast<uchar *>(a.data() + 40));
                socket.writeDatagram(a, d.senderAddress(), d.senderPort());
            }
        });
    }
    QUdpSocket socket;
    bool ok = false;
};

TEST_F(TfsettingTest, TimeSyncFailsOnTheFirstServerAndSucceedsOnTheSecond)
{
    TinyServer silent("127.0.0.1", 0, false, 0);
    // The options hold one port for all servers, so the second server takes the port the first was
    // given, on another loopback address. It runs 90 * 60 * 1000 = 5400000 ms, or 90 minutes,
    // ahead.
    TinyServer good("127.0.0.2", silent.socket.localPort(), true, 90 * 60 * 1000);
    ASSERT_TRUE(silent.ok && good.ok);
    // Nothing is set up at the third address: the round should end with the second.
    servers = {"127.0.0.1", "127.0.0.2", "127.0.0.3"};
    sntp.port = silent.socket.localPort();
    sntp.timeoutMs = 500;
    make();
    dialog->show();
    c<QPushButton>("btn_sntp")->click();
    EXPECT_FALSE(c<QPushButton>("btn_sntp")->isEnabled()); // one round at a time
    // Client and servers share this thread, so the wait has to process events. A plain sleep would
    // keep the servers from answering.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !dialogs.shown().isEmpty(); }, 30000));
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].kind, "info");
    // Only the form is checked, as in 2026-01-05 13:30:00.123, because the value depends on when
    // the test runs.
    const QRegularExpression form("^同步时间：\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$");
    EXPECT_TRUE(form.match(dialogs.shown()[0].text).hasMatch())
        << dialogs.shown()[0].text.toStdString();
    // The box moves on to the server that answered, the second in the list.
    EXPECT_EQ(c<QComboBox>("cbbTimeSvr")->currentIndex(), 1);
    EXPECT_TRUE(c<QLabel>("Label5")->text().startsWith(QStringLiteral("127.0.0.1同步时间错误")));
    EXPECT_TRUE(c<QPushButton>("btn_sntp")->isEnabled());
    EXPECT_TRUE(platformLog().startsWith("setSystemTime "));
    dialog->hide();
}

// A school's own time server at a port of its own, typed into the box: it is tried first, kept
// in the settings file and listed first again in the next run. A real NTP server (chronyd of
// the test's own) answers; the built-in servers stand in silent on loopback.
TEST_F(TfsettingTest, ATypedTimeServerIsTriedFirstAndKept)
{
    PrivateChrony chrony;
    if (chrony.binaryMissing())
        GTEST_SKIP() << "chronyd is not installed (scripts/install-deps installs chrony)";
    ASSERT_TRUE(chrony.start()) << chrony.output().toStdString();
    // Besides staying silent, it supplies the common port for the built-in servers, so they are
    // not asked at the standard one.
    TinyServer silent("127.0.0.2", 0, false, 0);
    ASSERT_TRUE(silent.ok);
    servers = {"127.0.0.2", "127.0.0.3"};
    sntp.port = silent.socket.localPort();
    sntp.timeoutMs = 3000;
    make();
    dialog->show();
    auto *box = c<QComboBox>("cbbTimeSvr");
    ASSERT_TRUE(box->isEditable());
    // The port in the text must win over sntp.port, since chronyd listens on a port of its own.
    const QString own = QStringLiteral("127.0.0.1:%1").arg(chrony.port());
    box->lineEdit()->clear();
    // Typed as key presses, the way a user would do it. The field is cleared first because it
    // already shows a server, and the new text would be added to that.
    QTest::keyClicks(box->lineEdit(), own);
    c<QPushButton>("btn_sntp")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !dialogs.shown().isEmpty(); }, 30000))
        << chrony.output().toStdString();
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_TRUE(dialogs.shown()[0].text.startsWith(QStringLiteral("同步时间：")))
        << dialogs.shown()[0].text.toStdString();
    EXPECT_TRUE(platformLog().startsWith("setSystemTime "));
    // The two built-in servers plus the typed one.
    EXPECT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(0), own);
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(settings.readTimeServer(), own);
    dialog->hide();

    make(); // the next run
    // make() has destroyed the previous dialog and its combo box, so the pointer must be fetched
    // again.
    box = c<QComboBox>("cbbTimeSvr");
    EXPECT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(0), own);
    EXPECT_EQ(box->itemText(1), "127.0.0.2");
    EXPECT_EQ(box->currentText(), own);
}

TEST_F(TfsettingTest, ATypedValueThatNamesNoServerIsRefusedWithAMessage)
{
    servers = {"127.0.0.2"};
    make();
    dialog->show();
    auto *box = c<QComboBox>("cbbTimeSvr");
    ASSERT_TRUE(box->isEditable());
    // One text has letters after the port number, the other has brackets with no host in them.
    for (const QString &text : {QStringLiteral("ntp.school.lan:12x"), QStringLiteral("[]:123")}) {
        SCOPED_TRACE(text.toStdString());
        // Without this the second text would find two boxes and fail the count.
        dialogs.clear();
        box->setEditText(text);
        c<QPushButton>("btn_sntp")->click();
        ASSERT_EQ(dialogs.shown().size(), 1);
        EXPECT_EQ(dialogs.shown()[0].kind, "warning");
        EXPECT_TRUE(dialogs.shown()[0].text.contains(text))
            << dialogs.shown()[0].text.toStdString();
        // Checked straight after the click, with no waiting: the text is refused before a round is
        // started.
        EXPECT_FALSE(dialog->timeSyncPage()->sync().isRunning());
        EXPECT_TRUE(c<QPushButton>("btn_sntp")->isEnabled());
        EXPECT_EQ(box->currentText(), text); // left there to be put right
        EXPECT_EQ(box->count(), 1);
    }
    // Neither refused text was stored; the settings file does not even exist.
    EXPECT_EQ(stored("TimeServer"), "<no file>");
    EXPECT_TRUE(platformLog().isEmpty());
    dialog->hide();
}

TEST_F(TfsettingTest, WhenEveryServerFailsTheTabSaysSoOnceWithTheNumberTried)
{
    TinyServer silent("127.0.0.1", 0, false, 0);
    ASSERT_TRUE(silent.ok);
    servers = {"127.0.0.1", "127.0.0.2", "127.0.0.3"};
    sntp.port = silent.socket.localPort();
    sntp.timeoutMs = 300;
    // A server kept from an earlier run, with its own port. It goes before the three built-in
    // ones, which makes the four tried below.
    settings.writeTimeServer(QStringLiteral("127.0.0.4:%1").arg(sntp.port));
    make();
    dialog->show();
    auto *box = c<QComboBox>("cbbTimeSvr");
    ASSERT_EQ(box->count(), 4);
    c<QPushButton>("btn_sntp")->click();
    auto &sync = dialog->timeSyncPage()->sync();
    // Waits for the end of the round and not for the first box, so that a box per failed server
    // would show up in the count below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sync.isRunning(); }, 30000));
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].kind, "warning");
    EXPECT_EQ(dialogs.shown()[0].text, QStringLiteral("4 个服务器都无法同步"));
    const QString status = c<QLabel>("Label5")->text();
    EXPECT_TRUE(status.startsWith(QStringLiteral("4 个服务器都无法同步"))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("127.0.0.3同步时间错误"))) << status.toStdString();
    // After a round without success the selection is back on the first entry.
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_TRUE(platformLog().isEmpty());

    // An empty box forgets the typed server: the built-in ones are left, and tried.
    dialogs.clear();
    box->setEditText(QString());
    c<QPushButton>("btn_sntp")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sync.isRunning(); }, 30000));
    // The stored server is emptied as well, so the next start will not list it again.
    EXPECT_EQ(settings.readTimeServer(), QString());
    EXPECT_EQ(box->count(), 3);
    EXPECT_EQ(dialogs.texts(), (QStringList{"3 个服务器都无法同步"}));
    dialog->hide();
}

TEST_F(TfsettingTest, WhenTheSystemSynchronisesItselfTheTabSaysSoAndSetsNothing)
{
    // Set before the dialog is built, so that it finds the system in charge of the clock from the
    // start.
    timeSetter.setSystemSynchronisesClock(true);
    make();
    dialog->show();
    EXPECT_EQ(c<QLabel>("Label5")->text(), TimeSyncPage::kSystemNtp);
    EXPECT_FALSE(c<QPushButton>("btn_sntp")->isEnabled());
    screenshot(4, "tfsetting-4-ntp");
    dialog->hide();
    // Just opening the tab must not set the clock.
    EXPECT_TRUE(platformLog().isEmpty());
}

TEST(Tf_shutprompt, FixedTextsStaysOnTopAndClosesWithItsButton)
{
    Tf_shutprompt prompt;
    EXPECT_EQ(prompt.windowTitle(), QStringLiteral("关机提醒"));
    // Not modal, so the user can go on working and save files while the reminder is up.
    EXPECT_FALSE(prompt.isModal());
    EXPECT_TRUE(prompt.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(child<QLabel>(&prompt, "Label1")->text(), QStringLiteral("警告:"));
    EXPECT_EQ(child<QLabel>(&prompt, "Label2")->text(),
              QStringLiteral("计算机将在五分钟之后自动关机，"));
    EXPECT_EQ(child<QLabel>(&prompt, "Label3")->text(),
              QStringLiteral("请保存自己的资料，以免丢失!"));
    prompt.show();
    const QString out = qEnvironmentVariable("TOLVANE_SCREENSHOT_DIR");
    if (!out.isEmpty())
        prompt.grab().save(out + "/tf_shutprompt.png");
    child<QPushButton>(&prompt, "Button1")->click();
    // The prompt is a local variable and is still used after the click, so closing must hide it
    // and not delete it.
    EXPECT_FALSE(prompt.isVisible());
}

} // namespace
