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

inline void CAttackAccumulators::Add(Slot& slot, uint32_t bytes, uint32_t destIp,
                              uint16_t destPort) noexcept {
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
    // The category's slot or other's, chosen without a branch: other traffic
    // is common (TCP data, FIN, RST) and must cost no more than a category.
    Slot* slot = c.category >= 0 ? &m_totals[static_cast<size_t>(c.category)]
                 : c.other       ? &m_other
                                 : nullptr;
    if (!c.fragment && slot == nullptr) {
        return;
    }
    const uint32_t seq = m_seq.load(std::memory_order_relaxed);
    m_seq.store(seq + 1, std::memory_order_relaxed);  // odd: a write is under way
    if (c.fragment) {
        Add(m_totals[ATTACK_FRAGMENT], length, c.destIp, 0);
    }
    if (slot != nullptr) {
        Add(*slot, c.payloadBytes, c.destIp, c.destPort);  // destPort is 0 for other
    }
    m_seq.store(seq + 2, std::memory_order_release);
}

namespace {

// Unsigned differences stay right across the running totals' wrap.
AttackCounter Since(const AttackCounter& now, const AttackCounter& taken) {
    AttackCounter period;
    period.count = now.count - taken.count;
    period.bytes = now.bytes - taken.bytes;
    if (period.count != 0) {
        period.destIp = now.destIp;
        period.destPort = now.destPort;
    }
    return period;
}

}  // namespace

// Acquire loads: the sequence check after them cannot move ahead of them, so a
// field written after the first check shows up as a changed sequence number.
AttackCounter CAttackAccumulators::Snapshot(const Slot& slot) noexcept {
    AttackCounter c;
    c.count = slot.count.load(std::memory_order_acquire);
    c.bytes = slot.bytes.load(std::memory_order_acquire);
    c.destIp = slot.destIp.load(std::memory_order_acquire);
    c.destPort = slot.destPort.load(std::memory_order_acquire);
    return c;
}

TakenCounters CAttackAccumulators::Take() noexcept {
    TakenCounters now;
    for (;;) {
        const uint32_t before = m_seq.load(std::memory_order_acquire);
        if ((before & 1u) != 0) {
            CpuRelax();
            continue;
        }
        for (size_t i = 0; i < now.categories.size(); ++i) {
            now.categories[i] = Snapshot(m_totals[i]);
        }
        now.other = Snapshot(m_other);
        if (m_seq.load(std::memory_order_relaxed) == before) {
            break;
        }
    }

    TakenCounters period;
    for (size_t i = 0; i < now.categories.size(); ++i) {
        period.categories[i] = Since(now.categories[i], m_taken.categories[i]);
    }
    period.other = Since(now.other, m_taken.other);
    m_taken = now;
    return period;
}

}  // namespace vellmark
