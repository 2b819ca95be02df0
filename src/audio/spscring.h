#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// A fixed ring of slots between exactly one producer thread and one consumer thread, without
// locks: each side owns its own index and publishes it with release/acquire, so the audio
// callback can take data from it without waiting on the thread that fills it.
// Slots are filled in place: the producer writes into writeSlot() and publishes it, the consumer
// reads readSlot() and releases it. Capacity must be a power of two.
template <typename Slot, size_t Capacity> class SpscRing
{
    static_assert(Capacity > 0 && (Capacity & (Capacity - 1)) == 0, "capacity: a power of two");

public:
    // Producer thread: the next free slot, or null while the ring is full.
    Slot *writeSlot()
    {
        const uint64_t w = m_write.load(std::memory_order_relaxed);
        if (w - m_read.load(std::memory_order_acquire) >= Capacity)
            return nullptr;
        return &m_slots[w & (Capacity - 1)];
    }
    // Producer thread: hands the slot returned by writeSlot() to the consumer.
    void publish()
    {
        m_write.store(m_write.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    // Consumer thread: the oldest published slot, or null while the ring is empty.
    Slot *readSlot()
    {
        const uint64_t r = m_read.load(std::memory_order_relaxed);
        if (r == m_write.load(std::memory_order_acquire))
            return nullptr;
        return &m_slots[r & (Capacity - 1)];
    }
    // Consumer thread: gives the slot returned by readSlot() back to the producer.
    void release()
    {
        m_read.store(m_read.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    // Consumer thread: drops every slot published before `index` (a count of published slots).
    void skipTo(uint64_t index)
    {
        const uint64_t r = m_read.load(std::memory_order_relaxed);
        const uint64_t w = m_write.load(std::memory_order_acquire);
        const uint64_t target = index < w ? index : w;
        if (target > r)
            m_read.store(target, std::memory_order_release);
    }

    // Any thread: how many slots have been published and released so far.
    uint64_t published() const { return m_write.load(std::memory_order_acquire); }
    uint64_t released() const { return m_read.load(std::memory_order_acquire); }

private:
    std::array<Slot, Capacity> m_slots{};
    alignas(64) std::atomic<uint64_t> m_write{0};
    alignas(64) std::atomic<uint64_t> m_read{0};
};
