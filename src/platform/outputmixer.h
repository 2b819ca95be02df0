#pragma once

#include "platform/platformlog.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// The computer's own output level and mute, as opposed to the player's volume: set at start
// so that a bell is never quiet or silent because somebody turned the computer down.
class OutputMixer
{
public:
    virtual ~OutputMixer() = default;
    // `level` of the full scale 0..65535, the same on every channel. False when there is no
    // sound server or card, or no such control.
    virtual bool setVolumeLevel(quint16 level) = 0;
    virtual bool setSpeakerMute(bool mute) = 0;

    // Whether the sound server mutes what this process plays (its output or the sink it goes
    // to): true muted, false not, nullopt unknown. The check may block for a while; it holds
    // nothing of this object, so it may run on any thread and outlive the mixer. Empty where
    // there is no way to tell.
    using MuteProbe = std::function<std::optional<bool>()>;
    virtual MuteProbe muteProbe() const { return {}; }
};

class FakeOutputMixer : public OutputMixer
{
public:
    explicit FakeOutputMixer(const QString &dataDir) : m_log(dataDir) {}
    bool setVolumeLevel(quint16 level) override;
    bool setSpeakerMute(bool mute) override;

    // Lets a test play a computer without sound hardware: every call then returns false.
    void setAvailable(bool available) { m_available = available; }
    // Lets a test play a sound server that mutes the program (true) or not (false); until
    // called there is no probe, as without a server.
    void setServerMuted(bool muted)
    {
        if (!m_serverMuted)
            m_serverMuted = std::make_shared<std::atomic<bool>>();
        *m_serverMuted = muted;
    }
    MuteProbe muteProbe() const override
    {
        if (!m_serverMuted)
            return {};
        return [state = m_serverMuted]() -> std::optional<bool> { return state->load(); };
    }

private:
    PlatformLog m_log;
    bool m_available = true;
    std::shared_ptr<std::atomic<bool>> m_serverMuted;
};
