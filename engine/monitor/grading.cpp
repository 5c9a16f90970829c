/*
 * Grades a figure by comparing it with three thresholds in turn, and names each grade with the
 * text the monitor displays.
 */
#include "engine/monitor/grading.h"

namespace vellmark {

namespace {

template <typename T>
Grade GradeAgainst(T value, T t1, T t2, T t3) noexcept {
    // Each test is strict, so a value equal to a threshold falls into the higher grade: with
    // thresholds 100, 200 and 300, a rate of 200 is moderate and 99 is normal.
    if (value < t1) {
        return GRADE_NORMAL;
    }
    if (value < t2) {
        return GRADE_LIGHT;
    }
    if (value < t3) {
        return GRADE_MODERATE;
    }
    return GRADE_SEVERE;
}

}  // namespace

Grade GradePacketRate(uint32_t rate, const ThresholdSet& t) noexcept {
    return GradeAgainst<uint32_t>(rate, static_cast<uint32_t>(t[0]), static_cast<uint32_t>(t[1]),
                                  static_cast<uint32_t>(t[2]));
}

Grade GradePortConnections(int32_t sum, const ThresholdSet& t) noexcept {
    return GradeAgainst<int32_t>(sum, t[0], t[1], t[2]);
}

std::string_view GradeText(Grade grade) noexcept {
    switch (grade) {
    case GRADE_NORMAL:
        return "正常状态";
    case GRADE_LIGHT:
        return "轻度攻击";
    case GRADE_MODERATE:
        return "中度攻击";
    case GRADE_SEVERE:
        // Severe, and any value outside the enum, both fall through to the severe text.
        break;
    }
    return "严重攻击";
}

}  // namespace vellmark
