// The window tests run without a display, on one application object for the whole run.

#include <gtest/gtest.h>

#include <QtGlobal>

#include "ui/QtMainThread.h"
#include "ui/RtuApplication.h"

int main(int argc, char** argv) {
    // RTU_TEST_PLATFORM=xcb runs them on a display instead (pictures for the manual).
    const QByteArray platform = qgetenv("RTU_TEST_PLATFORM");
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
    testing::InitGoogleTest(&argc, argv);
    TRtuApplication app(argc, argv);
    TQtMainThreadBridge bridge;
    return RUN_ALL_TESTS();
}
