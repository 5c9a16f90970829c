/*
 * Formats a Unix time in the local time zone in two layouts, both through localtime_r, which fills
 * a caller-owned tm instead of shared static storage.
 */
#include "engine/monitor/attack_time.h"

#include <cstdio>
#include <ctime>

namespace vellmark {

namespace {

std::tm LocalTime(int64_t time) {
    const std::time_t t = static_cast<std::time_t>(time);
    // Zeroed so that if localtime_r fails, the fields read as zero.
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

}  // namespace

std::string FormatAttackTime(int64_t time) {
    const std::tm t = LocalTime(time);
    char text[64];
    // tm counts years from 1900 and months from 0, hence the additions.
    std::snprintf(text, sizeof text, "%d-%d-%d %d:%d:%d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string FormatLocalTime(int64_t time) {
    const std::tm t = LocalTime(time);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &t);
    return text;
}

}  // namespace vellmark
