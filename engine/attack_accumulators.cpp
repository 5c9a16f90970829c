#include "engine/attack_accumulators.h"

#include "engine/packet_class.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace vellmark {

namespace {

inline void CpuRelax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

}  // namespace

void CAttackAccumulators::Add(int category, uint32_t bytes, uint32_t destIp,
                              uint16_t destPort) noexcept {
    Slot& slot = m_totals[static_cast<size_t>(category)];
    // Single writer: a plain load and store, no read-modify-write needed. The
    // release stores keep the odd sequence number ahead of every field, so a
    // reader that sees a field of this packet sees the write as under way.
    slot.count.store(slot.count.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    slot.bytes.store(slot.bytes.load(std::memory_order_relaxed) + bytes, std::memory_order_release);
    slot.destIp.store(destIp, std::memory_order_release);
    slot.destPort.store(destPort, std::memory_order_release);
}

void CAttackAccumulators::ClassifyPacket(uint32_t length, const uint8_t* packet) noexcept {
    const PacketClass c = ClassifyDatagram(length, packet);
    if (!c.fragment && c.category < 0) {
        return;
    }
    const uint32_t seq = m_seq.load(std::memory_order_relaxed);
    m_seq.store(seq + 1, std::memory_order_relaxed);  // odd: a write is under way
    if (c.fragment) {
        Add(ATTACK_FRAGMENT, length, c.destIp, 0);
    }
    if (c.category >= 0) {
        Add(c.category, c.payloadBytes, c.destIp, c.destPort);
    }
    m_seq.store(seq + 2, std::memory_order_release);
}

CategoryCounters CAttackAccumulators::Take() noexcept {
    CategoryCounters now;
    for (;;) {
        const uint32_t before = m_seq.load(std::memory_order_acquire);
        if ((before & 1u) != 0) {
            CpuRelax();
            continue;
        }
        // Acquire loads: the check below cannot move ahead of them, so a field
        // written after `before` shows up as a changed sequence number.
        for (size_t i = 0; i < now.size(); ++i) {
            now[i].count = m_totals[i].count.load(std::memory_order_acquire);
            now[i].bytes = m_totals[i].bytes.load(std::memory_order_acquire);
            now[i].destIp = m_totals[i].destIp.load(std::memory_order_acquire);
            now[i].destPort = m_totals[i].destPort.load(std::memory_order_acquire);
        }
        if (m_seq.load(std::memory_order_relaxed) == before) {
            break;
        }
    }

    CategoryCounters period;
    for (size_t i = 0; i < now.size(); ++i) {
        // Unsigned differences stay right across the running totals' wrap.
        period[i].count = now[i].count - m_taken[i].count;
        period[i].bytes = now[i].bytes - m_taken[i].bytes;
        if (period[i].count != 0) {
            period[i].destIp = now[i].destIp;
            period[i].destPort = now[i].destPort;
        }
    }
    m_taken = now;
    return period;
}

}  // namespace vellmark
