#pragma once
// One look at a recording's streams with ffprobe, to decide whether its picture can be copied.

#include <QString>

#include "recordings/players.h"

// Runs ffprobe (found like the encoder: beside this program, then in PATH) on file, for at most
// timeoutMs. False, with the reason in *why, when it cannot tell.
bool ProbeStreams(const QString& file, TStreamProbe* probe, QString* why, int timeoutMs = 20000);
