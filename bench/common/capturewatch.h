#pragma once

// Shared by the component benchmarks: watching SDL's disk capture file for the first sound,
// and a percentile of the latencies found.
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

namespace capturewatch
{

using Steady = std::chrono::steady_clock;

// Milliseconds from `start` until a sample louder than a whisper appears in the capture file
// beyond `offset` bytes; negative when none came within `timeout`.
inline double waitForSound(QFile &capture, qint64 offset, Steady::time_point start,
                           std::chrono::seconds timeout)
{
    const auto deadline = start + timeout;
    while (Steady::now() < deadline) {
        const qint64 size = QFileInfo(capture).size() & ~qint64(3);
        if (size > offset) {
            capture.seek(offset);
            const QByteArray bytes = capture.read(size - offset);
            const auto *s = reinterpret_cast<const int16_t *>(bytes.constData());
            for (qsizetype i = 0; i < bytes.size() / 2; ++i)
                if (std::abs(int(s[i])) > 64)
                    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
            offset = size;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    return -1.0;
}

inline double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[size_t(p * double(v.size() - 1) + 0.5)];
}

} // namespace capturewatch
