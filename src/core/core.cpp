#include "core/core.h"

#include "audio/musiclistcontroller.h"
#include "audio/outputwatch.h"
#include "audio/playerengine.h"
#include "audio/sdlaudiolibrary.h"
#include "audio/sequencer.h"
#include "audio/zoneplayer.h"
#include "audio/zonerouter.h"
#include "base/clocktexts.h"
#include "base/queuedcall.h"
#include "base/settings.h"
#include "base/statusbarmodel.h"
#include "core/commands.h"
#include "core/storefollower.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/outputmixer.h"
#include "scheduler/dayplan.h"
#include "scheduler/emergency.h"
#include "scheduler/operatingmodes.h"
#include "scheduler/scheduler.h"
#include "scheduler/tickdecision.h"
#include "services/alerts.h"
#include "services/autobackup.h"
#include "services/playlog.h"
#include "services/runstamp.h"
#include "services/soundproof.h"
#include "services/standbylease.h"
#include "services/systemvolume.h"
#include "speech/espeakspeechvoice.h"
#include "speech/textreader.h"
#include "store/pgstore.h"
#include "store/storeerror.h"
#include "store/tdm.h"
#include "store/zonetables.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTimer>
#include <chrono>
#include <exception>

Core::Core(TDM &tdm, Settings &settings, const Clock &clock, Dialogs &dialogs, CoreParts parts,
           QObject *parent)
    : QObject(parent), m_tdm(tdm), m_settings(settings), m_clock(clock), m_dialogs(dialogs)
{
    m_status = std::make_unique<StatusBarModel>();
    m_audio = parts.audio ? std::move(parts.audio) : std::make_unique<SdlAudioLibrary>();
    m_voice = parts.voice ? std::move(parts.voice)
                          : std::make_unique<EspeakSpeechVoice>(m_audio->speechFeed());
    m_setupVoice = parts.setupVoice ? std::move(parts.setupVoice)
                                    : std::make_unique<EspeakSpeechVoice>(m_audio->speechFeed());
    m_engine = std::make_unique<PlayerEngine>(*m_audio, m_clock, *m_status, m_flags);
    m_sequencer = std::make_unique<Sequencer>(*m_engine, m_clock, *m_status);
    m_sequencer->setDialogs(m_dialogs);
    m_musicList = std::make_unique<MusicListController>(m_tdm, *m_sequencer, m_settings, m_dialogs);
    m_reader = std::make_unique<TextReader>(*m_engine, *m_voice, *m_status, m_flags);
    m_scheduler = std::make_unique<Scheduler>(m_tdm, m_settings, m_clock, m_dialogs, *m_engine,
                                              *m_sequencer, *m_reader, *m_status, m_flags);
    m_commands = std::make_unique<Commands>(*m_scheduler, *m_engine, m_settings);
    m_steadyClock = std::move(parts.steadyClock);
    m_playLogWanted = parts.playLog;
    m_alertTiming = parts.alertTiming;
    m_emergency = std::make_unique<Emergency>(m_tdm, m_clock, *m_engine, *m_sequencer, *m_reader,
                                              *m_voice, m_flags, *m_scheduler, *m_status);
    m_commands = std::make_unique<Commands>(*m_scheduler, *m_engine, m_settings, m_emergency.get());
    // Changes other bell PCs make to a shared store rebuild the day plan and the lists here.
    m_storeFollower = std::make_unique<StoreFollower>(m_tdm, *m_scheduler, *m_musicList, *m_status);
    // Zones edited on another bell PC, and the zones of the entries of a timetable switched
    // to (an import may have brought them), reach the players.
    connect(m_storeFollower.get(), &StoreFollower::zonesChanged, this, [this] { reloadZones(); });
    connect(m_scheduler.get(), &Scheduler::activeTimetableChanged, this, [this] {
        if (m_engineStarted)
            reloadZones();
    });
    connect(m_reader.get(), &TextReader::error, this,
            [this](const QString &message) { m_dialogs.ShowError(message, QString()); });

    connect(m_scheduler.get(), &Scheduler::entryLaunched, this, &Core::entryLaunched);
    // A resting audio output is opened in time for a launch the tick sees coming.
    connect(m_scheduler.get(), &Scheduler::launchDueSoon, this,
            [this](int msFromNow) { m_audio->wakeOutputFor(msFromNow); });
    connect(m_scheduler.get(), &Scheduler::dayRolledOver, this,
            [this](const QDate &today) { autobackup::backupIfDue(m_tdm, today, *m_status); });
    // The day plan's signs for the rows that do not sound today follow the day and the weather.
    connect(m_scheduler.get(), &Scheduler::todayChanged, this, &Core::showToday);
    connect(m_engine.get(), &PlayerEngine::streamStarted, this, [this](const QString &path) {
        m_playbackOn = true;
        m_scheduler->soundStarted(path, m_engine->manualPlayOn());
        emit playbackStarted(path);
    });
    // The engine reports a stop wherever a stream may stop; only the first after a start counts.
    connect(m_engine.get(), &PlayerEngine::streamStopped, this, [this] {
        if (!m_playbackOn)
            return;
        m_playbackOn = false;
        m_scheduler->soundEnded();
        emit playbackEnded();
    });
    // An emergency is heard: the computer's output volume is set again and the speakers on.
    connect(m_emergency.get(), &Emergency::changed, this, [this] {
        if (!m_mixer || m_emergency->state() != Emergency::State::Running)
            return;
        const bool volumeSet = systemvolume::getvoice(m_settings, *m_mixer);
        const bool unmuted =
            systemvolume::SetVolumeMute(*m_mixer, systemvolume::Speakers, false) == 0;
        if (!volumeSet || !unmuted)
            m_status->setPanel(3, kNoMixerMessage);
    });
    connect(m_reader.get(), &TextReader::readingStarted, this, [this](const QString &path) {
        m_scheduler->readingChanged(true);
        emit readingStarted(path);
    });
    connect(m_reader.get(), &TextReader::readingEnded, this, [this] {
        m_scheduler->readingChanged(false);
        emit readingEnded();
    });

    // The play log follows the same signals; it exists once startup() found the database.
    connect(this, &Core::entryLaunched, this,
            [this](int row, const QString &kind, const QString &target) {
                if (!m_soundProof)
                    return;
                SoundProof::Launch launch;
                launch.timetable = m_scheduler->dayPlanTimetable();
                if (row >= 1 && row <= m_scheduler->dayPlan().entryCount()) {
                    const DayPlan::Row &entry = m_scheduler->dayPlan().entry(row);
                    launch.entryId = entry[DayPlan::Id].toInt();
                    launch.subject = entry[DayPlan::Subject];
                    launch.endTime = entry[DayPlan::End];
                }
                launch.source = target;
                launch.kind = kind;
                launch.speechReady = m_reader->speechReady();
                m_soundProof->launched(launch);
            });
    connect(m_scheduler.get(), &Scheduler::auditionStarting, this, [this](int row) {
        if (!m_soundProof || row < 1 || row > m_scheduler->dayPlan().entryCount())
            return;
        const DayPlan::Row &entry = m_scheduler->dayPlan().entry(row);
        const audition::Action action = audition::decide(entry[DayPlan::Source]);
        SoundProof::Launch launch;
        launch.trigger = playlog::Trigger::Audition;
        launch.timetable = m_scheduler->dayPlanTimetable();
        launch.entryId = entry[DayPlan::Id].toInt();
        launch.subject = entry[DayPlan::Subject];
        launch.source = action.target.isEmpty() ? entry[DayPlan::Source] : action.target;
        switch (action.kind) {
        case audition::Kind::ReadText:
            launch.kind = QStringLiteral("text");
            break;
        case audition::Kind::Radio:
            launch.kind = QStringLiteral("station");
            break;
        case audition::Kind::MusicList:
            launch.kind = QStringLiteral("musiclist");
            break;
        case audition::Kind::Directory:
            launch.kind = QStringLiteral("directory");
            break;
        case audition::Kind::File:
            launch.kind = QStringLiteral("file");
            break;
        }
        launch.speechReady = m_reader->speechReady();
        m_soundProof->launched(launch);
    });
    connect(this, &Core::playbackStarted, this, [this](const QString &path) {
        if (m_soundProof)
            m_soundProof->streamStarted(m_engine->currentStream(), path);
    });
    // A launch in zones: each zone's stream is the launch's, and its first sound proves it.
    connect(&m_engine->zones(), &ZoneRouter::launched, this,
            [this](const QString &, const QList<int> &sounded, const QList<int> &failed) {
                if (!m_soundProof)
                    return;
                QStringList started, lost;
                for (int zoneId : sounded)
                    if (const ZonePlayer *p = m_engine->zones().player(zoneId))
                        started << p->name();
                // A zone that could not play for want of its output; a file that cannot be
                // played fails in every zone alike and is the launch's own outcome.
                for (int zoneId : failed)
                    if (const ZonePlayer *p = m_engine->zones().player(zoneId))
                        if (!p->outputPresent())
                            lost << p->name();
                QList<StreamHandle> streams;
                for (int zoneId : sounded)
                    if (const ZonePlayer *p = m_engine->zones().player(zoneId))
                        streams << p->currentStream();
                m_soundProof->zonesLaunched(started, lost, streams);
            });
    // A bell over the music (ducking on): the bell layer's stream is the launch's.
    connect(&m_engine->bellLayer(), &ZonePlayer::started, this, [this](int, const QString &path) {
        if (m_soundProof)
            m_soundProof->streamStarted(m_engine->bellLayer().currentStream(), path);
    });
    connect(this, &Core::playbackEnded, this, [this] {
        if (m_soundProof)
            m_soundProof->streamEnded();
    });
    connect(m_engine.get(), &PlayerEngine::stopCommanded, this, [this](bool byStop) {
        if (m_soundProof)
            m_soundProof->stopCommanded(byStop);
    });
    connect(this, &Core::readingStarted, this, [this](const QString &path) {
        if (m_soundProof)
            m_soundProof->readingStarted(path);
    });
    connect(this, &Core::readingEnded, this, [this] {
        if (m_soundProof)
            m_soundProof->readingEnded();
    });
}

void Core::startPlayLog()
{
    if (m_playLog || !m_playLogWanted || !m_tdm.isConnected())
        return;
    try {
        m_playLog = std::make_unique<PlayLog>(m_tdm.Conn1());
    } catch (const StoreError &) {
        m_status->setPanel(3, QCoreApplication::translate("core", "播放记录不能写入数据库"));
        return;
    }
    if (m_tdm.isServerStore()) {
        const QString site = m_settings.readStore().site;
        m_playLog->setSite(site.isEmpty() ? QSysInfo::machineHostName() : site);
    }
    m_playLog->prune(m_clock.now().date(), m_settings.readPlayLogDays());
    const QDateTime now = m_clock.now();
    // The last run's stamp is read before this run's first one is asked for.
    const runstamp::Stamp lastRun = runstamp::read(runStampPath());
    stampRun();
    const QList<playlog::Record> today = m_playLog->rows(now.date(), now.date());
    const QString timetable = m_scheduler->dayPlanTimetable();
    // A single bell that sounded today before a restart is not rung again.
    if (!m_settings.readRingAgainAfterRestart())
        playlog::markSoundedRows(m_scheduler->dayPlan(), today, timetable);
    m_soundProof = std::make_unique<SoundProof>(*m_audio, *m_playLog, m_clock, m_steadyClock);
    startAlerts(today);
    if (m_mixer)
        m_soundProof->setMuteProbe(m_mixer->muteProbe());
    // The emergency's sound is logged under its name, not as the file it plays from.
    m_soundProof->setPlayNaming([this](const QString &path, QString *subject, QString *source) {
        if (!m_emergency->sounds(path, source))
            return false;
        *subject = m_emergency->shownAs();
        return true;
    });
    connect(m_soundProof.get(), &SoundProof::problem, this, [this](const playlog::Record &r) {
        const QString what = r.subject.isEmpty() ? r.source : r.subject;
        const QString message = QCoreApplication::translate("core", "铃声未响: %1 (%2)")
                                    .arg(what, playlog::outcomeShown(r.outcome));
        m_status->setPanel(3, message);
        emit soundProblem(message);
    });

    connect(m_soundProof.get(), &SoundProof::recorded, this, &Core::showOutcome);
    connect(m_scheduler.get(), &Scheduler::ticked, m_soundProof.get(), &SoundProof::tickShared);
    connect(&m_scheduler->dayPlan(), &QAbstractItemModel::modelReset, this, &Core::showOutcomes);
    showOutcomes();

    // The entries whose whole window passed today while the program was not running: due after
    // the last run, and there at that time.
    const OperatingModes &modes = m_scheduler->modes();
    if (!modes.bellSystemOn() || modes.noMusicToday())
        return;
    const QList<int> passed = playlog::missedRows(
        m_scheduler->dayPlan(), today, timetable, now.toString(QStringLiteral("HH:mm:ss")),
        m_scheduler->today().weekdayColumn, modes.sunnyMode());
    logMissed(
        runstamp::dueWhileNotRunning(m_scheduler->dayPlan(), passed, now.date(), now, lastRun), now,
        QStringLiteral("到时程序没有运行"));
}

void Core::startStandby()
{
    const StandbySettings standby = m_settings.readStandby();
    if (!standby.grouped() || m_lease)
        return;
    StoreSettings store = m_settings.readStore();
    if (!store.isPostgresql()) {
        // Without a shared store there is no lease: this PC rings alone, as always.
        m_standbyStatus = QCoreApplication::translate(
                              "core", "[Store] group=%1 要求共享数据库 (engine=postgresql)，"
                                      "本机单独打铃")
                              .arg(standby.group);
        emit standbyStatusChanged(m_standbyStatus);
        return;
    }
    if (store.site.isEmpty())
        store.site = QSysInfo::machineHostName();
    // The server's settings, not the data module's connection: a PC started from the local copy
    // joins the group as soon as the server answers.
    m_lease = std::make_unique<StandbyLease>(postgresConnectionSpec(store), standby, store.site);
    m_lease->setRoleFile(
        QDir(QFileInfo(m_settings.path()).absolutePath()).filePath(QStringLiteral("standby.txt")));
    StandbyLease *lease = m_lease.get();
    m_scheduler->setLaunchGate([lease](int msAhead) { return lease->mayRing(msAhead); });
    connect(lease, &StandbyLease::changed, this, [this](const StandbyLease::Snapshot &snapshot) {
        const QString text = StandbyLease::statusText(snapshot);
        if (text == m_standbyStatus)
            return;
        m_standbyStatus = text;
        emit standbyStatusChanged(text);
    });
    connect(
        lease, &StandbyLease::holderChanged, this,
        [this, lease](const QString &from, const QString &to, qint64 epoch) {
            m_status->setPanel(
                StatusBarModel::kPanels - 1,
                QCoreApplication::translate("core", "%1 接替 %2 打铃").arg(to, from));
            // A takeover is told once, by the PC that took the lease over. Connected here,
            // with the lease: the alert queue may be made before or after it.
            if (!m_alerts || from.isEmpty() || to != lease->snapshot().site)
                return;
            alerts::Event e;
            e.kind = alerts::Kind::Standby;
            e.time = m_clock.now();
            e.details << QStringLiteral("%1 接替 %2 打铃 (第 %3 次交接)").arg(to, from).arg(epoch);
            m_alerts->raise(e);
        });
    m_standbyStatus = StandbyLease::statusText(m_lease->snapshot());
    emit standbyStatusChanged(m_standbyStatus);
    m_lease->start();
}

QString Core::runStampPath() const
{
    return QDir(QFileInfo(m_settings.path()).absolutePath()).filePath(runstamp::kFileName);
}

void Core::stampRun()
{
    if (m_playLog)
        m_playLog->stampRun(runStampPath(), m_clock.now());
}

void Core::showToday()
{
    const TodayState &today = m_scheduler->today();
    m_scheduler->dayPlan().setToday(today.weekdayColumn, today.sunnyMode);
}

void Core::showOutcome(const playlog::Record &r)
{
    if (r.trigger != playlog::Trigger::Auto || r.entryId <= 0 ||
        r.timetable != m_scheduler->dayPlanTimetable())
        return;
    DayPlan &plan = m_scheduler->dayPlan();
    // The plan holds its ids as numbers' texts, one row each: compared as texts, the search over
    // the rows stays cheap in the launching tick.
    const QString id = QString::number(r.entryId);
    for (int row = 1; row <= plan.entryCount(); ++row) {
        if (plan.entry(row)[DayPlan::Id] != id)
            continue;
        QString tip = r.launched.time().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" ") +
                      playlog::outcomeText(r.outcome);
        if (!r.detail.isEmpty())
            tip += QStringLiteral(": ") + r.detail;
        plan.setOutcome(row, playlog::planOutcome(r.outcome), tip);
        break;
    }
}

void Core::showOutcomes()
{
    if (!m_playLog)
        return;
    // The records are applied in the order the log returns them, so when an entry has several
    // today, the last of them is applied last.
    const QDate today = m_clock.now().date();
    for (const playlog::Record &r : m_playLog->rows(today, today))
        showOutcome(r);
}

void Core::logMissed(const QList<int> &rows, const QDateTime &now, const QString &detail)
{
    const DayPlan &plan = m_scheduler->dayPlan();
    for (int row : rows) {
        const DayPlan::Row &entry = plan.entry(row);
        SoundProof::Launch launch;
        launch.timetable = m_scheduler->dayPlanTimetable();
        launch.entryId = entry[DayPlan::Id].toInt();
        launch.subject = entry[DayPlan::Subject];
        launch.source = entry[DayPlan::Source];
        const QDateTime due(now.date(),
                            QTime::fromString(entry[DayPlan::Start], QStringLiteral("HH:mm:ss")));
        m_soundProof->missed(launch, due.isValid() ? due : now, detail);
    }
}

int64_t Core::steadyNow() const
{
    // The value is in nanoseconds from an arbitrary origin, so only the difference of two readings
    // means anything. A clock handed in through CoreParts must count in the same unit, because
    // checkClockStep divides by a million to get milliseconds.
    if (m_steadyClock)
        return m_steadyClock();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool Core::checkClockStep()
{
    const QDateTime wall = m_clock.now();
    const int64_t steady = steadyNow();
    const bool first = !m_lastWall.isValid();
    const QDateTime before = m_lastWall;
    const int64_t expectedMs = first ? 0 : (steady - m_lastSteady) / (1000 * 1000);
    m_lastWall = wall;
    m_lastSteady = steady;
    if (first)
        return false;
    const qint64 stepMs = before.msecsTo(wall) - expectedMs;
    if (std::abs(stepMs) <= 2000)
        return false;
    if (stepMs < 0 || !m_soundProof || wall.date() != before.date())
        return true; // back: the marks keep what already rang; a new day: the rollover's part
    const OperatingModes &modes = m_scheduler->modes();
    if (!modes.bellSystemOn() || modes.noMusicToday())
        return true;
    // The rows whose window closed inside the step and that never started.
    const QString from = before.addMSecs(expectedMs).toString(QStringLiteral("HH:mm:ss"));
    const QString to = wall.toString(QStringLiteral("HH:mm:ss"));
    const DayPlan &plan = m_scheduler->dayPlan();
    const QList<playlog::Record> today = m_playLog->rows(wall.date(), wall.date());
    QList<int> rows;
    for (int row : playlog::missedRows(plan, today, m_scheduler->dayPlanTimetable(), to,
                                       m_scheduler->today().weekdayColumn, modes.sunnyMode()))
        if (plan.entry(row)[DayPlan::End] >= from && plan.entry(row)[DayPlan::Mark].isEmpty())
            rows << row;
    logMissed(rows, wall, QStringLiteral("时钟跳过了它的时间"));
    return true;
}

Core::~Core()
{
    if (m_outputListing.joinable())
        m_outputListing.join();
    // The users go before what they use; the engine is shut down by its owner's end. What the
    // alerts have not sent stays in their table for the next run.
    m_alerts.reset();
    m_storeFollower.reset();
    if (m_scheduler)
        m_scheduler->setLaunchGate({});
    m_lease.reset();
    m_soundProof.reset();
    stampRun(); // the program ran until now
    m_playLog.reset();
    m_commands.reset();
    m_emergency.reset();
    m_scheduler.reset();
    m_reader.reset();
    m_musicList.reset();
    m_sequencer.reset();
    shutdown();
    m_engine.reset();
    m_setupVoice.reset();
    m_voice.reset();
    m_audio.reset();
}

void Core::startup(OutputMixer &mixer, const std::function<void()> &beforeVolume)
{
    m_engine->setManualPlayOn(false);

    // The start date stays in panel 0 for the whole run.
    m_status->setPanel(0, clocktexts::startPanelText(m_clock.now().date()));

    // The settings, in the order the start-up reads them.
    QString writeError;
    m_startup = readStartupSettings(m_settings, m_clock.now().date(), &writeError);
    m_autoShutdown.load(m_startup);
    if (!writeError.isEmpty())
        m_dialogs.ShowError(writeError, QString());
    m_sequencer->loadStartDirectories(m_startup.musicPath, m_startup.defaultMusicPath);
    m_engine->TrackBar4Change(m_startup.playVoice);
    m_engine->setDucking(m_settings.readDucking());
    m_reader->setSpeechReady(m_startup.SpeechReady);

    // Flags and the progress label; the scheduler sets the lock and the pictures below.
    m_engine->resetToIdle();
    m_sequencer->setModes(false, false);

    // The timetable list, the active timetable and the rows of its day plan.
    m_scheduler->startup(m_startup.scheduling, m_startup.sunnyMode, m_startup.bellSystemOn);
    showToday();
    if (beforeVolume)
        beforeVolume();

    // The computer's output volume, and the speakers on. A computer without either goes on
    // starting; the last panel says so.
    m_mixer = &mixer;
    const bool volumeSet = systemvolume::getvoice(m_settings, mixer);
    const bool unmuted = systemvolume::SetVolumeMute(mixer, systemvolume::Speakers, false) == 0;
    if (!volumeSet || !unmuted)
        m_status->setPanel(3, kNoMixerMessage);

    m_musicList->getsonglist();
    startPlayLog();
    startStandby();
    startAlerts({});

    // The audio engine; the visualisers that need it come after it.
    m_engineStarted = m_engine->startup(m_dialogs);
    startOutputWatch();
    reloadZones();
    if (m_outputLister) {
        // The sound server may take its time: the bells never wait for its answer.
        // Joined by the destructor, so the answer never reaches a core that is gone.
        m_outputListing = std::thread([this, lister = m_outputLister] {
            QHash<QString, QString> names = lister();
            queueCall(this, [this, names = std::move(names)] { reloadZones(names); });
        });
    }

    // The day's copy of the store, unless one was taken earlier today.
    if (!m_tdm.runningFromLocalCopy())
        autobackup::backupIfDue(m_tdm, m_clock.now().date(), *m_status);
    else
        m_status->setPanel(StatusBarModel::kPanels - 1, m_tdm.localCopyMessage());
}

void Core::reloadZones(const QHash<QString, QString> &deviceNames)
{
    for (auto it = deviceNames.begin(); it != deviceNames.end(); ++it)
        m_outputNames.insert(it.key(), it.value());
    ZoneSetup setup;
    if (m_tdm.isConnected()) {
        try {
            setup = ZoneTables::load(m_tdm.Conn1());
        } catch (const StoreError &e) {
            m_status->setPanel(3, e.message());
        }
    }
    m_engine->zones().setSetup(setup, m_outputNames);
    QHash<int, QString> texts;
    for (auto it = setup.entryTargets.begin(); it != setup.entryTargets.end(); ++it)
        texts.insert(it.key(), setup.describe(it.value()));
    m_scheduler->dayPlan().setZoneTexts(texts);
}

QString Core::zoneTestTonePath()
{
    return QDir::temp().filePath(
        QStringLiteral("tolvane-%1-testtone.wav").arg(QCoreApplication::applicationPid()));
}

bool Core::playZoneTestTone(int zoneId)
{
    const QString path = zoneTestTonePath();
    if (!QFileInfo(path).isFile()) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(ZoneRouter::testToneWav()) < 0)
            return false;
    }
    return m_engine->zones().playInZone(zoneId, path);
}

void Core::startTimers()
{
    m_scheduler->startTimers();
    m_sequencer->startTimer();
    if (!m_stepTimer) {
        // Once a second, just after the clock's second, with the tick.
        m_stepTimer = new QTimer(this);
        runEachSecond(*m_stepTimer, m_clock, this, [this] { checkClockStep(); });
    }
    checkClockStep();
    startOnNextSecond(*m_stepTimer, m_clock);
    if (!m_runStampTimer) {
        // The last moment the program is known to have run, should it end without its exit.
        m_runStampTimer = new QTimer(this);
        m_runStampTimer->setInterval(kRunStampMs);
        connect(m_runStampTimer, &QTimer::timeout, this, &Core::stampRun);
    }
    m_runStampTimer->start();
    if (m_outputWatch)
        m_outputWatch->start();
    // An emergency that was running when the program ended goes on.
    try {
        m_emergency->resumeFromRecord();
    } catch (const std::exception &e) {
        m_dialogs.ShowError(QString::fromUtf8(e.what()), QString());
    }
}

void Core::shutdown()
{
    // The library is freed below: that is no lost output.
    if (m_outputWatch)
        m_outputWatch->stop();
    // An audio start-up that failed at first may have succeeded on a later try.
    if (m_engine && (m_engineStarted || m_engine->audioReady()))
        m_engine->shutdown();
    m_engineStarted = false;
}

// The alerts: the schedule's failed launches (missed ones included), the emergency and its
// all-clear, the shared store lost and back, and the daily report go to the alert queue, whose
// worker sends them; a send that fails is shown on the status bar. Nothing here waits: raise()
// only hands the event over.
void Core::startAlerts(const QList<playlog::Record> &today)
{
    if (!m_alerts) {
        // A queue in draft.dat; a shared store (or its local copy) may be away exactly when an
        // alert is due, so this PC keeps its own file beside the settings then.
        const QString dataDir = QFileInfo(m_settings.path()).absolutePath();
        const StoreSettings store = m_settings.readStore();
        if (m_tdm.isConnected() && !store.isPostgresql() && !m_tdm.runningFromLocalCopy())
            m_alerts = std::make_unique<AlertQueue>(m_tdm.Conn1(), alerts::Config{}, m_alertTiming);
        else
            m_alerts =
                std::make_unique<AlertQueue>(QDir(dataDir).filePath(QStringLiteral("alerts.dat")),
                                             alerts::Config{}, m_alertTiming);
        const QString pc = store.site.isEmpty() ? QSysInfo::machineHostName() : store.site;
        Settings *settings = &m_settings;
        m_alerts->setConfigSource(
            [settings, pc] { return alerts::configFrom(settings->readAlerts(), pc); });
        connect(m_alerts.get(), &AlertQueue::deliveryFailed, this, [this](const QString &error) {
            m_status->setPanel(StatusBarModel::kPanels - 1, kAlertFailedPrefix + error);
        });

        connect(m_emergency.get(), &Emergency::changed, this, [this] {
            const int state = int(m_emergency->state());
            if (state == m_emergencyState)
                return;
            const bool began = m_emergency->state() == Emergency::State::Running;
            const bool ended = m_emergencyState == int(Emergency::State::Running);
            m_emergencyState = state;
            if (!began && !ended)
                return;
            alerts::Event e;
            e.kind = began ? alerts::Kind::Emergency : alerts::Kind::AllClear;
            e.time = m_clock.now();
            e.drill = m_emergency->drill();
            e.details << m_emergency->shownAs() + (e.drill ? QStringLiteral(" (演练)") : QString());
            if (!m_emergency->origin().isEmpty())
                e.details << QStringLiteral("来自: ") + m_emergency->origin();
            m_alerts->raise(e);
        });
        auto storeEvent = [this](alerts::Kind kind, const QString &detail) {
            alerts::Event e;
            e.kind = kind;
            e.time = m_clock.now();
            e.details << detail;
            m_alerts->raise(e);
        };
        connect(&m_storeFollower->link(), &ServerLink::lost, this,
                [storeEvent] { storeEvent(alerts::Kind::StoreLost, ServerLink::kAwayMessage); });
        connect(&m_storeFollower->link(), &ServerLink::restored, this,
                [storeEvent] { storeEvent(alerts::Kind::StoreBack, ServerLink::kBackMessage); });
        // A start after today's report time sends no report for today.
        const QDateTime now = m_clock.now();
        m_reportDay = now.date();
        const QTime at =
            QTime::fromString(m_settings.readAlerts().reportTime, QStringLiteral("HH:mm"));
        if (at.isValid() && now.time() >= at)
            m_reportSent = now.date();
        m_reportTimer = new QTimer(this);
        m_reportTimer->setInterval(30 * 1000);
        connect(m_reportTimer, &QTimer::timeout, this, &Core::reportIfDue);
        m_reportTimer->start();
    }
    if (!m_soundProof || m_alertsFollowProof)
        return;
    m_alertsFollowProof = true;
    for (const playlog::Record &r : today)
        if (r.trigger == playlog::Trigger::Auto)
            m_reportRows << r;
    connect(m_soundProof.get(), &SoundProof::recorded, this, [this](const playlog::Record &r) {
        if (r.trigger != playlog::Trigger::Auto)
            return;
        if (r.launched.date() != m_reportDay) {
            m_reportDay = r.launched.date();
            m_reportRows.clear();
        }
        m_reportRows << r;
    });
    connect(m_soundProof.get(), &SoundProof::problem, this,
            [this](const playlog::Record &r) { m_alerts->raise(alerts::launchFailure(r)); });
}

void Core::startOutputWatch()
{
    if (m_outputWatch)
        return;
    m_outputWatch = std::make_unique<OutputWatch>(*m_audio);
    auto raise = [this](alerts::Kind kind, const QString &detail) {
        if (!m_alerts)
            return;
        alerts::Event e;
        e.kind = kind;
        e.time = m_clock.now();
        e.details << detail;
        m_alerts->raise(e);
    };
    connect(m_outputWatch.get(), &OutputWatch::lost, this, [this, raise] {
        // An audio start-up that failed has said so already in the same place.
        if (!m_status->panel(StatusBarModel::kPanels - 1).endsWith(PlayerEngine::kNoAudioDevice))
            m_status->setPanel(StatusBarModel::kPanels - 1, kOutputLostMessage);
        raise(alerts::Kind::OutputLost, kOutputLostMessage);
    });
    connect(m_outputWatch.get(), &OutputWatch::back, this, [this, raise] {
        const QString text = kOutputBackMessage + QStringLiteral(" ") +
                             m_clock.now().toString(QStringLiteral("HH:mm:ss"));
        m_status->setPanel(StatusBarModel::kPanels - 1, text);
        raise(alerts::Kind::OutputBack, text);
    });
}

bool Core::reportIfDue()
{
    if (!m_alerts)
        return false;
    const QDateTime now = m_clock.now();
    const QTime at = QTime::fromString(m_alerts->config().reportTime, QStringLiteral("HH:mm"));
    if (!at.isValid() || now.time() < at || m_reportSent == now.date())
        return false;
    m_reportSent = now.date();
    QList<playlog::Record> rows;
    if (m_reportDay == now.date())
        rows = m_reportRows;
    m_alerts->raise(alerts::dailyReport(rows, now));
    return true;
}
