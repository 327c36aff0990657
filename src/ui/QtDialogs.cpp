#include <QDesktopServices>
#include <QInputDialog>
#include <QMessageBox>
#include <QUrl>

#include "ui/Dialogs.h"

void QtDialogs::showMessage(QWidget* parent, const QString& title, const QString& text, Icon icon) {
    const QMessageBox::Icon kind = icon == Icon::Error         ? QMessageBox::Critical
                                   : icon == Icon::Information ? QMessageBox::Information
                                                               : QMessageBox::NoIcon;
    // The texts break lines with a lone carriage return, which a label does not show as a break.
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(kind, title, shown, QMessageBox::Ok, parent);
    box.exec();
}

QString QtDialogs::askText(QWidget* parent, const QString& title, const QString& prompt) {
    bool ok = false;
    const QString answer = QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, QString(), &ok);
    return ok ? answer : QString();
}

bool QtDialogs::confirm(QWidget* parent, const QString& title, const QString& question) {
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::Ok | QMessageBox::Cancel, parent);
    // Enter alone never replaces a file.
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

bool QtDialogs::openFolder(const QString& folder) { return QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }
