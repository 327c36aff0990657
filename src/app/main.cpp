#include <QApplication>
#include <cstdio>
#include <memory>

#include "app/Dialogs.h"
#include "app/frmMain.h"

int main(int argc, char* argv[]) {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
#ifndef _WIN32
    if (platform.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr,
                     "没有找到显示器，无法显示修改器窗口。\n"
                     "No display found: this program needs a desktop to show its window.\n"
                     "On a machine without one, run it under a virtual display:\n"
                     "    xvfb-run -a %s\n",
                     argv[0]);
        return 2;
    }
#endif
    QApplication app(argc, argv);
    auto session = std::make_shared<Session>();
    QtDialogs dialogs;
    frmMain window(session, dialogs);
    window.show();
    return app.exec();
}
