#pragma once
// An engine under test: its own settings and folders, a clock the test drives, and stand-ins for
// what the window would show of its messages, published recordings and encoder output.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThread>
#include <functional>
#include <memory>
#include <ostream>

#include "engine/engine.h"
#include "process/child_process.h"
#include "publish/publish_record.h"
#include "support/test_support.h"

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace engine_test {

class TFakeClock : public IClock {
  public:
    // Starts at noon today; Advance moves the tick counter and the time of day together.
    TFakeClock() : FNow(ToDateTime(QDateTime(QDate::currentDate(), QTime(12, 0)))) {}
    qint64 TickMs() const override { return FMs; }
    TDateTime Now() const override { return FNow; }
    void Advance(qint64 ms) {
        FMs += ms;
        FNow += ms / 86400000.0;
    }
    void SetTimeOfDay(int hour, int minute) {
        FNow = ToDateTime(QDateTime(QDate::currentDate(), QTime(hour, minute)));
    }

  private:
    qint64 FMs = 5000000;
    TDateTime FNow;
};

class TFakeHost : public IEngineHost {
  public:
    void Tell(const QString& text) override { Messages << text; }
    void BeginBusy() override { ++Busy; }
    void EndBusy() override { --Busy; }
    QStringList Messages;
    int Busy = 0;
};

// What the encoder output page would show.
struct TFakeEncoderOutput {
    QString Text;
};

class TEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Output = Home.MakeFolder("iPodVideos");
        Engine = std::make_unique<TEngine>();
        Engine->SetClock(&Clock);
        Engine->SetHost(&Host);
        Engine->Events().OnPublished = [this](const QString& name) { Published << name; };
        Engine->Events().OnEncoderOutput = [this](const QString& text) {
            EncoderOutput.Text += text;
        };
        Engine->Events().OnEncoderOutputCleared = [this] { EncoderOutput.Text.clear(); };
        Engine->Events().OnLog = [this](const QString& line) { Log << line; };
        Engine->LoadSettings();
        Engine->EditOptions().RecordingQuietSeconds =
            0;  // recordings the test writes are finished at once
        Engine->OutputLibrary()->Path = Output;
        Engine->SetOutputFolderChosen(true);
        Engine->SetTempFolder(Home.MakeFolder("tmp"));
        Engine->SetLastScanTick(Clock.TickMs());
    }

    // A user source over a new folder, encoding with command.
    TVideoSource* AddSource(const QString& name, const QString& command,
                            const QString& mask = "*.mpg") {
        auto* source = new TVideoSource;
        source->Name = name;
        source->Path = Home.MakeFolder(name);
        source->Mask = mask;
        source->Enabled = true;
        source->Params.EncodeCmd = command;
        Engine->AddSource(source);
        return source;
    }

    // A small executable shell script in the test's folder.
    QString WriteScript(const QString& name, const QByteArray& body) {
        const QString path = WriteFile(Home.Path() + "/bin/" + name, "#!/bin/sh\n" + body);
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
        return path;
    }

    // A short real video at path (an MP4 whatever the name), for stand-in encoders that copy
    // their input: only a complete MP4 is published.
    QString WriteVideo(const QString& path) {
        const QString clip = Home.Path() + "/short-clip.mp4";
        if (!QFileInfo::exists(clip)) {
            EXPECT_TRUE(MakeClip(clip, 0.5, "64x48"));
        }
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(clip, path));
        return path;
    }

    // Steps the engine like the main timer until done() or realMs of real time have passed.
    // Each step advances the test clock by stepMs; the short real pause lets children run.
    bool TickUntil(const std::function<bool()>& done, qint64 stepMs = 250, int realMs = 30000) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < realMs) {
            Clock.Advance(stepMs);
            Engine->Tick();
            if (done()) {
                return true;
            }
            QThread::msleep(20);
        }
        return false;
    }

    // Records path as an output Clipwagon published (made from recording, when given).
    void RecordPublished(const QString& path, const QString& recording = {}) {
        TPublishedOutput output;
        output.OutputPath = TEngine::OutputKey(path);
        if (!recording.isEmpty()) {
            output.Recording = RecordingStampOf(recording);
        }
        ASSERT_NE(Engine->PublishRecord(), nullptr);
        Engine->PublishRecord()->Add(output);
    }

    bool LogHas(const QString& start) const {
        for (const QString& line : Log) {
            if (line.startsWith(start)) {
                return true;
            }
        }
        return false;
    }

    QStringList Mp4Files() const {
        return QDir(Output).entryList({"*.mp4"}, QDir::Files, QDir::Name);
    }

    TTestHome Home;
    TFakeClock Clock;
    TFakeHost Host;
    QStringList Published;  // the names of the recordings published, in order
    TFakeEncoderOutput EncoderOutput;
    QStringList Log;
    QString Output;
    std::unique_ptr<TEngine> Engine;
};

}  // namespace engine_test
