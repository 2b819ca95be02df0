#pragma once

#include "platform/platformlog.h"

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
};

class FakeOutputMixer : public OutputMixer
{
public:
    explicit FakeOutputMixer(const QString &dataDir) : m_log(dataDir) {}
    bool setVolumeLevel(quint16 level) override;
    bool setSpeakerMute(bool mute) override;

    // Lets a test play a computer without sound hardware: every call then returns false.
    void setAvailable(bool available) { m_available = available; }

private:
    PlatformLog m_log;
    bool m_available = true;
};
