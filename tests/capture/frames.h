#pragma once

// Frames and capture files for the capture tests.

#include <pcap/pcap.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/packet_builder.h"

namespace vellmark::test {

using Bytes = std::vector<uint8_t>;

inline Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes EtherHeader(uint16_t type) {
    Bytes h = {0x02, 0, 0, 0, 0, 1, 0x02, 0, 0, 0, 0, 2};
    h.push_back(static_cast<uint8_t>(type >> 8));
    h.push_back(static_cast<uint8_t>(type));
    return h;
}

// A VLAN tag: TCI then the EtherType that follows it.
inline Bytes Tag(uint16_t vlan, uint16_t next) {
    return {static_cast<uint8_t>(vlan >> 8), static_cast<uint8_t>(vlan),
            static_cast<uint8_t>(next >> 8), static_cast<uint8_t>(next)};
}

inline Bytes SllHeader(uint16_t protocol) {
    Bytes h(16, 0);
    h[3] = 1;  // ARPHRD_ETHER
    h[5] = 6;
    h[14] = static_cast<uint8_t>(protocol >> 8);
    h[15] = static_cast<uint8_t>(protocol);
    return h;
}

inline Bytes Sll2Header(uint16_t protocol) {
    Bytes h(20, 0);
    h[0] = static_cast<uint8_t>(protocol >> 8);
    h[1] = static_cast<uint8_t>(protocol);
    h[7] = 2;   // interface index
    h[9] = 1;   // ARPHRD_ETHER
    h[11] = 6;  // address length
    return h;
}

// Wraps a datagram in the link header of `linkType`.
inline Bytes Frame(int linkType, const Bytes& datagram) {
    switch (linkType) {
    case DLT_EN10MB:
        return Concat(EtherHeader(0x0800), datagram);
    case DLT_LINUX_SLL:
        return Concat(SllHeader(0x0800), datagram);
    case DLT_LINUX_SLL2:
        return Concat(Sll2Header(0x0800), datagram);
    case DLT_NULL:
        return Concat({2, 0, 0, 0}, datagram);  // host order, little-endian writer
    case DLT_LOOP:
        return Concat({0, 0, 0, 2}, datagram);
    default:  // raw IP
        return datagram;
    }
}

inline Bytes Tcp(uint8_t flags, uint16_t port, size_t data = 0) {
    Ip4 ip;
    ip.payload = TcpHeader(flags, port, data);
    return ip.Bytes();
}

inline Bytes Udp(uint16_t port, size_t data = 0) {
    Ip4 ip;
    ip.protocol = 17;
    ip.payload = UdpHeader(port, data);
    return ip.Bytes();
}

inline Bytes Icmp(size_t bytes) {
    Ip4 ip;
    ip.protocol = 1;
    ip.payload = Bytes(bytes, 0);
    ip.payload[0] = 13;  // timestamp request
    return ip.Bytes();
}

inline Bytes Fragment(uint8_t flagsHigh, uint8_t offsetLow, const Bytes& udpPart) {
    Ip4 ip;
    ip.protocol = 17;
    ip.flagsHigh = flagsHigh;
    ip.offsetLow = offsetLow;
    ip.payload = udpPart;
    return ip.Bytes();
}

// The traffic mix the replay and live tests count, with what it must give:
//   syn [1, 20], ack [1, 30], fragment [2, 76], udp [3, 49], icmp [1, 8],
//   other [1, 20]
// from 7 IPv4 datagrams.
inline std::vector<Bytes> Mix() {
    return {
        Tcp(0x02, 80),                          // SYN: 20 bytes
        Tcp(0x10, 443, 10),                     // ACK: 30 bytes
        Tcp(0x12, 80),                          // SYN+ACK: other, 20 bytes
        Udp(53, 5),                             // UDP: 13 bytes
        Icmp(8),                                // ICMP: 8 bytes
        Fragment(0x20, 0, UdpHeader(53, 16)),   // first fragment: 44 whole, UDP 24
        Fragment(0x00, 3, Bytes(12, 0)),        // later fragment: 32 whole, "UDP" 12
    };
}

struct Record {
    int64_t second;
    Bytes frame;
};

// Writes a pcap file through libpcap's own writer.
inline bool WritePcap(const std::string& path, int linkType, const std::vector<Record>& records) {
    pcap_t* dead = pcap_open_dead(linkType, 65535);
    if (dead == nullptr) {
        return false;
    }
    pcap_dumper_t* out = pcap_dump_open(dead, path.c_str());
    if (out == nullptr) {
        pcap_close(dead);
        return false;
    }
    for (const Record& r : records) {
        pcap_pkthdr h{};
        h.ts.tv_sec = r.second;
        h.ts.tv_usec = 250000;
        h.caplen = h.len = static_cast<uint32_t>(r.frame.size());
        pcap_dump(reinterpret_cast<u_char*>(out), &h, r.frame.data());
    }
    pcap_dump_close(out);
    pcap_close(dead);
    return true;
}

// Writes a minimal pcapng file by hand: one section, one interface, enhanced
// packet blocks (little-endian, microsecond stamps).
inline bool WritePcapng(const std::string& path, int linkType, const std::vector<Record>& records) {
    Bytes b;
    auto u16 = [&](uint32_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    u32(0x0A0D0D0A); u32(28); u32(0x1A2B3C4D); u16(1); u16(0); u32(0xFFFFFFFF); u32(0xFFFFFFFF);
    u32(28);
    u32(1); u32(20); u16(static_cast<uint32_t>(linkType)); u16(0); u32(65535); u32(20);
    for (const Record& r : records) {
        const uint32_t padded = (static_cast<uint32_t>(r.frame.size()) + 3) & ~3u;
        const uint64_t micros = static_cast<uint64_t>(r.second) * 1000000 + 250000;
        u32(6); u32(32 + padded); u32(0);
        u32(static_cast<uint32_t>(micros >> 32)); u32(static_cast<uint32_t>(micros));
        u32(static_cast<uint32_t>(r.frame.size())); u32(static_cast<uint32_t>(r.frame.size()));
        b.insert(b.end(), r.frame.begin(), r.frame.end());
        b.resize(b.size() + (padded - r.frame.size()), 0);
        u32(32 + padded);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

// A file path of this test process under the temporary directory.
inline std::string TempPath(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/vellmark-" + std::to_string(getpid()) +
           "-" + name;
}

}  // namespace vellmark::test
