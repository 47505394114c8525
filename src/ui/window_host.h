#pragma once
// The engine's link to the window system: message boxes, OK/Cancel questions, letting pending
// events run and the busy cursor.

#include <QPointer>
#include <functional>

#include "engine/engine_host.h"

class QWidget;

class TWindowEngineHost : public IEngineHost {
  public:
    explicit TWindowEngineHost(QWidget* window) : FWindow(window) {}

    void ShowMessage(const QString& text) override;
    bool Confirm(const QString& text) override;
    void ProcessMessages() override;
    void BeginBusy() override;
    void EndBusy() override;

    // Runs after each ProcessMessages. A timer does not fire again while its own handler is
    // still running, so the main window redraws its status from here while a long engine step
    // lets events run.
    std::function<void()> AfterProcessMessages;

  private:
    QPointer<QWidget> FWindow;
};
