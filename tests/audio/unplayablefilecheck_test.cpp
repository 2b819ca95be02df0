// The unplayable-file check: the verdicts on real files of every awkward kind (over the
// scripted library, which decides only what "decodable" means), the worker's runs with their
// cancel, and the test open of the real library.
#include "audio/sdlaudiolibrary.h"
#include "audio/unplayablefilecheck.h"
#include "audiofixtures.h"
#include "common/testsupport.h"
#include "testing/fakeaudiolibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using filecheck::Verdict;

namespace
{

// An upper bound in milliseconds, not a delay: a wait ends as soon as its condition holds, so a
// large value costs time only when a test fails.
constexpr int kGenerousMs = 60000;

// The length is given because the bytes hold zeros: read as a plain C string, the array would end
// after its first four bytes.
const QByteArray kMp3Head("ID3\x03\x00\x00\x00\x00\x00\x10", 10);

// Waits, running the event loop, until `condition` holds; false after a generous bound.
bool waitFor(const std::function<bool()> &condition)
{
    return audiofixtures::waitUntil(
        [&] {
            // Nothing else runs this thread's event loop during a wait, so timers and queued slots
            // get their turn here. Without it the tick count of the timer test would stay at 0.
            QCoreApplication::processEvents();
            return condition();
        },
        kGenerousMs);
}

// Each test gets its own directory of real files and its own scripted library. What a file is
// comes from the disk; whether it decodes comes from what the test told the library.
class FileCheckTest : public ::testing::Test
{
protected:
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(testsupport::writeFile(path, bytes)) << name.toStdString();
        return path;
    }
    // Makes a file that counts as playable: the audio head on disk and an entry in the scripted
    // library. The same head serves .wav names too.
    QString good(const QString &name)
    {
        const QString path = file(name, kMp3Head + QByteArray(64, 'a'));
        audio.addFile(path, 3.0);
        return path;
    }
    // Takes the candidate from a real listing instead of building one, so a test checks the paths
    // and flags the listing produces. A name that is not listed fails the test and gives an empty
    // candidate.
    filecheck::Candidate candidate(const QString &name) const
    {
        for (const filecheck::Candidate &c : filecheck::listCandidates(dir.path()))
            if (c.name() == name)
                return c;
        ADD_FAILURE() << "not listed: " << name.toStdString();
        return {};
    }

    // Runs a whole check of the directory; the lines reported, in order.
    UnplayableFileCheck::Summary runCheck(UnplayableFileCheck &check, QStringList *lines = nullptr)
    {
        // The spy is attached before the start, so that even a run that ends at once is counted.
        QSignalSpy done(&check, &UnplayableFileCheck::finished);
        // With the check as context object, the slot runs in the check's thread, so lines reported
        // by the worker are appended on the test's thread. The connection outlives this call:
        // `lines` must stay alive for later runs of the same check.
        QObject::connect(&check, &UnplayableFileCheck::unplayable, &check,
                         [lines](const QString &, Verdict, const QString &line) {
                             if (lines)
                                 *lines << line;
                         });
        EXPECT_TRUE(check.start(dir.path()));
        EXPECT_TRUE(waitFor([&] { return done.count() == 1; }));
        // After a timed-out wait there is no signal to read, and a default summary is returned;
        // the wait above has already failed the test.
        return done.isEmpty() ? UnplayableFileCheck::Summary{}
                              : done.first().first().value<UnplayableFileCheck::Summary>();
    }

    QTemporaryDir dir;
    FakeAudioLibrary audio;
};

TEST_F(FileCheckTest, EachAwkwardFileGetsItsVerdict)
{
    good("good.mp3");
    good("QUIET.WAV");
    good(QStringLiteral("it's \"quoted\" 歌.mp3"));
    good("line\nbreak.mp3");
    file("truncated.mp3", kMp3Head); // looks like audio, cannot be decoded
    audio.addUndecodable(dir.filePath("truncated.mp3"));
    file("notes.mp3", "Shopping list: milk, bread\n");
    file("empty.wav", QByteArray());
    // A relative link target is resolved from the link's own directory, so this link points to
    // itself.
    ASSERT_EQ(::symlink("loop.mp3", QFile::encodeName(dir.filePath("loop.mp3")).constData()), 0);
    ASSERT_EQ(::symlink("nowhere.wav", QFile::encodeName(dir.filePath("dangling.wav")).constData()),
              0);
    // Opening a pipe for reading normally blocks until a writer appears, so this case would hang a
    // check that opened the file before looking at its type.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.mp3")).constData(), 0644), 0);
    // The bytes ff and fe cannot occur in UTF-8, so the name does not survive a conversion to
    // QString and back.
    const QByteArray badName = QFile::encodeName(dir.path()) + "/bad\xff\xfe.mp3";
    {
        // Written through the raw name: a QString path cannot spell it.
        const int fd = ::open(badName.constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "x", 1), 1);
        ::close(fd);
    }

    const QList<std::pair<QString, Verdict>> cases = {
        {"good.mp3", Verdict::Playable},
        {"QUIET.WAV", Verdict::Playable},
        {QStringLiteral("it's \"quoted\" 歌.mp3"), Verdict::Playable},
        {"line\nbreak.mp3", Verdict::Playable},
        {"truncated.mp3", Verdict::CannotDecode},
        {"notes.mp3", Verdict::NotAudio},
        {"empty.wav", Verdict::Empty},
        {"loop.mp3", Verdict::LinkLoop},
        {"dangling.wav", Verdict::BrokenLink},
        {"pipe.mp3", Verdict::NotAFile},
    };
    for (const auto &[name, verdict] : cases)
        EXPECT_EQ(filecheck::checkFile(audio, candidate(name)), verdict) << name.toStdString();

    bool sawBadName = false;
    // This entry is found by its raw bytes, as the decoded name cannot be relied on to match.
    for (const filecheck::Candidate &c : filecheck::listCandidates(dir.path()))
        if (c.rawPath == badName) {
            sawBadName = true;
            EXPECT_FALSE(c.nameValid);
            EXPECT_EQ(filecheck::checkFile(audio, c), Verdict::BadName);
        }
    // Guards the loop above, which would pass without checking anything if the listing left the
    // file out.
    EXPECT_TRUE(sawBadName);
    // Removed through its raw name too: the temporary directory's own clean-up cannot spell it.
    ::unlink(badName.constData());
}

TEST_F(FileCheckTest, ListsAudioNamesOnlySortedWithoutRegardToCase)
{
    good("b.MP3");
    good("A.wav");
    good("c.mp3");
    file("cover.jpg", "jpeg");
    file("mp3", "no extension");
    file(".mp3", "only an extension");
    // A directory is left out even with an audio name, whereas the pipe and the links of the
    // verdict test are listed and judged.
    ASSERT_TRUE(QDir(dir.path()).mkdir("album.mp3"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    good("sub/deeper.mp3");
    QStringList names;
    for (const filecheck::Candidate &c : filecheck::listCandidates(dir.path()))
        names << c.name();
    EXPECT_EQ(names, QStringList({"A.wav", "b.MP3", "c.mp3"}));
    // A missing directory and an empty path both give an empty list.
    EXPECT_TRUE(filecheck::listCandidates(dir.filePath("missing")).isEmpty());
    EXPECT_TRUE(filecheck::listCandidates(QString()).isEmpty());
}

TEST_F(FileCheckTest, UnreadableFileIsReportedForItsPermissions)
{
    const QString path = good("locked.mp3");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
    // Listed before the fork, so the child needs no listing of its own; a file without any
    // permission bits must still be listed.
    const filecheck::Candidate locked = candidate("locked.mp3");
    if (::geteuid() != 0) {
        EXPECT_EQ(filecheck::checkFile(audio, locked), Verdict::NoPermission);
        return;
    }
    // Root reads everything: the check is made by a child that gives up root first.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    // The child works on its own copy of the library and the candidate, and hands the verdict back
    // as its exit status.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user id is no longer root, the process may not change its
        // group. Status 100 marks a failure here and must differ from the verdicts' values.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(100);
        ::_exit(int(filecheck::checkFile(audio, locked)));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), int(Verdict::NoPermission));
}

TEST_F(FileCheckTest, ReportLinesGiveThePathAndTheReason)
{
    EXPECT_EQ(filecheck::reportLine("/m/a.mp3", Verdict::NotAudio), "/m/a.mp3  （不是音频文件）");
    // The newline and the tab each become a question mark, which keeps a report on one line
    // whatever the file name holds.
    EXPECT_EQ(filecheck::reportLine("/m/a\nb\t.mp3", Verdict::Empty), "/m/a?b?.mp3  （空文件）");
    for (Verdict v : {Verdict::CannotDecode, Verdict::NotAudio, Verdict::Empty,
                      Verdict::NoPermission, Verdict::Unreadable, Verdict::NotAFile,
                      Verdict::BrokenLink, Verdict::LinkLoop, Verdict::BadName, Verdict::Vanished})
        EXPECT_FALSE(filecheck::reasonText(v).isEmpty()) << int(v);
}

TEST_F(FileCheckTest, RunReportsTheUnplayableFilesInListOrderOnAWorker)
{
    good("1 good.mp3");
    file("2 text.mp3", "hello");
    good("3 good.wav");
    file("4 empty.mp3", QByteArray());
    const QString gone = good("5 vanishes.mp3");
    good("6 good.mp3");
    // The fifth file goes while the third is being tested.
    audio.setTestHook([&](const QString &path) {
        // The hook runs while the third file is tested, when the fifth is already listed but not
        // yet reached.
        if (path.endsWith("3 good.wav"))
            QFile::remove(gone);
    });
    UnplayableFileCheck check(audio);
    QStringList lines;
    const UnplayableFileCheck::Summary s = runCheck(check, &lines);
    EXPECT_FALSE(s.cancelled);
    EXPECT_EQ(s.total, 6);
    // The vanished file counts as checked and as skipped, but not as reported: of six files, 2 and
    // 4 are reported, 5 is skipped and three are playable.
    EXPECT_EQ(s.checked, 6);
    EXPECT_EQ(s.reported, 2);
    EXPECT_EQ(s.skipped, 1);
    EXPECT_EQ(lines, QStringList({dir.filePath("2 text.mp3") + "  （不是音频文件）",
                                  dir.filePath("4 empty.mp3") + "  （空文件）"}));
    EXPECT_FALSE(check.isRunning());
    for (std::thread::id id : audio.testThreads())
        EXPECT_NE(id, std::this_thread::get_id());
    // The check opens no stream of the library's own.
    EXPECT_EQ(audio.openStreams(), 0);
    EXPECT_TRUE(audio.log().isEmpty());
}

TEST_F(FileCheckTest, CancelStopsBeforeTheNextFile)
{
    for (int i = 0; i < 10; ++i)
        file(QStringLiteral("%1.mp3").arg(i), "not audio");
    UnplayableFileCheck check(audio);
    audio.setTestHook([&](const QString &path) {
        // The cancel comes during the third file, 2.mp3. That file is still finished and reported,
        // which gives 3 checked of 10 and three lines.
        if (path.endsWith("/2.mp3"))
            check.cancel(); // any thread may ask
    });
    QStringList lines;
    const UnplayableFileCheck::Summary s = runCheck(check, &lines);
    EXPECT_TRUE(s.cancelled);
    EXPECT_EQ(s.total, 10);
    EXPECT_EQ(s.checked, 3);
    EXPECT_EQ(lines.size(), 3);
    EXPECT_EQ(audio.tested().size(), 3);

    // A new run starts afresh; while it runs, no second one starts.
    audio.setTestHook({});
    // The hook is cleared first, or the new run would cancel itself at 2.mp3 again.
    QSignalSpy done(&check, &UnplayableFileCheck::finished);
    ASSERT_TRUE(check.start(dir.path()));
    EXPECT_FALSE(check.start(dir.path()));
    ASSERT_TRUE(waitFor([&] { return done.count() == 1; }));
    const auto again = done.first().first().value<UnplayableFileCheck::Summary>();
    EXPECT_FALSE(again.cancelled);
    EXPECT_EQ(again.checked, 10);
}

// The UI thread's timers run on while the worker is held on one file of 5,000: the
// scheduler's 100 ms tick is such a timer.
TEST_F(FileCheckTest, TimersOfTheUiThreadRunWhileAFileHoldsTheCheck)
{
    constexpr int kFiles = 5000;
    // Padding to five digits makes name order equal number order, so 02500.mp3 has exactly 2500
    // files before it.
    for (int i = 0; i < kFiles; ++i)
        good(QStringLiteral("%1.mp3").arg(i, 5, 10, QLatin1Char('0')));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Atomic because the worker sets it while the test's thread polls it.
    std::atomic<bool> held{false};
    audio.setTestHook([&](const QString &path) {
        if (path.endsWith("/02500.mp3")) {
            held = true;
            released.wait();
        }
    });
    QTimer tick;
    tick.setInterval(100);
    int ticks = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start();

    // Declared after the promise, the future and the flag that the hook refers to, so it is
    // destroyed before them.
    UnplayableFileCheck check(audio);
    QSignalSpy done(&check, &UnplayableFileCheck::finished);
    QSignalSpy progress(&check, &UnplayableFileCheck::progress);
    ASSERT_TRUE(check.start(dir.path()));
    ASSERT_TRUE(waitFor([&] { return held.load(); }));
    // Ticks are counted from here, as those during the first 2500 files prove nothing about a held
    // worker. Three more take about 300 ms.
    const int ticksWhenHeld = ticks;
    EXPECT_TRUE(waitFor([&] { return ticks >= ticksWhenHeld + 3; }));
    EXPECT_TRUE(check.isRunning());
    EXPECT_TRUE(done.isEmpty());
    // The file that holds the check is the one shown, with the files done before it.
    EXPECT_TRUE(waitFor([&] {
        return !progress.isEmpty() && progress.last().at(2).toString() == dir.filePath("02500.mp3");
    }));
    // Progress carries the files done, the total and the current path; the file being held is not
    // yet among those done.
    EXPECT_EQ(progress.last().at(0).toInt(), 2500);
    EXPECT_EQ(progress.last().at(1).toInt(), kFiles);
    // Lets the worker go on; until this call it stays blocked in the hook.
    release.set_value();
    ASSERT_TRUE(waitFor([&] { return done.count() == 1; }));
    const auto s = done.first().first().value<UnplayableFileCheck::Summary>();
    EXPECT_EQ(s.checked, kFiles);
    EXPECT_EQ(s.reported, 0);
}

// The real library: decoded as an open would, without a device and without the player's
// stream, which plays on.
TEST(SdlStreamTestFile, AcceptsWhatOpensAndLeavesThePlayingStreamAlone)
{
    QTemporaryDir dir;
    const QString wav = audiofixtures::makeTone(dir, "tone.wav", 44100, 2, 1.0, 440.0);
    const QString mp3 = audiofixtures::makeTone(dir, "tone.mp3", 44100, 2, 1.0, 440.0);
    ASSERT_FALSE(wav.isEmpty());
    ASSERT_FALSE(mp3.isEmpty());
    QFile whole(mp3);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray mp3Bytes = whole.readAll();
    const QString truncated = dir.filePath("truncated.mp3");
    ASSERT_TRUE(testsupport::writeFile(truncated, mp3Bytes.left(40)));
    const QString text = dir.filePath("text.wav");
    ASSERT_TRUE(testsupport::writeFile(text, "RIFF but not really a wave file at all"));

    SdlAudioLibrary lib;
    EXPECT_TRUE(lib.StreamTestFile(wav)); // before Init: no device needed
    ASSERT_TRUE(lib.Init());
    const StreamHandle playing = lib.StreamCreateFile(wav);
    ASSERT_GE(playing, 45u);
    ASSERT_TRUE(lib.ChannelPlay(playing));

    // The worker writes the results and the test reads them after the join, so they need no lock.
    bool fromWorker[4] = {};
    std::thread worker([&] {
        fromWorker[0] = lib.StreamTestFile(wav);
        fromWorker[1] = lib.StreamTestFile(mp3);
        fromWorker[2] = lib.StreamTestFile(truncated);
        fromWorker[3] = lib.StreamTestFile(text);
    });
    worker.join();
    EXPECT_TRUE(fromWorker[0]);
    EXPECT_TRUE(fromWorker[1]);
    EXPECT_FALSE(fromWorker[2]);
    EXPECT_FALSE(fromWorker[3]);
    // The tone lasts one second, so the stream must still be active after the four test opens.
    EXPECT_EQ(lib.ChannelIsActive(playing), 1);
    // The next handle follows the player's: the tests used none.
    const StreamHandle next = lib.StreamCreateFile(wav);
    // Handles count up by one with each opened stream, so a test open that used one would leave a
    // gap here.
    EXPECT_EQ(next, playing + 1);
    lib.Free();

    // Built by hand from the path, its raw form and the valid-name flag. The library has been
    // freed by now, and the check must still reach a verdict.
    const filecheck::Candidate c{truncated, QFile::encodeName(truncated), true};
    EXPECT_EQ(filecheck::checkFile(lib, c), Verdict::CannotDecode);
}

} // namespace
