/*
 * Routes report events to a sink's virtual handlers and manages the sink's lifetime and its
 * connection to one report. Invoke looks the identifier up in a fixed table. It checks the
 * arguments against the table's description or, for entries without one, the registered
 * description. Only then does it unpack the first argument for the handler. AddRef and Release
 * count references, and the cookie handed out through CReport::Advise marks whether the sink is
 * connected.
 */
#include "report/report_event_impl.h"

#include <optional>

#include "report/report.h"
#include "report/report_error.h"

namespace vellmark::report {

namespace {

using Sink = CGridppReportEventImpl;
using Call = void (*)(Sink&, const EventArguments&);

// One routed event: its identifier, its arguments where the table carries
// them (events without arguments take theirs from the registered
// description), and the handler it goes to.
struct Route {
    int dispid;
    std::optional<EventDescription> arguments;
    Call call;
};

// These read only the first argument and assume its kind. Invoke calls them only after the count
// and every kind have been checked, so a BoolRef here is known to be non-null.
bool& Flag(const EventArguments& a) { return *std::get<bool*>(a[0]); }
const QString& Text(const EventArguments& a) { return std::get<QString>(a[0]); }
CReportElement* Object(const EventArguments& a) { return std::get<CReportElement*>(a[0]); }
int32_t Integer(const EventArguments& a) { return std::get<int32_t>(a[0]); }

const EventDescription kFlag{{ArgKind::BoolRef}};
const EventDescription kText{{ArgKind::Text}};
const EventDescription kObject{{ArgKind::Object}};
const EventDescription kInteger{{ArgKind::Int32}};

// Invoke scans this table in order and uses the first entry whose identifier matches.
const Route kRoutes[] = {
    {1, std::nullopt, [](Sink& s, const EventArguments&) { s.OnEvent1(); }},
    {2, kFlag, [](Sink& s, const EventArguments& a) { s.OnEvent2(Flag(a)); }},
    {3, std::nullopt, [](Sink& s, const EventArguments&) { s.OnEvent3(); }},
    {4, kText, [](Sink& s, const EventArguments& a) { s.OnEvent4(Text(a)); }},
    {20, kObject, [](Sink& s, const EventArguments& a) { s.OnEvent20(Object(a)); }},
    {22, kObject, [](Sink& s, const EventArguments& a) { s.OnEvent22(Object(a)); }},
    {23, kObject, [](Sink& s, const EventArguments& a) { s.OnEvent23(Object(a)); }},
    {30, std::nullopt, [](Sink& s, const EventArguments&) { s.OnEvent30(); }},
    {31, std::nullopt, [](Sink& s, const EventArguments&) { s.OnEvent31(); }},
    {32, kObject, [](Sink& s, const EventArguments& a) { s.OnEvent32(Object(a)); }},
    {33, kObject, [](Sink& s, const EventArguments& a) { s.OnEvent33(Object(a)); }},
    {34, std::nullopt, [](Sink& s, const EventArguments&) { s.OnEvent34(); }},
    {35, std::nullopt, [](Sink& s, const EventArguments&) { s.OnEvent35(); }},
    {36, std::nullopt, [](Sink& s, const EventArguments&) { s.OnEvent36(); }},
    {37, std::nullopt, [](Sink& s, const EventArguments&) { s.OnEvent37(); }},
    {40, std::nullopt, [](Sink& s, const EventArguments&) { s.OnEvent40(); }},
    {41, std::nullopt, [](Sink& s, const EventArguments&) { s.OnEvent41(); }},
    {42, kInteger, [](Sink& s, const EventArguments& a) { s.OnEvent42(Integer(a)); }},
    {43, std::nullopt, [](Sink& s, const EventArguments&) { s.OnEvent43(); }},
    {50, kObject, [](Sink& s, const EventArguments& a) { s.OnEvent50(Object(a)); }},
    {51, kObject, [](Sink& s, const EventArguments& a) { s.OnEvent51(Object(a)); }},
};

}  // namespace

unsigned long CGridppReportEventImpl::AddRef() { return ++m_dwRef; }

// The count left is kept in a local because nothing of the object may be read after delete this.
unsigned long CGridppReportEventImpl::Release() {
    const unsigned long left = --m_dwRef;
    if (left == 0) {
        delete this;
    }
    return left;
}

uint32_t CGridppReportEventImpl::DispEventAdvise(CReport& report) {
    if (IsConnected()) {
        return kStatusAdviseLimit;
    }
    // Advise writes the new cookie through the reference into m_dwCookie, which is what turns
    // IsConnected true.
    return report.Advise(this, m_dwCookie);
}

uint32_t CGridppReportEventImpl::DispEventUnadvise(CReport& report) {
    if (!IsConnected()) {
        return kStatusNoConnection;
    }
    // The cookie is copied and the member cleared before the call because the object may be gone
    // once Unadvise returns. After that point only the local is used.
    const uint32_t cookie = m_dwCookie;
    m_dwCookie = kNotConnected;
    // The report drops its reference last: this may destroy the sink.
    return report.Unadvise(cookie);
}

uint32_t CGridppReportEventImpl::Invoke(int dispid, const EventArguments& arguments) {
    for (const Route& route : kRoutes) {
        if (route.dispid != dispid) {
            continue;
        }
        const EventDescription* description =
            route.arguments ? &*route.arguments : DescribeRegisteredEvent(dispid);
        // With no description from either source, the event is accepted without any check and no
        // handler runs.
        if (description == nullptr) {
            return kStatusOk;
        }
        // Example: event 42 with no arguments gives kStatusBadParamCount. With one QString instead
        // of an int32_t it gives kStatusTypeMismatch, and the handler is not called.
        if (arguments.size() != description->arguments.size()) {
            return kStatusBadParamCount;
        }
        for (size_t i = 0; i < arguments.size(); ++i) {
            if (!ArgumentMatches(arguments[i], description->arguments[i])) {
                return kStatusTypeMismatch;
            }
        }
        route.call(*this, arguments);
        return kStatusOk;
    }
    // An identifier absent from the table also counts as success.
    return kStatusOk;
}

}  // namespace vellmark::report
