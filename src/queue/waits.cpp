#include "queue/waits.h"

#include <QSet>

#include "process/child_process.h"

namespace {

const QString SystemKey = QStringLiteral("system");

QString ProgramKey(const QString& program) {
    return "program:" + program;
}

QString CommandKey(const QString& command) {
    return "command:" + command;
}

QString EncoderProgram(const TEncodingParams& params) {
    return TChildProcess::f_split_command(params.EncodeCmd).value(0);
}

}  // namespace

QString TWaits::OutputFolderKey() {
    return QStringLiteral("output");
}

QString TWaits::KeyOf(TFault fault, TJobStage stage, const TEncodingParams& params) {
    switch (fault) {
        case TFault::OutputFolder:
            return OutputFolderKey();
        case TFault::Program:
            return ProgramKey(stage == TJobStage::Preprocessing ? params.PreProcApp
                                                                : EncoderProgram(params));
        case TFault::Command:
            return CommandKey(params.EncodeCmd);
        case TFault::System:
        case TFault::Recording:
        case TFault::None:
            break;
    }
    return SystemKey;
}

QStringList TWaits::KeysOf(const TEncodingParams& params) {
    QStringList keys = {OutputFolderKey(), SystemKey, ProgramKey(EncoderProgram(params)),
                        CommandKey(params.EncodeCmd)};
    if (params.PreProcEnabled) {
        keys << ProgramKey(params.PreProcApp);
    }
    return keys;
}

bool TWaits::WaitFor(const QString& key, const QString& reason) {
    FWaiting.insert(key, reason);
    if (FTold.value(key) == reason) {
        return false;
    }
    FTold.insert(key, reason);
    return true;
}

QStringList TWaits::Resume(const TEncodingParams& params) {
    QStringList told;
    for (const QString& key : KeysOf(params)) {
        FWaiting.remove(key);
        const QString reason = FTold.take(key);
        if (!reason.isEmpty()) {
            told << reason;
        }
    }
    return told;
}

QString TWaits::ReasonFor(const TEncodingParams& params) const {
    for (const QString& key : KeysOf(params)) {
        if (FWaiting.contains(key)) {
            return FWaiting.value(key);
        }
    }
    return QString();
}

QStringList TWaits::Reasons() const {
    return FWaiting.values();
}

void TWaits::RetryAll(const QList<TEncodingParams>& needed) {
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
    FWaiting.remove(key);
}
