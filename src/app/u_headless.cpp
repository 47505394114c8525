/*
 * Headless mode that only refuses on standard error, with exit status 1.
 */
#include <cstdio>

#include "app/u_app.h"

int RunHeadless(int, char*[]) {
    std::fputs("Clipwagon: the headless mode is not built yet.\n", stderr);
    return 1;
}
