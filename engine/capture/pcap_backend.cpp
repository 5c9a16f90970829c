/*
 * Starting the libpcap backend hands over to its capture worker.
 */
#include "engine/capture/pcap_backend.h"

namespace vellmark {

bool CPcapBackend::Start() { return m_worker.StartCapture(); }

}  // namespace vellmark
