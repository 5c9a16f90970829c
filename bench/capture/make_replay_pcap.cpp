// Writes a pcap file of Ethernet frames in a flood-like mix, for timing replay.
// Usage: make_replay_pcap FILE [PACKETS]   (default 5,000,000)
#include <pcap/pcap.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Deterministic, so every run times the same file.
uint32_t Next(uint64_t& state) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
}

// Builds frame i into `f`; returns its length.
uint32_t BuildFrame(uint64_t& rng, std::array<uint8_t, 1514>& f) {
    f.fill(0);
    const uint8_t macs[12] = {0x02, 0, 0, 0, 0, 1, 0x02, 0, 0, 0, 0, 2};
    std::memcpy(f.data(), macs, sizeof macs);
    const uint32_t pick = Next(rng) % 100;
    if (pick < 5) {  // ARP
        f[12] = 0x08;
        f[13] = 0x06;
        return 60;
    }
    if (pick < 10) {  // IPv6 UDP
        f[12] = 0x86;
        f[13] = 0xDD;
        f[14] = 0x60;
        return 14 + 40 + 8 + Next(rng) % 200;
    }
    f[12] = 0x08;
    f[13] = 0x00;
    uint8_t* ip = f.data() + 14;
    ip[0] = 0x45;
    ip[8] = 64;
    const uint32_t dest = 0x0A000000 | (Next(rng) & 0xFF);
    ip[16] = static_cast<uint8_t>(dest >> 24);
    ip[17] = static_cast<uint8_t>(dest >> 16);
    ip[18] = static_cast<uint8_t>(dest >> 8);
    ip[19] = static_cast<uint8_t>(dest);
    uint32_t payload;
    if (pick < 35) {  // SYN flood: bare SYNs
        ip[9] = 6;
        payload = 20;
        ip[20 + 13] = 0x02;
    } else if (pick < 70) {  // established traffic, ACK alone or with PSH
        ip[9] = 6;
        payload = 20 + (Next(rng) % 4 == 0 ? 0 : Next(rng) % 1440);
        ip[20 + 13] = payload == 20 ? 0x10 : 0x18;
    } else if (pick < 85) {  // UDP
        ip[9] = 17;
        payload = 8 + Next(rng) % 512;
    } else if (pick < 93) {  // ICMP
        ip[9] = 1;
        payload = 8 + Next(rng) % 56;
    } else {  // fragments of UDP datagrams
        ip[9] = 17;
        ip[6] = pick % 2 == 0 ? 0x20 : 0x00;
        ip[7] = pick % 2 == 0 ? 0 : 185;
        payload = 8 + Next(rng) % 1472;
    }
    uint8_t* transport = ip + 20;
    const uint16_t port = static_cast<uint16_t>(Next(rng));
    transport[2] = static_cast<uint8_t>(port >> 8);
    transport[3] = static_cast<uint8_t>(port);
    if (ip[9] == 6) {
        transport[12] = 0x50;
    }
    const uint32_t total = 20 + payload;
    ip[2] = static_cast<uint8_t>(total >> 8);
    ip[3] = static_cast<uint8_t>(total);
    const uint32_t frame = 14 + total;
    return frame < 60 ? 60 : frame;  // short frames carry padding, as on the wire
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "Usage: make_replay_pcap FILE [PACKETS]\n");
        return 2;
    }
    const uint64_t packets = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : 5000000;
    pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65535);
    pcap_dumper_t* out = pcap_dump_open(dead, argv[1]);
    if (out == nullptr) {
        std::fprintf(stderr, "make_replay_pcap: %s\n", pcap_geterr(dead));
        return 1;
    }
    uint64_t rng = 0x5EED;
    std::array<uint8_t, 1514> frame{};
    constexpr uint64_t kPerSecond = 100000;
    for (uint64_t i = 0; i < packets; ++i) {
        pcap_pkthdr h{};
        h.ts.tv_sec = static_cast<time_t>(1700000000 + i / kPerSecond);
        h.ts.tv_usec = static_cast<suseconds_t>((i % kPerSecond) * 10);
        h.caplen = h.len = BuildFrame(rng, frame);
        pcap_dump(reinterpret_cast<u_char*>(out), &h, frame.data());
    }
    pcap_dump_close(out);
    pcap_close(dead);
    return 0;
}
