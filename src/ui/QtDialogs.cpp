#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QSpacerItem>
#include <QUrl>

#include "ui/Dialogs.h"
#include "ui/WindowKit.h"

namespace {

// The box sizes itself to its text: a spacer across its grid keeps it as wide
// as its title. It opens over the window it comes from.
void showWholeOver(QMessageBox& box, QWidget* parent) {
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(kit::titleWidth(box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    box.adjustSize();
    kit::placeOver(&box, kit::anchorFor(parent));
}

}  // namespace

void QtDialogs::showMessage(QWidget* parent, const QString& title, const QString& text, Icon icon) {
    const QMessageBox::Icon kind = icon == Icon::Error         ? QMessageBox::Critical
                                   : icon == Icon::Information ? QMessageBox::Information
                                                               : QMessageBox::NoIcon;
    // The texts break lines with a lone carriage return, which a label does not show as a break.
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(kind, title, shown, QMessageBox::Ok, parent);
    // A path in a message can be selected and copied.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    showWholeOver(box, parent);
    box.exec();
}

QString QtDialogs::askText(QWidget* parent, const QString& title, const QString& prompt) {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setMinimumWidth(kit::titleWidth(title));
    dialog.adjustSize();
    kit::placeOver(&dialog, kit::anchorFor(parent));
    return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
}

bool QtDialogs::confirm(QWidget* parent, const QString& title, const QString& question) {
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::Ok | QMessageBox::Cancel, parent);
    // Enter alone never replaces a file.
    box.setDefaultButton(QMessageBox::Cancel);
    showWholeOver(box, parent);
    return box.exec() == QMessageBox::Ok;
}

bool QtDialogs::openFolder(const QString& folder) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The desktop services only start xdg-open and call that success; its
    // answer tells whether a file manager took the folder.
    auto* opener = new QProcess(qApp);
    QObject::connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
    opener->start(QStringLiteral("xdg-open"), {folder});
    if (!opener->waitForStarted(2000)) {
        delete opener;
        return false;
    }
    // One that is still running after a moment is a file manager that stays
    // in the foreground: left to run, and taken as a success.
    if (!opener->waitForFinished(3000)) return true;
    return opener->exitStatus() == QProcess::NormalExit && opener->exitCode() == 0;
#else
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
#endif
}

QString QtDialogs::chooseFolder(QWidget* parent, const QString& title, const QString& start) {
    // The native chooser on Windows, the platform's elsewhere; links are
    // shown as they are, so the folder chosen is the one the player saw.
    const QString folder = QFileDialog::getExistingDirectory(parent, title, start,
                                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    return folder.isEmpty() ? QString() : QDir::toNativeSeparators(folder);
}
