#pragma once
// Clipwagon's own HTTP server (Qt HttpServer, in the event loop's one thread): the status page at
// "/", the same as JSON at "/status.json", and the feeds, episodes and artwork of the table it is
// given. GET and HEAD only; every other path is 404 and every other method 405. It never changes
// anything: it answers from the last snapshot and table it was handed.

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QString>

#include "engine/engine_snapshot.h"
#include "serve/served_files.h"

class QTcpServer;

class TWebServer : public QAbstractHttpServer {
  public:
    TWebServer();
    ~TWebServer() override;

    // Listens on address and port (0: any free port); false with *error set when it cannot.
    bool Listen(const QHostAddress& address, quint16 port, QString* error);
    quint16 Port() const;

    void SetSnapshot(const TEngineSnapshot& snapshot) { FSnapshot = snapshot; }
    void SetFiles(TServedFiles files) { FFiles = std::move(files); }

  protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

  private:
    QTcpServer* FListener = nullptr;  // owned through the QObject tree
    TEngineSnapshot FSnapshot;
    TServedFiles FFiles;
};
