#include "engine/capture/capture_file_replay.h"

#include <pcap/pcap.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "engine/capture/link_layer.h"

namespace vellmark {

namespace {

// The accumulators count modulo 2^32; taking them this often keeps a second's
// bytes exact even when every record is as long as a record can be.
constexpr uint32_t kTakeEvery = 4096;
// Reads ahead in large blocks: replay is bound by reading the file.
constexpr size_t kReadBuffer = 1 << 20;

class CReplay final {
public:
    CReplay(pcap_t* handle, CAttackAccumulators& accum, const SecondSink& onSecond)
        : m_handle(handle), m_accum(accum), m_onSecond(onSecond),
          m_linkType(pcap_datalink(handle)) {}

    // Returns the pcap result of the last read: 0 at the end, PCAP_ERROR on error.
    int ReadAll(uint64_t* datagrams) {
        int rc;
        do {
            rc = pcap_dispatch(m_handle, -1, &CReplay::OnRecord, reinterpret_cast<u_char*>(this));
        } while (rc > 0);
        Flush();
        *datagrams = m_datagrams;
        return rc;
    }

    const CategoryTallies& Totals() const { return m_totals; }
    const CategoryTally& OtherTotal() const { return m_otherTotal; }

private:
    static void OnRecord(u_char* user, const pcap_pkthdr* header, const u_char* frame) {
        auto* self = reinterpret_cast<CReplay*>(user);
        const int64_t second = header->ts.tv_sec;
        if (!self->m_second || *self->m_second != second) {
            self->Flush();
            self->m_second = second;
        }
        const IpDatagram datagram = StripLinkLayer(self->m_linkType, frame, header->caplen);
        if (datagram.data == nullptr) {
            return;
        }
        ++self->m_datagrams;
        self->m_accum.ClassifyPacket(datagram.length, datagram.data);
        if (++self->m_sinceTake == kTakeEvery) {
            self->Fold();
        }
    }

    void Fold() {
        const TakenCounters taken = m_accum.Take();
        for (size_t i = 0; i < taken.categories.size(); ++i) {
            Add(m_current[i], taken.categories[i]);
        }
        Add(m_currentOther, taken.other);
        m_sinceTake = 0;
    }

    // Ends the second in hand.
    void Flush() {
        Fold();
        bool any = m_currentOther.count != 0;
        for (size_t i = 0; i < m_current.size(); ++i) {
            any = any || m_current[i].count != 0;
            Add(m_totals[i], m_current[i]);
        }
        Add(m_otherTotal, m_currentOther);
        if (any && m_second) {
            m_onSecond(*m_second, m_current, m_currentOther);
        }
        m_current = {};
        m_currentOther = {};
    }

    static void Add(CategoryTally& to, const AttackCounter& taken) {
        to.count += taken.count;
        to.bytes += taken.bytes;
    }
    static void Add(CategoryTally& to, const CategoryTally& more) {
        to.count += more.count;
        to.bytes += more.bytes;
    }

    pcap_t* m_handle;
    CAttackAccumulators& m_accum;
    const SecondSink& m_onSecond;
    const int m_linkType;
    std::optional<int64_t> m_second;
    uint32_t m_sinceTake = 0;
    uint64_t m_datagrams = 0;
    CategoryTallies m_current{};
    CategoryTally m_currentOther{};
    CategoryTallies m_totals{};
    CategoryTally m_otherTotal{};
};

ReplayResult Failure(std::string error) {
    ReplayResult r;
    r.outcome = ReplayResult::Outcome::Failed;
    r.error = std::move(error);
    return r;
}

struct PcapCloser {
    void operator()(pcap_t* p) const { pcap_close(p); }
};

}  // namespace

ReplayResult ReplayCaptureFile(const std::string& path, CAttackAccumulators& accum,
                               const SecondSink& onSecond) {
    // Opened here rather than by pcap_open_offline so that the stream can be
    // given a large buffer before pcap reads from it.
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return Failure(std::strerror(errno));
    }
    std::setvbuf(file, nullptr, _IOFBF, kReadBuffer);
    return ReplayCaptureStream(file, accum, onSecond);
}

ReplayResult ReplayCaptureStream(std::FILE* file, CAttackAccumulators& accum,
                                 const SecondSink& onSecond) {
    std::array<char, PCAP_ERRBUF_SIZE> error{};
    pcap_t* raw = pcap_fopen_offline(file, error.data());
    if (raw == nullptr) {
        std::fclose(file);
        return Failure(error.data());
    }
    std::unique_ptr<pcap_t, PcapCloser> handle(raw);  // closes the file too

    const int linkType = pcap_datalink(raw);
    if (!IsSupportedLinkType(linkType)) {
        const char* name = pcap_datalink_val_to_name(linkType);
        return Failure("link type " + std::to_string(linkType) + " (" +
                       (name != nullptr ? name : "unknown") +
                       ") is not supported; supported: Ethernet, Linux cooked v1/v2, raw IPv4, "
                       "loopback");
    }

    CReplay replay(raw, accum, onSecond);
    ReplayResult result;
    const int rc = replay.ReadAll(&result.datagrams);
    result.totals = replay.Totals();
    result.other = replay.OtherTotal();
    if (rc == PCAP_ERROR) {
        const std::string why = pcap_geterr(raw);
        // libpcap says "truncated" when a record or block is cut short; any
        // other error means a record that cannot be trusted.
        result.outcome = why.find("truncated") != std::string::npos
                             ? ReplayResult::Outcome::EndsEarly
                             : ReplayResult::Outcome::Failed;
        result.error = why;
    }
    return result;
}

}  // namespace vellmark
