/*
 * Tracks which needs of a job are held back and why. KeyOf turns a failure into a key, and WaitFor
 * or WaitBriefly stores that key's reason in FWaiting. KeyHolding and ReasonFor then check a
 * recording's KeysOf against FWaiting. FTold keeps the last reason logged per key, so each pause
 * is told once, and Resume clears a key and returns those reasons so their end can be told. Brief
 * waits also keep a retry tick and a failure count; RetryDue lifts them when due, RetryAll lifts
 * everything and Forget lifts one key.
 */
#include "queue/waits.h"

#include <QSet>
#include <algorithm>

#include "process/child_process.h"

namespace {

const QString SystemKey = QStringLiteral("system");

// A cluster that failed is asked again soon: a restarted controller or node is back in seconds.
constexpr qint64 FirstBackoffMs = 15000;
// Caps the doubled backoff at two minutes.
constexpr qint64 LongestBackoffMs = 120000;

QString ProgramKey(const QString& program) {
    return "program:" + program;
}

QString CommandKey(const QString& command) {
    return "command:" + command;
}

// The first word of the encoder command; an empty name when the split yields no words.
QString EncoderProgram(const TEncodingParams& params) {
    return TChildProcess::f_split_command(params.EncodeCmd).value(0);
}

}  // namespace

QString TWaits::OutputFolderKey() {
    return QStringLiteral("output");
}

QString TWaits::ClusterKey() {
    return QStringLiteral("slurm");
}

// System, Recording and None faults all map to the system key, which KeysOf gives every recording,
// so such a wait holds back all of them.
QString TWaits::KeyOf(TFault fault, TJobStage stage, const TEncodingParams& params) {
    switch (fault) {
        case TFault::OutputFolder:
            return OutputFolderKey();
        case TFault::Program:
            return ProgramKey(stage == TJobStage::Preprocessing ? params.PreProcApp
                                                                : EncoderProgram(params));
        case TFault::Command:
            return CommandKey(params.EncodeCmd);
        case TFault::Cluster:
            return ClusterKey();
        case TFault::System:
        case TFault::Recording:
        case TFault::None:
            break;
    }
    return SystemKey;
}

// The order decides which wait KeyHolding reports when several hold: the output folder first, then
// system, cluster, encoder program, command, preprocessor.
QStringList TWaits::KeysOf(const TEncodingParams& params) {
    QStringList keys = {OutputFolderKey(), SystemKey, ClusterKey(),
                        ProgramKey(EncoderProgram(params)), CommandKey(params.EncodeCmd)};
    if (params.PreProcEnabled) {
        keys << ProgramKey(params.PreProcApp);
    }
    return keys;
}

bool TWaits::WaitFor(const QString& key, const QString& reason) {
    FWaiting.insert(key, reason);
    // The reason is stored even when unchanged; only a different reason counts as news.
    if (FTold.value(key) == reason) {
        return false;
    }
    FTold.insert(key, reason);
    return true;
}

bool TWaits::WaitBriefly(const QString& key, const QString& reason, qint64 nowTick) {
    const int failures = FFailuresInRow.value(key);
    FFailuresInRow.insert(key, failures + 1);
    // The backoff from failures in a row: 0 gives 15 s, 1 gives 30 s, 2 gives 60 s, and 3 or more
    // give the 120 s cap. The shift is limited to 8 so it cannot overflow.
    FRetryTick.insert(
        key, nowTick + std::min(LongestBackoffMs, FirstBackoffMs << std::min(failures, 8)));
    return WaitFor(key, reason);
}

void TWaits::RetryDue(qint64 nowTick) {
    for (auto it = FRetryTick.begin(); it != FRetryTick.end();) {
        if (nowTick >= it.value()) {
            // The failure count and FTold stay, so a new failure backs off longer and the same
            // reason is not logged twice.
            FWaiting.remove(it.key());
            it = FRetryTick.erase(it);
        } else {
            ++it;
        }
    }
}

QStringList TWaits::Resume(const TEncodingParams& params) {
    QStringList told;
    for (const QString& key : KeysOf(params)) {
        FWaiting.remove(key);
        FRetryTick.remove(key);
        FFailuresInRow.remove(key);
        // take removes the told reason, so a later wait on this key is logged again.
        const QString reason = FTold.take(key);
        if (!reason.isEmpty()) {
            told << reason;
        }
    }
    return told;
}

QString TWaits::ReasonFor(const TEncodingParams& params) const {
    return FWaiting.value(KeyHolding(params));
}

QString TWaits::KeyHolding(const TEncodingParams& params) const {
    for (const QString& key : KeysOf(params)) {
        if (FWaiting.contains(key)) {
            return key;
        }
    }
    return QString();
}

QString TWaits::AdviceFor(const QString& key) {
    if (key == OutputFolderKey()) {
        return "Check that the output folder is there, can be written and has room on its disk; "
               "then try again.";
    }
    if (key == ClusterKey()) {
        return "Check that the Slurm cluster runs and has a node free, then try again.";
    }
    if (key.startsWith("program:")) {
        return "Install " + key.mid(8) +
               " or correct the program named in the source's settings, then try again.";
    }
    if (key.startsWith("command:")) {
        return "Correct the encoder command in the source's settings, then try again.";
    }
    return "The log tells more; try again once the cause is mended.";
}

QStringList TWaits::Reasons() const {
    return FWaiting.values();
}

void TWaits::RetryAll(const QList<TEncodingParams>& needed) {
    // Retry ticks and failure counts stay, so a key that fails again keeps its longer backoff.
    FWaiting.clear();
    QSet<QString> neededKeys;
    for (const TEncodingParams& params : needed) {
        for (const QString& key : KeysOf(params)) {
            neededKeys.insert(key);
        }
    }
    FTold.removeIf([&](const auto& item) { return !neededKeys.contains(item.key()); });
}

void TWaits::Forget(const QString& key) {
    // FTold is left as it is, so the same reason coming back is not logged again.
    FWaiting.remove(key);
}
