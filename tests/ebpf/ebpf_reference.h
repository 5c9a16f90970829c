#pragma once

// What the eBPF counter must make of one frame, worked out in C++: libpcap's
// own "ip" filter decides whether the capture would see it, then link-layer
// stripping and ClassifyDatagram, plus the "other" slot the kernel counts.

#include <pcap/pcap.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/capture/ebpf/ebpf_counter.h"
#include "engine/capture/link_layer.h"
#include "engine/packet_class.h"

namespace vellmark::test {

struct Outcome {
    uint32_t length = 0;
    uint32_t fragment = 0;
    uint32_t category = 0xFFFFFFFF;
    uint32_t bytes = 0;
    uint64_t dest = 0;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

inline std::string Describe(const std::optional<Outcome>& o) {
    if (!o) {
        return "not a datagram";
    }
    return "length " + std::to_string(o->length) + " fragment " + std::to_string(o->fragment) + " category " +
           std::to_string(static_cast<int32_t>(o->category)) + " bytes " + std::to_string(o->bytes) +
           " dest " + std::to_string(o->dest);
}

inline Outcome FromKernel(const vm_result& r) {
    return {r.length, r.fragment, r.category, r.bytes, r.dest};
}

// The capture filter "ip" of a live capture, run in user space.
class CIpFilter final {
public:
    explicit CIpFilter(int linkType) : m_dead(pcap_open_dead(linkType, 65536 + 256)) {
        m_ok = m_dead != nullptr && pcap_compile(m_dead, &m_program, "ip", 1, PCAP_NETMASK_UNKNOWN) == 0;
    }
    ~CIpFilter() {
        if (m_ok) {
            pcap_freecode(&m_program);
        }
        if (m_dead != nullptr) {
            pcap_close(m_dead);
        }
    }
    CIpFilter(const CIpFilter&) = delete;
    CIpFilter& operator=(const CIpFilter&) = delete;

    bool Ok() const { return m_ok; }
    int LinkType() const { return pcap_datalink(m_dead); }

    bool Passes(const std::vector<uint8_t>& frame) const {
        pcap_pkthdr header{};
        header.caplen = header.len = static_cast<bpf_u_int32>(frame.size());
        return pcap_offline_filter(&m_program, &header, frame.data()) != 0;
    }

private:
    pcap_t* m_dead;
    bpf_program m_program{};
    bool m_ok = false;
};

inline std::optional<Outcome> Expected(const CIpFilter& filter, const std::vector<uint8_t>& frame) {
    if (!filter.Passes(frame)) {
        return std::nullopt;
    }
    const IpDatagram d =
        StripLinkLayer(filter.LinkType(), frame.data(), static_cast<uint32_t>(frame.size()));
    if (d.data == nullptr) {
        return std::nullopt;
    }
    const PacketClass c = ClassifyDatagram(d.length, d.data);
    Outcome o;
    o.length = d.length;
    o.fragment = c.fragment ? 1 : 0;
    o.dest = c.destIp;
    if (c.category >= 0) {
        o.category = static_cast<uint32_t>(c.category);
        o.bytes = c.payloadBytes;
        o.dest |= static_cast<uint64_t>(c.destPort) << 32;
    } else if (!c.fragment && d.length >= 20 && (d.data[0] >> 4) == 4) {
        // "other": what is left of the datagram after its header, if anything.
        const uint32_t header = (d.data[0] & 0x0Fu) * 4u;
        o.category = VM_SLOT_OTHER;
        o.bytes = header <= d.length ? d.length - header : 0;
    }
    return o;
}

}  // namespace vellmark::test
