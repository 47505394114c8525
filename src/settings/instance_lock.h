#pragma once
// One Clipwagon per user. Two engines over the same settings would transcode the same recordings
// into the same files and overwrite each other's settings at exit, so the window and the headless
// mode both take this lock before they open the settings store.

#include <QString>

// The lock file, beside the settings file it protects (so a home folder shared between machines
// is protected too: QLockFile honours a lock taken on another host).
QString InstanceLockPath();

// Takes the lock for the rest of the process. Returns false, with a text for the user in
// *message, when another Clipwagon of this user holds it. A lock left by a process that no longer
// runs (a crash, a power cut) is taken over. Calling it again in the same process returns true.
bool AcquireInstanceLock(QString* message);

// Gives the lock back before the process ends (tests; a normal end releases it by itself).
void ReleaseInstanceLock();
