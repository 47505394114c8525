#pragma once
// The media library the engine hands finished videos to. It offers the operations of an
// iTunes-like automation interface: an application object from a creator that may fail, the
// library playlist with AddFile and Search, tracks with their properties and artwork, the sources
// (the library itself and docked iPods) and the iPod update. Any call may throw EMediaLibraryError; the
// callers catch it where the program's messages say so.
//
// Our own implementation lives in media_library.h; tests may use fakes.

#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

class EMediaLibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Values of VideoKind.
enum TMediaKind { vkNone = 0, vkMovie = 1, vkMusicVideo = 2, vkTVShow = 3 };
// Values of a source's Kind.
enum TLibrarySourceKind { skLibrary = 1, skIPod = 2 };

class ILibraryTrack {
public:
    virtual ~ILibraryTrack() = default;
    virtual void SetName(const QString& value) = 0;
    virtual void SetGenre(const QString& value) = 0;
    virtual void SetComposer(const QString& value) = 0;
    virtual void SetArtist(const QString& value) = 0;
    virtual void SetDescription(const QString& value) = 0;
    virtual void SetSeasonNumber(int value) = 0;
    virtual void SetEpisodeNumber(int value) = 0;
    virtual void SetYear(int value) = 0;  // the year it came out; 0 for none
    virtual void SetVideoKind(int value) = 0;
    virtual void SetShow(const QString& value) = 0;
    virtual void SetEpisodeID(const QString& value) = 0;
    virtual void SetRememberBookmark(bool value) = 0;
    virtual void AddArtworkFromFile(const QString& imagePath) = 0;
    virtual int ArtworkCount() = 0;
    virtual void DeleteArtwork(int index) = 0;  // 1-based
    virtual void Delete() = 0;                  // the track leaves the library
};

class ITrackCollection {
public:
    virtual ~ITrackCollection() = default;
    virtual int Count() = 0;
    virtual std::unique_ptr<ILibraryTrack> Item(int index) = 0;  // 1-based
};

class IImportStatus {
public:
    virtual ~IImportStatus() = default;
    virtual bool InProgress() = 0;
    virtual std::unique_ptr<ITrackCollection> Tracks() = 0;
};

class ILibraryPlaylist {
public:
    virtual ~ILibraryPlaylist() = default;
    // The status of the import, or none.
    virtual std::unique_ptr<IImportStatus> AddFile(const QString& path) = 0;
    // Tracks whose text fields contain text (letter case ignored) for fieldSelector 0, or none.
    // For the user's searches only: a track is removed by its file (FileTrack), never by a search.
    virtual std::unique_ptr<ITrackCollection> Search(const QString& text, int fieldSelector) = 0;
    // The track of the file at path, or none.
    virtual std::unique_ptr<ILibraryTrack> FileTrack(const QString& path) = 0;
};

class ILibrarySource {
public:
    virtual ~ILibrarySource() = default;
    virtual int Kind() = 0;
    virtual QString Name() = 0;
};

class ILibrarySources {
public:
    virtual ~ILibrarySources() = default;
    virtual int Count() = 0;
    virtual std::unique_ptr<ILibrarySource> Item(int index) = 0;  // 1-based
};

class IMediaLibrary {
public:
    virtual ~IMediaLibrary() = default;
    virtual std::unique_ptr<ILibraryPlaylist> LibraryPlaylist() = 0;
    virtual std::unique_ptr<ILibrarySources> Sources() = 0;
    virtual void UpdateIPod() = 0;
};

// Makes the application object; throws EMediaLibraryError when the library cannot be started.
using TMediaLibraryCreator = std::function<std::unique_ptr<IMediaLibrary>()>;
