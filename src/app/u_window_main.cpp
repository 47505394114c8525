/*
 * Window front end that refuses, points to --help, and exits with status 1.
 */
#include <cstdio>

#include "app/u_app.h"

int RunWindow(int, char*[]) {
    std::fputs("Clipwagon: the window is not built yet; see --help.\n", stderr);
    return 1;
}
