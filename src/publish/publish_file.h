#pragma once
// Putting a finished video into the output folder: only a complete file, never over another file.
// The engine's finishing step (engine_publish.cpp) uses these in order: the tags go into the
// partial file, its data is flushed, it is renamed to a free name, and the published file is read
// back before anything (the recording) is deleted.

#include <QString>

// Flushes the file's data to the disk; false with *error when it cannot (a full disk shows here
// at the latest).
bool SyncToDisk(const QString& path, QString* error);

// Renames from to to only when to does not exist, in one step where the file system allows it.
// False with *error when it fails; *taken is set when to exists.
bool RenameWithoutReplacing(const QString& from, const QString& to, bool* taken, QString* error);

// path itself when nothing has that name, otherwise the first free one of "name (2).mp4",
// "name (3).mp4", ... in the same folder.
QString FreeFileName(const QString& path);

// What reading an MP4 back tells: whether it is complete and how long it plays.
struct TMp4Check {
    bool Complete = false;
    double Seconds = 0;  // the movie's duration from its header; 0 when unknown
    QString Problem;     // why it is not complete
};
TMp4Check CheckMp4(const QString& path);

// True when a video of seconds is what a recording of expectedSeconds should give: within 3%,
// and within 1.5 s for short ones (the encoder tells the input's length in whole seconds).
// An unknown expected length (0) accepts any.
bool DurationMatches(double seconds, double expectedSeconds);
