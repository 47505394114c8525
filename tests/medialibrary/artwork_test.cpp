// Choosing a show's artwork: what a video can carry is kept as it is, other image kinds are
// converted once, and anything else is refused with a message.

#include <gtest/gtest.h>

#include <QFile>

#include "medialibrary/artwork.h"
#include "support/test_support.h"

TEST(Artwork, ChosenImagesAreKeptConvertedOrRefused) {
    TTestHome home;
    const QString folder = home.Path() + "/artwork";
    // image renders one 32x32 red frame with ffmpeg, the file name's extension choosing the
    // format, and returns the full path, so each case below makes its picture as the table is
    // built.
    auto image = [&](const QString& name) {
        const QString path = home.Path() + "/" + name;
        RunProgram("ffmpeg", {"-y", "-v", "error", "-f", "lavfi", "-i", "color=c=red:s=32x32",
                              "-frames:v", "1", path});
        return path;
    };
    // huge is made one byte larger than MaxArtworkBytes, the smallest size over the limit. The
    // expected message assumes that limit prints as 10 MB.
    QFile huge(home.Path() + "/huge.png");
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write("\x89PNG\r\n\x1A\n");
    ASSERT_TRUE(huge.resize(MaxArtworkBytes + 1));
    huge.close();
    // The .jpg name with text inside shows that the extension alone does not make a file an image.
    const QString text = WriteFile(home.Path() + "/notes.jpg", "not a picture");

    const struct {
        QString chosen;
        QString stored;  // empty: refused, or no artwork
        QString error;
    } cases[] = {
        {image("cover.png"), home.Path() + "/cover.png", ""},
        {image("cover.jpg"), home.Path() + "/cover.jpg", ""},
        {image("cover.bmp"), folder + "/Doctor Who.png", ""},
        {image("cover.gif"), folder + "/Doctor Who.png", ""},
        {text, "", "The artwork " + text + " is not an image"},
        {huge.fileName(), "", "The artwork " + huge.fileName() + " is larger than 10 MB"},
        {home.Path() + "/missing.png", "",
         "The artwork " + home.Path() + "/missing.png is not a file"},
        {"", "", ""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.chosen.toStdString());
        // The converted file is removed before each case so a conversion case cannot pass on a
        // "Doctor Who.png" left by an earlier case.
        QFile::remove(folder + "/Doctor Who.png");
        QString error;
        // PNG and JPEG come back as the chosen path itself. BMP and GIF come back as "<show>.png"
        // in folder. An empty choice gives an empty path and no error.
        EXPECT_EQ(PrepareArtwork(each.chosen, "Doctor Who", folder, &error), each.stored);
        EXPECT_EQ(error, each.error);
        if (!each.stored.isEmpty()) {
            QString readError;
            // Each stored path, kept or converted, is read back as artwork. readError is printed
            // if that fails.
            EXPECT_FALSE(ReadArtwork(each.stored, &readError).isEmpty()) << readError.toStdString();
        }
    }
}
