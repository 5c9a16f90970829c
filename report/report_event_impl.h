#pragma once

#include <atomic>
#include <cstdint>

#include "report/report_events.h"

namespace vellmark::report {

class CReport;

// The base of every sink of the report's events: reference counted, connected
// to one report at a time, and routing each event by its dispatch identifier
// to a virtual handler that does nothing unless a derived sink overrides it.
//
// Created with no references (`new`), kept alive by AddRef/Release; the
// report holds a reference of its own while the sink is connected.
class CGridppReportEventImpl {
public:
    // The sink's identifier among the report's event sinks.
    static constexpr int kSinkId = -987654;

    CGridppReportEventImpl(const CGridppReportEventImpl&) = delete;
    CGridppReportEventImpl& operator=(const CGridppReportEventImpl&) = delete;

    unsigned long AddRef();
    // Destroys the sink when the last reference goes.
    unsigned long Release();

    // Connects the sink to the report's events; a sink that is already
    // connected refuses with kStatusAdviseLimit.
    uint32_t DispEventAdvise(CReport& report);
    // Disconnects it; kStatusNoConnection when it is not connected.
    uint32_t DispEventUnadvise(CReport& report);
    bool IsConnected() const { return m_dwCookie != kNotConnected; }

    // One event from the report. An identifier the table does not route is
    // accepted and does nothing; so is one whose description cannot be had.
    // Arguments that do not fit the description are refused.
    uint32_t Invoke(int dispid, const EventArguments& arguments);

    // The handlers, one per event, in the order of the interface's slots.
    virtual void OnEvent1() {}
    virtual void OnEvent2(bool& /*flag*/) {}
    virtual void OnEvent3() {}
    virtual void OnEvent4(const QString& /*text*/) {}
    virtual void OnEvent20(CReportElement* /*object*/) {}
    virtual void OnEvent22(CReportElement* /*object*/) {}
    virtual void OnEvent23(CReportElement* /*object*/) {}
    virtual void OnEvent30() {}
    virtual void OnEvent31() {}
    virtual void OnEvent32(CReportElement* /*object*/) {}
    virtual void OnEvent33(CReportElement* /*object*/) {}
    virtual void OnEvent34() {}
    virtual void OnEvent35() {}
    virtual void OnEvent36() {}
    virtual void OnEvent37() {}
    virtual void OnEvent40() {}
    virtual void OnEvent41() {}
    virtual void OnEvent42(int32_t /*value*/) {}
    virtual void OnEvent43() {}
    virtual void OnEvent50(CReportElement* /*object*/) {}
    virtual void OnEvent51(CReportElement* /*object*/) {}

protected:
    CGridppReportEventImpl() = default;
    virtual ~CGridppReportEventImpl() = default;

private:
    static constexpr uint32_t kNotConnected = 0;

    std::atomic<unsigned long> m_dwRef{0};
    uint32_t m_dwCookie = kNotConnected;
};

}  // namespace vellmark::report
