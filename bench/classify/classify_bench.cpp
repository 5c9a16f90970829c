// Cost of classifying one datagram, alone and with the hand-off to the rate
// step, over a mix like a busy server's: mostly TCP data and ACKs, some SYNs,
// UDP, ICMP and fragments.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "engine/attack_accumulators.h"
#include "engine/packet_class.h"

namespace {

struct Packet {
    std::vector<uint8_t> bytes;
};

std::vector<Packet> RealisticMix(size_t n) {
    std::mt19937 rng(42);
    std::vector<Packet> mix;
    mix.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const unsigned r = rng() % 100;
        std::vector<uint8_t> p;
        uint8_t protocol = 6;
        uint8_t flags = 0x10;
        size_t payload = 20;
        if (r < 40) {          // TCP data with ACK+PSH
            flags = 0x18;
            payload = 20 + rng() % 1400;
        } else if (r < 65) {   // pure ACK
            flags = 0x10;
        } else if (r < 75) {   // SYN
            flags = 0x02;
        } else if (r < 78) {   // FIN/RST
            flags = 0x11;
        } else if (r < 90) {   // UDP
            protocol = 17;
            payload = 8 + rng() % 512;
        } else if (r < 95) {   // ICMP
            protocol = 1;
            payload = 64;
        } else {               // fragments of UDP
            protocol = 17;
            payload = 1480;
        }
        p.assign(20 + payload, 0);
        p[0] = 0x45;
        p[9] = protocol;
        p[16] = 10;
        p[19] = static_cast<uint8_t>(rng());
        p[22] = static_cast<uint8_t>(rng());
        p[23] = static_cast<uint8_t>(rng());
        if (protocol == 6) {
            p[20 + 13] = flags;
        }
        if (r >= 95) {
            p[6] = (r & 1) ? 0x20 : 0x00;
            p[7] = (r & 1) ? 0x00 : 0xB9;
        }
        mix.push_back({std::move(p)});
    }
    return mix;
}

const std::vector<Packet>& Mix() {
    static const std::vector<Packet> mix = RealisticMix(4096);
    return mix;
}

void BM_ClassifyDatagram(benchmark::State& state) {
    const auto& mix = Mix();
    size_t i = 0;
    for (auto _ : state) {
        const Packet& p = mix[i++ & 4095];
        benchmark::DoNotOptimize(
            vellmark::ClassifyDatagram(static_cast<uint32_t>(p.bytes.size()), p.bytes.data()));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClassifyDatagram);

// ClassifyPacket as the capture thread calls it: classification plus the
// writer's side of the hand-off.
void BM_ClassifyPacket(benchmark::State& state) {
    const auto& mix = Mix();
    vellmark::CAttackAccumulators accum;
    size_t i = 0;
    for (auto _ : state) {
        const Packet& p = mix[i++ & 4095];
        accum.ClassifyPacket(static_cast<uint32_t>(p.bytes.size()), p.bytes.data());
    }
    benchmark::DoNotOptimize(accum.Take());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClassifyPacket);

// The same while another thread takes every 100 us (ten thousand times the
// real rate step's pace), so the cost of sharing the cache lines shows.
void BM_ClassifyPacketWhileTaking(benchmark::State& state) {
    const auto& mix = Mix();
    vellmark::CAttackAccumulators accum;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            benchmark::DoNotOptimize(accum.Take());
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    size_t i = 0;
    for (auto _ : state) {
        const Packet& p = mix[i++ & 4095];
        accum.ClassifyPacket(static_cast<uint32_t>(p.bytes.size()), p.bytes.data());
    }
    stop = true;
    reader.join();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClassifyPacketWhileTaking);

}  // namespace
