#pragma once
// The scheduled transcoding window: jobs start only strictly between the "from" and the "to"
// time of day. When "from" is later than "to" the window runs past midnight (22:00 to 06:00 is
// the night); when both are equal it is never open.

#include "recordings/datetime.h"

// from and to are times of day (only their fraction counts); now is any date-time.
bool TimeInTranscodeWindow(TDateTime from, TDateTime to, TDateTime now);
