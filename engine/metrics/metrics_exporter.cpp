#include "engine/metrics/metrics_exporter.h"

#include <civetweb.h>
#include <signal.h>

#include <cstring>
#include <exception>

#include <CivetServer.h>
#include <prometheus/exposer.h>

namespace vellmark {

namespace {

// Runs before civetweb looks for a handler: anything but exactly GET /metrics
// ends here (civetweb would otherwise serve /metrics/anything and answer other
// methods with 405).
int OnlyGetMetrics(mg_connection* connection) {
    const mg_request_info* request = mg_get_request_info(connection);
    if (request != nullptr && request->request_method != nullptr && request->local_uri != nullptr &&
        std::strcmp(request->request_method, "GET") == 0 && std::strcmp(request->local_uri, "/metrics") == 0) {
        return 0;
    }
    // Written here rather than with mg_send_http_error, whose Date header
    // comes from gmtime(): not safe on several server threads at once.
    static constexpr char kNotFound[] =
        "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 10\r\n"
        "Connection: close\r\n\r\nNot Found\n";
    mg_write(connection, kNotFound, sizeof kNotFound - 1);
    return 404;
}

}  // namespace

std::unique_ptr<CMetricsExporter> CMetricsExporter::Start(const MetricsEndpoint& endpoint,
                                                          std::string watchedAddress, std::string* error) {
    std::unique_ptr<CMetricsExporter> exporter(new CMetricsExporter());
    exporter->m_metrics = std::make_shared<CMonitorMetrics>(std::move(watchedAddress));

    CivetCallbacks callbacks;
    callbacks.begin_request = OnlyGetMetrics;
    // civetweb ignores SIGPIPE for the whole process while it starts; the
    // monitor keeps the disposition it had (its own sends use MSG_NOSIGNAL).
    struct sigaction previousPipe {};
    sigaction(SIGPIPE, nullptr, &previousPipe);
    try {
        // A few threads, and a short request timeout, so that clients that
        // connect and send nothing cannot hold every thread for long.
        exporter->m_exposer = std::make_unique<prometheus::Exposer>(
            std::vector<std::string>{"listening_ports", endpoint.ListeningPorts(), "num_threads", "4",
                                     "request_timeout_ms", "5000", "enable_keep_alive", "no"},
            &callbacks);
    } catch (const std::exception& e) {
        sigaction(SIGPIPE, &previousPipe, nullptr);
        if (error != nullptr) {
            *error = "cannot serve metrics on " + endpoint.ListeningPorts() + ": " + e.what();
        }
        return nullptr;
    }
    sigaction(SIGPIPE, &previousPipe, nullptr);
    exporter->m_exposer->RegisterCollectable(exporter->m_metrics);
    const std::vector<int> ports = exporter->m_exposer->GetListeningPorts();
    MetricsEndpoint bound = endpoint;
    if (!ports.empty()) {
        bound.port = static_cast<uint16_t>(ports.front());
    }
    exporter->m_url = bound.Url();
    return exporter;
}

CMetricsExporter::~CMetricsExporter() = default;

}  // namespace vellmark
