#include "queue/transcode_window.h"

#include <cmath>

namespace {

// Whole milliseconds of the day: comparing the fractions themselves would let rounding of the
// date part decide whether exactly 08:00 is "later than" 08:00.
qint64 MillisecondOfDay(TDateTime value) {
    const double fraction = value - std::floor(value);
    return RoundHalfEven(fraction * 86400000.0) % 86400000;
}

}  // namespace

bool TimeInTranscodeWindow(TDateTime from, TDateTime to, TDateTime now) {
    const qint64 start = MillisecondOfDay(from);
    const qint64 end = MillisecondOfDay(to);
    const qint64 t = MillisecondOfDay(now);
    if (start < end) {
        return start < t && t < end;
    }
    if (start > end) {
        return t > start || t < end;
    }
    return false;
}
