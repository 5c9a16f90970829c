#pragma once

#include <cstdint>
#include <string>

namespace vellmark {

// Local calendar time as "%d-%d-%d %d:%d:%d", no zero padding
// (2012-11-5 9:3:7): the date-time text the statistics rows are written with.
std::string FormatAttackTime(int64_t time);

// Local calendar time as "YYYY-MM-DD HH:MM:SS", for the command-line output.
std::string FormatLocalTime(int64_t time);

}  // namespace vellmark
