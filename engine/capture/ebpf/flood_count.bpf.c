// Counts IPv4 floods where the packets pass, with the rules of the C++
// classifier (engine/packet_class.h): same fragment test, header length taken
// as stored, same remaining-length tests, same bytes and destinations. The
// frame is first reduced to the datagram the libpcap capture would hand over.
#include <linux/bpf.h>
#include <linux/pkt_cls.h>
#include <bpf/bpf_helpers.h>

#include "ebpf_tally.h"

char LICENSE[] SEC("license") = "GPL";

// Set by the loader before the program is loaded.
const volatile __u32 link_header = 14;      // 14 on Ethernet, 0 on raw-IP devices
const volatile __u32 record_result = 0;     // exactness tests only
const volatile __u32 helper_reads = 0;      // tests: every read as for a paged frame

// libpcap's capture length: longer frames are cut to it before classifying.
#define SNAP_LENGTH (65536 + 256)

enum { SYN = 0, ACK = 1, FRAGMENT = 2, UDP = 3, ICMP = 4, NONE = -1 };

struct {
    __uint(type, BPF_MAP_TYPE_PERCPU_ARRAY);
    __uint(max_entries, 1);
    __type(key, __u32);
    __type(value, struct vm_tally);
} tallies SEC(".maps");

struct vm_result last_result;

// Reads from the packet's linear part directly when the bytes are there (the
// usual case), through the helper otherwise (paged frames).
static __always_inline int load(struct __sk_buff *skb, __u32 offset, void *to, __u32 length)
{
    const __u8 *data = (const __u8 *)(long)skb->data;
    const __u8 *end = (const __u8 *)(long)skb->data_end;
    offset &= 0xFFFF;  // bounds the offset for the verifier; real ones are far below
    if (!helper_reads && data + offset + length <= end) {
        __builtin_memcpy(to, data + offset, length);
        return 0;
    }
    return bpf_skb_load_bytes(skb, offset, to, length);
}

static __always_inline void add(struct vm_slot *s, __u32 bytes, __u64 dest, __u64 now)
{
    s->count += 1;
    s->bytes += bytes;
    s->dest = dest;
    s->time = now;
}

SEC("tc")
int count_floods(struct __sk_buff *skb)
{
    __u32 key = 0;
    struct vm_tally *t = bpf_map_lookup_elem(&tallies, &key);
    if (!t)
        return TC_ACT_OK;

    __u32 frame = skb->len;
    if (frame > SNAP_LENGTH)
        frame = SNAP_LENGTH;
    const __u32 l2 = link_header;
    __u8 ip[20];

    // What the capture filter "ip" passes: EtherType 0x0800 after the MAC
    // addresses (a VLAN tag the kernel took off is not in the frame), or
    // version 4 on a device without link header.
    if (l2 == 14) {
        __u8 type[2];
        if (frame < 14 || load(skb, 12, type, 2) < 0 ||
            type[0] != 0x08 || type[1] != 0x00)
            return TC_ACT_OK;
    } else {
        __u8 first;
        if (frame < 1 || load(skb, 0, &first, 1) < 0 || (first >> 4) != 4)
            return TC_ACT_OK;
    }
    __u32 length = frame - l2;

    // The datagram ends at its total length, so link padding is not counted.
    if (length >= 4) {
        __u8 total[2];
        if (load(skb, l2 + 2, total, 2) < 0)
            return TC_ACT_OK;
        const __u32 stated = ((__u32)total[0] << 8) | total[1];
        if (stated >= 20 && stated < length)
            length = stated;
    }

    int fragment = 0;
    int category = NONE;
    int other = 0;
    __u32 payload = 0;
    __u32 dest_ip = 0;
    __u16 dest_port = 0;

    if (length >= 20 && load(skb, l2, ip, 20) == 0 && (ip[0] >> 4) == 4) {
        __builtin_memcpy(&dest_ip, ip + 16, 4);
        // Every flag/offset bit but don't-fragment marks a fragment.
        fragment = ((ip[6] & 0xBF) | ip[7]) != 0;
        const __u32 header = (ip[0] & 0x0F) * 4;  // as stored, even below 20
        if (header <= length) {
            const __u32 remaining = length - header;
            const __u32 at = l2 + header;
            if (ip[9] == 1) {
                if (remaining >= 4)
                    category = ICMP;
            } else if (ip[9] == 6) {
                __u8 tcp[14];
                if (remaining >= 20 && load(skb, at, tcp, 14) == 0) {
                    const __u8 flags = tcp[13] & 0x3F;
                    if (flags == 0x02)
                        category = SYN;
                    else if (flags == 0x10)
                        category = ACK;
                    if (category != NONE)
                        __builtin_memcpy(&dest_port, tcp + 2, 2);
                }
            } else if (ip[9] == 17) {
                __u8 udp[4];
                if (remaining >= 8 && load(skb, at, udp, 4) == 0) {
                    category = UDP;
                    __builtin_memcpy(&dest_port, udp + 2, 2);
                }
            }
            payload = remaining;
        }
        if (category == NONE && !fragment)
            other = 1;
        if (category == NONE)
            payload = other ? payload : 0;
    }

    const __u64 now = (fragment || category != NONE || other) ? bpf_jiffies64() : 0;
    const __u64 host_dest = dest_ip;
    const __u64 dest = host_dest | ((__u64)dest_port << 32);

    __sync_fetch_and_add(&t->begin, 1);
    t->datagrams += 1;
    if (fragment)
        add(&t->slot[FRAGMENT], length, host_dest, now);
    if (category != NONE)
        add(&t->slot[category], payload, dest, now);
    if (other)
        add(&t->slot[VM_SLOT_OTHER], payload, host_dest, now);
    __sync_fetch_and_add(&t->end, 1);

    if (record_result) {
        last_result.runs += 1;
        last_result.datagram = 1;
        last_result.length = length;
        last_result.fragment = fragment;
        last_result.category = category != NONE ? (__u32)category : other ? VM_SLOT_OTHER : 0xFFFFFFFF;
        last_result.bytes = category != NONE || other ? payload : 0;
        last_result.dest = category != NONE ? dest : host_dest;
    }
    return TC_ACT_OK;
}
