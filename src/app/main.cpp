#include <QApplication>
#include <QIcon>
#include <QPushButton>
#include <cstdio>
#include <memory>

#include "app/CommandLine.h"
#include "ui/Dialogs.h"
#include "ui/Messages.h"
#include "app/FolderInput.h"
#include "app/GamePlaces.h"
#include "ui/QtTexts.h"
#include "ui/WindowKit.h"
#include "app/frmMain.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

// On Windows argv comes through the 8-bit code page, which cannot hold every
// folder's name (and which Windows before 10 1903 keeps even with the
// manifest's UTF-8): the wide command line is the one the system gives whole.
QStringList programArguments(int argc, char* argv[]) {
    QStringList arguments;
#ifdef _WIN32
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) arguments << QString::fromWCharArray(wide[i]);
        LocalFree(wide);
        return arguments;
    }
#endif
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

}  // namespace

int main(int argc, char* argv[]) {
    const QStringList arguments = programArguments(argc, argv);
    const CommandLine command = parseCommandLine(arguments);
    if (command.action != CommandLine::Action::Run) return answerCommandLine(command);
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
#ifndef _WIN32
    if (platform.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs(msg::noDisplay(QString::fromLocal8Bit(argv[0])).toLocal8Bit().constData(), stderr);
        return 2;
    }
#endif
    // The arguments are ours alone: Qt must not take a folder named like one of its options.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    if (!useChineseQtTexts()) std::fputs(msg::qtTextsMissing().toLocal8Bit().constData(), stderr);
#ifdef SAVEEDITOR_APP_ID
    QGuiApplication::setDesktopFileName(QStringLiteral(SAVEEDITOR_APP_ID));
#endif
    kit::installBusyWait();
    auto session = std::make_shared<Session>();
    QtDialogs dialogs;
    frmMain window(session, dialogs);
    window.places().useStore(std::make_unique<RecentStore>());
#ifdef SAVEEDITOR_APP_ID
    // Finding the icon searches every folder of the icon theme on disk, a
    // good part of start-up: the title bar and task bar take it once the
    // window is up.
    kit::afterFirstPaint(&window, [] { QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(SAVEEDITOR_APP_ID))); });
#endif
    window.show();
    if (command.folder) {
        // Once the window is up, so that the check's message stands over it.
        QMetaObject::invokeMethod(&window, [&window, folder = *command.folder] {
            folderinput::fillAndCheck(window.txtPath, window.cmdTest, folder);
        }, Qt::QueuedConnection);
    }
    return app.exec();
}
