#pragma once
// Reading the small XML files recorders leave beside their recordings (SageTV's .xml, the
// Kodi-style .nfo of Jellyfin, Emby, Kodi and recorder scripts), with bounds on everything a
// file can make the reader do, since a sidecar is outside input:
//   - only a regular file of sidecar size is read, once, with one streaming pass;
//   - nothing outside the file is ever read (no external entities or DTDs);
//   - the entities the file declares may add only a small total of text when expanded, and a
//     file whose declarations could add more is not read at all;
//   - only the first levels of elements are kept, each with a capped text.
// Whatever a sidecar holds, reading it costs little more memory than its size.

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <utility>
#include <vector>

// Real sidecars are a few kilobytes; anything far larger is not one.
constexpr qint64 MaxSidecarBytes = 1024 * 1024;
// The most text a sidecar's own entities may add when they are expanded.
constexpr qint64 MaxEntityExpansionChars = 64 * 1024;

struct statx;

// The bytes of the sidecar name in the folder dirFd (AT_FDCWD for a path): empty unless it is a
// regular file of at most MaxSidecarBytes. Where seen is given, it gets what the file looked like
// when it was opened (size, type and times; its stx_mask is 0 when the file could not be opened).
QByteArray ReadSidecarFile(int dirFd, const char* name, struct statx* seen = nullptr);

// One element of a sidecar: its name, attributes, own text and child elements.
struct TXmlElement {
    QString Name;
    std::vector<std::pair<QString, QString>> Attributes;
    QString Text;
    std::vector<TXmlElement> Children;

    // The first child element of that name, or null.
    const TXmlElement* Child(QLatin1StringView name) const;
    // The text of the first child element of that name ("" when there is none).
    QString ChildText(QLatin1StringView name) const;
    QString Attribute(QLatin1StringView name) const;
};

// Parses the document's root element into root. False when content is not XML that can be read
// within the bounds above. What follows the root element (Kodi allows a web address there) is
// not looked at.
bool ParseSidecar(const QByteArray& content, TXmlElement* root);
