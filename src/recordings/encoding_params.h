#pragma once
// The encoding and preprocessing settings of a source. Every video found in a source carries its
// own copy, so a change to a source affects only videos found after the change.

#include <QString>

// What a job does with a recording's commercial breaks: leaves them in, marks them as chapters of
// the MP4, or cuts them out. Marking and cutting run the commercial detector before the encoder.
enum TCommercials { cmLeave = 0, cmMark = 1, cmCut = 2 };

struct TEncodingParams {
    int Codec = 0;       // 0 mpeg4, 1 h264 (the iPod's), 2 phone and tablet, 3 TV app
    int Quality = 1;     // 0 "Good", 1 "Better", 2 "Best"
    int Resolution = 0;  // 0 320x240, 1 480x320, 2 custom, 3 1280x720, 4 1920x1080
    int CustomResX = 0;
    int CustomResY = 0;
    QString EncodeCmd;          // encoder command template with %IF% and %OF%
    bool UseAltScheme = false;  // EncodeCmd was typed by the user; never rebuilt
    QString PreProcApp;
    QString PreProcParam;
    bool PreProcEnabled = false;
    bool DeleteSourceAfterXcode = false;
    int Commercials = cmLeave;  // a TCommercials value
    // Copy the picture instead of transcoding it when the player shows it as it is (see
    // players.h). Only for built commands: a typed command runs as typed.
    bool CopyPicture = false;
    // Keep the recording's closed captions or text subtitles as a subtitle track (see
    // jobs/captions.h). Off in this record, so that a source stored before it existed keeps its
    // command; the wizard and `source add` switch it on for new sources.
    bool KeepCaptions = false;

    bool operator==(const TEncodingParams&) const = default;
};

// The record every new source starts from.
inline const TEncodingParams DefaultEncodingParams{};
