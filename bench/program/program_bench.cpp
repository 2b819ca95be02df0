// Measures the built program from outside, as a user's machine runs it: start-up time, CPU and
// memory when idle and while an MP3 plays, how late a timetable entry starts sounding, and how
// soon a text entry is heard. Every run gets its own data directory holding a timetable of 200
// entries made through the data module, TOLVANE_PLATFORM=fake, private XDG directories, and
// SDL's disk driver, whose output file is watched as it grows.
//
// Usage: program_bench --tolvane BIN --work DIR --tone WAV --mp3 MP3 [--startup-runs N]
//                      [--load-runs N] [--load-seconds S] [--launches N] [--readings N]
//                      [--latency-runs N] [--driver NAME --record RAW]
// With --driver the program plays through that SDL driver instead of the disk driver (the
// pulseaudio one, to a server the caller set up), and the launch latency is read from RAW,
// a recording of what that driver's output became (S16LE stereo at 44100 Hz, written as it
// comes), with one run only. --figure-prefix NAME names the sound server in the latency
// figures' names (pipewire_launch_latency_ms_median) in place of the driver's.
// Prints one "name: value unit" line per figure on stdout; progress and details on stderr.
#include "audio/sdlaudiolibrary.h"
#include "base/settings.h"
#include "services/password.h"
#include "speech/espeakspeechvoice.h"
#include "store/emergencystore.h"
#include "store/tdm.h"
#include "testing/fakedialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTime>

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace
{

constexpr int kRate = 44100;
constexpr int kFrameBytes = 4;          // S16LE stereo
constexpr int kLoud = 64;               // a sample above this is not silence
constexpr int kQuietFrames = kRate / 4; // a quarter second of silence ends a sound
constexpr int kEntries = 200;
const QString kTimetable = QStringLiteral("作息时间");
// 2026-01-05 is a Monday; the program runs in UTC so that its local time is the harness's.
const QDate kDay(2026, 1, 5);

qint64 monoNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void sleepMs(double ms)
{
    const qint64 ns = qint64(ms * 1e6);
    timespec t{time_t(ns / 1000000000), long(ns % 1000000000)};
    nanosleep(&t, nullptr);
}

void note(const QString &text)
{
    std::fprintf(stderr, "program_bench: %s\n", qPrintable(text));
}

void figure(const char *name, double value, const char *unit)
{
    std::printf("%s: %.*f %s\n", name, value < 10 ? 2 : 1, value, unit);
    std::fflush(stdout);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QString hms(const QTime &t)
{
    return t.toString(QStringLiteral("hh:mm:ss"));
}

EntryRecord entry(const QString &name, const QTime &start, const QTime &end, const QString &path)
{
    EntryRecord e;
    e.name = name;
    e.playtime = hms(start);
    e.endtime = hms(end);
    e.filepath = path;
    e.weekdays = {true, true, true, true, true, false, false};
    e.playmodel = QStringLiteral("单曲播放");
    e.weather = QStringLiteral("全天侯");
    e.scheduling = kTimetable;
    return e;
}

// The timetable of one run: `own` entries, then fillers up to 200 in the afternoon, after
// every rehearsal here has ended, each ringing `filler` for ten seconds.
bool makeTimetable(const QString &dataDir, QList<EntryRecord> own, const QString &filler)
{
    TDM tdm(dataDir);
    if (!tdm.DataModuleCreate()) {
        note(QStringLiteral("%1: %2").arg(dataDir, tdm.lastError()));
        return false;
    }
    tdm.addTimetable(kTimetable);
    tdm.getgriddata(kTimetable);
    for (int i = 0; own.size() < kEntries; ++i) {
        const QTime start = QTime(14, 0).addSecs(60 * i);
        own << entry(QStringLiteral("铃声%1").arg(i + 1), start, start.addSecs(10), filler);
    }
    for (EntryRecord &e : own)
        if (!tdm.appendEntry(e)) {
            note(QStringLiteral("the entry %1 was refused").arg(e.name));
            return false;
        }
    tdm.getgriddata(kTimetable);
    if (tdm.entryCount() != kEntries) {
        note(QStringLiteral("the store holds %1 entries").arg(tdm.entryCount()));
        return false;
    }
    return true;
}

struct Config {
    QString tolvane, work, tone, mp3;
    int startupRuns = 5;
    int loadRuns = 3;
    int loadSeconds = 60;
    int launches = 24;
    int readings = 6;
    int latencyRuns = 3; // side by side, for the launch and the speech figures
    QString driver = QStringLiteral("disk");
    QString record;        // a recording of the driver's output, for the launch latency
    QString pulseServer;   // for the pulselaunch phase: a private server with a sink "null"
    QString figurePrefix;  // names the server in the latency figures ("pipewire"); optional
    int pulseSpacing = 10; // seconds between the pulselaunch phase's entries
};

// One run of the program in its own directories.
class Instance
{
public:
    Instance(const Config &config, const QString &name) : m_config(config)
    {
        m_root = config.work + QLatin1Char('/') + name;
        QDir(m_root).removeRecursively();
        for (const char *sub : {"data", "run", "config", "share"})
            QDir().mkpath(m_root + QLatin1Char('/') + QLatin1String(sub));
        QFile::setPermissions(m_root + QStringLiteral("/run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ~Instance() { stop(); }

    QString dataDir() const { return m_root + QStringLiteral("/data"); }
    QStringList extraEnv;   // "NAME=value" entries added to the program's environment
    long softFileLimit = 0; // > 0: the program starts with this soft limit of open files
    QString capturePath() const { return m_root + QStringLiteral("/capture.raw"); }
    pid_t pid() const { return m_pid; }
    qint64 spawnNs() const { return m_spawnNs; }

    bool start(const QString &clock)
    {
        std::vector<std::string> env;
        QStringList own = {
            QStringLiteral("TOLVANE_PLATFORM=fake"),
            QStringLiteral("TOLVANE_DIALOGS=log"),
            QStringLiteral("TZ=UTC"),
            QStringLiteral("XDG_RUNTIME_DIR=") + m_root + QStringLiteral("/run"),
            QStringLiteral("XDG_CONFIG_HOME=") + m_root + QStringLiteral("/config"),
            QStringLiteral("XDG_DATA_HOME=") + m_root + QStringLiteral("/share"),
            QStringLiteral("SDL_AUDIODRIVER=") + m_config.driver,
            QStringLiteral("SDL_DISKAUDIOFILE=") + capturePath(),
            QStringLiteral("TOLVANE_READY_FILE=") + readyPath(),
        };
        // An extra entry replaces the one of the same name.
        for (const QString &extra : extraEnv) {
            const QString key = extra.section(QLatin1Char('='), 0, 0) + QLatin1Char('=');
            own.erase(std::remove_if(own.begin(), own.end(),
                                     [&](const QString &o) { return o.startsWith(key); }),
                      own.end());
        }
        own += extraEnv;
        for (char **e = environ; *e; ++e) {
            const QString var = QString::fromLocal8Bit(*e);
            const QString key = var.section(QLatin1Char('='), 0, 0) + QLatin1Char('=');
            if (std::none_of(own.begin(), own.end(),
                             [&](const QString &o) { return o.startsWith(key); }))
                env.push_back(*e);
        }
        for (const QString &o : own)
            env.push_back(o.toStdString());
        std::vector<char *> envp;
        for (std::string &s : env)
            envp.push_back(s.data());
        envp.push_back(nullptr);

        std::vector<std::string> args = {m_config.tolvane.toStdString(), "--data-dir",
                                         dataDir().toStdString(), "--clock", clock.toStdString()};
        std::vector<char *> argv;
        for (std::string &s : args)
            argv.push_back(s.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = (m_root + QStringLiteral("/tolvane.log")).toStdString();
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        QFile::remove(readyPath());
        // The child inherits the limit in force when it is spawned; this process keeps its own.
        rlimit files{};
        getrlimit(RLIMIT_NOFILE, &files);
        if (softFileLimit > 0) {
            rlimit lowered = files;
            lowered.rlim_cur = std::min<rlim_t>(rlim_t(softFileLimit), files.rlim_max);
            setrlimit(RLIMIT_NOFILE, &lowered);
        }
        m_spawnNs = monoNs();
        const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (softFileLimit > 0)
            setrlimit(RLIMIT_NOFILE, &files);
        if (rc != 0) {
            m_pid = 0;
            note(QStringLiteral("cannot start %1").arg(m_config.tolvane));
            return false;
        }
        return true;
    }

    bool running()
    {
        if (m_pid == 0)
            return false;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            note(QStringLiteral("tolvane in %1 ended early (status %2); see tolvane.log")
                     .arg(m_root)
                     .arg(status));
            m_pid = 0;
            return false;
        }
        return true;
    }

    // Waits for the program's line saying that its window is on screen.
    bool waitReady(double seconds = 30)
    {
        const qint64 deadline = monoNs() + qint64(seconds * 1e9);
        while (monoNs() < deadline && running()) {
            QFile f(readyPath());
            if (f.open(QIODevice::ReadOnly)) {
                const QByteArray line = f.readAll();
                if (line.endsWith('\n')) {
                    const QList<QByteArray> parts = line.trimmed().split(' ');
                    if (parts.size() == 2) {
                        m_readyNs = parts[0].toLongLong();
                        m_readyClockMs = parts[1].toLongLong();
                        return true;
                    }
                }
            }
            sleepMs(2);
        }
        note(QStringLiteral("no ready line from the program in %1").arg(m_root));
        return false;
    }

    double startupMs() const { return double(m_readyNs - m_spawnNs) / 1e6; }

    // CLOCK_MONOTONIC at which the program's clock shows `t` on the rehearsal day: its clock
    // runs on from the reading it reported together with a CLOCK_MONOTONIC time.
    qint64 monoAt(const QTime &t) const
    {
        const qint64 clockMs = QDateTime(kDay, t, Qt::UTC).toMSecsSinceEpoch();
        return m_readyNs + (clockMs - m_readyClockMs) * 1000000;
    }

    void stop()
    {
        if (m_pid == 0)
            return;
        kill(m_pid, SIGTERM);
        for (int i = 0; i < 500; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = 0;
                return;
            }
            sleepMs(10);
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }

private:
    QString readyPath() const { return m_root + QStringLiteral("/ready"); }

    const Config &m_config;
    QString m_root;
    pid_t m_pid = 0;
    qint64 m_spawnNs = 0;
    qint64 m_readyNs = 0;
    qint64 m_readyClockMs = 0;
};

// utime + stime of a process, in clock ticks.
std::optional<long long> cpuTicks(pid_t pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = f.readAll();
    // Fields after the command name, which is in parentheses and may hold blanks: state is
    // field 3, utime 14, stime 15.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return {};
    return fields[11].toLongLong() + fields[12].toLongLong();
}

// CPU ticks of each thread of a process, by thread id, with the thread's name.
std::map<QString, std::pair<QString, long long>> threadTicks(pid_t pid)
{
    std::map<QString, std::pair<QString, long long>> out;
    const QString task = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(task + QLatin1Char('/') + tid + QStringLiteral("/comm"));
        QFile stat(task + QLatin1Char('/') + tid + QStringLiteral("/stat"));
        if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() >= 13)
            out[tid] = {QString::fromUtf8(comm.readAll().trimmed()),
                        fields[11].toLongLong() + fields[12].toLongLong()};
    }
    return out;
}

// "name ticks, ..." of the threads that used CPU between two readings.
QString threadShares(const std::map<QString, std::pair<QString, long long>> &before,
                     const std::map<QString, std::pair<QString, long long>> &after)
{
    QStringList parts;
    for (const auto &[tid, named] : after) {
        const auto it = before.find(tid);
        const long long used = named.second - (it == before.end() ? 0 : it->second.second);
        if (used > 0)
            parts << QStringLiteral("%1 %2").arg(named.first).arg(used);
    }
    return parts.join(QStringLiteral(", "));
}

std::optional<double> rssMb(pid_t pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return {};
}

// One line of /proc/PID/status or smaps_rollup ("RssAnon:", "Pss:"), in MB.
std::optional<double> memoryMb(pid_t pid, const char *file, const QByteArray &key)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    return {};
}

// The mappings holding most of a process's resident memory, "name MB" each, largest first.
QString largestMappings(pid_t pid, int count)
{
    QFile f(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    std::map<QString, double> kb;
    QString name;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 5 && words[0].contains('-') && !words[0].endsWith(':'))
            name = words.size() >= 6 ? QString::fromUtf8(words[5]).section(QLatin1Char('/'), -1)
                                     : QStringLiteral("[anon]");
        else if (words.size() >= 2 && words[0] == "Rss:")
            kb[name] += words[1].toDouble();
    }
    std::vector<std::pair<double, QString>> bySize;
    for (const auto &[n, k] : kb)
        bySize.push_back({k, n});
    std::sort(bySize.rbegin(), bySize.rend());
    QStringList out;
    for (int i = 0; i < count && i < int(bySize.size()); ++i)
        out << QStringLiteral("%1 %2").arg(bySize[i].second).arg(bySize[i].first / 1024, 0, 'f', 1);
    return out.join(QStringLiteral(", "));
}

// Watches the capture file as SDL's disk driver writes it and notes when each sound begins.
// The driver hands the file one device buffer (1024 frames) each buffer period, through stdio,
// which holds every other buffer back until the next one comes: the file grows by two buffers
// every second period. So the newest buffer of what appeared at a poll was made just then and
// each one before it a period earlier; a sample's time is that of its buffer plus its place
// in it at 44100 frames a second, which is when a device with no queue of its own would play
// it. Timing the buffers as they appear keeps the error to the polling period (a quarter of a
// millisecond) and the driver's pacing, and does not drift as a clock made of frame counts
// would (the driver waits whole milliseconds, 23 for a 23.2 ms buffer).
class CaptureWatch
{
public:
    struct Onset {
        qint64 frame;
        qint64 ns;
    };

    // `newestFrames`: how many of the newest frames of a growth were made at the moment it was
    // seen; the disk driver writes a buffer at a time, a recorder each frame as it comes.
    explicit CaptureWatch(QString path, qint64 newestFrames = SdlAudioLibrary::kBufferFrames)
        : m_path(std::move(path)), m_newest(newestFrames)
    {
    }
    ~CaptureWatch()
    {
        if (m_fd >= 0)
            close(m_fd);
    }

    void poll()
    {
        if (m_fd < 0) {
            m_fd = open(m_path.toLocal8Bit().constData(), O_RDONLY);
            if (m_fd < 0)
                return;
        }
        struct stat st {
        };
        if (fstat(m_fd, &st) != 0)
            return;
        const qint64 now = monoNs();
        const qint64 size = qint64(st.st_size) / kFrameBytes * kFrameBytes;
        if (size <= m_bytes)
            return;
        std::vector<int16_t> samples(size_t(size - m_bytes) / 2);
        const ssize_t got = pread(m_fd, samples.data(), size_t(size - m_bytes), m_bytes);
        if (got != size - m_bytes)
            return;
        const qint64 firstFrame = m_bytes / kFrameBytes;
        const qint64 frames = (size - m_bytes) / kFrameBytes;
        const qint64 endFrame = firstFrame + frames;
        // The newest buffer was made now, each one before it a buffer period earlier.
        const auto timeOf = [&](qint64 frame) {
            return now - (endFrame - frame - m_newest) * 1000000000 / kRate;
        };
        // A poll that fell between the two writes of a pair saw the held-back buffer alone;
        // the growth after it places that buffer right.
        for (size_t k = m_pending; k < m_onsets.size(); ++k)
            m_onsets[k].ns = std::min(m_onsets[k].ns, timeOf(m_onsets[k].frame));
        m_pending = m_onsets.size();
        // What the file held when it was first opened came before the watch.
        if (m_bytes > 0)
            ++m_chunkSizes[frames];
        for (qint64 i = 0; i < frames; ++i) {
            const bool loud = std::abs(int(samples[size_t(2 * i)])) > kLoud ||
                              std::abs(int(samples[size_t(2 * i + 1)])) > kLoud;
            if (loud) {
                if (m_quiet)
                    m_onsets.push_back({firstFrame + i, timeOf(firstFrame + i)});
                m_quiet = false;
                m_quietRun = 0;
            } else if (++m_quietRun >= kQuietFrames) {
                m_quiet = true;
            }
        }
        m_bytes = size;
    }

    const std::vector<Onset> &onsets() const { return m_onsets; }
    qint64 frames() const { return m_bytes / kFrameBytes; }
    // "frames×count" of every size in which the file grew.
    QString chunkSizes() const
    {
        QStringList parts;
        for (const auto &[frames, count] : m_chunkSizes)
            parts << QStringLiteral("%1×%2").arg(frames).arg(count);
        return parts.join(QLatin1Char(' '));
    }

private:
    QString m_path;
    qint64 m_newest;
    int m_fd = -1;
    qint64 m_bytes = 0;
    bool m_quiet = true;
    qint64 m_quietRun = 0;
    std::map<qint64, int> m_chunkSizes;
    std::vector<Onset> m_onsets;
    size_t m_pending = 0; // onsets of the latest growth, placed again by the next one
};

// The sound of a private sound server's null sink, recorded from its monitor in pieces of
// kPieceFrames on a thread of its own, only around each bell (from a second before it to
// kAfterNs after): a recording keeps the sink from suspending and sets its latency, so between
// the bells the sink is left alone to rest as it would. A piece is placed in time by when its
// read returned, less the latency the server reports for the record stream: its last frame was
// rendered by the sink then. The error: the read's wake-up after the piece is complete (well
// under a piece) and the sink's rendering ahead of real time (its latency, 6 ms with the
// program's stream); so an onset is placed within about +-10 ms.
class MonitorWatch
{
public:
    using Onset = CaptureWatch::Onset;
    static constexpr int kPieceFrames = 220; // 5 ms
    static constexpr qint64 kBeforeNs = 1000000000LL;
    static constexpr qint64 kAfterNs = 2500000000LL;

    // `dueNs`: CLOCK_MONOTONIC times of the bells, in order.
    MonitorWatch(const QString &server, std::vector<qint64> dueNs)
        : m_server(server.toLocal8Bit()), m_due(std::move(dueNs))
    {
        m_thread = std::thread([this] { record(); });
    }
    ~MonitorWatch()
    {
        m_quit = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    void poll()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_copy = m_onsets;
        m_framesCopy = m_frames;
    }
    const std::vector<Onset> &onsets() const { return m_copy; }
    qint64 frames() const { return m_framesCopy; }
    QString chunkSizes() const { return QStringLiteral("%1×pieces").arg(kPieceFrames); }

private:
    void record()
    {
        for (const qint64 due : m_due) {
            while (!m_quit && monoNs() < due - kBeforeNs)
                sleepMs(5);
            if (m_quit)
                return;
            pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(kRate), 2};
            pa_buffer_attr attr{};
            attr.maxlength = uint32_t(-1);
            attr.fragsize = kPieceFrames * kFrameBytes;
            int error = 0;
            pa_simple *pa = pa_simple_new(m_server.constData(), "program_bench", PA_STREAM_RECORD,
                                          "null.monitor", "monitor", &spec, nullptr, &attr, &error);
            if (!pa) {
                note(QStringLiteral("cannot record the null sink's monitor: %1")
                         .arg(QString::fromUtf8(pa_strerror(error))));
                return;
            }
            m_quiet = true;
            m_quietRun = 0;
            while (!m_quit && monoNs() < due + kAfterNs)
                if (!readPiece(pa))
                    break;
            pa_simple_free(pa);
        }
    }
    bool readPiece(pa_simple *pa)
    {
        std::vector<int16_t> piece(size_t(kPieceFrames) * 2);
        int error = 0;
        if (pa_simple_read(pa, piece.data(), piece.size() * sizeof(int16_t), &error) < 0)
            return false;
        const qint64 now = monoNs();
        const pa_usec_t latency = pa_simple_get_latency(pa, &error);
        const qint64 endNs = now - qint64(latency) * 1000;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int i = 0; i < kPieceFrames; ++i) {
            const bool loud = std::abs(int(piece[size_t(2 * i)])) > kLoud ||
                              std::abs(int(piece[size_t(2 * i + 1)])) > kLoud;
            if (loud) {
                if (m_quiet)
                    m_onsets.push_back(
                        {m_frames + i, endNs - qint64(kPieceFrames - i) * 1000000000 / kRate});
                m_quiet = false;
                m_quietRun = 0;
            } else if (++m_quietRun >= kQuietFrames) {
                m_quiet = true;
            }
        }
        m_frames += kPieceFrames;
        return true;
    }

    QByteArray m_server;
    std::vector<qint64> m_due;
    std::thread m_thread;
    std::atomic<bool> m_quit{false};
    std::mutex m_mutex;
    std::vector<Onset> m_onsets, m_copy;
    qint64 m_frames = 0, m_framesCopy = 0;
    bool m_quiet = true;
    qint64 m_quietRun = 0;
};

// From exec to the window on screen with its day plan filled.
void benchStartup(const Config &config)
{
    const QString clock = QStringLiteral("2026-01-05 12:00:00");
    std::vector<double> ms;
    // One run more than counted: the first, with cold file caches, is not one a user starts
    // every day.
    for (int run = 0; run <= config.startupRuns; ++run) {
        Instance p(config, QStringLiteral("startup%1").arg(run));
        if (!makeTimetable(p.dataDir(), {}, config.tone) || !p.start(clock) || !p.waitReady())
            return;
        note(QStringLiteral("startup run %1: %2 ms%3")
                 .arg(run)
                 .arg(p.startupMs(), 0, 'f', 1)
                 .arg(run == 0 ? QStringLiteral(" (warm-up, not counted)") : QString()));
        if (run > 0)
            ms.push_back(p.startupMs());
        p.stop();
    }
    figure("startup_ms", median(ms), "ms");
}

// Idle and playing runs side by side, each in its own directories: CPU over the same window.
// The playing runs show the spectrum; the plain ones play the same without visualisers.
void benchLoad(const Config &config)
{
    const QString clock = QStringLiteral("2026-01-05 12:00:00");
    std::vector<std::unique_ptr<Instance>> idle, playing, plain;
    for (int i = 0; i < config.loadRuns; ++i) {
        idle.push_back(std::make_unique<Instance>(config, QStringLiteral("idle%1").arg(i)));
        if (!makeTimetable(idle.back()->dataDir(), {}, config.tone))
            return;
        playing.push_back(std::make_unique<Instance>(config, QStringLiteral("playing%1").arg(i)));
        const EntryRecord music =
            entry(QStringLiteral("音乐"), QTime(12, 0, 3), QTime(13, 0, 0), config.mp3);
        if (!makeTimetable(playing.back()->dataDir(), {music}, config.tone))
            return;
        plain.push_back(std::make_unique<Instance>(config, QStringLiteral("plain%1").arg(i)));
        plain.back()->extraEnv << QStringLiteral("TOLVANE_NO_VISUALISERS=1");
        if (!makeTimetable(plain.back()->dataDir(), {music}, config.tone))
            return;
    }
    for (auto *group : {&idle, &playing, &plain})
        for (auto &p : *group)
            if (!p->start(clock))
                return;
    for (auto *group : {&idle, &playing, &plain})
        for (auto &p : *group)
            if (!p->waitReady())
                return;
    // The music starts at 12:00:04 on the program's clock; a few seconds more let the start-up
    // settle.
    sleepMs(8000);

    std::vector<long long> before;
    std::vector<Instance *> all;
    for (auto *group : {&idle, &playing, &plain})
        for (auto &p : *group)
            all.push_back(p.get());
    std::vector<qint64> captureBefore;
    std::vector<std::map<QString, std::pair<QString, long long>>> threadsBefore;
    for (Instance *p : all) {
        threadsBefore.push_back(threadTicks(p->pid()));
        before.push_back(cpuTicks(p->pid()).value_or(-1));
        captureBefore.push_back(QFileInfo(p->capturePath()).size());
    }
    const qint64 t0 = monoNs();
    note(QStringLiteral("measuring %1 idle and %1 playing runs over %2 s")
             .arg(config.loadRuns)
             .arg(config.loadSeconds));
    sleepMs(config.loadSeconds * 1000.0);
    std::vector<long long> after;
    std::vector<QString> shares;
    for (size_t i = 0; i < all.size(); ++i) {
        after.push_back(cpuTicks(all[i]->pid()).value_or(-1));
        shares.push_back(threadShares(threadsBefore[i], threadTicks(all[i]->pid())));
    }
    const double seconds = double(monoNs() - t0) / 1e9;
    std::vector<double> rss, anon, file, pss;
    for (auto &p : idle) {
        if (auto mb = rssMb(p->pid()))
            rss.push_back(*mb);
        // What the program holds itself, and what are pages of libraries and fonts that every
        // program using them maps (PSS shares those out among their users).
        if (auto mb = memoryMb(p->pid(), "status", "RssAnon:"))
            anon.push_back(*mb);
        if (auto mb = memoryMb(p->pid(), "status", "RssFile:"))
            file.push_back(*mb);
        if (auto mb = memoryMb(p->pid(), "smaps_rollup", "Pss:"))
            pss.push_back(*mb);
        note(QStringLiteral("idle resident, largest parts (MB): ") + largestMappings(p->pid(), 12));
    }

    const double tick = double(sysconf(_SC_CLK_TCK));
    std::vector<double> idleCpu, playingCpu, plainCpu;
    for (size_t i = 0; i < all.size(); ++i) {
        if (before[i] < 0 || after[i] < 0 || !all[i]->running()) {
            note(QStringLiteral("a load run ended during the measurement"));
            return;
        }
        const double percent = double(after[i] - before[i]) / tick / seconds * 100.0;
        const bool isIdle = i < idle.size();
        const bool isPlain = i >= idle.size() + playing.size();
        // What the run sounded in the measured window, to be sure which kind it was.
        QFile capture(all[i]->capturePath());
        qint64 loud = 0;
        if (capture.open(QIODevice::ReadOnly)) {
            capture.seek(captureBefore[i] / kFrameBytes * kFrameBytes);
            const QByteArray bytes = capture.readAll();
            const auto *s = reinterpret_cast<const int16_t *>(bytes.constData());
            for (qsizetype k = 0; k < bytes.size() / 2; ++k)
                loud += std::abs(int(s[k])) > kLoud;
        }
        note(QStringLiteral("%1 run %2: %3 % CPU, %4 s of capture with %5 loud samples; "
                            "ticks by thread: %6")
                 .arg(isIdle    ? "idle"
                      : isPlain ? "playing (no visualiser)"
                                : "playing")
                 .arg(isIdle    ? i
                      : isPlain ? i - idle.size() - playing.size()
                                : i - idle.size())
                 .arg(percent, 0, 'f', 3)
                 .arg(double(capture.size() - captureBefore[i]) / (kRate * kFrameBytes), 0, 'f', 1)
                 .arg(loud)
                 .arg(shares[i]));
        if (isIdle && loud != 0) {
            note(QStringLiteral("an idle run made sound; its CPU is not counted"));
            continue;
        }
        if (!isIdle && loud < qint64(seconds * kRate)) {
            note(QStringLiteral("a playing run was mostly silent; its CPU is not counted"));
            continue;
        }
        (isIdle ? idleCpu : isPlain ? plainCpu : playingCpu).push_back(percent);
    }
    for (auto &p : idle)
        note(QStringLiteral("idle RSS: %1 MB").arg(rssMb(p->pid()).value_or(-1), 0, 'f', 1));
    if (!idleCpu.empty())
        figure("idle_cpu_percent", median(idleCpu), "%");
    if (!rss.empty())
        figure("idle_rss_mb", median(rss), "MB");
    if (!anon.empty() && !file.empty()) {
        figure("idle_rss_anon_mb", median(anon), "MB");
        figure("idle_rss_file_mb", median(file), "MB");
    }
    if (!pss.empty())
        figure("idle_pss_mb", median(pss), "MB");
    if (!playingCpu.empty())
        figure("playing_cpu_percent", median(playingCpu), "%");
    if (!plainCpu.empty())
        figure("playing_no_visualiser_cpu_percent", median(plainCpu), "%");
    if (!playingCpu.empty() && !plainCpu.empty())
        figure("visualiser_cpu_points", median(playingCpu) - median(plainCpu), "points");
}

// Runs side by side over the same timetable, whose entries start at `starts`: each latency
// runs from the second after an entry's start (when the tick may first launch it) to its first
// sound. The runs' ticks fall at different points of the second, so each run's median differs;
// the figure is the median of the runs' medians, and the largest latency of all.
struct LatencyFigures {
    double median = 0;
    double max = 0;
};

template <typename Watch = CaptureWatch>
std::optional<LatencyFigures> latencies(
    std::vector<std::unique_ptr<Instance>> &runs, const std::vector<QTime> &starts,
    const char *what,
    const std::function<std::unique_ptr<Watch>(Instance &)> &makeWatch = [](Instance &p) {
        return std::make_unique<Watch>(p.capturePath());
    })
{
    for (auto &p : runs)
        if (!p->waitReady())
            return {};
    std::vector<std::unique_ptr<Watch>> watches;
    qint64 end = 0;
    for (auto &p : runs) {
        watches.push_back(makeWatch(*p));
        end = std::max(end, p->monoAt(starts.back().addSecs(6)));
    }
    while (monoNs() < end) {
        for (size_t r = 0; r < runs.size(); ++r) {
            watches[r]->poll();
            if (!runs[r]->running())
                return {};
        }
        sleepMs(0.25);
    }

    std::vector<double> medians;
    double max = 0;
    for (size_t r = 0; r < runs.size(); ++r) {
        Watch &watch = *watches[r];
        watch.poll();
        note(QStringLiteral("%1, run %2: %3 s captured; the capture grew by (frames×times) %4")
                 .arg(what)
                 .arg(r)
                 .arg(double(watch.frames()) / kRate, 0, 'f', 1)
                 .arg(watch.chunkSizes()));
        std::vector<double> ms;
        const std::vector<CaptureWatch::Onset> &onsets = watch.onsets();
        for (const QTime &start : starts) {
            const qint64 due = runs[r]->monoAt(start.addSecs(1));
            auto it = std::find_if(onsets.begin(), onsets.end(), [&](const CaptureWatch::Onset &o) {
                return o.ns >= due - 500000000LL && o.ns < due + 2000000000LL;
            });
            if (it == onsets.end()) {
                note(QStringLiteral("%1, run %2: no sound for the entry at %3")
                         .arg(what)
                         .arg(r)
                         .arg(hms(start)));
                return {};
            }
            ms.push_back(double(it->ns - due) / 1e6);
        }
        QStringList all;
        for (double v : ms)
            all << QString::number(v, 'f', 1);
        note(QStringLiteral("%1, run %2 (ms): %3; median %4")
                 .arg(what)
                 .arg(r)
                 .arg(all.join(QLatin1Char(' ')))
                 .arg(median(ms), 0, 'f', 1));
        if (onsets.size() != starts.size())
            note(QStringLiteral("%1, run %2: %3 separate sounds for %4 entries")
                     .arg(what)
                     .arg(r)
                     .arg(onsets.size())
                     .arg(starts.size()));
        medians.push_back(median(ms));
        max = std::max(max, *std::max_element(ms.begin(), ms.end()));
    }
    return LatencyFigures{median(medians), max};
}

// The same from each run's disk capture.
std::optional<LatencyFigures> latencies(std::vector<std::unique_ptr<Instance>> &runs,
                                        const std::vector<QTime> &starts, const char *what)
{
    return latencies<CaptureWatch>(runs, starts, what, [](Instance &p) {
        return std::make_unique<CaptureWatch>(p.capturePath());
    });
}

void benchLaunch(const Config &config)
{
    QList<EntryRecord> own;
    std::vector<QTime> starts;
    for (int i = 0; i < config.launches; ++i) {
        const QTime start = QTime(8, 0, 5).addSecs(3 * i);
        starts.push_back(start);
        own << entry(QStringLiteral("上课%1").arg(i + 1), start, start.addSecs(2), config.tone);
    }
    std::vector<std::unique_ptr<Instance>> runs;
    const int latencyRuns = config.record.isEmpty() ? config.latencyRuns : 1;
    for (int r = 0; r < latencyRuns; ++r) {
        runs.push_back(std::make_unique<Instance>(config, QStringLiteral("launch%1").arg(r)));
        if (!makeTimetable(runs.back()->dataDir(), own, config.tone))
            return;
    }
    for (auto &p : runs)
        if (!p->start(QStringLiteral("2026-01-05 08:00:00")))
            return;
    const auto figures = latencies<CaptureWatch>(runs, starts, "launch latency", [&](Instance &p) {
        return config.record.isEmpty() ? std::make_unique<CaptureWatch>(p.capturePath())
                                       : std::make_unique<CaptureWatch>(config.record, 0);
    });
    if (!figures) {
        note(QStringLiteral("launch latency: not every entry was heard; no figure"));
        return;
    }
    const std::string prefix =
        !config.figurePrefix.isEmpty()           ? config.figurePrefix.toStdString() + "_"
        : config.driver == QLatin1String("disk") ? std::string()
                                                 : config.driver.toStdString() + "_";
    figure((prefix + "launch_latency_ms_median").c_str(), figures->median, "ms");
    figure((prefix + "launch_latency_ms_max").c_str(), figures->max, "ms");
}

// Launch latency through a private sound server's null sink, from its monitor: one run
// (the monitor hears every stream on the sink), its entries --spacing seconds apart: far enough
// that the output rests between them and the server suspends the sink before the tick's
// look-ahead wakes the output for the next.
void benchPulseLaunch(const Config &config)
{
    if (config.pulseServer.isEmpty()) {
        note(QStringLiteral("pulselaunch: no --pulse-server; no figure"));
        return;
    }
    QList<EntryRecord> own;
    std::vector<QTime> starts;
    const int launches = std::max(2, config.launches / 2);
    for (int i = 0; i < launches; ++i) {
        const QTime start = QTime(8, 0, 8).addSecs(config.pulseSpacing * i);
        starts.push_back(start);
        own << entry(QStringLiteral("上课%1").arg(i + 1), start, start.addSecs(2), config.tone);
    }
    std::vector<std::unique_ptr<Instance>> runs;
    runs.push_back(std::make_unique<Instance>(config, QStringLiteral("pulselaunch")));
    if (!makeTimetable(runs.back()->dataDir(), own, config.tone))
        return;
    runs.back()->extraEnv = {QStringLiteral("SDL_AUDIODRIVER=pulseaudio"),
                             QStringLiteral("PULSE_SERVER=") + config.pulseServer};
    if (!runs.back()->start(QStringLiteral("2026-01-05 08:00:00")))
        return;
    const auto figures =
        latencies<MonitorWatch>(runs, starts, "pulse launch latency", [&](Instance &p) {
            std::vector<qint64> due;
            for (const QTime &start : starts)
                due.push_back(p.monoAt(start.addSecs(1)));
            return std::make_unique<MonitorWatch>(config.pulseServer, due);
        });
    if (!figures) {
        note(QStringLiteral("pulse launch latency: not every entry was heard; no figure"));
        return;
    }
    const std::string prefix =
        config.figurePrefix.isEmpty() ? std::string("pulse") : config.figurePrefix.toStdString();
    figure((prefix + "_launch_latency_ms_median").c_str(), figures->median, "ms");
    figure((prefix + "_launch_latency_ms_max").c_str(), figures->max, "ms");
}

// Sends one request line to the program's control socket, as `tolvane --emergency` does; its
// answer, empty when none came.
QString controlRequest(const QString &socketPath, const QString &request)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return QString();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray path = socketPath.toLocal8Bit();
    std::strncpy(addr.sun_path, path.constData(), sizeof(addr.sun_path) - 1);
    QByteArray answer;
    if (connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)) == 0) {
        const QByteArray line = (request + QLatin1Char('\n')).toUtf8();
        if (write(fd, line.constData(), size_t(line.size())) == line.size()) {
            char buffer[512];
            ssize_t n;
            while (!answer.contains('\n') && (n = read(fd, buffer, sizeof(buffer))) > 0)
                answer.append(buffer, int(n));
        }
    }
    close(fd);
    return QString::fromUtf8(answer).trimmed();
}

// The null sink's state through pactl: "SUSPENDED", "IDLE", "RUNNING"; empty without an answer.
QString sinkState(const QString &server)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("-s"), server, QStringLiteral("list"),
                                          QStringLiteral("sinks"), QStringLiteral("short")});
    if (!pactl.waitForFinished(5000))
        return QString();
    for (const QByteArray &line : pactl.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() >= 5 && f[1] == "null")
            return QString::fromLatin1(f[4]).trimmed();
    }
    return QString();
}

// An emergency drill started from the control socket while the output rests and the sink is
// suspended, as the command line or the web page starts one: from the request to its first
// sample at the null sink's monitor, then the all-clear, and the next after the sink suspended
// again.
void benchPulseEmergency(const Config &config)
{
    if (config.pulseServer.isEmpty()) {
        note(QStringLiteral("pulseemergency: no --pulse-server; no figure"));
        return;
    }
    Instance p(config, QStringLiteral("pulseemergency"));
    if (!makeTimetable(p.dataDir(), {}, config.tone))
        return;
    const QString name = QStringLiteral("演练警报");
    {
        TDM tdm(p.dataDir());
        if (!tdm.DataModuleCreate())
            return;
        EmergencyPreset preset;
        preset.name = name;
        preset.soundFile = config.tone;
        preset.repeatMinutes = 60; // one sounding; the all-clear ends it
        EmergencyLog::savePreset(tdm.Conn1(), preset);
    }
    p.extraEnv = {QStringLiteral("SDL_AUDIODRIVER=pulseaudio"),
                  QStringLiteral("PULSE_SERVER=") + config.pulseServer};
    if (!p.start(QStringLiteral("2026-01-05 08:00:00")) || !p.waitReady())
        return;
    const QString socketPath = QDir(p.dataDir() + QStringLiteral("/../run")).absolutePath() +
                               QStringLiteral("/tolvane.sock");
    std::vector<double> ms;
    int unsuspended = 0;
    for (int i = 0; i < config.launches; ++i) {
        const qint64 waitUntil = monoNs() + 90LL * 1000000000;
        while (sinkState(config.pulseServer) != QLatin1String("SUSPENDED") && monoNs() < waitUntil)
            sleepMs(200);
        if (sinkState(config.pulseServer) != QLatin1String("SUSPENDED"))
            ++unsuspended;
        const qint64 due = monoNs() + 1500000000LL; // the monitor is recorded from a second before
        MonitorWatch watch(config.pulseServer, {due});
        while (monoNs() < due)
            sleepMs(0.2);
        const qint64 sent = monoNs();
        const QString answer = controlRequest(socketPath, QStringLiteral("drill ") + name);
        double latency = -1;
        const qint64 giveUp = sent + 2400000000LL;
        while (monoNs() < giveUp && latency < 0) {
            sleepMs(20);
            watch.poll();
            for (const auto &onset : watch.onsets())
                if (onset.ns >= sent - 1000000LL) {
                    latency = double(onset.ns - sent) / 1e6;
                    break;
                }
        }
        controlRequest(socketPath, QStringLiteral("allclear"));
        note(QStringLiteral("emergency %1 (%2): %3")
                 .arg(i + 1)
                 .arg(answer)
                 .arg(latency < 0 ? QStringLiteral("not heard within 2.4 s")
                                  : QStringLiteral("%1 ms").arg(latency, 0, 'f', 1)));
        ms.push_back(latency < 0 ? 2400.0 : latency);
    }
    if (ms.empty())
        return;
    note(QStringLiteral("emergencies begun with the sink not suspended: %1 of %2")
             .arg(unsuspended)
             .arg(ms.size()));
    const std::string prefix =
        config.figurePrefix.isEmpty() ? std::string("pulse") : config.figurePrefix.toStdString();
    figure((prefix + "_resting_emergency_ms_median").c_str(), median(ms), "ms");
    figure((prefix + "_resting_emergency_ms_max").c_str(), *std::max_element(ms.begin(), ms.end()),
           "ms");
}

void benchSpeech(const Config &config)
{
    const QString voice = EspeakSpeechVoice(nullptr).descriptionOf(QStringLiteral("sit/cmn"));
    if (voice.isEmpty()) {
        note(QStringLiteral("espeak-ng has no Mandarin voice (sit/cmn); no speech figure"));
        return;
    }
    const QString text = config.work + QStringLiteral("/speech/通知.txt");
    QDir().mkpath(config.work + QStringLiteral("/speech"));
    QFile f(text);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(QStringLiteral("各位同学，早上好，现在开始上课。\n").toUtf8()) < 0)
        return;
    f.close();
    QList<EntryRecord> own;
    std::vector<QTime> starts;
    for (int i = 0; i < config.readings; ++i) {
        const QTime start = QTime(8, 0, 5).addSecs(6 * i);
        starts.push_back(start);
        own << entry(QStringLiteral("通知%1").arg(i + 1), start, start.addSecs(5),
                     QStringLiteral("文件") + text);
    }
    note(QStringLiteral("speech voice: %1").arg(voice));
    std::vector<std::unique_ptr<Instance>> runs;
    for (int r = 0; r < config.latencyRuns; ++r) {
        runs.push_back(std::make_unique<Instance>(config, QStringLiteral("speech%1").arg(r)));
        if (!makeTimetable(runs.back()->dataDir(), own, config.tone))
            return;
        Settings(runs.back()->dataDir()).writeSpeaker(voice);
    }
    for (auto &p : runs)
        if (!p->start(QStringLiteral("2026-01-05 08:00:00")))
            return;
    const auto figures = latencies(runs, starts, "speech first sample");
    if (!figures) {
        note(QStringLiteral("speech: not every reading was heard; no figure"));
        return;
    }
    figure("speech_first_sample_ms", figures->median, "ms");
}

// A TCP connection to 127.0.0.1:`port` from `from` (an address of 127.0.0.0/8); -1 when it
// cannot be made. `nonBlocking`: the connect is only begun.
int connectFrom(const char *from, quint16 port, bool nonBlocking = false)
{
    const int fd = socket(AF_INET, SOCK_STREAM | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
    if (fd < 0)
        return -1;
    // Closed with a reset: a client that reconnects thousands of times a second would
    // otherwise run out of ports in TIME_WAIT.
    const linger reset{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof(local)) != 0 ||
        (connect(fd, reinterpret_cast<sockaddr *>(&server), sizeof(server)) != 0 &&
         !(nonBlocking && errno == EINPROGRESS))) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends `request` and reads until the server closes; the answer's status, 0 for none.
int httpExchange(int fd, const QByteArray &request, int timeoutMs)
{
    timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    if (send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) < 0)
        return 0;
    QByteArray in;
    char buffer[4096];
    for (;;) {
        const ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
        if (got <= 0)
            break;
        in.append(buffer, got);
    }
    return in.startsWith("HTTP/1.1 ") ? in.mid(9, 3).toInt() : 0;
}

int openFiles(pid_t pid)
{
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot).size());
}

// The web page attacked from this machine by someone without the password, while entries
// ring as in the launch phase: connections that reconnect as fast as they can, up to 1500
// held open without ever finishing a request, and logins with wrong passwords from many
// addresses. Meanwhile a page is asked for once a second from another address. The program
// starts with Debian's default soft limit of 1024 open files.
void benchWebFlood(const Config &config, int holdingAddresses, const char *name)
{
    QList<EntryRecord> own;
    std::vector<QTime> starts;
    for (int i = 0; i < config.launches; ++i) {
        const QTime start = QTime(8, 0, 8).addSecs(3 * i);
        starts.push_back(start);
        own << entry(QStringLiteral("上课%1").arg(i + 1), start, start.addSecs(2), config.tone);
    }
    std::vector<std::unique_ptr<Instance>> runs;
    runs.push_back(std::make_unique<Instance>(config, QString::fromLatin1(name)));
    Instance &p = *runs.back();
    if (!makeTimetable(p.dataDir(), own, config.tone))
        return;
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &any.sin_addr);
    socklen_t length = sizeof(any);
    bind(probe, reinterpret_cast<sockaddr *>(&any), sizeof(any));
    getsockname(probe, reinterpret_cast<sockaddr *>(&any), &length);
    const quint16 port = ntohs(any.sin_port);
    close(probe);
    Settings settings(p.dataDir());
    settings.writeRemoteOn(true);
    settings.writeRemoteAddress(QStringLiteral("127.0.0.1"));
    settings.writeRemotePort(port);
    settings.writePwd(password::protect(QStringLiteral("校长 pass")));
    p.softFileLimit = 1024;
    if (!p.start(QStringLiteral("2026-01-05 08:00:00")) || !p.waitReady())
        return;

    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    std::atomic<bool> quit{false};
    std::atomic<long> connects{0}, logins{0}, refusedLogins{0};
    std::mutex statusMutex;
    std::map<int, int> loginStatuses, pageStatuses; // 0: no answer
    std::vector<std::thread> flood;
    for (int t = 0; t < 4; ++t)
        flood.emplace_back([&, t] {
            const std::string from = "127.0.0." + std::to_string(2 + t);
            while (!quit) {
                const int fd = connectFrom(from.c_str(), port);
                if (fd >= 0) {
                    ++connects;
                    close(fd);
                }
            }
        });
    flood.emplace_back([&] {
        // Held: each sends the start of a request and then nothing.
        std::vector<pollfd> held;
        int next = 0;
        while (!quit) {
            while (held.size() < 1500) {
                const std::string from = "127.0.1." + std::to_string(1 + next++ % holdingAddresses);
                const int fd = connectFrom(from.c_str(), port, true);
                if (fd < 0)
                    break;
                held.push_back({fd, POLLOUT, 0});
            }
            poll(held.data(), nfds_t(held.size()), 100);
            for (size_t i = 0; i < held.size();) {
                pollfd &h = held[i];
                if (h.revents & (POLLERR | POLLHUP | POLLIN)) {
                    close(h.fd);
                    h = held.back();
                    held.pop_back();
                    continue;
                }
                if (h.revents & POLLOUT) {
                    send(h.fd, "GET / HTTP/1.1\r\n", 16, MSG_NOSIGNAL);
                    h.events = POLLIN;
                }
                ++i;
            }
        }
        for (const pollfd &h : held)
            close(h.fd);
    });
    for (int t = 0; t < 2; ++t)
        flood.emplace_back([&, t] {
            const QByteArray body = R"({"password":"guess"})";
            const QByteArray login = "POST /api/login HTTP/1.1\r\n" + host +
                                     "Content-Length: " + QByteArray::number(body.size()) +
                                     "\r\n\r\n" + body;
            for (int n = 0; !quit; ++n) {
                const std::string from = "127.0.2." + std::to_string(1 + (2 * n + t) % 250);
                const int fd = connectFrom(from.c_str(), port);
                if (fd < 0)
                    continue;
                const int status = httpExchange(fd, login, 5000);
                close(fd);
                ++logins;
                refusedLogins += status == 429;
                std::lock_guard<std::mutex> lock(statusMutex);
                ++loginStatuses[status];
            }
        });
    std::vector<double> pageMs;
    int pageFailures = 0;
    int mostFiles = 0;
    double mostRss = 0;
    std::thread prober([&] {
        const QByteArray get = "GET / HTTP/1.1\r\n" + host + "\r\n";
        while (!quit) {
            const qint64 t0 = monoNs();
            const int fd = connectFrom("127.0.0.250", port);
            const int status = fd < 0 ? 0 : httpExchange(fd, get, 10000);
            if (fd >= 0)
                close(fd);
            const double ms = double(monoNs() - t0) / 1e6;
            {
                std::lock_guard<std::mutex> lock(statusMutex);
                ++pageStatuses[fd < 0 ? -1 : status];
            }
            if (status == 200)
                pageMs.push_back(ms);
            else
                ++pageFailures;
            mostFiles = std::max(mostFiles, openFiles(p.pid()));
            mostRss = std::max(mostRss, rssMb(p.pid()).value_or(0));
            sleepMs(std::max(0.0, 1000 - ms));
        }
    });
    const qint64 t0 = monoNs();
    const auto figures = latencies(runs, starts, "web flood launch latency");
    const double seconds = double(monoNs() - t0) / 1e9;
    quit = true;
    for (std::thread &t : flood)
        t.join();
    prober.join();
    // What stays once the flood is over and the last password check has ended.
    sleepMs(3000);
    const double rssAfter = rssMb(p.pid()).value_or(-1);
    note(QStringLiteral("%6: %1 connections a second, %2 logins (%3 refused with 429), "
                        "%4 page requests answered, %5 not")
             .arg(double(connects) / seconds, 0, 'f', 0)
             .arg(logins.load())
             .arg(refusedLogins.load())
             .arg(pageMs.size())
             .arg(pageFailures)
             .arg(QString::fromLatin1(name)));
    const auto histogram = [](const std::map<int, int> &counts) {
        QStringList parts;
        for (const auto &[status, n] : counts)
            parts << QStringLiteral("%1×%2").arg(status).arg(n);
        return parts.join(QLatin1Char(' '));
    };
    note(QStringLiteral("web flood: login answers (status×times, 0 none) %1; page answers (-1 no "
                        "connection) %2")
             .arg(histogram(loginStatuses), histogram(pageStatuses)));
    if (!figures) {
        note(QStringLiteral("web flood: not every entry was heard; no launch figure"));
    } else {
        figure((std::string(name) + "_launch_latency_ms_median").c_str(), figures->median, "ms");
        figure((std::string(name) + "_launch_latency_ms_max").c_str(), figures->max, "ms");
    }
    if (!pageMs.empty()) {
        figure((std::string(name) + "_page_ms_median").c_str(), median(pageMs), "ms");
        figure((std::string(name) + "_page_ms_max").c_str(),
               *std::max_element(pageMs.begin(), pageMs.end()), "ms");
    }
    figure((std::string(name) + "_page_failures").c_str(), pageFailures, "requests");
    figure((std::string(name) + "_open_files_max").c_str(), mostFiles, "files");
    figure((std::string(name) + "_rss_mb_max").c_str(), mostRss, "MB");
    figure((std::string(name) + "_rss_mb_after").c_str(), rssAfter, "MB");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Config config;
    QStringList phases;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString &k = args[i];
        const QString &v = args[i + 1];
        if (k == "--tolvane")
            config.tolvane = v;
        else if (k == "--work")
            config.work = v;
        else if (k == "--tone")
            config.tone = v;
        else if (k == "--mp3")
            config.mp3 = v;
        else if (k == "--startup-runs")
            config.startupRuns = v.toInt();
        else if (k == "--load-runs")
            config.loadRuns = v.toInt();
        else if (k == "--load-seconds")
            config.loadSeconds = v.toInt();
        else if (k == "--launches")
            config.launches = v.toInt();
        else if (k == "--readings")
            config.readings = v.toInt();
        else if (k == "--latency-runs")
            config.latencyRuns = v.toInt();
        else if (k == "--driver")
            config.driver = v;
        else if (k == "--record")
            config.record = v;
        else if (k == "--pulse-server")
            config.pulseServer = v;
        else if (k == "--figure-prefix")
            config.figurePrefix = v;
        else if (k == "--spacing")
            config.pulseSpacing = std::max(5, v.toInt());
        else if (k == "--phases")
            phases = v.split(QLatin1Char(','));
        else {
            note(QStringLiteral("unknown option %1").arg(k));
            return 2;
        }
    }
    if (config.tolvane.isEmpty() || config.work.isEmpty() || config.tone.isEmpty() ||
        config.mp3.isEmpty()) {
        note(QStringLiteral(
            "usage: program_bench --tolvane BIN --work DIR --tone WAV --mp3 MP3 "
            "[--phases startup,load,launch,speech,pulselaunch,pulseemergency,webflood,webflood250] "
            "[--pulse-server S] [--figure-prefix NAME] [--spacing S] "
            "[--startup-runs N] "
            "[--load-runs N] [--load-seconds S] [--launches N] [--readings N] [--latency-runs N]"));
        return 2;
    }
    if (phases.isEmpty())
        phases = {"startup", "load", "launch", "speech", "webflood"};
    QDir().mkpath(config.work);
    if (phases.contains("startup"))
        benchStartup(config);
    if (phases.contains("load"))
        benchLoad(config);
    if (phases.contains("launch"))
        benchLaunch(config);
    if (phases.contains("speech"))
        benchSpeech(config);
    if (phases.contains("pulselaunch"))
        benchPulseLaunch(config);
    if (phases.contains("pulseemergency"))
        benchPulseEmergency(config);
    // The attack from one machine; then one with 250 addresses holding connections, which the
    // share per address cannot stop.
    if (phases.contains("webflood"))
        benchWebFlood(config, 1, "webflood");
    if (phases.contains("webflood250"))
        benchWebFlood(config, 250, "webflood250");
    return 0;
}
