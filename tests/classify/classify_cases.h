// The classifier's table of cases: what each datagram must count. Shared by the
// C++ classifier's tests and the in-kernel classifier's exactness tests.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/attack_accumulators.h"
#include "tests/support/packet_builder.h"

namespace vellmark {
namespace {

using test::Ip4;
using test::TcpHeader;
using test::UdpHeader;

// What a case must count: a category, or kOther.
constexpr int kOther = kCountedCategories;

struct Expect {
    int category;
    uint32_t count;
    uint32_t bytes;
    uint16_t hostPort;
};

struct ClassifyCase {
    std::string name;
    std::vector<uint8_t> packet;
    std::vector<Expect> counted;  // categories (and other) not listed must stay empty
    uint32_t dest = 0x0A000002;   // host order
};

std::vector<uint8_t> Tcp(uint8_t flags, uint16_t port, size_t data = 0) {
    Ip4 ip;
    ip.payload = TcpHeader(flags, port, data);
    return ip.Bytes();
}

std::vector<uint8_t> WithProtocol(uint8_t protocol, size_t payloadBytes) {
    Ip4 ip;
    ip.protocol = protocol;
    ip.payload.assign(payloadBytes, 0);
    return ip.Bytes();
}

std::vector<ClassifyCase> Cases() {
    std::vector<ClassifyCase> cases;
    {
        auto shortPacket = Tcp(0x02, 80);
        shortPacket.resize(19);
        cases.push_back({"too_short_19_bytes", shortPacket, {}});
        auto shortGre = WithProtocol(47, 0);
        shortGre.resize(19);
        cases.push_back({"too_short_19_bytes_is_not_even_other", shortGre, {}});
    }
    {
        auto v6 = Tcp(0x02, 80);
        v6[0] = 0x65;
        cases.push_back({"ipv6_version", v6, {}});
    }
    cases.push_back({"bare_ip_header_tcp_is_other", WithProtocol(6, 0), {{kOther, 1, 0, 0}}});
    cases.push_back({"syn", Tcp(0x02, 80, 10), {{ATTACK_SYN, 1, 30, 80}}});
    cases.push_back({"syn_with_two_high_bits", Tcp(0xC2, 80), {{ATTACK_SYN, 1, 20, 80}}});
    cases.push_back({"ack", Tcp(0x10, 443, 5), {{ATTACK_ACK, 1, 25, 443}}});
    // TCP with any other flags, and TCP headers cut short, are other traffic.
    cases.push_back({"syn_ack_is_other", Tcp(0x12, 80, 6), {{kOther, 1, 26, 0}}});
    cases.push_back({"rst_is_other", Tcp(0x04, 80), {{kOther, 1, 20, 0}}});
    cases.push_back({"rst_ack_is_other", Tcp(0x14, 80), {{kOther, 1, 20, 0}}});
    cases.push_back({"fin_is_other", Tcp(0x01, 80), {{kOther, 1, 20, 0}}});
    cases.push_back({"fin_ack_is_other", Tcp(0x11, 80), {{kOther, 1, 20, 0}}});
    cases.push_back({"ack_psh_is_other", Tcp(0x18, 80, 100), {{kOther, 1, 120, 0}}});
    cases.push_back({"no_flags_is_other", Tcp(0x00, 80), {{kOther, 1, 20, 0}}});
    cases.push_back({"tcp_header_cut_short_is_other", WithProtocol(6, 19), {{kOther, 1, 19, 0}}});
    cases.push_back({"udp", [] { Ip4 ip; ip.protocol = 17; ip.payload = UdpHeader(53, 4); return ip.Bytes(); }(),
                     {{ATTACK_UDP, 1, 12, 53}}});
    cases.push_back({"udp_7_bytes_is_other", WithProtocol(17, 7), {{kOther, 1, 7, 0}}});
    cases.push_back({"icmp", WithProtocol(1, 8), {{ATTACK_ICMP, 1, 8, 0}}});
    cases.push_back({"icmp_3_bytes_is_other", WithProtocol(1, 3), {{kOther, 1, 3, 0}}});
    cases.push_back({"gre_is_other", WithProtocol(47, 40), {{kOther, 1, 40, 0}}});
    cases.push_back({"esp_is_other", WithProtocol(50, 72), {{kOther, 1, 72, 0}}});
    {
        Ip4 ip;
        ip.flagsHigh = 0x40;  // don't fragment only
        ip.payload = TcpHeader(0x02, 22);
        cases.push_back({"dont_fragment_is_not_fragment", ip.Bytes(), {{ATTACK_SYN, 1, 20, 22}}});
    }
    {
        Ip4 ip;
        ip.flagsHigh = 0x20;  // more fragments, offset 0
        ip.protocol = 17;
        ip.payload = UdpHeader(9999, 100);
        cases.push_back({"first_fragment_counts_twice", ip.Bytes(),
                         {{ATTACK_FRAGMENT, 1, 128, 0}, {ATTACK_UDP, 1, 108, 9999}}});
    }
    {
        Ip4 ip;
        ip.offsetLow = 0x10;  // later fragment, no MF: still read as a transport header
        ip.protocol = 1;
        ip.payload.assign(2, 0);
        cases.push_back({"later_fragment_too_short_for_icmp", ip.Bytes(), {{ATTACK_FRAGMENT, 1, 22, 0}}});
    }
    {
        Ip4 ip;
        ip.offsetLow = 0xB9;  // non-first fragment of a GRE datagram: a fragment, never other
        ip.protocol = 47;
        ip.payload.assign(100, 0);
        cases.push_back({"non_first_fragment_is_not_other", ip.Bytes(), {{ATTACK_FRAGMENT, 1, 120, 0}}});
    }
    {
        Ip4 ip;
        ip.offsetLow = 0xB9;  // non-first fragment whose bytes read as a SYN-ACK
        ip.payload = TcpHeader(0x12, 80);
        cases.push_back({"non_first_fragment_of_syn_ack_is_not_other", ip.Bytes(),
                         {{ATTACK_FRAGMENT, 1, 40, 0}}});
    }
    {
        Ip4 ip;
        ip.flagsHigh = 0x80;  // reserved flag
        ip.protocol = 47;
        cases.push_back({"reserved_flag_is_fragment", ip.Bytes(), {{ATTACK_FRAGMENT, 1, 20, 0}}});
    }
    {
        Ip4 ip;
        ip.flagsHigh = 0x1F;  // offset high bits only
        ip.protocol = 47;
        cases.push_back({"offset_high_bits_are_fragment", ip.Bytes(), {{ATTACK_FRAGMENT, 1, 20, 0}}});
    }
    {
        Ip4 ip;
        ip.versionIhl = 0x46;  // 24-byte header with options
        ip.payload = TcpHeader(0x10, 8080, 4);
        cases.push_back({"options_move_transport_header", ip.Bytes(), {{ATTACK_ACK, 1, 24, 8080}}});
    }
    {
        // IHL 3: the transport header starts at offset 12, inside the normal header;
        // 12 + 8 = 20 bytes received leaves 8 bytes, enough for UDP. Port at 14..15.
        std::vector<uint8_t> p(20, 0);
        p[0] = 0x43;
        p[9] = 17;
        p[14] = 0x1F;
        p[15] = 0x90;  // 8080
        cases.push_back({"header_length_below_minimum", p, {{ATTACK_UDP, 1, 8, 8080}}, 0});
        p[9] = 47;  // the same without a category: other, bytes after the 12-byte header
        cases.push_back({"header_length_below_minimum_is_other", p, {{kOther, 1, 8, 0}}, 0});
    }
    {
        // IHL 15 (60 bytes) on a 40-byte datagram: no transport part, and the
        // fragment test still applies.
        Ip4 ip;
        ip.flagsHigh = 0x20;
        ip.payload = TcpHeader(0x02, 80);
        auto p = ip.Bytes();
        p[0] = 0x4F;
        cases.push_back({"header_longer_than_received", p, {{ATTACK_FRAGMENT, 1, 40, 0}}});
        p[6] = 0;  // no fragment: other, with no bytes beyond the header to count
        cases.push_back({"header_longer_than_received_is_other", p, {{kOther, 1, 0, 0}}});
    }
    return cases;
}

}  // namespace
}  // namespace vellmark
