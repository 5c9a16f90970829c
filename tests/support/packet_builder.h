#pragma once

#include <cstdint>
#include <vector>

namespace vellmark::test {

// Builds raw IPv4 datagrams for classifier tests. Checksums are left zero: the
// classifier never reads them.
struct Ip4 {
    uint8_t versionIhl = 0x45;
    uint8_t flagsHigh = 0;  // byte 6: reserved, DF, MF, offset high bits
    uint8_t offsetLow = 0;  // byte 7
    uint8_t protocol = 6;
    uint32_t dest = 0x0A000002;  // 10.0.0.2, host order here
    std::vector<uint8_t> payload;

    std::vector<uint8_t> Bytes() const {
        const size_t headerLength = (versionIhl & 0x0F) * 4u;
        std::vector<uint8_t> p(headerLength, 0);  // IHL below 5: build by hand
        p[0] = versionIhl;
        const size_t total = p.size() + payload.size();
        p[2] = static_cast<uint8_t>(total >> 8);
        p[3] = static_cast<uint8_t>(total);
        p[6] = flagsHigh;
        p[7] = offsetLow;
        p[8] = 64;
        p[9] = protocol;
        p[16] = static_cast<uint8_t>(dest >> 24);
        p[17] = static_cast<uint8_t>(dest >> 16);
        p[18] = static_cast<uint8_t>(dest >> 8);
        p[19] = static_cast<uint8_t>(dest);
        p.insert(p.end(), payload.begin(), payload.end());
        return p;
    }
};

inline std::vector<uint8_t> TcpHeader(uint8_t flags, uint16_t dport, size_t dataBytes = 0) {
    std::vector<uint8_t> t(20 + dataBytes, 0);
    t[0] = 0x30;
    t[1] = 0x39;
    t[2] = static_cast<uint8_t>(dport >> 8);
    t[3] = static_cast<uint8_t>(dport);
    t[12] = 0x50;
    t[13] = flags;
    return t;
}

inline std::vector<uint8_t> UdpHeader(uint16_t dport, size_t dataBytes = 0) {
    std::vector<uint8_t> u(8 + dataBytes, 0);
    u[2] = static_cast<uint8_t>(dport >> 8);
    u[3] = static_cast<uint8_t>(dport);
    return u;
}

}  // namespace vellmark::test
