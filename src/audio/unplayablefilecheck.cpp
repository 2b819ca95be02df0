/*
 * Finds the .mp3 and .wav entries of one directory that cannot be played, and says why. A worker
 * thread lists and sorts the candidates, turns each into a verdict by opening it, reading its head
 * and having the audio library try it, and posts a line for each bad one to the UI thread. The two
 * threads share a Run: the cancel flag goes to the worker, while the position comes back and is
 * polled by a timer. One run goes at a time, and its thread is joined before the next starts or
 * the object dies.
 */
#include "audio/unplayablefilecheck.h"

#include "audio/audiolibrary.h"
#include "base/queuedcall.h"
#include "base/textencoding.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>

#include <mutex>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace filecheck
{

namespace
{

// The suffix must be given in lower case, as only the name is lowered. The name must be longer
// than it: a file called just ".mp3" does not match.
bool endsWithNoCase(const QByteArray &name, const char *suffix)
{
    const qsizetype n = qsizetype(std::strlen(suffix));
    return name.size() > n && name.right(n).toLower() == QByteArray(suffix);
}

// The first bytes of the formats the library decodes.
bool looksLikeAudio(const QByteArray &head)
{
    const auto byte = [&head](int i) { return i < head.size() ? uchar(head.at(i)) : 0; };
    // RIFF is a container for other content too, so the form type at offset 8, after the tag and a
    // four-byte size, has to say WAVE.
    if (head.startsWith("RIFF") || head.startsWith("RF64"))
        return head.mid(8, 4) == "WAVE";
    if (head.startsWith("ID3") || head.startsWith("fLaC") || head.startsWith("OggS") ||
        head.startsWith("FORM"))
        return true;
    // An MPEG frame starts with eleven set bits: FF FB passes, as FB & E0 is E0, while FF 1F does
    // not. Bytes past a short head read as 0 and fail.
    return byte(0) == 0xFF && (byte(1) & 0xE0) == 0xE0; // an MPEG audio frame
}

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

QString reasonText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Playable:
        return QString();
    case Verdict::CannotDecode:
        return QCoreApplication::translate("audio", "无法解码，文件可能已损坏");
    case Verdict::NotAudio:
        return QCoreApplication::translate("audio", "不是音频文件");
    case Verdict::Empty:
        return QCoreApplication::translate("audio", "空文件");
    case Verdict::NoPermission:
        return QCoreApplication::translate("audio", "没有读取权限");
    case Verdict::Unreadable:
        return QCoreApplication::translate("audio", "读取出错");
    case Verdict::NotAFile:
        return QCoreApplication::translate("audio", "不是普通文件");
    case Verdict::BrokenLink:
        return QCoreApplication::translate("audio", "链接指向的文件不存在");
    case Verdict::LinkLoop:
        return QCoreApplication::translate("audio", "符号链接循环");
    case Verdict::BadName:
        return QCoreApplication::translate("audio", "文件名编码无效，程序无法打开");
    case Verdict::Vanished:
        return QCoreApplication::translate("audio", "检查时文件已不存在");
    }
    return QString();
}

QString Candidate::name() const
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return path.mid(slash + 1);
}

bool hasAudioExtension(const QByteArray &fileName)
{
    return endsWithNoCase(fileName, ".mp3") || endsWithNoCase(fileName, ".wav");
}

QList<Candidate> listCandidates(const QString &directory)
{
    QList<Candidate> out;
    // Without this check an empty name would become "/" below, and the root directory would be
    // listed.
    if (directory.isEmpty())
        return out;
    QByteArray dir = QFile::encodeName(directory);
    if (!dir.endsWith('/'))
        dir.append('/');
    DIR *handle = ::opendir(dir.constData());
    if (!handle)
        return out;
    while (const dirent *entry = ::readdir(handle)) {
        const QByteArray name(entry->d_name);
        if (!hasAudioExtension(name))
            continue;
        Candidate c;
        c.rawPath = dir + name;
        struct stat st;
        // A directory named x.mp3 is no file to list; a link is listed whatever it points to.
        if (::lstat(c.rawPath.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        c.nameValid = textencoding::isValidUtf8(name);
        c.path = QFile::decodeName(c.rawPath);
        out.append(c);
    }
    ::closedir(handle);
    // readdir gives no set order. Names that differ only in case compare equal as text, so the raw
    // bytes decide: "A.mp3" comes before "a.mp3" on every run.
    std::sort(out.begin(), out.end(), [](const Candidate &a, const Candidate &b) {
        const int byText = QString::compare(a.path, b.path, Qt::CaseInsensitive);
        return byText != 0 ? byText < 0 : a.rawPath < b.rawPath;
    });
    return out;
}

Verdict checkFile(AudioLibrary &audio, const Candidate &file)
{
    if (!file.nameValid)
        return Verdict::BadName;
    const char *raw = file.rawPath.constData();
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; O_NOCTTY keeps a
    // terminal from becoming the controlling one. Both kinds are turned away by the S_ISREG test.
    const FileDescriptor fd(::open(raw, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        const int error = errno;
        struct stat st;
        switch (error) {
        case ENOENT:
            // open() follows links and lstat() does not: if the entry itself is still there, it is
            // a link whose target is missing.
            return ::lstat(raw, &st) == 0 ? Verdict::BrokenLink : Verdict::Vanished;
        case ELOOP:
            return Verdict::LinkLoop;
        case EACCES:
        case EPERM:
            return Verdict::NoPermission;
        default:
            return Verdict::Unreadable;
        }
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return Verdict::Unreadable;
    if (!S_ISREG(st.st_mode))
        return Verdict::NotAFile;
    if (st.st_size == 0)
        return Verdict::Empty;
    char head[16];
    const ssize_t got = ::pread(fd.get(), head, sizeof head, 0);
    if (got < 0)
        return Verdict::Unreadable;

    if (audio.StreamTestFile(file.path))
        return Verdict::Playable;
    struct stat now;
    // The file may have been deleted since it was opened; without this look it would be reported
    // as damaged.
    if (::lstat(raw, &now) != 0)
        return Verdict::Vanished;
    // The head only picks the reason for a failure; it never overrules the library when that can
    // play the file.
    return looksLikeAudio(QByteArray(head, int(got))) ? Verdict::CannotDecode : Verdict::NotAudio;
}

QString reportLine(const QString &path, Verdict verdict)
{
    QString shown = path;
    // A file name may hold a line break, which would split the report line in two. Only the shown
    // text changes; the path sent with the signal stays as it is.
    for (QChar &c : shown)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    return shown + QCoreApplication::translate("audio", "  （") + reasonText(verdict) +
           QCoreApplication::translate("audio", "）");
}

} // namespace filecheck

// What the worker and the UI thread share: the cancel request and where the worker stands.
// Everything else the worker tells goes to the UI thread by posted calls.
struct UnplayableFileCheck::Run {
    std::atomic<bool> cancel{false};
    std::mutex mutex; // guards the three below
    int done = 0;
    int total = 0;
    QString current; // the file being tested
};

UnplayableFileCheck::UnplayableFileCheck(AudioLibrary &audio, QObject *parent)
    : QObject(parent), m_audio(audio)
{
    // The file being tested is looked up every so often rather than told for every file: a
    // file that takes long is shown while it is being tested, and thousands of quick ones
    // cost the UI thread nothing.
    m_poll.setInterval(50);
    connect(&m_poll, &QTimer::timeout, this, &UnplayableFileCheck::reportProgress);
    qRegisterMetaType<filecheck::Verdict>("filecheck::Verdict");
    qRegisterMetaType<UnplayableFileCheck::Summary>("UnplayableFileCheck::Summary");
}

UnplayableFileCheck::~UnplayableFileCheck()
{
    // The worker looks at the flag between files, so the join can last as long as the listing or
    // the test of one file.
    if (m_run)
        m_run->cancel = true;
    joinWorker();
}

void UnplayableFileCheck::joinWorker()
{
    if (m_worker.joinable())
        m_worker.join();
}

bool UnplayableFileCheck::start(const QString &directory)
{
    if (m_running)
        return false;
    joinWorker(); // the last run has posted its end, so its thread is leaving or gone
    m_running = true;
    m_run = std::make_shared<Run>();
    // No run has a count of -1, so the first progress of a new run is told even if it matches the
    // last one of the previous run.
    m_lastDone = -1;
    m_worker = std::thread(&UnplayableFileCheck::work, this, m_run, directory);
    m_poll.start();
    return true;
}

void UnplayableFileCheck::reportProgress()
{
    if (!m_run)
        return;
    int done = 0, total = 0;
    QString current;
    {
        // Copied under the lock and emitted after it, so a slow slot does not hold up the worker.
        const std::lock_guard<std::mutex> lock(m_run->mutex);
        done = m_run->done;
        total = m_run->total;
        current = m_run->current;
    }
    // A total of 0 means the worker is still listing, or found nothing to test.
    if (total == 0 || (done == m_lastDone && current == m_lastPath))
        return;
    m_lastDone = done;
    m_lastPath = current;
    emit progress(done, total, current);
}

void UnplayableFileCheck::cancel()
{
    // Only a request: the run counts as going, and start() refuses, until the worker's posted end
    // has arrived.
    if (m_run)
        m_run->cancel = true;
}

// Worker thread. `this` is used only to post to; the destructor joins this thread before the
// object goes, and the posts still queued then go with it.
void UnplayableFileCheck::work(std::shared_ptr<Run> run, QString directory)
{
    const QList<filecheck::Candidate> files = filecheck::listCandidates(directory);
    Summary summary;
    summary.total = files.size();
    for (const filecheck::Candidate &file : files) {
        // Looked at only while a file remains, so a cancel during the last test still ends as a
        // complete run.
        if (run->cancel) {
            summary.cancelled = true;
            break;
        }
        {
            const std::lock_guard<std::mutex> lock(run->mutex);
            // Counts the files finished before this one: with 10 files the first shows 0 and the
            // last 9. The full count comes only with the summary.
            run->done = summary.checked;
            run->total = summary.total;
            run->current = file.path;
        }
        const filecheck::Verdict verdict = filecheck::checkFile(m_audio, file);
        ++summary.checked;
        if (verdict == filecheck::Verdict::Vanished) {
            // A vanished file counts as checked and skipped, but is not reported.
            ++summary.skipped;
        } else if (verdict != filecheck::Verdict::Playable) {
            ++summary.reported;
            const QString path = file.path;
            const QString line = filecheck::reportLine(path, verdict);
            queueCall(this, [this, path, verdict, line] { emit unplayable(path, verdict, line); });
        }
    }
    queueCall(this, [this, summary] {
        // Runs on the UI thread, like the other uses of the timer and m_running. Both are settled
        // before the signal, so a slot on finished() can call start() at once.
        m_poll.stop();
        m_running = false;
        emit finished(summary);
    });
}
