#pragma once

#include "engine/attack_accumulators.h"
#include "engine/capture/capture_backend.h"
#include "engine/capture/capture_worker.h"

namespace vellmark {

// libpcap: every datagram is copied to the capture thread and classified there.
class CPcapBackend final : public ICaptureBackend {
public:
    explicit CPcapBackend(std::string address) : m_worker(m_accum, std::move(address)) {}

    bool Start() override;
    void Stop() noexcept override { m_worker.Stop(); }
    CaptureStatus GetStatus() const override { return m_worker.GetStatus(); }
    TakenCounters Take() noexcept override { return m_accum.Take(); }

private:
    CAttackAccumulators m_accum;  // before the worker, which writes into it
    CCaptureWorker m_worker;
};

}  // namespace vellmark
