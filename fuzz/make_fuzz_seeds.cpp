// Writes the seed corpus of every fuzz target: OUTPUT/<target>/<n> files of
// small, valid inputs built by the same helpers the capture tests use, so the
// fuzzer starts from the shapes real input has.
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tests/capture/frames.h"

namespace {

using vellmark::test::Bytes;
namespace fs = std::filesystem;

// Same order as the table in link_classify_fuzz, which uses kLinkTypes[data[0] % 7]. A seed whose
// first byte is i is therefore read there as link type kLinkTypes[i].
constexpr std::array<int, 7> kLinkTypes{DLT_EN10MB, DLT_LINUX_SLL, DLT_LINUX_SLL2, DLT_RAW,
                                        DLT_IPV4,   DLT_NULL,      DLT_LOOP};

// Writes the files of one target's corpus under root/target, named 0, 1, 2 and onward in the order
// they are requested.
class Corpus final {
public:
    Corpus(const fs::path& root, const std::string& target) : m_dir(root / target) {
        // Creates missing parents too. A failure throws and ends main with status 1.
        fs::create_directories(m_dir);
    }
    // Hands out the next file name without writing it, so the capture writers can create the file
    // themselves. Each call uses up a number whether or not a file follows.
    std::string Next() { return (m_dir / std::to_string(m_n++)).string(); }
    void Add(const void* data, size_t size) {
        // An existing file of the same name is truncated, so a rerun over the same directory
        // rewrites seeds in place.
        std::ofstream out(Next(), std::ios::binary);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        // Checked after the write, so a file that opened but could not be written also throws.
        if (!out) {
            throw std::runtime_error("cannot write a seed in " + m_dir.string());
        }
    }
    void Add(const Bytes& b) { Add(b.data(), b.size()); }
    void Add(const std::string& s) { Add(s.data(), s.size()); }

private:
    fs::path m_dir;
    int m_n = 0;
};

void LinkSeeds(const fs::path& root) {
    Corpus corpus(root, "link_classify_fuzz");
    for (size_t i = 0; i < kLinkTypes.size(); ++i) {
        for (const Bytes& datagram : vellmark::test::Mix()) {
            // The selector byte, e.g. i = 2 is read back by the fuzzer as kLinkTypes[2].
            Bytes input{static_cast<uint8_t>(i)};
            corpus.Add(vellmark::test::Concat(input, vellmark::test::Frame(kLinkTypes[i], datagram)));
        }
    }
    // Two VLAN tags before the datagram, and a short frame padded to 60 bytes.
    Bytes tagged = vellmark::test::Concat(vellmark::test::EtherHeader(0x88A8),
                                          vellmark::test::Tag(10, 0x8100));
    tagged = vellmark::test::Concat(tagged, vellmark::test::Tag(20, 0x0800));
    // Selector 0 makes the fuzzer read this hand-built frame as the first entry of kLinkTypes.
    corpus.Add(vellmark::test::Concat(Bytes{0}, vellmark::test::Concat(tagged, vellmark::test::Tcp(0x02, 80))));
    Bytes padded = vellmark::test::Concat(Bytes{0}, vellmark::test::Frame(DLT_EN10MB, vellmark::test::Udp(53)));
    // 61 is the selector byte plus the 60-byte frame. The zeros are appended after what Frame
    // built.
    padded.resize(61, 0);
    corpus.Add(padded);
}

void ReplaySeeds(const fs::path& root) {
    Corpus corpus(root, "replay_fuzz");
    for (const int linkType : kLinkTypes) {
        std::vector<vellmark::test::Record> records;
        // A fixed start, so every run writes the same files.
        int64_t second = 1352970307;
        for (const Bytes& datagram : vellmark::test::Mix()) {
            records.push_back({second, vellmark::test::Frame(linkType, datagram)});
            // An odd-sized datagram moves the clock on one second. An even-sized one shares its
            // second with the next record. E.g. sizes 40, 41, 60 get seconds s, s, s+1.
            second += datagram.size() % 2;  // some seconds hold more than one record
        }
        // && short-circuits: a failed pcap write skips the pcapng one. Either failure throws. Each
        // link type therefore takes two consecutive file numbers.
        const bool ok = vellmark::test::WritePcap(corpus.Next(), linkType, records) &&
                        vellmark::test::WritePcapng(corpus.Next(), linkType, records);
        if (!ok) {
            throw std::runtime_error("cannot write a capture file seed");
        }
    }
}

// One sock_diag message answering request 1.
Bytes DiagMessage(uint8_t family, uint8_t state, const std::array<uint32_t, 4>& address, uint16_t port,
                  int v6only) {
    nlmsghdr header{};
    inet_diag_msg socket{};
    socket.idiag_family = family;
    socket.idiag_state = state;
    // Only family, state, source address and source port are set; the rest of the message stays
    // zero. The four words are copied as given, so callers pass them already in network byte
    // order.
    std::memcpy(socket.id.idiag_src, address.data(), sizeof(socket.id.idiag_src));
    socket.id.idiag_sport = htons(port);
    Bytes attribute;
    // -1 leaves the attribute out. 0 or 1 adds a one-byte INET_DIAG_SKV6ONLY attribute with that
    // value.
    if (v6only >= 0) {
        rtattr a{};
        a.rta_len = RTA_LENGTH(1);
        a.rta_type = INET_DIAG_SKV6ONLY;
        // RTA_SPACE rounds up to the attribute alignment, so the vector holds the rtattr header,
        // the value byte and zero padding.
        attribute.resize(RTA_SPACE(1), 0);
        std::memcpy(attribute.data(), &a, sizeof(a));
        attribute[RTA_LENGTH(0)] = static_cast<uint8_t>(v6only);
    }
    // Counts the header, the aligned inet_diag_msg and the padded attribute. Messages concatenated
    // into one buffer therefore start where the next-message walk expects them.
    header.nlmsg_len = static_cast<uint32_t>(NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(socket)) + attribute.size());
    header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    header.nlmsg_flags = NLM_F_MULTI;
    // Matches the sequence number 1 that netlink_diag_fuzz passes to the parser.
    header.nlmsg_seq = 1;
    Bytes b(NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(socket)), 0);
    std::memcpy(b.data(), &header, sizeof(header));
    std::memcpy(b.data() + NLMSG_HDRLEN, &socket, sizeof(socket));
    return vellmark::test::Concat(b, attribute);
}

Bytes ControlMessage(uint16_t type, int32_t value) {
    nlmsghdr header{};
    header.nlmsg_type = type;
    header.nlmsg_seq = 1;
    // An NLMSG_ERROR payload is sized as a whole nlmsgerr, whose first field is the error code.
    // Any other type, NLMSG_DONE here, carries a bare int32.
    Bytes b(NLMSG_HDRLEN + (type == NLMSG_ERROR ? sizeof(nlmsgerr) : sizeof(int32_t)), 0);
    header.nlmsg_len = static_cast<uint32_t>(b.size());
    std::memcpy(b.data(), &header, sizeof(header));
    // The value goes at the start of the payload. The rest of an nlmsgerr stays zero.
    std::memcpy(b.data() + NLMSG_HDRLEN, &value, sizeof(value));
    return b;
}

void NetlinkSeeds(const fs::path& root) {
    Corpus corpus(root, "netlink_diag_fuzz");
    const std::array<uint32_t, 4> v4{htonl(0x0A000901), 0, 0, 0};
    const std::array<uint32_t, 4> any{0, 0, 0, 0};
    // The same IPv4 address as `v4`, written in IPv4-mapped IPv6 form.
    const std::array<uint32_t, 4> mapped{0, 0, htonl(0xFFFF), htonl(0x0A000901)};
    // One datagram of five messages, mixing both families, several states and ports, and all three
    // v6only choices.
    Bytes dump = vellmark::test::Concat(DiagMessage(AF_INET, 10, v4, 80, -1), DiagMessage(AF_INET, 1, v4, 80, -1));
    dump = vellmark::test::Concat(dump, DiagMessage(AF_INET6, 10, any, 8080, 0));
    dump = vellmark::test::Concat(dump, DiagMessage(AF_INET6, 10, any, 8081, 1));
    dump = vellmark::test::Concat(dump, DiagMessage(AF_INET6, 12, mapped, 8080, -1));
    corpus.Add(dump);
    // The dump again with a closing NLMSG_DONE, then a DONE carrying a negative errno alone, then
    // an error message alone.
    corpus.Add(vellmark::test::Concat(dump, ControlMessage(NLMSG_DONE, 0)));
    corpus.Add(ControlMessage(NLMSG_DONE, -EPERM));
    corpus.Add(ControlMessage(NLMSG_ERROR, -EINVAL));
}

void ProcSeeds(const fs::path& root) {
    Corpus corpus(root, "proc_tcp_line_fuzz");
    // Selector byte 0 is even, so the fuzzer parses this as /proc/net/tcp text. The column-title
    // line comes first, as in the file.
    corpus.Add(std::string("\x00", 1) +
               "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
               "   0: 0100090A:0050 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 252 1\n"
               "   1: 0100090A:0050 0200090A:A3F2 01 00000000:00000000 00:00000000 00000000     0        0 254 1\n");
    // Selector 1 is odd, so this is parsed as /proc/net/tcp6 text. The second line holds an
    // IPv4-mapped address in 32 hex digits.
    corpus.Add(std::string("\x01", 1) +
               "   0: 00000000000000000000000000000000:1F90 00000000000000000000000000000000:0000 0A "
               "00000000:00000000 00:00000000 00000000     0        0 1 1\n"
               "   1: 0000000000000000FFFF00000100090A:0050 0000000000000000FFFF00000200090A:A3F2 01 "
               "00000000:00000000 00:00000000 00000000     0        0 2 1\n");
}

void JetSeeds(const fs::path& root) {
    Corpus corpus(root, "jet_dialect_fuzz");
    // These bare literals exercise NormaliseJetDateTime: unpadded fields here, then a
    // slash-separated date without seconds. Every seed is also fed to TranslateJetStatement.
    corpus.Add(std::string("2012-11-15 9:5:7"));
    corpus.Add(std::string("2012/2/29 24:59"));
    // A full statement with a #-delimited literal inside, which both readings of the fuzzer see.
    corpus.Add(std::string(
        "INSERT INTO AttackStatics (AttackID, AttackRate, PacketLength, DestIP, DestPort, AttackTime) "
        "VALUES (1, 1520, 91200, '192.168.1.10', 80, #2012-11-15 9:5:7#)"));
    // '#' also appears inside a bracketed name and a quoted string, next to doubled quote marks
    // and real date literals.
    corpus.Add(std::string("SELECT * FROM [Attack#Statics] WHERE AttackTime >= #2012-11-15 1:0:0# "
                           "AND AttackTime < #2012-11-15 24:0:0# AND Note = 'it''s #1' AND \"a\"\"b\" = 1"));
}

void ConnectionSeeds(const fs::path& root) {
    Corpus corpus(root, "connection_string_fuzz");
    // A mixed-case key whose value is a backslash path, among empty keys.
    corpus.Add(std::string("Driver={Microsoft Access Driver (*.mdb)};Dbq=C:\\vellmark\\statis.mdb;Uid=;Pwd=;"));
    // Braces around a value that holds ';', and blanks around the key and '='.
    corpus.Add(std::string("Provider=Microsoft.Jet.OLEDB.4.0; Data Source = {/opt/v;x/statis.mdb} ;User ID=Admin"));
    // A lowercase key alone.
    corpus.Add(std::string("dbq=/tmp/a.mdb"));
}

}  // namespace

// Exits 2 on wrong usage, 1 when any seed could not be written, 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_fuzz_seeds OUTPUT_DIRECTORY\n";
        return 2;
    }
    try {
        const fs::path root(argv[1]);
        LinkSeeds(root);
        ReplaySeeds(root);
        NetlinkSeeds(root);
        ProcSeeds(root);
        JetSeeds(root);
        ConnectionSeeds(root);
    } catch (const std::exception& e) {
        std::cerr << "make_fuzz_seeds: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
