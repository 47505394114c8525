/*
 * Command entry that knows no command: main reports every word as unknown.
 */
#include "app/u_app.h"

int RunCli(const QStringList&) { return -1; }
