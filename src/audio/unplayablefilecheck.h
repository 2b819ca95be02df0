#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

class AudioLibrary;

// The check for music files that cannot be played: every MP3 and WAV file of one directory is
// tried with the audio library's test open, and those it cannot open are reported with the
// reason. The player's own stream is never touched, so music and bells play on during a check.
namespace filecheck
{

enum class Verdict {
    Playable,
    CannotDecode, // looks like audio, but the library cannot open it (damaged, truncated)
    NotAudio,     // its first bytes are those of no audio format
    Empty,
    NoPermission,
    Unreadable, // a read error other than permissions
    NotAFile,   // a directory, a device or a pipe with an audio name
    BrokenLink, // a symbolic link to nothing
    LinkLoop,   // a symbolic link that leads back to itself
    BadName,    // the name is not valid UTF-8: no path text of the program can name it
    Vanished,   // gone between the listing and its test; skipped, not reported
};

// The reason shown beside a reported file.
QString reasonText(Verdict verdict);

// One file the check tests: its path as text, and as the bytes that name it on disk.
struct Candidate {
    QString path;
    QByteArray rawPath;
    bool nameValid = true; // the name's bytes are valid UTF-8
    QString name() const;  // the file name as shown in the list
};

// True for a file name that ends in ".mp3" or ".wav", in any letter case (the mask
// "*.WAV;*.MP3" of the file list).
bool hasAudioExtension(const QByteArray &fileName);

// The entries of `directory` (not of its subdirectories) with an audio extension that are not
// directories, sorted by name without regard to letter case. An unreadable or missing
// directory gives none. Any thread.
QList<Candidate> listCandidates(const QString &directory);

// Tests one file: opened without blocking (a pipe named x.mp3 cannot hold the check), its
// first bytes read, then the library's test open. Any thread.
Verdict checkFile(AudioLibrary &audio, const Candidate &file);

// The line of the result box for a reported file: the path, control characters (a line break
// in a name) shown as "?", and the reason.
QString reportLine(const QString &path, Verdict verdict);

} // namespace filecheck

// Runs the check of one directory on a worker thread of its own, so that the UI thread, and
// with it the scheduler tick, runs on however many files there are and however long one of
// them takes. Its signals are emitted on the thread the object lives on (the UI thread): the
// worker posts them there and never touches anything else of the program. One check at a
// time.
class UnplayableFileCheck : public QObject
{
    Q_OBJECT
public:
    struct Summary {
        int total = 0;    // files listed for the check
        int checked = 0;  // files tested (less than total after a cancel)
        int reported = 0; // files reported as not playable
        int skipped = 0;  // files that vanished during the check
        bool cancelled = false;
    };

    explicit UnplayableFileCheck(AudioLibrary &audio, QObject *parent = nullptr);
    // Cancels a running check and waits for its worker to leave its current file.
    ~UnplayableFileCheck() override;
    UnplayableFileCheck(const UnplayableFileCheck &) = delete;
    UnplayableFileCheck &operator=(const UnplayableFileCheck &) = delete;

    // Starts the check of `directory`; false, doing nothing, while one is running.
    bool start(const QString &directory);
    // Asks the running check to stop before its next file; finished() follows.
    void cancel();
    // From start() until finished() has been emitted.
    bool isRunning() const { return m_running; }

signals:
    // The file being tested and how many were done before it; looked up every 50 ms while
    // the check runs, told when it changed.
    void progress(int done, int total, const QString &path);
    // A file that cannot be played.
    void unplayable(const QString &path, filecheck::Verdict verdict, const QString &line);
    void finished(const UnplayableFileCheck::Summary &summary);

private:
    struct Run;
    void work(std::shared_ptr<Run> run, QString directory);
    void joinWorker();
    void reportProgress();

    AudioLibrary &m_audio;
    std::thread m_worker;
    std::shared_ptr<Run> m_run;
    bool m_running = false;
    QTimer m_poll;
    int m_lastDone = -1;
    QString m_lastPath;
};
