/*
 * Imitates an audio library in memory: registered files become streams whose position moves only
 * when advance is called. An open looks its path up in m_files and copies length and byte rate
 * into a Stream in m_streams, which later calls find by handle. advance begins the starts that are
 * due, moves the playing streams, queues sound events for takeSoundEvent and then reports the
 * streams that ended. m_filesMutex guards the registered files and what StreamTestFile records;
 * streams, outputs, log and events have no lock and need to be used from one thread.
 */
#include "testing/fakeaudiolibrary.h"

#include <algorithm>
#include <chrono>
#include <cmath>

// Registering a path again replaces its script, but streams already open keep the values copied at
// their opening. A byte rate of 0 or less becomes 1, because positions are turned into seconds by
// dividing by it.
void FakeAudioLibrary::addFile(const QString &path, double seconds, int bytesPerSecond)
{
    const std::lock_guard<std::mutex> lock(m_filesMutex);
    m_files.insert(path, FileScript{true, seconds, bytesPerSecond > 0 ? bytesPerSecond : 1});
}

void FakeAudioLibrary::addUndecodable(const QString &path)
{
    const std::lock_guard<std::mutex> lock(m_filesMutex);
    m_files.insert(path, FileScript{false, 0, kDefaultByteRate});
}

void FakeAudioLibrary::addSilentFile(const QString &path, double seconds)
{
    FileScript script{true, seconds, kDefaultByteRate};
    script.silent = true;
    m_files.insert(path, script);
}

int64_t FakeAudioLibrary::steadyNow() const
{
    if (m_steady)
        return m_steady();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Joins the same queue as the events of the streams, so they are taken in the order in which they
// arose.
void FakeAudioLibrary::reportSpeechSound(int level)
{
    m_events.push_back(
        {SoundEvent::Kind::FirstSound, SoundEventRing::kSpeechSource, 0, steadyNow(), level});
}

// Hands out the oldest event first; `out` is left alone when none waits.
bool FakeAudioLibrary::takeSoundEvent(SoundEvent &out)
{
    if (m_events.empty())
        return false;
    out = m_events.front();
    m_events.pop_front();
    return true;
}

// `seconds` moves the streams but not the steady clock. A test that sets its own clock has to move
// that too before a start from ChannelPlayAt comes due, and a stream just begun moves on by the
// full step.
void FakeAudioLibrary::advance(double seconds)
{
    QList<StreamHandle> ended;
    const int64_t now = steadyNow();
    // Starts that have come: a cutting one stops the others first.
    for (auto it = m_streams.begin(); it != m_streams.end(); ++it) {
        Stream &s = it.value();
        if (!s.playing || s.startNs == 0 || s.startNs > now)
            continue;
        s.startNs = 0;
        if (!s.cutOthers)
            continue;
        // Only streams already sounding on the same output are cut, and cutBy notes by whom, so
        // that StreamFree can let them go on. Starts due in the same step are taken in handle
        // order: if 45 and 46 both cut, 45 begins while 46 is still pending, then 46 begins and
        // stops 45.
        for (auto other = m_streams.begin(); other != m_streams.end(); ++other)
            if (other != it && other->playing && other->startNs == 0 && other->output == s.output) {
                other->playing = false;
                other->cutBy = it.key();
            }
    }
    for (auto it = m_streams.begin(); it != m_streams.end(); ++it) {
        Stream &s = it.value();
        if (!s.playing || s.startNs != 0)
            continue;
        // The level follows the volume: 0.5 gives 8192, a silent file 0. While it is not above the
        // silence level, `sounded` stays false, so the first sound can still come after the volume
        // is raised. Nothing resets the flag, so a stream that is played again reports no second
        // one.
        const int level = s.silent ? 0 : int(std::lround(16384 * s.volume));
        if (level > SoundEventRing::kSilenceLevel && !s.sounded) {
            s.sounded = true;
            m_events.push_back({SoundEvent::Kind::FirstSound, it.key(), 0, steadyNow(), level});
        }
        m_events.push_back({SoundEvent::Kind::Peak, it.key(), 0, steadyNow(), level});
        // Half a second at the default rate of 176400 bytes a second is 88200 bytes. The position
        // is capped at the length, so too long a step still ends exactly there.
        const auto step = static_cast<int64_t>(std::llround(seconds * s.bytesPerSecond));
        s.position = std::min(s.length, s.position + step);
        if (s.position >= s.length) {
            s.playing = false;
            ended << it.key();
        }
    }
    // The handler may open, free and play streams: the map is not walked any more.
    for (StreamHandle h : ended)
        if (m_endHandler)
            m_endHandler(h);
}

// Read back from the log, so clearLog() empties this as well. The space in the prefix keeps
// "playat" lines out.
QStringList FakeAudioLibrary::played() const
{
    QStringList out;
    for (const QString &line : m_log)
        if (line.startsWith(QLatin1String("play ")) && !line.endsWith(QLatin1String(" failed")))
            out << line.mid(5);
    return out;
}

bool FakeAudioLibrary::isPlaying(StreamHandle h) const
{
    const Stream *s = find(h);
    return s && s->playing;
}

double FakeAudioLibrary::positionSeconds(StreamHandle h) const
{
    const Stream *s = find(h);
    return s ? double(s->position) / s->bytesPerSecond : -1.0;
}

float FakeAudioLibrary::volume(StreamHandle h) const
{
    const Stream *s = find(h);
    return s ? s->volume : -1.0f;
}

int64_t FakeAudioLibrary::pendingStartNs(StreamHandle h) const
{
    const Stream *s = find(h);
    return s ? s->startNs : 0;
}

QString FakeAudioLibrary::pathOf(StreamHandle h) const
{
    const Stream *s = find(h);
    return s ? s->path : QString();
}

// The latest call decides: a success after a scripted failure lets files open again, and it also
// undoes Free(), though the streams dropped there do not return.
bool FakeAudioLibrary::Init()
{
    m_log << QStringLiteral("init");
    m_initFailed = !m_initResult;
    if (m_initResult)
        m_freed = false;
    return m_initResult;
}

// Copies the script out while the lock is held, so the caller keeps no reference into a table that
// another thread may change. An unregistered path and an undecodable one give the same answer,
// with `script` untouched.
bool FakeAudioLibrary::decodable(const QString &path, FileScript *script) const
{
    const std::lock_guard<std::mutex> lock(m_filesMutex);
    const auto it = m_files.constFind(path);
    if (it == m_files.constEnd() || !it->decodable)
        return false;
    *script = *it;
    return true;
}

StreamHandle FakeAudioLibrary::StreamCreateFile(const QString &path)
{
    return StreamCreateFileOn(path, kDefaultOutput);
}

// An empty sink name gives 0 and no log line. Ids count up and are not used again, and adding the
// same sink twice makes two outputs.
OutputId FakeAudioLibrary::addOutput(const QString &sinkName, const QString &deviceName)
{
    (void)deviceName;
    if (sinkName.isEmpty())
        return 0;
    const OutputId id = m_nextOutput++;
    m_outputs.insert(id, sinkName);
    m_log << QStringLiteral("add output %1").arg(sinkName);
    return id;
}

void FakeAudioLibrary::removeOutput(OutputId id)
{
    if (!m_outputs.contains(id))
        return;
    m_log << QStringLiteral("remove output %1").arg(m_outputs.value(id));
    // StreamFree removes entries from m_streams, so the loop runs over a copy of the handles.
    const QList<StreamHandle> handles = m_streams.keys();
    for (StreamHandle h : handles)
        if (m_streams.value(h).output == id)
            StreamFree(h);
    m_outputs.remove(id);
}

bool FakeAudioLibrary::outputAvailableOn(OutputId output)
{
    if (output == kDefaultOutput)
        return m_outputAvailable;
    return m_outputs.contains(output) && !m_missingSinks.contains(m_outputs.value(output));
}

// Works by sink name, so it touches every output added with that name. Only opening is affected:
// streams already open there play on.
void FakeAudioLibrary::setSinkPresent(const QString &sinkName, bool present)
{
    if (present)
        m_missingSinks.remove(sinkName);
    else
        m_missingSinks.insert(sinkName);
}

QString FakeAudioLibrary::outputOf(StreamHandle h) const
{
    const Stream *s = find(h);
    return s ? m_outputs.value(s->output) : QString();
}

// A failed open returns 0 and uses up no handle, so the first success still gets 45. The length is
// rounded down to whole bytes: 1.5 seconds at 3 bytes a second make 4.
StreamHandle FakeAudioLibrary::StreamCreateFileOn(const QString &path, OutputId output)
{
    FileScript file;
    const QString where =
        output == kDefaultOutput ? QString() : QStringLiteral(" on ") + m_outputs.value(output);
    if (m_initFailed || m_freed || !outputAvailableOn(output) || !decodable(path, &file)) {
        m_log << QStringLiteral("open %1%2 failed").arg(path, where);
        return 0;
    }
    Stream s;
    s.path = path;
    s.bytesPerSecond = file.bytesPerSecond;
    s.length = static_cast<int64_t>(std::floor(file.seconds * file.bytesPerSecond));
    s.silent = file.silent;
    s.output = output;
    const StreamHandle h = m_nextHandle++;
    m_streams.insert(h, s);
    m_log << QStringLiteral("open %1%2").arg(path, where);
    return h;
}

// Looks only at the registered file; the state of Init, Free and the outputs plays no part. The
// answer is read after the hook has run, so a hook can still change it by registering the path.
bool FakeAudioLibrary::StreamTestFile(const QString &path)
{
    std::function<void(const QString &)> hook;
    {
        const std::lock_guard<std::mutex> lock(m_filesMutex);
        m_tested << path;
        m_testThreads.push_back(std::this_thread::get_id());
        // The hook is copied here and run after the lock is released. The mutex is not recursive,
        // so a hook that calls addFile() or tested() under the lock would block itself, and one
        // that waits would hold up other threads.
        hook = m_testHook;
    }
    if (hook)
        hook(path);
    FileScript file;
    return decodable(path, &file);
}

void FakeAudioLibrary::setTestHook(std::function<void(const QString &)> hook)
{
    const std::lock_guard<std::mutex> lock(m_filesMutex);
    m_testHook = std::move(hook);
}

QStringList FakeAudioLibrary::tested() const
{
    const std::lock_guard<std::mutex> lock(m_filesMutex);
    return m_tested;
}

std::vector<std::thread::id> FakeAudioLibrary::testThreads() const
{
    const std::lock_guard<std::mutex> lock(m_filesMutex);
    return m_testThreads;
}

// The lookup for library calls: a bad handle leaves a line such as "play #0 failed". The pointer
// leads into m_streams and is good only until that stream is removed. The const overload logs
// nothing, which keeps inspection and ChannelIsActive out of the log.
FakeAudioLibrary::Stream *FakeAudioLibrary::find(StreamHandle h, const char *call)
{
    const auto it = m_streams.find(h);
    if (it == m_streams.end()) {
        m_log << QStringLiteral("%1 #%2 failed").arg(QLatin1String(call)).arg(h);
        return nullptr;
    }
    return &*it;
}

const FakeAudioLibrary::Stream *FakeAudioLibrary::find(StreamHandle h) const
{
    const auto it = m_streams.constFind(h);
    return it == m_streams.constEnd() ? nullptr : &*it;
}

int64_t FakeAudioLibrary::ChannelGetLength(StreamHandle h)
{
    const Stream *s = find(h, "length");
    return s ? s->length : -1;
}

double FakeAudioLibrary::ChannelBytes2Seconds(StreamHandle h, int64_t bytes)
{
    const Stream *s = find(h, "bytes2seconds");
    if (!s || bytes < 0)
        return -1.0;
    return double(bytes) / s->bytesPerSecond;
}

int64_t FakeAudioLibrary::ChannelSeconds2Bytes(StreamHandle h, double seconds)
{
    const Stream *s = find(h, "seconds2bytes");
    if (!s || seconds < 0)
        return -1;
    // Rounds down, whereas advance rounds to the nearest byte: 0.17 seconds at 10 bytes a second
    // are 1 byte here and 2 there.
    return static_cast<int64_t>(std::floor(seconds * s->bytesPerSecond));
}

int64_t FakeAudioLibrary::ChannelGetPosition(StreamHandle h)
{
    const Stream *s = find(h, "position");
    return s ? s->position : -1;
}

// The end itself is a valid position, from which the next play begins again at 0. A position out
// of range is refused without a log line.
bool FakeAudioLibrary::ChannelSetPosition(StreamHandle h, int64_t bytes)
{
    Stream *s = find(h, "setpos");
    if (!s || bytes < 0 || bytes > s->length)
        return false;
    s->position = bytes;
    m_log << QStringLiteral("setpos %1 %2").arg(s->path).arg(bytes);
    return true;
}

bool FakeAudioLibrary::ChannelSetVolume(StreamHandle h, float volume)
{
    Stream *s = find(h, "volume");
    if (!s || volume < 0.0f || volume > 1.0f)
        return false;
    s->volume = volume;
    m_log << QStringLiteral("volume %1 %2").arg(s->path).arg(double(volume), 0, 'f', 2);
    return true;
}

bool FakeAudioLibrary::ChannelPlay(StreamHandle h)
{
    Stream *s = find(h, "play");
    if (!s)
        return false;
    // A stream that has played out starts again from its beginning.
    if (s->position >= s->length)
        s->position = 0;
    s->playing = true;
    // Breaks the tie to the stream that cut this one, so freeing that stream later has no effect
    // here.
    s->cutBy = 0;
    m_log << QStringLiteral("play %1").arg(s->path);
    return true;
}

// Only notes the start; the cutting of others happens in advance once the time has come. 0 stands
// for no pending start and so is refused, while a time already past is accepted and begins at the
// next advance.
bool FakeAudioLibrary::ChannelPlayAt(StreamHandle h, int64_t startNs, bool cutOthers)
{
    Stream *s = find(h, "playat");
    if (!s || startNs <= 0)
        return false;
    if (s->position >= s->length)
        s->position = 0;
    s->playing = true;
    s->startNs = startNs;
    s->cutOthers = cutOthers;
    s->cutBy = 0;
    m_log << QStringLiteral("playat %1").arg(s->path);
    return true;
}

void FakeAudioLibrary::wakeForLaunch(int64_t startNs)
{
    (void)startNs;
    m_log << QStringLiteral("wake");
}

bool FakeAudioLibrary::ChannelStop(StreamHandle h)
{
    Stream *s = find(h, "stop");
    if (!s)
        return false;
    s->playing = false;
    // With the old start left in place, a later ChannelPlay would still wait for that time.
    // Clearing cutBy keeps a stopped stream from being revived by StreamFree. The position stays,
    // so playing again goes on from there.
    s->startNs = 0;
    s->cutBy = 0;
    m_log << QStringLiteral("stop %1").arg(s->path);
    return true;
}

bool FakeAudioLibrary::StreamFree(StreamHandle h)
{
    Stream *s = find(h, "free");
    if (!s)
        return false;
    // Logged before the removal, after which `s` points to nothing.
    m_log << QStringLiteral("free %1").arg(s->path);
    m_streams.remove(h);
    // Streams that this one had cut play on from where they stood: if 46 stopped 45 at byte 400,
    // freeing 46 lets 45 continue from 400.
    for (Stream &other : m_streams)
        if (other.cutBy == h) {
            other.cutBy = 0;
            other.playing = true;
        }
    return true;
}

int FakeAudioLibrary::ChannelIsActive(StreamHandle h)
{
    const Stream *s = find(h);
    return (s && s->playing) ? 1 : 0;
}

// `out1024` needs room for 1024 values; longer sample data is cut off there. The stream has to be
// open but need not be playing.
bool FakeAudioLibrary::ChannelGetSampleData(StreamHandle h, int16_t *out1024)
{
    if (!find(h, "samples"))
        return false;
    for (size_t i = 0; i < 1024; ++i)
        out1024[i] = i < m_samples.size() ? m_samples[i] : 0;
    return true;
}

bool FakeAudioLibrary::ChannelGetFftData(StreamHandle h, float *out512)
{
    if (!find(h, "fft"))
        return false;
    for (size_t i = 0; i < 512; ++i)
        out512[i] = i < m_fft.size() ? m_fft[i] : 0.0f;
    return true;
}

// Drops the streams without a "free" line for each and without calling the end handler. Registered
// files, outputs and waiting sound events remain, and opens fail until Init succeeds again.
void FakeAudioLibrary::Free()
{
    m_log << QStringLiteral("free library");
    m_streams.clear();
    m_freed = true;
}
