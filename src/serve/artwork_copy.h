#pragma once
// The shows' artwork as the server hands it out: Clipwagon's own copy of each show's picture, in
// a folder of its data folder. The user's file is read without following a link and must be a
// regular file holding a picture; what is served is the copy, so the user's file turning into a
// link to something else later changes nothing that is served.

#include <QByteArray>
#include <QString>
#include <QStringList>

struct TArtworkCopy {
    QString FileName;  // empty when the show's artwork cannot be served
    QByteArray MimeType;
    qint64 Size = 0;
};

class TArtworkCopies {
  public:
    // Copies go into folder, which is made when needed; with no folder there are none.
    explicit TArtworkCopies(const QString& folder) : FFolder(folder) {}

    // The checked copy of source, the artwork of show: made or brought up to date now, or none
    // when source is missing, a link, not a regular file, too large or not a picture.
    TArtworkCopy Copy(const QString& show, const QString& source);
    // Removes the copies of the folder that no Copy call of this object made or confirmed: those
    // of shows that are gone or have no usable artwork any more.
    void RemoveOthers();

  private:
    QString FFolder;
    QStringList FKept;  // file names within FFolder
};
