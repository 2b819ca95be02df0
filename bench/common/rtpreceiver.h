#pragma once

// A receiver for the benchmarks of the network output, on the loopback: it records every
// datagram that reaches its socket with the steady time it arrived and its RTP header's time
// and marker bit.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace rtpbench
{

struct Arrival {
    int64_t atNs;
    uint32_t rtpTime;
    bool marker;
};

// Records every datagram that reaches its socket, with the steady time it arrived.
class Receiver
{
public:
    Receiver()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        timeval tv{0, 100'000};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        m_thread = std::thread([this] { run(); });
    }
    ~Receiver()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    uint16_t port() const { return m_port; }
    pthread_t thread() { return m_thread.native_handle(); }
    std::vector<Arrival> take()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        std::vector<Arrival> out;
        out.swap(m_arrivals);
        return out;
    }

private:
    void run()
    {
        unsigned char packet[2048];
        while (!m_stop) {
            const ssize_t n = ::recv(m_fd, packet, sizeof packet, 0);
            if (n < 12)
                continue;
            const int64_t at = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count();
            const uint32_t ts = (uint32_t(packet[4]) << 24) | (uint32_t(packet[5]) << 16) |
                                (uint32_t(packet[6]) << 8) | packet[7];
            std::lock_guard<std::mutex> hold(m_lock);
            m_arrivals.push_back({at, ts, (packet[1] & 0x80) != 0});
        }
    }

    int m_fd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<Arrival> m_arrivals;
    std::thread m_thread;
};

} // namespace rtpbench
