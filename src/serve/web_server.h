#pragma once
// Clipwagon's own HTTP server (libmicrohttpd, in its own thread): the status page at "/", the
// same as JSON at "/status.json", and the feeds, episodes and artwork of the table it is handed.
// GET and HEAD only, but for the small forms a paired browser POSTs (web_control.h); every other
// path is 404, every other method 405, a request with a body 413 (a form over 4 KiB too) and one
// for another host 421. It never calls into the engine: it answers from the last snapshot
// published to it and hands a browser's actions on to the engine's thread, so no client, however
// slow or hostile, can hold up the engine's thread.
//
// What any number of clients may take is bounded: the connections at once, in all and from one
// address, the time a connection may sit idle, and the memory of each connection, which holds
// the request line and headers (a longer head is refused with 431 or 414) and so also bounds the
// requests a client may queue on one connection before it reads the answers.

#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>

#include "engine/engine_snapshot.h"
#include "serve/served_files.h"
#include "serve/web_control.h"

struct MHD_Daemon;
struct TServeOptions;
struct THttpRequest;

// What the server answers from: one step's status and the table of files, never changed once
// published.
struct TServeSnapshot {
    TEngineSnapshot Status;
    std::shared_ptr<const TServedFiles> Files;
    QStringList Hosts;             // see host_check.h
    QStringList MachineAddresses;  // this machine's own, whose requests need no session
};

class TWebServer {
  public:
    // A server listening as options say, running in its own thread; none, with *error set, when
    // it cannot listen.
    static std::unique_ptr<TWebServer> Start(const TServeOptions& options, TWebHooks hooks,
                                             QString* error);
    // Stops the thread and closes every connection.
    ~TWebServer();
    TWebServer(const TWebServer&) = delete;
    TWebServer& operator=(const TWebServer&) = delete;

    int Port() const { return FPort; }

    // What the next requests are answered from. Never waits for a request being answered.
    void Publish(std::shared_ptr<const TServeSnapshot> snapshot);

    // Answers one request; in the server's thread. False when no answer could be queued (the
    // connection is then closed).
    bool Answer(TWebRequest request);

  private:
    explicit TWebServer(TWebHooks hooks) : FControl(std::move(hooks)) {}
    std::shared_ptr<const TServeSnapshot> Snapshot() const;

    MHD_Daemon* FDaemon = nullptr;
    int FPort = 0;
    bool FTls = false;
    QByteArray FCertificate;  // PEM, kept while the library may read them
    QByteArray FKey;
    TWebControl FControl;
    mutable std::mutex FSnapshotLock;  // held only to swap or copy the pointer
    std::shared_ptr<const TServeSnapshot> FSnapshot;
};
