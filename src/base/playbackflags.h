#pragma once

#include <atomic>

// Flags shared by the player, the text reader and the scheduler. The two atomics are also
// touched by the reading worker thread; RadioPlaying is UI-thread only.
struct PlaybackFlags {
    std::atomic<bool> ReadingAloud{false};      // a reading has started and not yet ended
    std::atomic<bool> SpeechStopRequest{false}; // the worker ends before its next sentence
    bool RadioPlaying = false;                  // a broadcast-station entry is on
};
