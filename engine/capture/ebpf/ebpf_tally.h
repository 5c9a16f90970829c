#pragma once

// The counters the in-kernel classifier keeps, shared by the eBPF program
// (C) and its loader (C++). One per-CPU value holds all of them, so one map
// read gives a whole consistent snapshot of a CPU.

#ifdef __cplusplus
#include <cstdint>
typedef uint64_t vm_u64;
typedef uint32_t vm_u32;
#else
typedef __u64 vm_u64;
typedef __u32 vm_u32;
#endif

// Slots: the five attack categories in AttackCategory order, then "other":
// non-fragment IPv4 datagrams that fall in no category.
#define VM_SLOTS 6
#define VM_SLOT_OTHER 5

struct vm_slot {
    vm_u64 count;
    vm_u64 bytes;
    // Destination of the last datagram counted: the address's four bytes as
    // in the header in the low half, the port's two bytes above them.
    vm_u64 dest;
    vm_u64 time;  // bpf_ktime_get_ns() of that datagram: picks the latest CPU
};

// A write brackets its changes with `begin` and `end` (both incremented).
// `end` comes first and `begin` last in memory: a reader that copies the
// value front to back and finds them equal saw no write under way.
struct vm_tally {
    vm_u64 end;
    vm_u64 datagrams;  // IPv4 frames seen, as the capture's "ip" filter passes them
    struct vm_slot slot[VM_SLOTS];
    vm_u64 begin;
};

// What the program made of the last frame, recorded only when the loader
// asks for it (exactness tests); the kernel removes the code otherwise.
struct vm_result {
    vm_u32 runs;      // frames seen since load
    vm_u32 datagram;  // 1 when the frame held an IPv4 datagram
    vm_u32 length;    // datagram length as classified
    vm_u32 fragment;
    vm_u32 category;  // 0..4, VM_SLOT_OTHER, or 0xFFFFFFFF for none
    vm_u32 bytes;     // what the category added
    vm_u64 dest;
};
