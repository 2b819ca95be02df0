/*
 * Checks what the program does at its start, at its various ends and on its command line, and what
 * it leaves in its data directory. The in-process cases build a Program over fakes, through
 * ProgramRig or by hand, act on widgets found by object name, and read setinfo.ini and
 * platform.log back. The ProgramBinary cases run the built executable as a process and judge it by
 * exit code, output and log files. A case that uses the window first asserts that start() returned
 * Running.
 */
#include "base/startupsettings.h"
#include "programrig.h"

#include "audio/playerengine.h"
#include "base/statusbarmodel.h"
#include "gui/main/helpwindow.h"
#include "gui/main/tfplayer.h"
#include "gui/main/trayicon.h"
#include "namedchild.h"
#include "services/password.h"
#include "testsupport.h"

#include "gui/main/qtdialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QSlider>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <csignal>
#include <gtest/gtest.h>

namespace
{

using testsupport::child;

TEST(ProgramStart, WithoutASettingsFileEveryDefaultHolds)
{
    ProgramRig rig;
    ASSERT_EQ(rig.start(), Program::Running);
    const StartupSettings &s = rig.program->startupSettings();
    EXPECT_FALSE(s.AutoShutOn);
    EXPECT_EQ(s.PanelColour, 0x000080FFu);
    EXPECT_TRUE(s.musicPath.isEmpty());
    EXPECT_TRUE(s.defaultMusicPath.isEmpty());
    EXPECT_EQ(s.scheduling, 0);
    EXPECT_TRUE(s.sunnyMode);
    EXPECT_TRUE(s.bellSystemOn);
    EXPECT_FALSE(s.SpeechReady);

    Tfplayer *w = rig.program->window();
    EXPECT_EQ(child<QSlider>(w, "TrackBar4")->value(), 90);
    // With no directory set, the tip is the bare label; StoredValuesAndTheirRules shows the path
    // being added behind it.
    EXPECT_EQ(child<QListWidget>(w, "Listbox1")->toolTip(), QStringLiteral("当前目录"));
    EXPECT_EQ(child<QListWidget>(w, "DefaultListBox1")->toolTip(), QStringLiteral("默认目录"));
    EXPECT_EQ(rig.program->status().panel(0), QStringLiteral("2026-01-05 星期一"));
    EXPECT_TRUE(rig.program->trayIcon()->isAdded());
    // The fake records each box instead of showing it, so an unexpected one fails here and its
    // text is printed.
    EXPECT_TRUE(rig.dialogs.shown().isEmpty()) << rig.dialogs.texts().join('|').toStdString();

    // The start writes the date; nothing else.
    EXPECT_EQ(rig.read("setinfo.ini"), QByteArray("[System]\nOpendate=2026-01-05\n"));
    // The computer's volume is set from the settings and the speakers switched on.
    EXPECT_EQ(rig.read("platform.log"), QByteArray("setVolumeLevel 58368\nsetSpeakerMute 0\n"));
}

TEST(ProgramStart, StoredValuesAndTheirRules)
{
    ProgramRig rig;
    QDir(rig.dir.path()).mkpath("default");
    // Three files for the list: .mp3, .WAV in capitals and .txt. The count of 2 below shows that
    // the case of the extension does not matter and that the text file is left out.
    testsupport::writeFile(rig.path("default/a.mp3"), "x");
    testsupport::writeFile(rig.path("default/b.WAV"), "x");
    testsupport::writeFile(rig.path("default/notes.txt"), "x");
    const QString defaultDir = rig.path("default");
    // The values test the rules: a music directory that was never created falls back to the bare
    // label, and a volume of 150 is brought down to the slider's 100.
    testsupport::writeFile(rig.path("setinfo.ini"),
                           ("[System]\nMusicPath=" + rig.path("gone") + "\nDefaultMusicPath=" +
                            defaultDir + "\nPlay_Voice=150\nWeather=0\n[Speaker]\nSpeaker=cmn\n")
                               .toUtf8());
    ASSERT_EQ(rig.start(), Program::Running);
    Tfplayer *w = rig.program->window();
    EXPECT_EQ(child<QListWidget>(w, "Listbox1")->toolTip(),
              QStringLiteral("当前目录")); // the directory is gone
    EXPECT_EQ(child<QListWidget>(w, "DefaultListBox1")->toolTip(),
              QStringLiteral("默认目录") + defaultDir);
    ASSERT_EQ(child<QListWidget>(w, "DefaultListBox1")->count(), 2);
    EXPECT_EQ(child<QSlider>(w, "TrackBar4")->value(), 100);
    EXPECT_FALSE(rig.program->startupSettings().sunnyMode);
    // The [Speaker] entry makes the difference: without a settings file the same value is false.
    EXPECT_TRUE(rig.program->startupSettings().SpeechReady);
}

TEST(ProgramExit, RightPasswordSavesTheStateAndEnds)
{
    ProgramRig rig;
    // Weather and bell system start opposite to what the exit must store, and the timetable number
    // differs too, so an exit that saved nothing could not pass the checks at the end.
    testsupport::writeFile(rig.path("setinfo.ini"),
                           "[System]\nWeather=0\nRunplaymp3=1\nScheduling=3\n");
    ASSERT_EQ(rig.start(), Program::Running);
    // Settings hold the protected form of the password, while the prompt is given the plain one.
    rig.program->settings().writePwd(password::protect("pw"));
    Tfplayer *w = rig.program->window();
    child<QSlider>(w, "TrackBar4")->setValue(40);
    // Unlock, switch to sunny weather and pause the bell system, answering Yes twice.
    rig.withPassword("pw", [&] { child<QToolButton>(w, "ToolButton2")->click(); });
    // Both answers have to be queued before the clicks, because click() runs the whole handler,
    // question included, before it returns.
    rig.dialogs.answer(true);
    rig.dialogs.answer(true);
    child<QToolButton>(w, "ToolButton3")->click();
    child<QToolButton>(w, "ToolButton5")->click();

    // The unlocking above does not carry over to the exit, which opens the password prompt again.
    rig.withPassword("pw", [&] { child<QAction>(rig.program->window(), "N7")->trigger(); });
    EXPECT_TRUE(rig.program->hasEnded());
    EXPECT_FALSE(rig.program->trayIcon()->isAdded());
    Settings &s = rig.program->settings();
    // Scheduling is the list's position: with no timetable, nothing is selected.
    EXPECT_EQ(s.readScheduling(), -1);
    // Weather went from 0 to sunny, the bell system from 1 to paused and the volume to 40: the
    // state at the exit is stored, not the one read at the start.
    EXPECT_TRUE(s.readWeather());
    EXPECT_FALSE(s.readRunplaymp3());
    EXPECT_EQ(s.readPlayVoice(), 40);
}

TEST(ProgramExit, WrongPasswordChangesNothing)
{
    ProgramRig rig;
    ASSERT_EQ(rig.start(), Program::Running);
    rig.program->settings().writePwd(password::protect("pw"));
    // Read after the password was stored, so that a difference can come only from the attempt to
    // leave.
    const QByteArray before = rig.read("setinfo.ini");
    // The right password with a space behind it: the input must match exactly and is not trimmed.
    // The rig then gives up with the prompt's leave button.
    rig.withPassword("pw ",
                     [&] { child<QToolButton>(rig.program->window(), "SB_close")->click(); });
    EXPECT_FALSE(rig.program->hasEnded());
    EXPECT_TRUE(rig.program->trayIcon()->isAdded());
    EXPECT_EQ(rig.read("setinfo.ini"), before);
}

TEST(ProgramExit, RefusedWriteKeepsTheProgramAndItsTrayIcon)
{
    ProgramRig rig;
    // A directory in the settings file's place: reads find nothing, every write is refused.
    QDir(rig.dir.path()).mkpath("setinfo.ini");
    ASSERT_EQ(rig.start(), Program::Running);
    const QString refused = SettingsWriteError::messageFor(rig.path("setinfo.ini"));
    // The refused write at the start brings one error box but does not stop the program, which is
    // why start() still returned Running.
    ASSERT_EQ(rig.dialogs.shown().size(), 1); // Opendate at the start
    EXPECT_EQ(rig.dialogs.shown().at(0).kind, QStringLiteral("error"));
    EXPECT_EQ(rig.dialogs.shown().at(0).text, refused);

    // No password can be read from a directory, so the empty one is accepted. The exit gets as far
    // as saving, is refused there, and has to leave the program running rather than lose the
    // state.
    rig.withPassword("", [&] { rig.program->N7Click(); });
    ASSERT_EQ(rig.dialogs.shown().size(), 2);
    EXPECT_EQ(rig.dialogs.shown().at(1).text, refused);
    EXPECT_FALSE(rig.program->hasEnded());
    EXPECT_TRUE(rig.program->trayIcon()->isAdded());
}

TEST(ProgramStart, ARehearsalClockIsNamedInTheCaption)
{
    QTemporaryDir dir;
    // The options take a plain pointer to the dialogs, so they are declared before the Program and
    // destroyed after it.
    FakeDialogs dialogs;
    ProgramOptions o;
    o.dataDirectory = dir.path();
    // The options are filled in by hand because the rig always hands over a ManualClock; here
    // clockStart alone is set and the program has to make its own clock from it.
    o.clockStart = QDateTime(QDate(2026, 3, 2), QTime(7, 59, 30));
    o.dialogs = &dialogs;
    o.audio = std::make_unique<FakeAudioLibrary>();
    o.voice = std::make_unique<FakeSpeechVoice>();
    o.setupVoice = std::make_unique<FakeSpeechVoice>();
    o.installSessionEnd = false;
    Program program(std::move(o));
    ASSERT_EQ(program.start(), Program::Running);
    // Said in Chinese, as the rest of the caption: no English beside the program's name.
    const QString caption = program.window()->windowTitle();
    EXPECT_TRUE(caption.startsWith(Tfplayer::kCaption)) << caption.toStdString();
    EXPECT_TRUE(caption.contains(QStringLiteral("演练时钟"))) << caption.toStdString();
    // The program's own name is passed as permitted, so any other English word in the caption is
    // listed and fails the test.
    EXPECT_EQ(testsupport::englishWords(caption, {Tfplayer::kCaption}), QStringList())
        << caption.toStdString();
    // Only the date is compared, which holds even if the clock has moved on from 07:59:30.
    EXPECT_EQ(program.clock().now().date(), QDate(2026, 3, 2));
    EXPECT_EQ(program.status().panel(0), QStringLiteral("2026-03-02 星期一"));
}

TEST(ProgramEnd, SessionEndPowersOffAndSavesNothing)
{
    ProgramRig rig;
    ASSERT_EQ(rig.start(), Program::Running);
    // The volume is changed but not stored. If the session end saved the state as the exit by
    // password does, the settings file would differ from the copy taken next.
    child<QSlider>(rig.program->window(), "TrackBar4")->setValue(12);
    const QByteArray before = rig.read("setinfo.ini");
    rig.program->sessionEndRequest();
    EXPECT_TRUE(rig.program->hasEnded());
    // The log already holds the mixer lines from the start, so only its end is compared.
    EXPECT_TRUE(rig.read("platform.log").endsWith("powerOff\n"));
    EXPECT_EQ(rig.read("setinfo.ini"), before);
}

// Both help commands open the manual built into the program; no help file is needed in the
// data directory.
TEST(ProgramHelp, BothHelpCommandsShowTheBuiltInManual)
{
    ProgramRig rig;
    ASSERT_EQ(rig.start(), Program::Running);
    EXPECT_EQ(rig.program->helpWindow(), nullptr); // made at first use
    for (const char *command : {"N3", "N11"}) {
        child<QAction>(rig.program->window(), command)->trigger();
        HelpWindow *help = rig.program->helpWindow();
        ASSERT_NE(help, nullptr) << command;
        EXPECT_TRUE(help->isVisible()) << command;
        EXPECT_EQ(help->windowTitle(), HelpWindow::kCaption) << command;
        const QString shown = child<QTextBrowser>(help, "Browser")->toPlainText();
        EXPECT_TRUE(shown.contains(QStringLiteral("排第一张作息时间表"))) << command;
        // Closed, so that in the second round N11 has to show the window again and cannot pass on
        // what N3 left open.
        help->close();
    }
}

// --- The built program ---------------------------------------------------------------------

struct Binary {
    // Members are initialised in the order of their declaration: dir must stay first, because the
    // two paths below are made from it.
    QTemporaryDir dir;
    QString runtime = dir.path() + "/run";
    QString data = dir.path() + "/data";

    Binary()
    {
        QDir().mkpath(runtime);
        // The XDG base directory rules want the runtime directory open to its owner alone.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(data);
    }

    // Must be called before the process is started. Processes prepared by the same Binary share
    // its runtime and data directories, which is how the second copy in the test below meets the
    // first.
    void prepare(QProcess &p) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("TOLVANE_PLATFORM", "fake");
        env.insert("TOLVANE_DIALOGS", "log");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("SDL_AUDIODRIVER", "dummy");
        p.setProcessEnvironment(env);
        p.setProgram(TOLVANE_BINARY);
        p.setArguments({"--data-dir", data});
    }

    QByteArray read(const QString &name) const { return testsupport::readFile(data + "/" + name); }

    // Waits until the running copy has finished its start-up (the mixer is set in it).
    bool waitUntilStarted(QProcess &p, int timeoutMs = 120000) const
    {
        // The time limit applies twice, once to the launch and once to the polling, so the call
        // can take up to double timeoutMs.
        if (!p.waitForStarted(timeoutMs))
            return false;
        QElapsedTimer t;
        t.start();
        // Stops early when the process has ended, as no log line can come from it any more.
        while (t.elapsed() < timeoutMs && p.state() == QProcess::Running) {
            // This is the second of the two mixer lines, so once it is there, the volume line is
            // in the log as well.
            if (read("platform.log").contains("setSpeakerMute 0"))
                return true;
            QThread::msleep(50);
        }
        return false;
    }
};

TEST(ProgramBinary, ASecondCopyEndsAndTheFirstRunsOn)
{
    Binary b;
    QProcess first;
    b.prepare(first);
    first.start();
    ASSERT_TRUE(b.waitUntilStarted(first)) << first.readAllStandardError().toStdString();

    QProcess second;
    b.prepare(second);
    second.start();
    ASSERT_TRUE(second.waitForFinished(120000));
    // NormalExit with a code other than 0 means that the copy ended by itself and reported
    // failure; a crash would not pass.
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_EQ(b.read("dialogs.log"), QByteArray("error\tTolvane! !\t程序已经在运行中!\n"));
    // The second copy created nothing: the mixer was set once only.
    EXPECT_EQ(b.read("platform.log"), QByteArray("setVolumeLevel 58368\nsetSpeakerMute 0\n"));

    // A short time in which the first copy could still be upset by the second, before its state is
    // checked.
    QThread::msleep(300);
    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished(5000);
}

TEST(ProgramBinary, ABrokenDatabaseEndsTheProgramAndStaysAsItWas)
{
    Binary b;
    const QByteArray garbage("This is not a database, and it must stay exactly as it is.\n");
    ASSERT_TRUE(testsupport::writeFile(b.data + "/draft.dat", garbage));
    QProcess p;
    b.prepare(p);
    p.start();
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(p.exitCode(), 0);
    // Compared byte by byte: the program must neither repair the unreadable file nor put a new
    // database in its place.
    EXPECT_EQ(b.read("draft.dat"), garbage);
    EXPECT_EQ(b.read("dialogs.log"), QByteArray("warning\t\t数据连接失败!\n"));
    EXPECT_TRUE(b.read("platform.log").isEmpty()); // no window was made
}

TEST(ProgramEnd, SigtermWhileTheStartUpBoxWaitsEndsTheProgram)
{
    QTemporaryDir dir;
    ASSERT_TRUE(testsupport::writeFile(dir.path() + "/draft.dat", "not a database\n"));
    QtDialogs dialogs; // the real box, with its own event loop
    ProgramOptions o;
    o.dataDirectory = dir.path();
    o.dialogs = &dialogs;
    o.audio = std::make_unique<FakeAudioLibrary>();
    o.voice = std::make_unique<FakeSpeechVoice>();
    o.setupVoice = std::make_unique<FakeSpeechVoice>();
    // Switched on here, unlike in the rig, because the handling of SIGTERM is what is tested.
    o.installSessionEnd = true;
    Program program(std::move(o));

    // Once "数据连接失败!" is on screen, the service manager's SIGTERM comes; a click never does.
    bool boxSeen = false;
    bool gaveUp = false;
    QElapsedTimer waited;
    waited.start();
    QTimer watch;
    // start() does not return while the box is open, but the box runs an event loop of its own,
    // and in that loop this timer fires and lets the test act.
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && !boxSeen) {
            // Set before the signal is raised: the timer fires every 10 ms, and the signal must be
            // sent once only.
            boxSeen = true;
            EXPECT_EQ(box->text(), QStringLiteral("数据连接失败!"));
            struct sigaction now {
            };
            // With no new action given, sigaction only reports the present one and changes
            // nothing.
            sigaction(SIGTERM, nullptr, &now);
            // Raised only when the program catches it, or it would end the test run.
            if (now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN)
                raise(SIGTERM);
            else
                box->done(0);
        } else if (box && waited.elapsed() > 30000) {
            // Closing the box by hand lets start() return, so a signal without effect ends in a
            // failed check and not in a hanging test run. The 30 s count from just before start().
            gaveUp = true;
            box->done(0);
        }
    });
    watch.start();
    // Reached only once the box is gone; the unreadable database still makes the start a failure.
    EXPECT_EQ(program.start(), Program::Failed);
    watch.stop();
    EXPECT_TRUE(boxSeen);
    EXPECT_FALSE(gaveUp) << "the box still waited for a click 30 s after SIGTERM";
    EXPECT_TRUE(program.hasEnded());
    // The exit that ended the box holds for every later loop until the application's own loop
    // has run; a short run of it leaves the next tests' loops working.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

TEST(ProgramBinary, CommandLine)
{
    struct Case {
        QStringList args;
        int exitCode;
        const char *output; // expected in stdout (0) or stderr (2)
    };
    // Good options print to stdout and return 0. Bad ones return 2 and must repeat the offending
    // word on stderr, be it an unknown option or a --clock value that is no time.
    const Case cases[] = {
        {{"--version"}, 0, "Tolvane 3.30"},
        {{"--help"}, 0, "--data-dir"},
        {{"--bogus"}, 2, "--bogus"},
        {{"--clock", "yesterday"}, 2, "yesterday"},
    };
    for (const Case &c : cases) {
        QProcess p;
        p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        p.start(TOLVANE_BINARY, c.args);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), c.exitCode) << c.args.join(' ').toStdString();
        const QByteArray out =
            c.exitCode == 0 ? p.readAllStandardOutput() : p.readAllStandardError();
        EXPECT_TRUE(out.contains(c.output)) << out.toStdString();
    }
}

TEST(ProgramBinary, SigtermEndsWithoutSavingOrPoweringOff)
{
    Binary b;
    QProcess p;
    b.prepare(p);
    p.start();
    ASSERT_TRUE(b.waitUntilStarted(p));
    // Taken after the start-up, which has written the date by then, so the comparison below covers
    // only the ending.
    const QByteArray settings = b.read("setinfo.ini");
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(10000));
    // A process killed by an unhandled SIGTERM would be reported as CrashExit; NormalExit with
    // code 0 shows that the program caught the signal and ended in order.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_FALSE(b.read("platform.log").contains("powerOff"));
    EXPECT_EQ(b.read("setinfo.ini"), settings);
}

} // namespace
