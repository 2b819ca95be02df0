#pragma once

#include <algorithm>
#include <cmath>

// How the lower sounds on an output step aside for a higher one (see the mixer's Ducker).
// Kept in setinfo.ini, section System.
struct DuckingSettings {
    static constexpr int kMinDepthDb = -30;
    static constexpr int kMaxDepthDb = -6;
    bool on = false;    // off: a higher sound stops the lower ones, as it always did
    int depthDb = -12;  // how far the lower sounds go down, kMinDepthDb..kMaxDepthDb
    bool pause = false; // instead of a depth: they fall silent and resume where they stood
    int downMs = 200;   // the ramp down, from the higher sound's first sample
    int holdMs = 500;   // kept down after the last higher sound has ended
    int upMs = 1500;    // the ramp back up

    // The gain the lower sounds are held at: 0 for a pause.
    float depthGain() const
    {
        if (pause)
            return 0.0f;
        return float(std::pow(10.0, std::clamp(depthDb, kMinDepthDb, kMaxDepthDb) / 20.0));
    }
    // The same settings with every value inside its range. A ramp of no length would be the
    // step it is there to avoid.
    DuckingSettings clamped() const
    {
        DuckingSettings s = *this;
        s.depthDb = std::clamp(depthDb, kMinDepthDb, kMaxDepthDb);
        s.downMs = std::clamp(downMs, 10, 10000);
        s.holdMs = std::clamp(holdMs, 0, 60000);
        s.upMs = std::clamp(upMs, 10, 30000);
        return s;
    }
    bool operator==(const DuckingSettings &o) const
    {
        return on == o.on && depthDb == o.depthDb && pause == o.pause && downMs == o.downMs &&
               holdMs == o.holdMs && upMs == o.upMs;
    }
};
