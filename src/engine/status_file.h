#pragma once
// A small text file in the data folder that tells how the running engine is doing: state, the
// current video and the queue. The running program rewrites it when it changes, so that
// `clipwagon status` in another shell can show it.

#include <QString>

class TEngine;
struct TEngineSnapshot;

// "01:02:03": hours, minutes and seconds, as the window shows times left.
QString HoursMinutesSeconds(int seconds);

// The lines `clipwagon status` shows for the engine's state.
QString EngineStatusText(const TEngineSnapshot& snapshot);
QString StatusFileName(const TEngine& engine);
// Rewrites the status file (atomically) when the text differs from what was last written.
void UpdateStatusFile(const TEngine& engine, const TEngineSnapshot& snapshot);
