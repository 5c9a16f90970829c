#include "engine/capture/ebpf/ebpf_counter.h"

#include <bpf/bpf.h>
#include <bpf/libbpf.h>
#include <linux/pkt_cls.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "flood_count.skel.h"

namespace vellmark {

namespace {

// tcx attach points (kernel 6.6+); the UAPI headers here predate them.
constexpr int kTcxIngress = 46;
constexpr int kTcxEgress = 47;
constexpr uint32_t kTcxBefore = 1u << 3;  // BPF_F_BEFORE: ahead of the others
// The legacy filter's fixed place, so that a leftover is found again.
constexpr uint32_t kLegacyHandle = 0x564d;  // "VM"
constexpr uint32_t kLegacyPriority = 0x564d;
// A write on a CPU lasts a few instructions: a copy overlapping one is rare,
// and many in a row would mean something is wrong.
constexpr int kReadAttempts = 1000;

// libbpf speaks on stderr by default, also of expected failures (removing a
// filter that is not there). Its last warning is kept for a load failure's
// reason instead.
thread_local std::string t_lastWarning;

int KeepWarnings(libbpf_print_level level, const char* format, va_list args) {
    if (level == LIBBPF_WARN) {
        char line[512];
        std::vsnprintf(line, sizeof line, format, args);
        t_lastWarning = line;
        while (!t_lastWarning.empty() && t_lastWarning.back() == '\n') {
            t_lastWarning.pop_back();
        }
    }
    return 0;
}

std::string Errno(int error) { return std::strerror(error < 0 ? -error : error); }

bpf_tc_hook LegacyHook(int ifindex, bool ingress) {
    bpf_tc_hook hook{};
    hook.sz = sizeof hook;
    hook.ifindex = ifindex;
    hook.attach_point = ingress ? BPF_TC_INGRESS : BPF_TC_EGRESS;
    return hook;
}

bpf_tc_opts LegacyPlace() {
    bpf_tc_opts opts{};
    opts.sz = sizeof opts;
    opts.handle = kLegacyHandle;
    opts.priority = kLegacyPriority;
    return opts;
}

}  // namespace

std::unique_ptr<CEbpfCounter> CEbpfCounter::Load(const Options& options, std::string* why) {
    libbpf_set_print(KeepWarnings);
    t_lastWarning.clear();
    std::unique_ptr<CEbpfCounter> self(new CEbpfCounter());
    self->m_cpus = libbpf_num_possible_cpus();
    if (self->m_cpus <= 0) {
        *why = "cannot count the possible CPUs: " + Errno(self->m_cpus);
        return nullptr;
    }
    self->m_skel = flood_count__open();
    if (self->m_skel == nullptr) {
        *why = "cannot open the eBPF program: " + Errno(errno);
        return nullptr;
    }
    self->m_skel->rodata->link_header = options.linkHeader;
    self->m_skel->rodata->record_result = options.recordResults ? 1 : 0;
    self->m_skel->rodata->helper_reads = options.helperReads ? 1 : 0;
    const int rc = flood_count__load(self->m_skel);
    if (rc != 0) {
        *why = "the kernel refused the eBPF program: " + Errno(rc) +
               (t_lastWarning.empty() ? "" : " (" + t_lastWarning + ")");
        return nullptr;
    }
    return self;
}

CEbpfCounter::~CEbpfCounter() {
    Detach();
    flood_count__destroy(m_skel);
}

int CEbpfCounter::ProgramFd() const noexcept {
    return bpf_program__fd(m_skel->progs.count_floods);
}

bool CEbpfCounter::TestRun(const uint8_t* frame, uint32_t size) {
    LIBBPF_OPTS(bpf_test_run_opts, opts);
    opts.data_in = frame;
    opts.data_size_in = size;
    opts.repeat = 1;
    const int rc = bpf_prog_test_run_opts(ProgramFd(), &opts);
    return rc == 0 && opts.retval == TC_ACT_OK;
}

const vm_result& CEbpfCounter::LastResult() const noexcept { return m_skel->bss->last_result; }

bool CEbpfCounter::Attach(int ifindex, bool allowTcx, std::string* why, bool ingressOnly) {
    Detach();
    m_ifindex = ifindex;
    // Whatever a crashed run left behind would count every packet twice.
    RemoveLegacyFilters(ifindex);
    if (allowTcx) {
        // libpcap sees an incoming packet before any TC program and an
        // outgoing one after them all: the counter goes first on ingress and
        // last on egress, so that another program's drop cannot tell them apart.
        LIBBPF_OPTS(bpf_link_create_opts, first);
        first.flags = kTcxBefore;
        const int in = bpf_link_create(ProgramFd(), ifindex, static_cast<bpf_attach_type>(kTcxIngress), &first);
        const int out = in < 0 || ingressOnly
                            ? in
                            : bpf_link_create(ProgramFd(), ifindex, static_cast<bpf_attach_type>(kTcxEgress), nullptr);
        if (in >= 0 && out >= 0) {
            m_links[0] = in;
            m_links[1] = ingressOnly ? -1 : out;
            m_hook = Hook::Tcx;
            return true;
        }
        if (in >= 0 && !ingressOnly) {
            close(in);
        }
        // Older kernels: fall through to the TC filters.
    }
    for (const bool ingress : {true, false}) {
        if (!ingress && ingressOnly) {
            break;
        }
        bpf_tc_hook hook = LegacyHook(ifindex, ingress);
        const int created = bpf_tc_hook_create(&hook);
        if (created != 0 && created != -EEXIST) {
            *why = "cannot add the clsact queue: " + Errno(created);
            Detach();
            return false;
        }
        bpf_tc_opts opts = LegacyPlace();
        opts.prog_fd = ProgramFd();
        opts.flags = BPF_TC_F_REPLACE;
        const int rc = bpf_tc_attach(&hook, &opts);
        if (rc != 0) {
            *why = std::string("cannot attach the eBPF program on ") + (ingress ? "ingress" : "egress") +
                   ": " + Errno(rc);
            Detach();
            return false;
        }
        m_hook = Hook::LegacyTc;
    }
    return true;
}

void CEbpfCounter::Detach() noexcept {
    for (int& link : m_links) {
        if (link >= 0) {
            close(link);  // a tcx link ends with its last descriptor
            link = -1;
        }
    }
    if (m_hook == Hook::LegacyTc) {
        RemoveLegacyFilters(m_ifindex);
    }
    m_hook = Hook::None;
}

void CEbpfCounter::RemoveLegacyFilters(int ifindex) noexcept {
    for (const bool ingress : {true, false}) {
        bpf_tc_hook hook = LegacyHook(ifindex, ingress);
        bpf_tc_opts opts = LegacyPlace();
        bpf_tc_detach(&hook, &opts);  // nothing there is fine
    }
}

bool CEbpfCounter::HasLegacyFilter(int ifindex, bool ingress) {
    bpf_tc_hook hook = LegacyHook(ifindex, ingress);
    bpf_tc_opts opts = LegacyPlace();
    return bpf_tc_query(&hook, &opts) == 0;
}

int CEbpfCounter::CountTcxPrograms(int ifindex, bool ingress) {
    uint32_t ids[16] = {};
    uint32_t count = 16;
    uint32_t flags = 0;
    const int rc = bpf_prog_query(ifindex, static_cast<bpf_attach_type>(ingress ? kTcxIngress : kTcxEgress), 0,
                                  &flags, ids, &count);
    return rc == 0 ? static_cast<int>(count) : -1;
}

bool CEbpfCounter::ReadTallies(std::vector<vm_tally>* perCpu) const {
    const size_t cpus = static_cast<size_t>(m_cpus);
    perCpu->assign(cpus, vm_tally{});
    std::vector<bool> done(cpus, false);
    std::vector<vm_tally> copy(cpus);
    const int fd = bpf_map__fd(m_skel->maps.tallies);
    const uint32_t key = 0;
    size_t left = cpus;
    for (int attempt = 0; attempt < kReadAttempts && left > 0; ++attempt) {
        if (bpf_map_lookup_elem(fd, &key, copy.data()) != 0) {
            return false;
        }
        for (size_t cpu = 0; cpu < cpus; ++cpu) {
            if (!done[cpu] && copy[cpu].begin == copy[cpu].end) {
                (*perCpu)[cpu] = copy[cpu];
                done[cpu] = true;
                --left;
            }
        }
    }
    return left == 0;
}

}  // namespace vellmark
