#pragma once
// The server's tests share an engine with a real output folder, real clips and real feeds, served
// on a free loopback port, and curl as the client.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <memory>

#include "engine/engine.h"
#include "engine/engine_snapshot.h"
#include "recordings/video_source.h"
#include "serve/serve_controller.h"
#include "settings/settings_store.h"
#include "support/test_support.h"

struct THttpResult {
    int Status = 0;
    QByteArray Headers;
    QByteArray Body;
    QByteArray Header(const QByteArray& name) const {
        for (const QByteArray& line : Headers.split('\n')) {
            if (line.toLower().startsWith(name.toLower() + ":")) {
                return line.mid(name.size() + 1).trimmed();
            }
        }
        return {};
    }
};

// curl as it is, with the path sent exactly as written (no squashing of "..").
inline THttpResult Curl(const QString& url, const QStringList& options = {}) {
    const TClientResult run = RunClient(
        "curl", QStringList{"-s", "-S", "--path-as-is", "-D", "-"} + options + QStringList{url});
    THttpResult result;
    const int split = run.Out.indexOf("\r\n\r\n");
    result.Headers = run.Out.left(split);
    result.Body = split < 0 ? QByteArray() : run.Out.mid(split + 4);
    result.Status = result.Headers.split(' ').value(1).toInt();
    return result;
}

// The settings of a headless program that serves on a free port, rescans only when asked, and
// watches one source folder, transcoding with encodeCommand (the default when empty). The port.
inline int WriteHeadlessServeSettings(const TTestHome& home, const QString& recordings,
                                      const QString& encodeCommand = QString()) {
    TVideoSource source;
    source.Name = "Recordings";
    source.Path = recordings;
    source.Enabled = true;
    if (!encodeCommand.isEmpty()) {
        source.Params.EncodeCmd = encodeCommand;
    }
    source.Save();
    WriteStrSetting("Options", "iPodVideoPath", home.MakeFolder("Videos"));
    WriteIntSetting("Options", "ScanSourcesDelay", -1);
    WriteBoolSetting("Options", "ServeEnabled", true);
    const int port = FreePort();
    WriteIntSetting("Options", "ServePort", port);
    SyncSettings();
    return port;
}

// A PNG's first bytes: enough for its type to be known by its content.
inline const QByteArray PngBytes =
    QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489");

class Serve : public ::testing::Test {
  protected:
    void SetUp() override {
        Output = Home.MakeFolder("iPod Videos");
        ASSERT_TRUE(MakeClip(Output + "Garden Hour-Pilot{TV}.mp4", 1));
        Episode = Output + "Garden Hour-Pilot{TV}.mp4";
        RecordPublishedOutput(Episode);  // only what Clipwagon published is served
        Artwork = WriteFile(Home.Path() + "/art/garden.png", PngBytes);
        WriteFile(Output + "Quiet Show-One{TV}.mp4", "not in any feed");
        WriteFile(Output + "notes.txt", "not a video");
        WriteFile(Output + ".clipwagon-partial/Garden Hour-Next{TV}.mp4", "half made");
        WriteFile(Output + ".Garden Hour-Hidden{TV}.mp4", "hidden");
        Secret = WriteFile(Home.Path() + "/outside/secret.mp4", "outside the folder");
        QFile::link(Secret, Output + "Garden Hour-Escape{TV}.mp4");
        WriteBoolSetting("Shows/Garden Hour", "Podcasting", true);
        WriteStrSetting("Shows/Garden Hour", "AlbumArt", Artwork);

        Engine = std::make_unique<TEngine>();
        Engine->Events().OnLog = [this](const QString& line) { Log << line; };
        Engine->LoadSettings();
        Engine->EditOptions().RecordingQuietSeconds =
            0;  // recordings the tests write are finished at once
        Engine->OutputLibrary()->Path = Output;
        Engine->EditOptions().Serve.Enabled = true;
        Engine->EditOptions().Serve.Port = FreePort();
        Engine->Rescan();
        Serving = std::make_unique<TServeController>(*Engine);
        Serving->Follow(TakeEngineSnapshot(*Engine));
        ASSERT_TRUE(Serving->IsServing()) << Log.join('\n').toStdString();
        Base = QString("http://127.0.0.1:%1").arg(Engine->Options().Serve.Port);
    }

    // A source holding one recording of the given length, which the engine's encoder transcodes
    // at the clip's own pace, so that the job is still running while clients ask. The recording's
    // path.
    QString AddPacedRecording(const QString& name, double seconds) {
        const QString recordings = Home.MakeFolder("Recordings");
        EXPECT_TRUE(MakeClip(recordings + name, seconds));
        auto* source = new TVideoSource;
        source->Name = "Recordings";
        source->Path = recordings;
        source->Enabled = true;
        source->Params.EncodeCmd = "ffmpeg -re -y -i %IF% -pix_fmt yuv420p %OF%";
        Engine->AddSource(source);
        Engine->Rescan();
        return recordings + name;
    }

    QByteArray FileBytes(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TTestHome Home;
    QString Output;
    QString Episode;
    QString Artwork;
    QString Secret;
    QStringList Log;
    std::unique_ptr<TEngine> Engine;
    std::unique_ptr<TServeController> Serving;
    QString Base;
};
