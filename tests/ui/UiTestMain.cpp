// The window tests run without a display, on one application object for the whole run.

#include <gtest/gtest.h>

#include <QtGlobal>

#include "ui/QtMainThread.h"
#include "ui/RtuApplication.h"

int main(int argc, char** argv) {
    // RTU_TEST_PLATFORM=xcb runs them on a display instead (pictures for the manual).
    // Without a display the screen is a large desktop one, where the window has all the room
    // it asks for, the trace panel docked below it included (Qt's own offscreen screen is
    // 800x800, where the window would scroll every page). The window on smaller screens is
    // tested on real displays (screen/).
    const QByteArray platform = qgetenv("RTU_TEST_PLATFORM");
    qputenv("QT_QPA_PLATFORM", platform.isEmpty()
                                   ? QByteArray("offscreen:configfile=" RTU_OFFSCREEN_SCREENS)
                                   : platform);
    testing::InitGoogleTest(&argc, argv);
    TRtuApplication app(argc, argv);
    TQtMainThreadBridge bridge;
    return RUN_ALL_TESTS();
}
