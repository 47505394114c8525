#pragma once
// The program's front ends. main() picks one by the command line.

#include <QStringList>

// The main window (src/app/window_main.cpp).
int RunWindow(int argc, char* argv[]);
// The engine without a window: --headless (src/app/headless.cpp).
int RunHeadless(int argc, char* argv[]);
// Configuration from the command line: source, show, option, status (src/app/cli.cpp).
// Returns -1 when arguments name no such command.
int RunCli(const QStringList& arguments);
// --sync-ipod MOUNTPOINT: the child process that copies the library onto an iPod.
int RunIPodSyncCommand(const QStringList& arguments);
// serve pair | devices | forget: the browsers paired with the built-in server
// (src/app/serve_command.cpp); words are those after "serve".
int RunServeCommand(const QStringList& words);
// The width of the terminal standard output goes to; 0 when it is none.
int TerminalColumns();
