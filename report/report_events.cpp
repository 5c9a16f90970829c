/*
 * Holds the registered argument descriptions of the event interface and checks single arguments
 * against a kind. A process-wide flag, on by default, decides whether DescribeRegisteredEvent
 * answers at all.
 */
#include "report/report_events.h"

#include <atomic>

namespace vellmark::report {

namespace {

std::atomic<bool> g_registered{true};

struct Entry {
    int dispid;
    EventDescription description;
};

const std::vector<Entry>& Entries() {
    using K = ArgKind;
    // Built once on first use. The pointers handed out point into this static vector and stay
    // valid for the life of the program.
    static const std::vector<Entry> entries = {
        {1, {}},           {2, {{K::BoolRef}}}, {3, {}},           {4, {{K::Text}}},   {20, {{K::Object}}},
        {22, {{K::Object}}}, {23, {{K::Object}}}, {30, {}},          {31, {}},           {32, {{K::Object}}},
        {33, {{K::Object}}}, {34, {}},           {35, {}},           {36, {}},           {37, {}},
        {40, {}},          {41, {}},            {42, {{K::Int32}}}, {43, {}},           {50, {{K::Object}}},
        {51, {{K::Object}}},
    };
    return entries;
}

}  // namespace

const EventDescription* DescribeRegisteredEvent(int dispid) {
    // While unregistered, every identifier gets no description, even one listed below.
    if (!g_registered.load()) {
        return nullptr;
    }
    for (const Entry& entry : Entries()) {
        if (entry.dispid == dispid) {
            return &entry.description;
        }
    }
    return nullptr;
}

void SetEventDescriptionsRegistered(bool registered) { g_registered.store(registered); }

bool ArgumentMatches(const EventArgument& argument, ArgKind kind) {
    switch (kind) {
        // A by-reference boolean must also be non-null, since handlers are given a reference
        // through it. An object argument, by contrast, may be null.
        case ArgKind::BoolRef: return std::holds_alternative<bool*>(argument) && std::get<bool*>(argument) != nullptr;
        case ArgKind::Text: return std::holds_alternative<QString>(argument);
        case ArgKind::Object: return std::holds_alternative<CReportElement*>(argument);
        case ArgKind::Int32: return std::holds_alternative<int32_t>(argument);
    }
    // Reached only for an ArgKind value outside its enumerators.
    return false;
}

}  // namespace vellmark::report
