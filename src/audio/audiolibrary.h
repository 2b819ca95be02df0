#pragma once

#include "audio/ducking.h"
#include "audio/soundevents.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>

class PcmFeed;

using StreamHandle = uint32_t;
// An output of the library: 0 is the default output Init opens; further outputs (a zone's
// loudspeakers) are added by the sound server's sink name and have ids of 1 or more.
using OutputId = uint32_t;
constexpr OutputId kDefaultOutput = 0;

// The audio library the player engine plays through: one method per operation the engine
// needs. Handles of open streams are 45 or more and are never reused; every call on 0, a freed
// or an unknown handle fails and changes nothing. Byte positions count bytes of the decoded
// signed 16-bit PCM at the file's own rate and channel count.
// All methods are called on the UI thread, except StreamTestFile.
class AudioLibrary
{
public:
    // The version our engine was written against, in the same 0xMMmm0000 layout the check uses.
    static constexpr uint32_t kExpectedVersionHigh = 0x0204;

    virtual ~AudioLibrary() = default;

    virtual uint32_t GetVersion() = 0; // high 16 bits: major.minor
    virtual bool Init() = 0;           // default output device, 44100 Hz
    virtual StreamHandle StreamCreateFile(const QString &path) = 0; // 0 on failure
    // Whether StreamCreateFile would open `path`, found by decoding it as far as an open does;
    // no stream is made, no handle is used and nothing plays, so the player's stream is left
    // alone. Needs no Init. The one method that may be called from any thread, at the same time
    // as the others: the unplayable-file check runs it on its worker.
    virtual bool StreamTestFile(const QString &path) = 0;
    virtual int64_t ChannelGetLength(StreamHandle h) = 0;                   // bytes, -1 on failure
    virtual double ChannelBytes2Seconds(StreamHandle h, int64_t bytes) = 0; // <0 on failure
    virtual int64_t ChannelSeconds2Bytes(StreamHandle h, double seconds) = 0; // -1 on failure
    virtual int64_t ChannelGetPosition(StreamHandle h) = 0; // bytes, -1 on failure
    virtual bool ChannelSetPosition(StreamHandle h, int64_t bytes) = 0;
    virtual bool ChannelSetVolume(StreamHandle h, float volume) = 0; // 0.0 .. 1.0
    // Starts a new stream from its beginning, resumes a stopped one where it stood, restarts
    // one that has played to its end.
    virtual bool ChannelPlay(StreamHandle h) = 0;
    virtual bool ChannelStop(StreamHandle h) = 0; // keeps the stream and its position
    // ChannelPlay for a start known ahead: the stream's first frame goes to the device at the
    // steady clock `startNs` (see steadyNs()), on the frame of the buffer that lies at that
    // time, never earlier; at once when that time has passed. With `cutOthers` every other
    // stream stops on that same frame. A later ChannelPlay keeps the start; ChannelStop cancels
    // it. Freeing the stream resumes the streams it cut that are still open and have been
    // neither played nor stopped since. A library that cannot start on a frame gives false and
    // starts nothing.
    virtual bool ChannelPlayAt(StreamHandle h, int64_t startNs, bool cutOthers)
    {
        (void)h;
        (void)startNs;
        (void)cutOthers;
        return false;
    }
    // Whether ChannelPlayAt starts on a frame: the player prepares launches ahead only then.
    virtual bool startsAhead() const { return false; }
    // The steady clock ChannelPlayAt's starts and the sound events are on, in nanoseconds.
    virtual int64_t steadyNs() const
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // A start is due at the steady clock `startNs`: the output device is to be running by then.
    virtual void wakeForLaunch(int64_t startNs) { (void)startNs; }
    virtual bool StreamFree(StreamHandle h) = 0;
    virtual int ChannelIsActive(StreamHandle h) = 0; // 0 stopped/unknown, 1 playing
    // 1024 interleaved 16-bit stereo samples (2048 bytes: 512 frames) as they are being played.
    virtual bool ChannelGetSampleData(StreamHandle h, int16_t *out1024) = 0;
    // 512 magnitudes of a 1024-point FFT of what is being played.
    virtual bool ChannelGetFftData(StreamHandle h, float *out512) = 0;
    virtual void Free() = 0;

    // `handler` runs on the UI thread as soon as a stream has played to its end by itself: its
    // decoder reached the end and its last frame has gone to the device. Not for a stream that
    // was stopped or freed. Replaces any handler set before; an empty one reports nothing.
    using StreamEndHandler = std::function<void(StreamHandle)>;
    virtual void setStreamEndHandler(StreamEndHandler handler) = 0;

    // The mixed second input for speech; null when the library has none (fakes may return one).
    virtual PcmFeed *speechFeed() = 0;

    // What reached the output: the oldest event not yet taken (see SoundEvent), false when
    // there is none. A library that cannot tell gives none.
    virtual bool takeSoundEvent(SoundEvent &out)
    {
        (void)out;
        return false;
    }
    // Whether an output device is open and running; a library that cannot tell says yes.
    virtual bool outputAvailable() { return true; }
    // Looks again whether the output is there, for a slow watch off the launch path: true while
    // it runs (or rests for being idle, its last opening having worked); false when it is gone,
    // and also when it was found lost and has just been opened again: the next look tells
    // whether the new one stays. Cheap while nothing changed. A library that cannot tell says
    // what outputAvailable() says.
    virtual bool checkOutput() { return outputAvailable(); }

    // Further outputs. addOutput registers the sink `sinkName` (the server's stable name;
    // `deviceName` is how the output layer lists it, its description, empty when unknown) and
    // opens it once the library is initialised; the id stays valid while the sink is gone, and
    // every open on it tries the sink again. 0 when the library has no further outputs.
    // removeOutput frees the output's streams and closes it. Streams made by StreamCreateFileOn
    // mix into their output alone; ChannelPlayAt's cut reaches only the streams of the same
    // output.
    virtual OutputId addOutput(const QString &sinkName, const QString &deviceName)
    {
        (void)sinkName;
        (void)deviceName;
        return 0;
    }
    virtual void removeOutput(OutputId id) { (void)id; }
    virtual StreamHandle StreamCreateFileOn(const QString &path, OutputId output)
    {
        return output == kDefaultOutput ? StreamCreateFile(path) : 0;
    }
    // Whether the output is open and running (tries a lost one again first).
    virtual bool outputAvailableOn(OutputId output)
    {
        return output == kDefaultOutput && outputAvailable();
    }

    // Priorities and ducking. A stream is Music until told otherwise; the speech feed is an
    // Announcement. With ducking on an output, its sounds are lowered (per sample, by the
    // settings' ramps) while a sound of higher priority plays there, and raised again after;
    // off, the library mixes them all as they are (the player stops what gives way). A library
    // that cannot duck says false and does nothing.
    virtual bool ChannelSetPriority(StreamHandle h, SoundPriority priority)
    {
        (void)h;
        (void)priority;
        return false;
    }
    virtual bool setDucking(OutputId output, const DuckingSettings &settings)
    {
        (void)output;
        (void)settings;
        return false;
    }
    virtual void setSpeechPriority(SoundPriority priority) { (void)priority; }
    // A sound of `priority` that makes no sound of its own (a broadcast station) is on or off in
    // `output`: the lower sounds step aside for it as for one that is heard.
    virtual void setSilentSound(OutputId output, SoundPriority priority, bool on)
    {
        (void)output;
        (void)priority;
        (void)on;
    }

    // An output that rests while nothing plays is opened now (a sound that was not announced
    // is about to start), or by the time a launch due in `msFromNow` ms needs it. A library
    // whose output never rests does nothing.
    virtual void wakeOutput() {}
    virtual void wakeOutputFor(int msFromNow) { (void)msFromNow; }
    // Someone is at the program (a sound by hand may follow): the output is opened now and
    // kept from resting for `ms` ms.
    virtual void keepOutputAwake(int ms) { (void)ms; }
};
