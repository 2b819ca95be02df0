#include "app/program.h"
#include "app/controlsocket.h"

#include "core/commands.h"
#include "core/core.h"
#include "core/storefollower.h"
#include "gui/main/modebuttons.h"

#include "audio/playerengine.h"
#include "audio/sequencer.h"
#include "base/paths.h"
#include "base/queuedcall.h"
#include "base/settings.h"
#include "base/statusbarmodel.h"
#include "base/textrules.h"
#include "base/writeleftovers.h"
#include "editing/entryeditor.h"
#include "editing/radioaddressfile.h"
#include "editing/timetablemanager.h"
#include "gui/audio/tfcheckunplay.h"
#include "gui/audio/visualiserpanel.h"
#include "gui/editing/tfradio_address.h"
#include "gui/editing/tfschedul_add.h"
#include "gui/editing/tfscheduling.h"
#include "gui/editing/tfschplaymp3.h"
#include "gui/main/emergencycontrol.h"
#include "gui/main/helpwindow.h"
#include "gui/main/qtdialogs.h"
#include "gui/main/tfplayer.h"
#include "gui/main/trayicon.h"
#include "gui/scheduler/calendarwindow.h"
#include "gui/scheduler/tfchangtime.h"
#include "gui/scheduler/weekpreviewwindow.h"
#include "gui/services/changerecordwindow.h"
#include "gui/services/playlogwindow.h"
#include "gui/services/tf_password.h"
#include "gui/services/tf_shutprompt.h"
#include "gui/services/tfreminder.h"
#include "gui/services/tfsetting.h"
#include "gui/speech/tfreadtxt.h"
#include "platform/clock.h"
#include "platform/instancelock.h"
#include "platform/logdialogs.h"
#include "platform/platformservices.h"
#include "platform/sessionend.h"
#include "platform/soundoutputs.h"
#include "remote/remoteserver.h"
#include "scheduler/emergency.h"
#include "scheduler/scheduler.h"
#include "services/dailytips.h"
#include "services/playlog.h"
#include "services/soundproof.h"
#include "speech/textreader.h"
#include "store/emergencystore.h"
#include "store/tdm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QTimer>
#include <QWindow>

#include <time.h>
#include <utility>
#include <vector>

namespace
{

const char *const kAlreadyRunning = QT_TRANSLATE_NOOP("Program", "程序已经在运行中!");
const QString kAlreadyRunningCaption = QStringLiteral("Tolvane! !");
const char *const kRehearsalCaption = QT_TRANSLATE_NOOP("Program", " — 演练时钟");

// Measuring aid: with TOLVANE_READY_FILE set, once the main window is first on screen (its
// day plan was filled before it was shown) the file receives one line, "<CLOCK_MONOTONIC in
// ns> <the program's clock in ms since the epoch>", so that a harness can time the start-up
// and place the program's clock on its own.
class ReadyReport : public QObject
{
public:
    ReadyReport(QString path, const Clock &clock, QObject *parent)
        : QObject(parent), m_path(std::move(path)), m_clock(clock)
    {
    }

    static void install(QWidget &window, const Clock &clock)
    {
        const QString path = qEnvironmentVariable("TOLVANE_READY_FILE");
        QWindow *handle = window.windowHandle();
        if (path.isEmpty() || handle == nullptr)
            return;
        auto *report = new ReadyReport(path, clock, handle);
        if (handle->isExposed())
            report->writeSoon();
        else
            handle->installEventFilter(report);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            writeSoon();
        }
        return false;
    }

private:
    // After the expose has been painted.
    void writeSoon()
    {
        QTimer::singleShot(0, this, [this] {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const qint64 clockMs = m_clock.now().toMSecsSinceEpoch();
            QFile file(m_path);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(QByteArray::number(qint64(now.tv_sec) * 1000000000 + now.tv_nsec) + ' ' +
                           QByteArray::number(clockMs) + '\n');
        });
    }

    QString m_path;
    const Clock &m_clock;
};

// The outputs a zone may be put on, sink name and description. The fake platform's are three
// made-up sinks (under SDL's disk driver, three files); the real one asks the sound server.
QList<QPair<QString, QString>> listSoundOutputs(bool fake)
{
    QList<QPair<QString, QString>> out;
    if (fake) {
        for (const QString &letter :
             {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
            out.append({QStringLiteral("tolvane_fake_") + letter,
                        QStringLiteral("模拟扬声器 ") + letter.toUpper()});
        return out;
    }
    for (const SoundOutput &output : soundoutputs::list())
        out.append({output.name, output.description});
    return out;
}
} // namespace

Program::Program(ProgramOptions options)
    : m_dataDir(IncludeTrailingSeparator(options.dataDirectory)), m_options(std::move(options))
{
    if (m_options.clock)
        m_clock = std::move(m_options.clock);
    else if (m_options.clockStart.isValid())
        m_clock = std::make_unique<RehearsalClock>(m_options.clockStart);
    else
        m_clock = std::make_unique<SystemClock>();

    m_settings = std::make_unique<Settings>(m_dataDir);
    if (m_options.dialogs) {
        m_dialogs = m_options.dialogs;
    } else {
        if (LogDialogs::requested())
            m_ownDialogs = std::make_unique<LogDialogs>(m_dataDir);
        else
            m_ownDialogs = std::make_unique<QtDialogs>();
        m_dialogs = m_ownDialogs.get();
    }
}

Program::~Program()
{
    // The window's end (FormDestroy): the tray icon goes, then the audio engine shuts down.
    m_sessionEnd.reset();
    if (m_tray)
        m_tray->remove();
    m_playLogWindow.reset();
    m_changeRecordWindow.reset();
    m_changtime.reset();
    m_changtimeBoxes.reset();
    m_preview.reset();
    m_calendar.reset();
    m_calendarBoxes.reset();
    m_shutprompt.reset();
    m_setting.reset();
    m_schedulAdd.reset();
    m_schplaymp3.reset();
    m_editorActs.reset();
    m_scheduling.reset();
    m_managerActs.reset();
    m_readtxt.reset();
    m_radioAddress.reset();
    m_radioFile.reset();
    m_checkunplay.reset();
    m_help.reset();
    m_reminder.reset();
    m_tips.reset();
    m_password.reset();
    m_localControl.reset();
    m_emergencyControl.reset();
    m_tray.reset();
    m_window.reset();
    m_modeButtons.reset();
    m_remote.reset();
    m_core.reset();
    m_tdm.reset();
    m_lock.reset();
}

Program::StartResult Program::start()
{
    QString error;
    if (!ensureDirectory(m_dataDir, &error)) {
        m_dialogs->ShowError(error, QString());
        return Failed;
    }

    m_lock = std::make_unique<InstanceLock>(QStringLiteral("Tolvane"));
    if (!m_lock->tryAcquire()) {
        const QString why = m_lock->errorString();
        m_dialogs->ShowError(why.isEmpty() ? QCoreApplication::translate("Program", kAlreadyRunning)
                                           : why,
                             kAlreadyRunningCaption);
        return AlreadyRunning;
    }

    removeWriteLeftovers(m_dataDir);
    m_platform = PlatformServices::create(m_dataDir);

    // The creation order of the program's parts; each runs its creation at once. The windows
    // of the later parts join this list as they are built.
    const std::vector<std::pair<const char *, bool (Program::*)()>> creationOrder = {
        {"TDM", &Program::createDataModule},
        {"Tfplayer", &Program::createMainWindow},
        {"Tf_password", &Program::createPasswordDialog},
        {"Tfreminder", &Program::createTipsWindow},
        {"TFscheduling", &Program::createTimetableManager},
        {"Tfschplaymp3", &Program::createEntryEditor},
        {"TFschedul_add", &Program::createNewTimetableDialog},
        {"Tfsetting", &Program::createSettingsDialog},
        {"TFcheckunplay", &Program::createFileCheck},
        {"TFradio_address", &Program::createRadioAddress},
        {"TFreadtxt", &Program::createSpeechSetup},
    };
    // Listening from here on: a shutdown that comes during the start-up is answered as soon
    // as the loop runs.
    if (m_options.installSessionEnd)
        m_sessionEnd = std::make_unique<SessionEnd>([this] {
            if (m_sessionEnd->reason() == SessionEnd::Reason::SessionManager)
                sessionEndRequest();
            else
                terminateRequest();
        });
    m_starting = true;
    for (const auto &step : creationOrder) {
        // An end asked for while a step's box waited for a click: the start goes no further.
        if (!(this->*step.second)() || m_ended) {
            m_starting = false;
            return Failed;
        }
    }
    m_starting = false;
    return Running;
}

int Program::exec()
{
    m_window->show();
    ReadyReport::install(*m_window, *m_clock);
    QTimer::singleShot(0, m_window.get(), [this] { showTipsAtStart(); });
    int rc = 0;
    if (!m_ended) {
        m_loopRunning = true;
        rc = QApplication::exec();
        m_loopRunning = false;
    }
    m_lock->release();
    return rc;
}

bool Program::createDataModule()
{
    m_tdm = std::make_unique<TDM>(m_dataDir);
    if (m_tdm->DataModuleCreate())
        return true;
    m_dialogs->ShowMessageWarning(TDM::kConnectFailedMessage);
    return false;
}

StatusBarModel &Program::status()
{
    return m_core->status();
}

Scheduler *Program::scheduler()
{
    return m_core ? &m_core->scheduler() : nullptr;
}

PlayerEngine *Program::engine()
{
    return m_core ? &m_core->engine() : nullptr;
}

Sequencer *Program::sequencer()
{
    return m_core ? &m_core->sequencer() : nullptr;
}

const StartupSettings &Program::startupSettings() const
{
    return m_core->startupSettings();
}

bool Program::createMainWindow()
{
    // The subsystems whose state the main window shows; it owns none of their logic.
    CoreParts parts;
    parts.audio = std::move(m_options.audio);
    parts.voice = std::move(m_options.voice);
    parts.setupVoice = std::move(m_options.setupVoice);
    m_core = std::make_unique<Core>(*m_tdm, *m_settings, *m_clock, *m_dialogs, std::move(parts));
    m_core->setOutputLister([fake = m_platform->isFake()] {
        QHash<QString, QString> names;
        for (const auto &output : listSoundOutputs(fake))
            names.insert(output.first, output.second);
        return names;
    });
    m_modeButtons =
        std::make_unique<ModeButtons>(m_core->scheduler().modes(), m_core->commands(), *m_dialogs,
                                      [this] { return m_password && m_password->prompt(); });

    m_window = std::make_unique<Tfplayer>(*m_clock);
    if (m_options.clockStart.isValid() && !m_options.clock)
        m_window->setWindowTitle(Tfplayer::kCaption +
                                 QCoreApplication::translate("Program", kRehearsalCaption));
    if (auto *qt = dynamic_cast<QtDialogs *>(m_dialogs))
        qt->setParent(m_window.get());
    m_tray = std::make_unique<TrayIcon>(*m_window);

    m_window->onExit = [this] { N7Click(); };
    m_window->onHelp = [this] { openHelp(); };
    m_window->onTips = [this] { showTips(); };
    m_window->onTemporaryShift = [this] { N24Click(); };
    m_window->onSettings = [this] { showSettings(); };
    m_window->onCalendar = [this] { showCalendar(); };
    m_window->onPreview = [this] { showPreview(); };
    m_window->onClockTick = [this] { CheckAutoShutdown(); };
    m_window->onEditTimetables = [this] { ToolButton9Click(); };
    m_window->onAddBell = [this] { N22Click(); };
    m_tray->onExit = [this] { N7Click(); };
    m_tray->onHelp = [this] { openHelp(); };
    m_tray->onPlayLog = [this] { openPlayLog(); };
    m_window->onPlayLog = [this] { openPlayLog(); };

    FormCreate();
    return true;
}

void Program::FormCreate()
{
    // The tray icon; the menu starts with "show" checked.
    m_tray->add();
    Core &core = *m_core;
    m_window->bindStatusBar(core.status());
    m_window->showStandby(core.standbyStatus());
    QObject::connect(&core, &Core::standbyStatusChanged, m_window.get(), &Tfplayer::showStandby);
    m_window->bindPlayer(core.engine());
    m_window->bindCommands(core.commands(), *m_modeButtons);
    m_window->bindSequencer(core.sequencer());
    m_window->bindMusicList(core.musicList());
    core.startup(m_platform->outputMixer(), [&] {
        m_window->bindScheduler(core.scheduler());
        m_window->applyDayPlanColumns();
    });
    // The tray tells a paused bell system too.
    m_tray->setBellSystemOn(core.scheduler().modes().bellSystemOn());
    QObject::connect(&core.scheduler().modes(), &OperatingModes::bellSystemChanged, m_tray.get(),
                     &TrayIcon::setBellSystemOn);
    // The emergency: one question to start from the window or the tray, the password to clear;
    // the banner and the red tray icon while it runs (also when a restart takes it up again).
    m_emergencyControl = std::make_unique<EmergencyControl>(
        core.emergency(), core.commands(), *m_tdm, *m_dialogs,
        [this] { return m_password && m_password->prompt(); }, m_window.get());
    // The output wakes while the question is asked, so that the alarm is not held up by it.
    m_window->onEmergency = [this] {
        m_core->audio().keepOutputAwake(Tfplayer::kPresenceAwakeMs);
        m_emergencyControl->request(QStringLiteral("窗口"));
    };
    m_tray->onEmergency = [this] {
        m_core->audio().keepOutputAwake(Tfplayer::kPresenceAwakeMs);
        m_emergencyControl->request(QStringLiteral("托盘"));
    };
    QObject::connect(&core.emergency(), &Emergency::changed, m_window.get(), [this] {
        const Emergency &emergency = m_core->emergency();
        m_window->emergencyBanner()->showState(emergency);
        m_tray->setEmergency(emergency.active() ? emergency.name() : QString());
    });
    // The visualisers only when the audio engine started. TOLVANE_NO_VISUALISERS, a measuring
    // aid, leaves them out, so that their cost can be told from the rest.
    m_window->visualiserPanel()->bind(*m_settings, *m_dialogs);
    if (core.engineStarted() && !qEnvironmentVariableIsSet("TOLVANE_NO_VISUALISERS"))
        m_window->visualiserPanel()->createVisualisers(core.startupSettings().PanelColour);
    // An audio start-up that succeeds late (a sound server that came after the program) brings
    // them then.
    if (!core.engineStarted() && !qEnvironmentVariableIsSet("TOLVANE_NO_VISUALISERS"))
        QObject::connect(&core.engine(), &PlayerEngine::audioReadyChanged, m_window.get(),
                         [this](bool ready) {
                             VisualiserPanel *panel = m_window->visualiserPanel();
                             if (ready && !panel->hasVisualisers())
                                 panel->createVisualisers(m_core->startupSettings().PanelColour);
                         });
    // A bell that did not sound: the warning icon, one message, the last panel in red, until
    // the play log is opened.
    if (SoundProof *proof = core.soundProof()) {
        QObject::connect(&core, &Core::soundProblem, m_window.get(),
                         [this](const QString &message) {
                             m_tray->setSoundWarning(true, message);
                             m_window->setStatusWarning(true);
                         });
        QObject::connect(proof, &SoundProof::flaggedChanged, m_window.get(), [this](bool flagged) {
            if (flagged)
                return;
            m_tray->setSoundWarning(false);
            m_window->setStatusWarning(false);
        });
        // What was found missed at start, before these were connected.
        if (proof->flagged()) {
            m_tray->setSoundWarning(true, core.status().panel(3));
            m_window->setStatusWarning(true);
        }
    }
    m_window->startTimers();
    core.startTimers();
    startRemote();
    if (m_options.remoteControl)
        startLocalControl();
}

void Program::startRemote()
{
    if (!m_settings->readRemoteOn())
        return;
    const QString address = m_settings->readRemoteAddress();
    const int port = m_settings->readRemotePort();
    m_remote = std::make_unique<RemoteServer>(*m_core);
    const QString cert = m_settings->readRemoteCertFile();
    const QString key = m_settings->readRemoteKeyFile();
    if (!cert.isEmpty() || !key.isEmpty())
        m_remote->setTlsFiles(cert, key); // a refusal makes listen() fail with its reason
    if (!m_remote->listen(address, static_cast<quint16>(port))) {
        m_core->status().setPanel(
            3, RemoteServer::listenFailedMessage(address, port, m_remote->errorString()));
        m_remote.reset();
    }
}

void Program::openChangeRecord()
{
    if (!m_tdm)
        return;
    if (!m_changeRecordWindow)
        m_changeRecordWindow = std::make_unique<ChangeRecordWindow>(*m_tdm, m_window.get());
    m_changeRecordWindow->refresh();
    m_changeRecordWindow->show();
    m_changeRecordWindow->raise();
}

void Program::openPlayLog()
{
    if (!m_core || !m_core->playLog())
        return;
    if (!m_playLogWindow)
        m_playLogWindow =
            std::make_unique<PlayLogWindow>(*m_core->playLog(), *m_clock, m_window.get());
    m_playLogWindow->onChangeRecord = [this] { openChangeRecord(); };
    m_playLogWindow->refresh();
    m_playLogWindow->show();
    m_playLogWindow->raise();
    if (SoundProof *proof = m_core->soundProof())
        proof->acknowledge();
}

void Program::startLocalControl()
{
    m_localControl = std::make_unique<ControlSocket>([this](const QString &request) {
        QStringList names;
        try {
            for (const EmergencyPreset &p : EmergencyLog::presets(m_tdm->Conn1()))
                names << p.name;
        } catch (const std::exception &e) {
            return QStringLiteral("refused ") + QString::fromUtf8(e.what());
        }
        Commands &commands = m_core->commands();
        const QString origin = QStringLiteral("命令行");
        return controlsocket::answer(
            request, names,
            [&](const QString &name, bool drill) {
                return commands.startEmergency(name, drill, origin);
            },
            [&] { return commands.allClear(origin); },
            [this] {
                // `tolvane --import-calendar` wrote the calendar: as after another bell PC's
                // change, today is decided again, keeping the marks of what already sounded.
                m_core->scheduler().refreshFromStore();
                if (m_calendar && m_calendar->isVisible())
                    m_calendar->refresh();
                return QString();
            });
    });
    if (!m_localControl->listen())
        m_core->status().setPanel(3, QCoreApplication::translate("Program", "命令行控制不可用：") +
                                         m_localControl->error());
}

bool Program::createPasswordDialog()
{
    m_password = std::make_unique<Tf_password>(*m_settings, m_window.get());
    return true;
}

bool Program::createSpeechSetup()
{
    m_readtxt = std::make_unique<TFreadtxt>(m_core->setupVoice(), *m_settings, m_core->reader(),
                                            m_core->engine(), *m_dialogs, m_window.get());
    return true;
}

bool Program::createSettingsDialog()
{
    TfsettingParts parts{*m_settings,
                         *m_dialogs,
                         *m_clock,
                         m_core->autoShutdown(),
                         m_platform->autostart(),
                         m_platform->systemTimeSetter(),
                         [this] { return m_password && m_password->prompt(); },
                         QCoreApplication::applicationFilePath()};
    parts.zoneStore = m_tdm.get();
    parts.zoneHooks.listOutputs = [fake = m_platform->isFake()] { return listSoundOutputs(fake); };
    parts.zoneHooks.zonesChanged = [this](const QHash<QString, QString> &names) {
        queueCall(m_core.get(), [core = m_core.get(), names] { core->reloadZones(names); });
    };
    parts.zoneHooks.testTone = [this](int zoneId) {
        queueCall(m_core.get(), [core = m_core.get(), zoneId] { core->playZoneTestTone(zoneId); });
    };
    // Queued to the player, on whatever thread it runs.
    PlayerEngine *engine = &m_core->engine();
    parts.applyDucking = [engine](const DuckingSettings &s) {
        QMetaObject::invokeMethod(
            engine, [engine, s] { engine->setDucking(s); }, Qt::QueuedConnection);
    };
    // Not a child of the main window: its controls carry names the main window's own use too.
    m_setting = std::make_unique<Tfsetting>(std::move(parts));
    return true;
}

void Program::showSettings()
{
    if (m_setting)
        m_setting->exec();
}

namespace
{

// Where the preview of the days ahead is saved as a PDF.
QString choosePreviewPdf(QWidget *over)
{
    return QFileDialog::getSaveFileName(over, QCoreApplication::translate("Program", "导出 PDF"),
                                        QCoreApplication::translate("Program", "打铃预览.pdf"),
                                        QCoreApplication::translate("Program", "PDF 文件 (*.pdf)"));
}

} // namespace

void Program::showPreview()
{
    if (!m_preview) {
        m_preview = std::make_unique<WeekPreviewWindow>(*m_tdm, m_core->scheduler(), *m_clock,
                                                        *m_dialogs, m_window.get());
        m_preview->choosePdfFile = [this] { return choosePreviewPdf(m_preview.get()); };
    }
    if (m_preview->isVisible())
        m_preview->refresh();
    m_preview->show();
    m_preview->raise();
}

void Program::showCalendar()
{
    if (!m_password->prompt())
        return;
    if (!m_calendar) {
        // Not modal, so the bells ring on while it is open; its messages are its own boxes.
        Dialogs *boxes = m_dialogs;
        if (dynamic_cast<QtDialogs *>(m_dialogs)) {
            m_calendarBoxes = std::make_unique<QtDialogs>();
            boxes = m_calendarBoxes.get();
        }
        m_calendar = std::make_unique<CalendarWindow>(*m_tdm, m_core->scheduler(), *m_clock, *boxes,
                                                      m_window.get());
        if (m_calendarBoxes)
            static_cast<QtDialogs *>(m_calendarBoxes.get())->setParent(m_calendar.get());
        m_calendar->choosePdfFile = [this] { return choosePreviewPdf(m_calendar.get()); };
        m_calendar->chooseIcsFile = [this] {
            return QFileDialog::getOpenFileName(
                m_calendar.get(), QCoreApplication::translate("Program", "选择 ICS 日历文件"),
                QString(),
                QCoreApplication::translate("Program", "ICS 日历 (*.ics);;所有文件 (*)"));
        };
    }
    m_calendar->show();
    m_calendar->raise();
    m_calendar->activateWindow();
}

void Program::CheckAutoShutdown()
{
    if (m_ended || !m_core)
        return;
    const autoshutdown::TickAction action = m_core->autoShutdown().CheckAutoShutdown(
        m_clock->now().time(), m_core->emergency().active());
    if (action.badTime)
        m_core->status().setPanel(3,
                                  autoshutdown::badTimeMessage(m_core->autoShutdown().shutTime()));
    if (action.showWarning) {
        if (!m_shutprompt)
            m_shutprompt = std::make_unique<Tf_shutprompt>();
        m_shutprompt->show();
        m_shutprompt->raise();
    }
    if (action.powerOff) {
        // Nothing of the run's state is saved on this way out. A computer that refuses to go
        // off keeps its bells: the program then runs on and says so.
        if (!m_core->autoShutdown().powerOff(*m_settings, m_platform->powerControl())) {
            m_core->status().setPanel(3, autoshutdown::kPowerOffRefusedMessage);
            return;
        }
        m_tray->remove();
        end();
    }
}

bool Program::createTipsWindow()
{
    Sequencer &sequencer = m_core->sequencer();
    m_tips = std::make_unique<DailyTips>(m_tdm->Q_reminder(), *m_settings,
                                         m_core->startupSettings().firstRun,
                                         [&sequencer](int n) { return sequencer.random(n); });
    m_reminder = std::make_unique<Tfreminder>(*m_tips, *m_dialogs, m_window.get());
    return true;
}

void Program::showTipsAtStart()
{
    if (!m_ended && m_reminder && DailyTips::showAtStart(*m_settings))
        m_reminder->show();
}

bool Program::createFileCheck()
{
    m_checkunplay = std::make_unique<TFcheckunplay>(m_core->audio(), m_window.get());
    m_window->onCheckFiles = [this] { m_checkunplay->mp3_checkClick(); };
    return true;
}

bool Program::createRadioAddress()
{
    m_radioFile = std::make_unique<RadioAddressFile>(m_dataDir + RadioAddressFile::kFileName);
    m_radioAddress = std::make_unique<TFradio_address>(*m_radioFile, *m_dialogs, m_window.get());
    if (m_schplaymp3)
        m_schplaymp3->chooseStation = [this](QWidget *over) {
            return m_radioAddress->chooseStation(over);
        };
    return true;
}

bool Program::createTimetableManager()
{
    m_managerActs = std::make_unique<TimetableManager>(*m_tdm, *m_dialogs);
    // The editing windows are top-level windows of their own, so that their controls are not
    // found among the main window's.
    m_scheduling = std::make_unique<TFscheduling>(*m_managerActs, *m_tdm, m_core->scheduler());
    m_scheduling->openEditor = [this](const QString &timetable) {
        if (m_schplaymp3)
            m_schplaymp3->open(timetable);
    };
    QObject::connect(&m_core->storeFollower(), &StoreFollower::followed, m_scheduling.get(),
                     &TFscheduling::refreshNames);
    return true;
}

bool Program::createEntryEditor()
{
    Core &core = *m_core;
    m_editorActs = std::make_unique<EntryEditor>(*m_tdm, *m_dialogs, core.engine(),
                                                 core.sequencer(), core.reader(), core.scheduler());
    m_editorActs->zonesChanged = [this] {
        queueCall(m_core.get(), [core = m_core.get()] { core->reloadZones(); });
    };
    m_schplaymp3 = std::make_unique<Tfschplaymp3>(*m_editorActs, *m_tdm, *m_dialogs, *m_clock);
    m_schplaymp3->openSpeechSetup = [this] {
        if (m_readtxt)
            m_readtxt->exec();
    };
    return true;
}

bool Program::createNewTimetableDialog()
{
    m_schedulAdd =
        std::make_unique<TFschedul_add>(*m_managerActs, m_core->scheduler(), m_scheduling.get());
    m_scheduling->setAddDialog(*m_schedulAdd);
    return true;
}

void Program::ToolButton9Click()
{
    if (!m_password->prompt())
        return;
    m_scheduling->exec();
    refillAfterManager(m_core->scheduler());
}

void Program::N22Click()
{
    if (!m_password->prompt())
        return;
    Scheduler &scheduler = m_core->scheduler();
    if (trimBlanksAndControls(scheduler.Comb1().text()).isEmpty()) {
        m_dialogs->ShowMessageWarning(kNoTimetableForBell);
        return;
    }
    m_tdm->clearEntryDataChanged();
    m_schplaymp3->open(scheduler.Comb1().text());
    reloadAfterAddBell(*m_tdm, scheduler, *m_dialogs);
}

void Program::N7Click()
{
    if (!m_password->prompt())
        return;
    // The state is written before the tray icon goes, so that a refused write leaves the
    // program running with its icon, as it was.
    try {
        m_core->commands().saveExitState();
    } catch (const SettingsWriteError &e) {
        m_dialogs->ShowError(QString::fromStdString(e.what()), QString());
        return;
    }
    m_tray->remove();
    end();
}

void Program::sessionEndRequest()
{
    // Nothing is saved on this way out.
    end();
    m_platform->powerControl().powerOff();
}

void Program::terminateRequest()
{
    // A SIGTERM may be somebody's kill as well as the system going down: the program ends
    // without saving, but only the session manager's end of the log-on switches the computer
    // off (when the system itself is stopping, it goes down anyway).
    end();
}

void Program::end()
{
    m_ended = true;
    // In the loop, or in a box the start-up shows before it (which runs a loop of its own and
    // would otherwise wait for a click that never comes), the loops end. Otherwise (after the
    // start in tests) there is nothing to end; an exit() then would make every later event
    // loop, a dialog's too, return at once.
    if (m_loopRunning || m_starting)
        QCoreApplication::exit(0);
}

void Program::N24Click()
{
    if (!m_password->prompt())
        return;
    if (!m_changtime) {
        // The window stays on top: its messages are its own boxes, so that none opens behind it.
        Dialogs *boxes = m_dialogs;
        if (dynamic_cast<QtDialogs *>(m_dialogs)) {
            m_changtimeBoxes = std::make_unique<QtDialogs>();
            boxes = m_changtimeBoxes.get();
        }
        m_changtime =
            std::make_unique<Tfchangtime>(m_core->scheduler(), *m_clock, *boxes, m_window.get());
        if (m_changtimeBoxes)
            static_cast<QtDialogs *>(m_changtimeBoxes.get())->setParent(m_changtime.get());
    }
    m_changtime->show();
    m_changtime->raise();
    m_changtime->activateWindow();
}

void Program::openHelp()
{
    if (!m_help)
        m_help = std::make_unique<HelpWindow>(m_window.get());
    m_help->open();
}

void Program::showTips()
{
    if (!m_reminder)
        return;
    m_reminder->show();
    m_reminder->raise();
    m_reminder->activateWindow();
}
