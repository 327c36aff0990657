// Window tests run with a real QApplication on the offscreen platform.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <gtest/gtest.h>

#include "ui/QtTexts.h"

namespace {

// Every box should go through the scripted dialogs. One that opens for real
// and is left there would block the test until its time-out: fail the test
// and close the box instead.
void guardAgainstStrayModals(QTimer& timer, QElapsedTimer& openFor) {
    QObject::connect(&timer, &QTimer::timeout, [&openFor] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            openFor.invalidate();
            return;
        }
        if (!openFor.isValid()) openFor.start();
        if (openFor.elapsed() < 3000) return;
        ADD_FAILURE() << "a modal dialog was left open: " << modal->windowTitle().toStdString();
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        else modal->close();
        openFor.invalidate();
    });
    timer.start(100);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The program's own set-up, so the boxes under test read as the user's do.
    if (!useChineseQtTexts()) {
        std::fputs("Qt's Chinese translation did not load\n", stderr);
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    QTimer timer;
    QElapsedTimer openFor;
    guardAgainstStrayModals(timer, openFor);
    return RUN_ALL_TESTS();
}
