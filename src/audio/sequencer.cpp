/*
 * Decides which audio file plays next from three lists and hands its path to the player engine.
 * Menu handlers and scheduled starts set up a walk, meaning a source, an index and a mode, and
 * start its first file. Timer2Timer then carries the walk on, both on the second's tick and when
 * the engine reports the end of a track. Scheduled starts also record the day in m_walkDate, which
 * lets the tick end them with their window. Source, index, modes and play directory change through
 * setters that stay silent when nothing differs. With both mode flags off, as for a single file or
 * a loop, the tick starts nothing.
 */
#include "audio/sequencer.h"

#include <QCoreApplication>

#include "audio/fileexists.h"
#include "audio/playerengine.h"
#include "base/statusbarmodel.h"
#include "platform/clock.h"
#include "platform/dialogs.h"

#include <QFileInfo>
#include <algorithm>

namespace
{

constexpr int kStatusPlayMode = 1;

// These numbers are what PlaySource holds and sourceChanged reports. Its initial 0 names no list
// and takes the default branches of the switches below.
constexpr int kSourceMusicList = 1;
constexpr int kSourceDefaultDirectory = 2;
constexpr int kSourceTimedDirectory = 3;

bool isDirectory(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// The valid selected row of a list, or -1.
int validSelection(int selected, int count)
{
    // A stored selection can outlast the rows it was made for: row 7 of a list now 5 long gives
    // -1, as does any row of an empty list.
    return (selected >= 0 && selected < count) ? selected : -1;
}

} // namespace

Sequencer::Sequencer(PlayerEngine &engine, const Clock &clock, StatusBarModel &status,
                     QObject *parent)
    : QObject(parent), m_engine(engine), m_clock(clock), m_status(status)
{
    // Seeded once per run, from both the device entropy and the clock, so that random orders
    // differ between runs even where random_device is deterministic.
    std::random_device device;
    // The cast keeps only the low bits of the millisecond count, which are the ones that differ
    // between runs.
    const auto ms = static_cast<unsigned>(clock.now().toMSecsSinceEpoch());
    std::seed_seq seed{device(), device(), ms};
    m_generator.seed(seed);

    // Once a second, just after the clock's second, with the tick.
    runEachSecond(Timer2, m_clock, this, [this] { Timer2Timer(); });
    // The next file follows the end of a track at once; the tick remains for what waits.
    connect(&m_engine, &PlayerEngine::trackEnded, this, &Sequencer::Timer2Timer);
    // The user taking over by hand makes any walk a manual one, without an end.
    connect(&m_engine, &PlayerEngine::manualPlayChanged, this, [this](bool on) {
        if (on)
            m_walkDate = QDate();
    });
}

void Sequencer::endScheduledWalk()
{
    // A walk started by hand has no date, so it keeps its modes when this is called.
    if (!m_walkDate.isValid())
        return;
    // Cleared before setModes emits, so that a slot asking scheduledWalkOn() already gets false.
    // The file now playing is not stopped here; only the choice of further files ends.
    m_walkDate = QDate();
    setModes(false, false);
    // Needed besides the one in setModes, which emits nothing when both modes were already off.
    emit changed();
}

int Sequencer::random(int n)
{
    // The distribution below requires its lower bound not to exceed its upper one, so 0..n-1 must
    // not be built for n = 0.
    if (n <= 0)
        return 0;
    // A replaced source is held to the same range: for n = 5 an answer of 9 becomes 4 and -2
    // becomes 0.
    if (m_random)
        return std::clamp(m_random(n), 0, n - 1);
    return std::uniform_int_distribution<int>(0, n - 1)(m_generator);
}

void Sequencer::loadStartDirectories(const QString &musicPath, const QString &defaultMusicPath)
{
    const QString timed = isDirectory(musicPath) ? musicPath : QString();
    const QString fallback = isDirectory(defaultMusicPath) ? defaultMusicPath : QString();
    m_timed.setDirectory(timed);
    // When the directory does not exist, the hint is the label alone.
    m_timed.hint = QCoreApplication::translate("StartupSettings", "当前目录") + timed;
    m_default.setDirectory(fallback);
    m_default.hint = QCoreApplication::translate("StartupSettings", "默认目录") + fallback;
    setPlayDirectory(fallback);
    emit changed();
}

// An unknown source counts as empty, which makes selectIn reject every index for it.
int Sequencer::countOf(int source) const
{
    switch (source) {
    case kSourceMusicList:
        return m_music.count();
    case kSourceDefaultDirectory:
        return m_default.count();
    case kSourceTimedDirectory:
        return m_timed.count();
    default:
        return 0;
    }
}

QString Sequencer::pathOf(int source, int index) const
{
    switch (source) {
    case kSourceMusicList:
        return m_music.path(index);
    case kSourceDefaultDirectory:
        return m_default.path(index);
    case kSourceTimedDirectory:
        return m_timed.path(index);
    default:
        return QString();
    }
}

// Moves only the list's selected row. PlayIndex is untouched and no signal is sent, so callers
// emit changed() afterwards. An index outside the list leaves the old selection in place.
void Sequencer::selectIn(int source, int index)
{
    if (index < 0 || index >= countOf(source))
        return;
    switch (source) {
    case kSourceMusicList:
        m_music.selectedIndex = index;
        break;
    case kSourceDefaultDirectory:
        m_default.selectedIndex = index;
        break;
    case kSourceTimedDirectory:
        m_timed.selectedIndex = index;
        break;
    default:
        break;
    }
}

// Only the two directory lists are read again; the music list stays as it is.
void Sequencer::refreshSource(int source)
{
    if (source == kSourceDefaultDirectory)
        m_default.refresh();
    else if (source == kSourceTimedDirectory)
        m_timed.refresh();
}

// For 5 entries the kept draw is random(4), so a run begins with one of rows 0 to 3. For a single
// entry random(0) gives 0.
int Sequencer::randomStart(int count)
{
    random(count); // drawn and dropped: the first pick of a run comes from the second draw
    return random(count - 1);
}

void Sequencer::setMode(Mode mode)
{
    setModes(mode == Mode::Sequential, mode == Mode::Random);
}

// Both flags are stored before either signal goes out, so slots reading the accessors see the new
// pair.
void Sequencer::setModes(bool sequential, bool random)
{
    if (sequential == SequentialOn && random == RandomOn)
        return;
    SequentialOn = sequential;
    RandomOn = random;
    emit modesChanged(sequential, random);
    emit changed();
}

void Sequencer::setSource(int source, int index)
{
    if (source == PlaySource && index == PlayIndex)
        return;
    PlaySource = source;
    PlayIndex = index;
    emit sourceChanged(source, index);
    emit changed();
}

void Sequencer::setPlayDirectory(const QString &dir)
{
    if (dir == PlayDirectory)
        return;
    PlayDirectory = dir;
    emit directoryChanged(dir);
    emit changed();
}

// Replaces only what the timed list shows. PlaySource, PlayIndex and PlayDirectory keep their
// values.
void Sequencer::showTimedDirectory(const QString &dir)
{
    m_timed.setDirectory(dir);
    // The list shows the directory even when it holds nothing to play.
    emit changed();
}

void Sequencer::startTimer()
{
    startOnNextSecond(Timer2, m_clock);
}

void Sequencer::showModeText(const QString &text)
{
    m_status.setPanel(kStatusPlayMode, text);
}

bool Sequencer::checkFileExists(const QString &path)
{
    if (fileExists(path))
        return true;
    if (m_dialogs)
        m_dialogs->ShowMessageWarning(path + QCoreApplication::translate("audio", " 文件不存在!"));
    return false;
}

void Sequencer::startManual(const QString &path)
{
    // Cleared directly, so the end of a scheduled window cannot cut off a hand start, whether or
    // not the engine's manualPlayChanged signal follows.
    m_walkDate = QDate();
    m_engine.setManualPlayOn(true);
    m_engine.setmanualplay();
    m_engine.bassplay(path);
    emit changed();
}

int Sequencer::directoryIndex(const DirectoryList &list) const
{
    const int selected = validSelection(list.selectedIndex, list.count());
    return selected < 0 ? 0 : selected;
}

// Wraps at the end: with 5 entries, 2 gives 3 and 4 gives 0. An index beyond a list that has
// shrunk also gives 0.
int Sequencer::nextIndex(int count) const
{
    return PlayIndex >= count - 1 ? 0 : PlayIndex + 1;
}

// The selected row is not moved here; a caller that needs it moved does so first, as N44Click
// does.
void Sequencer::startSequential(int source, int index, const QString &modeText)
{
    setSource(source, index);
    setMode(Mode::Sequential);
    showModeText(modeText);
    startManual(pathOf(source, index));
}

void Sequencer::startRandom(int source, const QString &modeText)
{
    const int index = randomStart(countOf(source));
    // Only the source changes; the drawn row shows as the selection, not in PlayIndex. The tick
    // draws a new index for each later file, so the old value does not steer the order.
    setSource(source, PlayIndex);
    setMode(Mode::Random);
    showModeText(modeText);
    selectIn(source, index);
    startManual(pathOf(source, index));
}

void Sequencer::stepTo(int source, int index)
{
    setSource(source, index);
    // Stepping by hand leaves a sequential walk behind, even when the previous mode was random or
    // single.
    setMode(Mode::Sequential);
    selectIn(source, index);
    startManual(pathOf(source, index));
}

void Sequencer::N42Click()
{
    // Every menu handler asks this first, so a refusal leaves the source, the modes and the
    // playing file as they were.
    if (m_engine.refuseByHand())
        return;
    const int selected = validSelection(m_music.selectedIndex, m_music.count());
    if (selected < 0)
        return;
    const QString path = m_music.path(selected);
    // Checked before the mode changes, so that a missing file does not end the walk in progress.
    if (!checkFileExists(path))
        return;
    setMode(Mode::Single);
    showModeText(QCoreApplication::translate("audio", "单曲播放-列表框"));
    startManual(path);
}

void Sequencer::N43Click()
{
    if (m_engine.refuseByHand())
        return;
    if (m_music.count() == 0)
        return;
    // Without a selection the loop replays the file it looped last.
    const int selected = validSelection(m_music.selectedIndex, m_music.count());
    const QString path = selected >= 0 ? m_music.path(selected) : m_engine.loopFilePath();
    if (!checkFileExists(path))
        return;
    // Switches both walk flags off, which keeps the tick from moving on to another file while the
    // engine loops this one.
    setMode(Mode::Single);
    showModeText(QCoreApplication::translate("audio", "单曲循环-列表框"));
    m_engine.setManualPlayOn(true);
    m_engine.startManualLoop(path);
    emit changed();
}

void Sequencer::N44Click()
{
    if (m_engine.refuseByHand())
        return;
    if (m_music.count() == 0)
        return;
    const int selected = validSelection(m_music.selectedIndex, m_music.count());
    // Without a selected row the walk starts at the current PlayIndex, where the directory menus
    // start at row 0.
    const int index = selected >= 0 ? selected : PlayIndex;
    selectIn(kSourceMusicList, index);
    startSequential(kSourceMusicList, index,
                    QCoreApplication::translate("audio", "顺序播放-列表框"));
}

void Sequencer::N45Click()
{
    if (m_engine.refuseByHand())
        return;
    if (m_music.count() == 0)
        return;
    startRandom(kSourceMusicList, QCoreApplication::translate("audio", "随机播放-列表框"));
}

void Sequencer::N1Click()
{
    if (m_engine.refuseByHand())
        return;
    if (m_default.count() == 0)
        return;
    // Only the index moves and PlaySource stays. The tick uses neither while both modes are off.
    setPlayIndex(directoryIndex(m_default));
    setMode(Mode::Single);
    showModeText(QCoreApplication::translate("audio", "单曲播放-默认目录"));
    startManual(m_default.path(PlayIndex));
}

void Sequencer::N2Click()
{
    if (m_engine.refuseByHand())
        return;
    if (m_default.count() == 0)
        return;
    const int index = directoryIndex(m_default);
    const QString path = m_default.path(index);
    // Index and mode change only after this check, so a missing file leaves both as they were.
    if (!checkFileExists(path))
        return;
    setPlayIndex(index);
    setMode(Mode::Single);
    showModeText(QCoreApplication::translate("audio", "单曲循环-默认目录"));
    m_engine.setManualPlayOn(true);
    m_engine.startManualLoop(path);
    emit changed();
}

void Sequencer::MenuItem1Click()
{
    if (m_engine.refuseByHand())
        return;
    if (m_default.count() == 0)
        return;
    startSequential(kSourceDefaultDirectory, directoryIndex(m_default),
                    QCoreApplication::translate("audio", "顺序播放-默认目录"));
}

void Sequencer::MenuItem2Click()
{
    if (m_engine.refuseByHand())
        return;
    if (m_default.count() == 0)
        return;
    startRandom(kSourceDefaultDirectory, QCoreApplication::translate("audio", "随机播放-默认目录"));
}

void Sequencer::MenuItem3Click()
{
    if (m_engine.refuseByHand())
        return;
    if (m_default.count() == 0)
        return;
    // Going back stops at the first entry, 3 to 2 but 0 to 0, while going forward wraps around.
    stepTo(kSourceDefaultDirectory, std::max(PlayIndex - 1, 0));
}

void Sequencer::MenuItem4Click()
{
    if (m_engine.refuseByHand())
        return;
    if (m_default.count() == 0)
        return;
    stepTo(kSourceDefaultDirectory, nextIndex(m_default.count()));
}

void Sequencer::N56Click()
{
    if (m_engine.refuseByHand())
        return;
    if (m_timed.count() == 0)
        return;
    startSequential(kSourceTimedDirectory, directoryIndex(m_timed),
                    QCoreApplication::translate("audio", "顺序播放-指定目录"));
}

void Sequencer::N57Click()
{
    if (m_engine.refuseByHand())
        return;
    if (m_timed.count() == 0)
        return;
    startRandom(kSourceTimedDirectory, QCoreApplication::translate("audio", "随机播放-指定目录"));
}

void Sequencer::N58Click()
{
    if (m_engine.refuseByHand())
        return;
    if (m_timed.count() == 0)
        return;
    // Counts from PlayIndex and not from the selected row, so clicking another row does not change
    // where the step leads.
    stepTo(kSourceTimedDirectory, std::max(PlayIndex - 1, 0));
}

void Sequencer::N59Click()
{
    if (m_engine.refuseByHand())
        return;
    if (m_timed.count() == 0)
        return;
    stepTo(kSourceTimedDirectory, nextIndex(m_timed.count()));
}

// Called from the tick and from trackEnded alike, so it decides from the present state alone and
// must not rely on being called once a second.
void Sequencer::Timer2Timer()
{
    // A scheduled walk ends when its entry's window closes: at the end second itself (the
    // window is open only strictly before it), and for good, so that the same time of day
    // after midnight does not bring it back. A walk started by hand runs on.
    if (m_walkDate.isValid() &&
        (m_clock.now().date() != m_walkDate || m_clock.timeText() >= m_engine.listEndTime())) {
        endScheduledWalk();
        return;
    }
    // Strict, unlike the window check above: for an end of 12:00:00 this is still false at that
    // second and true one second later.
    const bool pastEnd = m_clock.timeText() > m_engine.listEndTime();
    const bool atEnd = m_engine.atTrackEnd();
    // A directory is read again at the moment its next path is needed, so that files added,
    // removed or renamed during a walk change it at once.
    if ((SequentialOn || RandomOn) && !pastEnd && atEnd)
        refreshSource(PlaySource);
    // Counted after the refresh, so that the bounds fit the list the paths are now read from.
    const int count = countOf(PlaySource);

    if (SequentialOn) {
        if (pastEnd)
            return;
        // With 3 entries, 0 goes to 1 and 1 to 2, while 2 takes the other branch and starts over
        // at 0. So does an index left beyond the end when files were removed.
        if (PlayIndex < count - 1) {
            if (atEnd) {
                const QString path = pathOf(PlaySource, PlayIndex + 1);
                setPlayIndex(PlayIndex + 1);
                // A missing file is passed over: the bar still stands at its end, so the next
                // tick tries the entry after it.
                if (fileExists(path)) {
                    selectIn(PlaySource, PlayIndex);
                    m_engine.bassplay(path);
                }
                emit changed();
            }
        } else {
            if (!atEnd)
                return;
            selectIn(PlaySource, 0);
            const QString path = pathOf(PlaySource, 0);
            setPlayIndex(0);
            // If the first file is missing, PlayIndex stands at 0 and the next tick goes on to
            // entry 1, or tries entry 0 again in a list of one.
            if (fileExists(path))
                m_engine.bassplay(path);
            emit changed();
        }
    }

    if (RandomOn) {
        // Asks the engine again instead of using atEnd: setModes accepts both flags on, and then
        // the branch above may just have started a file that must not be replaced at once.
        if (pastEnd || !m_engine.atTrackEnd())
            return;
        // Drawn from the whole list, including the row just played, so a file can come twice in a
        // row. An empty list gives 0.
        setPlayIndex(random(count));
        const QString path = pathOf(PlaySource, PlayIndex);
        selectIn(PlaySource, PlayIndex);
        if (fileExists(path))
            m_engine.bassplay(path);
        emit changed();
    }
}

void Sequencer::startScheduledDirectory(const QString &dir, bool random, const QString &hint,
                                        const QString &endTime)
{
    m_timed.setDirectory(dir);
    setPlayDirectory(dir);
    m_timed.hint = hint;
    emit changed(); // the list shows the directory even when it is empty
    // An empty directory leaves source, modes and walk date alone, although the list, its hint and
    // PlayDirectory have already changed.
    if (m_timed.count() == 0)
        return;
    setSource(kSourceTimedDirectory, PlayIndex);
    setModes(!random, random);
    // Set directly rather than through startManual, which would clear it. The window has to close
    // on this same day, since the tick ends the walk as soon as the date differs.
    m_walkDate = m_clock.now().date();
    if (random) {
        // The pick is stored neither in PlayIndex nor as the selection; the tick sets both when it
        // draws the next file.
        const int i = scheduledRandomStart(m_timed.count());
        m_engine.bassplay(dir + QLatin1Char('/') + m_timed.name(i));
        m_engine.setListEndTime(endTime);
        emit changed();
        return;
    }
    m_engine.bassplay(PlayDirectory + QLatin1Char('/') + m_timed.name(0));
    m_engine.showScheduledWalk();
    setPlayIndex(0);
    m_engine.setListEndTime(endTime);
    emit changed();
}

void Sequencer::startScheduledMusicList(bool random, const QString &endTime)
{
    if (m_music.count() == 0)
        return;
    setSource(kSourceMusicList, PlayIndex);
    setModes(!random, random);
    m_walkDate = m_clock.now().date();
    if (random) {
        const int i = scheduledRandomStart(m_music.count());
        // Here the pick becomes the selected row at once, which the directory start above leaves
        // to the tick.
        m_music.selectedIndex = i;
        m_engine.bassplay(m_music.path(i));
        m_engine.setListEndTime(endTime); // PlayIndex stays where it was
        emit changed();
        return;
    }
    m_music.selectedIndex = 0;
    m_engine.bassplay(m_music.path(0));
    setPlayIndex(0);
    m_engine.setListEndTime(endTime);
    emit changed();
}

// Takes one number from the generator where randomStart takes two. For 5 entries random(4) gives 0
// to 3; the tick's later picks cover all 5.
int Sequencer::scheduledRandomStart(int count)
{
    return count <= 1 ? 0 : random(count - 1);
}
