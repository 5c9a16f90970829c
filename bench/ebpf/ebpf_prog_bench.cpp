// The eBPF counter's own cost per frame, measured by the kernel's test runs
// (BPF_PROG_TEST_RUN with many repeats): no hook, no stack, only the program.
// Needs root.   ebpf_prog_bench [REPEATS]
#include <bpf/bpf.h>
#include <bpf/libbpf.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/capture/ebpf/ebpf_counter.h"

int main(int argc, char** argv) {
    const unsigned repeats = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 2000000;
    std::string why;
    auto counter = vellmark::CEbpfCounter::Load({}, &why);
    if (!counter) {
        std::fprintf(stderr, "ebpf_prog_bench: %s\n", why.c_str());
        return 1;
    }
    // Ethernet + IPv4 + UDP to port 9 with 32 bytes, and a TCP SYN.
    std::vector<uint8_t> udp(14 + 20 + 8 + 32, 0);
    udp[12] = 0x08;
    udp[14] = 0x45;
    udp[16] = 0;
    udp[17] = 60;
    udp[23] = 17;
    udp[14 + 20 + 3] = 9;
    std::vector<uint8_t> syn(14 + 40, 0);
    syn[12] = 0x08;
    syn[14] = 0x45;
    syn[17] = 40;
    syn[23] = 6;
    syn[14 + 20 + 13] = 0x02;
    for (const auto& [name, frame] : {std::pair{"udp", &udp}, std::pair{"syn", &syn}}) {
        LIBBPF_OPTS(bpf_test_run_opts, opts);
        opts.data_in = frame->data();
        opts.data_size_in = static_cast<uint32_t>(frame->size());
        opts.repeat = repeats;
        if (bpf_prog_test_run_opts(counter->ProgramFd(), &opts) != 0) {
            std::perror("ebpf_prog_bench");
            return 1;
        }
        std::printf("%s: %u ns per frame (%u runs)\n", name, opts.duration, repeats);
    }
    return 0;
}
