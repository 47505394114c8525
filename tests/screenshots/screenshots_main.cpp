// Makes the documentation's pictures of the window, its dialogs and wizard pages. Not a test: run
// it by hand on an X server, or let the build do it under Xvfb:
//   cmake --build build --target screenshots
// which writes the pictures into docs/. Run directly, it writes into CLIPWAGON_SCREENSHOT_DIR:
//   CLIPWAGON_SCREENSHOT_DIR=docs xvfb-run -a -s "-screen 0 1366x768x24"
//     build/tests/make_screenshots -platform xcb [--gtest_filter='Screenshot.*']

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("CLIPWAGON_SCREENSHOT_DIR")) {
        std::fputs("make_screenshots: set CLIPWAGON_SCREENSHOT_DIR to the folder for the pictures\n",
                   stderr);
        return 2;
    }
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
