#pragma once
// The engine's link to the window system: messages and the busy cursor. A message opens a box of
// its own and returns at once, so the engine never waits inside its work for the user; the
// window's own questions (Confirm) are asked before it calls the engine.

#include <QPointer>

#include "engine/engine_host.h"

class QWidget;

class TWindowEngineHost : public IEngineHost {
  public:
    explicit TWindowEngineHost(QWidget* window) : FWindow(window) {}

    void Tell(const QString& text) override;
    void BeginBusy() override;
    void EndBusy() override;

    // An OK/Cancel question before something is removed or deleted; true for OK.
    bool Confirm(const QString& text);

  private:
    QPointer<QWidget> FWindow;
};
