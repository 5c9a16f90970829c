/*
 * Gives the tests a minimal HTTP/1.x client over IPv4 TCP. ConnectTcp opens the connection with a
 * 60-second receive limit. HttpExchange sends the request bytes unchanged, reads until the server
 * closes or the limit expires, and splits the answer into a status code and a body, dechunking the
 * body when the headers ask for it. HttpGet only builds a GET with Connection: close, which lets
 * the read loop end as soon as the server closes.
 */
#pragma once

// A raw HTTP/1.x exchange over TCP: the tests send exactly the bytes they
// mean, including requests no ordinary client would send.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

namespace vellmark::test {

struct HttpReply {
    int status = -1;  // -1: no answer
    std::string body;
};

// A connected socket, or -1.
inline int ConnectTcp(const std::string& host, uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    // Only numeric IPv4 text passes inet_pton, so a host name gives -1.
    if (inet_pton(AF_INET, host.c_str(), &to.sin_addr) != 1) {
        return -1;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    // A bound on a broken server, not a measure of a working one.
    timeval limit{60, 0};
    // With SO_RCVTIMEO set, a recv that gets nothing for 60 seconds fails, and that ends
    // HttpExchange's read loop.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The body of a "Transfer-Encoding: chunked" answer, joined.
inline std::string Dechunked(const std::string& chunked) {
    std::string body;
    size_t at = 0;
    for (;;) {
        const size_t eol = chunked.find("\r\n", at);
        if (eol == std::string::npos) {
            break;
        }
        // Worked through "5\r\nhello\r\n0\r\n\r\n": the hex size 5 yields "hello", then at moves
        // past the data and its CRLF to 10, and the 0 chunk stops the loop. A chunk cut short also
        // stops the loop, and that chunk is dropped.
        const size_t size = std::stoul(chunked.substr(at, eol - at), nullptr, 16);
        if (size == 0 || eol + 2 + size > chunked.size()) {
            break;
        }
        body += chunked.substr(eol + 2, size);
        at = eol + 2 + size + 2;
    }
    return body;
}

inline HttpReply HttpExchange(const std::string& host, uint16_t port, const std::string& request) {
    HttpReply reply;
    const int fd = ConnectTcp(host, port);
    if (fd < 0) {
        return reply;
    }
    std::string answer;
    // A short send leaves answer empty, so the reply keeps status -1.
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[8192];
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
            answer.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    // "HTTP/1.1 200 OK\r\n...\r\n\r\nbody"
    if (answer.rfind("HTTP/1.", 0) == 0 && answer.size() > 12) {
        // In "HTTP/1.1 200 OK" the code occupies bytes 9 to 11, and the size check guarantees
        // those bytes exist.
        reply.status = std::stoi(answer.substr(9, 3));
        const size_t bodyAt = answer.find("\r\n\r\n");
        if (bodyAt != std::string::npos) {
            std::string head = answer.substr(0, bodyAt);
            // Lowercasing the head makes the header match case-insensitive, though it still needs
            // exactly one space after the colon.
            std::transform(head.begin(), head.end(), head.begin(),
                           [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
            reply.body = answer.substr(bodyAt + 4);
            if (head.find("transfer-encoding: chunked") != std::string::npos) {
                reply.body = Dechunked(reply.body);
            }
        }
    }
    return reply;
}

inline HttpReply HttpGet(const std::string& host, uint16_t port, const std::string& target) {
    return HttpExchange(host, port,
                        "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
}

}  // namespace vellmark::test
