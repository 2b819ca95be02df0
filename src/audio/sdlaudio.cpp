/*
 * Wraps SDL's audio subsystem, its output devices and its sample converter, turning SDL's byte
 * counts into frames of the fixed output format. A device calls the trampoline on SDL's audio
 * thread, which passes the buffer to the callback given to open(). A converter needs a successful
 * setup() first; input then goes in through put(), comes out through get(), and flush() releases
 * the tail at the end. Without a device or stream the calls do nothing or report failure or zero.
 */
#include "audio/sdlaudio.h"

#include <SDL.h>

namespace sdlaudio
{

bool initSubsystem()
{
    // Set before the subsystem starts, because the audio driver may read the name while it
    // connects.
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Tolvane");
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

void quitSubsystem()
{
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool realOutput()
{
    // Null while no audio driver is initialised, so both driver checks answer false then.
    const char *driver = SDL_GetCurrentAudioDriver();
    return driver && SDL_strcmp(driver, "disk") != 0 && SDL_strcmp(driver, "dummy") != 0;
}

bool diskOutput()
{
    const char *driver = SDL_GetCurrentAudioDriver();
    return driver && SDL_strcmp(driver, "disk") == 0;
}

std::vector<std::string> deviceNames()
{
    std::vector<std::string> names;
    // SDL may return -1 when it cannot list the devices; the loop then runs zero times and the
    // list stays empty.
    const int n = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < n; ++i)
        if (const char *name = SDL_GetAudioDeviceName(i, 0))
            names.emplace_back(name);
    return names;
}

} // namespace sdlaudio

void SdlOutputDevice::trampoline(void *userdata, uint8_t *stream, int len)
{
    // SDL hands bytes; the library works in frames of the fixed format.
    auto *self = static_cast<SdlOutputDevice *>(userdata);
    // A stereo 16-bit frame is 4 bytes, so a len of 4096 becomes 1024 frames.
    self->m_callback(self->m_user, reinterpret_cast<int16_t *>(stream),
                     len / int(sizeof(int16_t) * sdlaudio::kChannels));
}

bool SdlOutputDevice::open(int bufferFrames, Callback callback, void *user, const char *deviceName)
{
    // An open device is closed before the callback fields change, as its audio thread reads them.
    close();
    m_callback = callback;
    m_user = user;

    SDL_AudioSpec want{};
    want.freq = sdlaudio::kRate;
    want.format = AUDIO_S16SYS;
    want.channels = sdlaudio::kChannels;
    want.samples = Uint16(bufferFrames);
    want.callback = &SdlOutputDevice::trampoline;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts to whatever the hardware takes, we always see our format.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(deviceName, 0, &want, &have, 0);
    if (id == 0)
        return false;
    m_id = id;
    m_bufferFrames = have.samples;
    // SDL opens devices paused; no callback comes until this call.
    SDL_PauseAudioDevice(id, 0);
    return true;
}

void SdlOutputDevice::close()
{
    if (m_id == 0)
        return;
    SDL_CloseAudioDevice(m_id);
    m_id = 0;
    m_bufferFrames = 0;
}

bool SdlOutputDevice::isLost() const
{
    // The device is unpaused from open to close, so "stopped" only means SDL disabled it.
    return m_id != 0 && SDL_GetAudioDeviceStatus(m_id) == SDL_AUDIO_STOPPED;
}

void SdlOutputDevice::lock()
{
    // lock() and unlock() both test m_id, so the device must not be opened or closed between them,
    // or the pair no longer matches.
    if (m_id != 0)
        SDL_LockAudioDevice(m_id);
}

void SdlOutputDevice::unlock()
{
    if (m_id != 0)
        SDL_UnlockAudioDevice(m_id);
}

bool SdlConverter::setup(Input input, int channels, int rate)
{
    // The old stream goes first, so a failed setup leaves the converter invalid rather than on its
    // former layout.
    reset();
    if (channels <= 0 || channels > 8 || rate <= 0)
        return false;
    const SDL_AudioFormat format = input == Input::Float32 ? AUDIO_F32SYS : AUDIO_S16SYS;
    m_stream = SDL_NewAudioStream(format, Uint8(channels), rate, AUDIO_S16SYS, sdlaudio::kChannels,
                                  sdlaudio::kRate);
    if (!m_stream)
        return false;
    m_input = input;
    m_channels = channels;
    m_rate = rate;
    return true;
}

void SdlConverter::reset()
{
    if (m_stream)
        SDL_FreeAudioStream(static_cast<SDL_AudioStream *>(m_stream));
    m_stream = nullptr;
}

bool SdlConverter::put(const void *samples, size_t frames)
{
    if (!m_stream)
        return false;
    const size_t sampleBytes = m_input == Input::Float32 ? sizeof(float) : sizeof(int16_t);
    // 1024 stereo float frames make 1024 * 2 * 4 = 8192 bytes.
    const size_t bytes = frames * size_t(m_channels) * sampleBytes;
    return SDL_AudioStreamPut(static_cast<SDL_AudioStream *>(m_stream), samples, int(bytes)) == 0;
}

int SdlConverter::available() const
{
    if (!m_stream)
        return 0;
    return SDL_AudioStreamAvailable(static_cast<SDL_AudioStream *>(m_stream)) /
           int(sizeof(int16_t) * sdlaudio::kChannels);
}

int SdlConverter::get(int16_t *out, int maxFrames)
{
    if (!m_stream || maxFrames <= 0)
        return 0;
    const int frameBytes = int(sizeof(int16_t) * sdlaudio::kChannels);
    const int got =
        SDL_AudioStreamGet(static_cast<SDL_AudioStream *>(m_stream), out, maxFrames * frameBytes);
    // SDL returns bytes, or -1 on error, which becomes 0 frames here.
    return got > 0 ? got / frameBytes : 0;
}

void SdlConverter::flush()
{
    // The stream can hold back some input while resampling; without a flush the last frames of a
    // sound would not come out.
    if (m_stream)
        SDL_AudioStreamFlush(static_cast<SDL_AudioStream *>(m_stream));
}

void SdlConverter::clear()
{
    // The stream itself stays, so put() can go on with the same layout.
    if (m_stream)
        SDL_AudioStreamClear(static_cast<SDL_AudioStream *>(m_stream));
}
