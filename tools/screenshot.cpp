// Renders a window to a PNG for the README, in the state a player sees after
// checking a game folder: screenshot OUTPUT.png GAME_FOLDER [frmFaBao]
// (the main window when no window is named).
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "app/frmMain.h"
#include "treasure/frmFaBao.h"

namespace {
// Answers nothing: the screenshot shows the window, not its message boxes.
class SilentDialogs final : public Dialogs {
public:
    void showMessage(QWidget*, const QString&, const QString&, Icon) override {}
    QString askText(QWidget*, const QString&, const QString&) override { return {}; }
};
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s OUTPUT.png GAME_FOLDER [frmFaBao]\n", argv[0]);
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
    const QString output = QString::fromUtf8(argv[1]);
    if (argc == 3) return window.grab().save(output) ? 0 : 1;

    const QString name = QString::fromUtf8(argv[3]);
    if (name == QLatin1String("frmFaBao")) {
        emit window.combNum->activated(0);
        window.cmdFaBao->click();
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* f = qobject_cast<frmFaBao*>(top)) {
                for (int row : {0, 3}) f->lisFaBao->item(row)->setSelected(true);
                QTest::qWait(50);
                return f->grab().save(output) ? 0 : 1;
            }
        }
    }
    std::fprintf(stderr, "no window %s to show\n", argv[3]);
    return 1;
}
