// Renders the main window to a PNG for the README, in the state a player
// sees after checking a game folder: screenshot OUTPUT.png GAME_FOLDER
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "app/frmMain.h"

namespace {
// Answers nothing: the screenshot shows the window, not its message boxes.
class SilentDialogs final : public Dialogs {
public:
    void showMessage(QWidget*, const QString&, const QString&, Icon) override {}
    QString askText(QWidget*, const QString&, const QString&) override { return {}; }
};
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.png GAME_FOLDER\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    SilentDialogs dialogs;
    frmMain window(std::make_shared<Session>(), dialogs);
    window.show();
    window.txtPath->setText(QString::fromUtf8(argv[2]));
    window.cmdTest->click();
    window.combNum->setCurrentIndex(2);
    window.txtMoney->setText(QStringLiteral("65000"));
    window.txtMoney->setFocus();
    QTest::qWait(50);
    return window.grab().save(QString::fromUtf8(argv[1])) ? 0 : 1;
}
