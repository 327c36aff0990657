#include "ui/QtTexts.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

bool useChineseQtTexts() {
    // Numbers in Qt's own widgets (the level box) then read the same under every
    // system locale, as they would on a Chinese desktop.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // Owned by the application, which consults it as long as it runs.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral(":/translations/qtbase_zh_CN.qm")) &&
        QCoreApplication::installTranslator(translator))
        return true;
    delete translator;
    return false;
}
