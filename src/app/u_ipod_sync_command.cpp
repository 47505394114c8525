/*
 * iPod copy child that only refuses on standard error, with status 1.
 */
#include <cstdio>

#include "app/u_app.h"

int RunIPodSyncCommand(const QStringList&) {
    std::fputs("Clipwagon: the iPod copy is not built yet.\n", stderr);
    return 1;
}
