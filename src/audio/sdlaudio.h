#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Thin adapters over the SDL2 audio API, so that SDL's header stays in one source file.
// The output format of Tolvane is fixed: 44100 Hz, 2 channels, signed 16-bit native order.
namespace sdlaudio
{
constexpr int kRate = 44100;
constexpr int kChannels = 2;

// Reference-counted start and stop of SDL's audio subsystem (nothing else of SDL is started).
bool initSubsystem();
void quitSubsystem();
// Whether the output goes to a sound device or server, not to SDL's file or null driver.
bool realOutput();
// Whether the current driver is SDL's disk driver, whose devices are files.
bool diskOutput();
// The output devices SDL lists now (their names as SDL_OpenAudioDevice takes them).
std::vector<std::string> deviceNames();
} // namespace sdlaudio

// An output device (the default one unless named), opened at exactly the fixed format. Not movable:
// SDL holds its address while open. The callback runs on SDL's audio thread; lock()/unlock() keep
// it out while the UI thread swaps shared state.
class SdlOutputDevice
{
public:
    using Callback = void (*)(void *user, int16_t *out, int frames);

    SdlOutputDevice() = default;
    ~SdlOutputDevice() { close(); }
    SdlOutputDevice(const SdlOutputDevice &) = delete;
    SdlOutputDevice &operator=(const SdlOutputDevice &) = delete;

    // Opens and starts the device SDL lists as `deviceName` (the default device when null);
    // false when it cannot be opened at that format. Under the disk driver any name is a file.
    bool open(int bufferFrames, Callback callback, void *user, const char *deviceName = nullptr);
    // Stops the callback and closes the device; waits for a running callback to return.
    void close();
    bool isOpen() const { return m_id != 0; }
    // True when SDL reports the opened device as gone (unplugged, server lost, write failed).
    bool isLost() const;
    int bufferFrames() const { return m_bufferFrames; }
    void lock();
    void unlock();

private:
    static void trampoline(void *userdata, uint8_t *stream, int len);

    uint32_t m_id = 0;
    int m_bufferFrames = 0;
    Callback m_callback = nullptr;
    void *m_user = nullptr;
};

// Converts interleaved samples of any rate and channel count (signed 16-bit or 32-bit float)
// to the output format. Not thread-safe: one owner thread at a time.
class SdlConverter
{
public:
    enum class Input { Int16, Float32 };

    SdlConverter() = default;
    ~SdlConverter() { reset(); }
    SdlConverter(const SdlConverter &) = delete;
    SdlConverter &operator=(const SdlConverter &) = delete;

    // False when SDL cannot convert from that layout (e.g. 3 channels).
    bool setup(Input input, int channels, int rate);
    void reset();
    bool isValid() const { return m_stream != nullptr; }
    bool matches(Input input, int channels, int rate) const
    {
        return m_stream && input == m_input && channels == m_channels && rate == m_rate;
    }
    bool put(const void *samples, size_t frames);
    // Output frames ready to be taken.
    int available() const;
    // Takes up to maxFrames output frames; returns how many were written.
    int get(int16_t *out, int maxFrames);
    // Pushes the last buffered input through (end of input).
    void flush();
    // Drops everything buffered (a seek).
    void clear();

private:
    void *m_stream = nullptr;
    Input m_input = Input::Int16;
    int m_channels = 0;
    int m_rate = 0;
};
