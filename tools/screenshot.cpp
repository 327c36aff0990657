// Renders a window to a PNG for the README, in the state a player sees after
// checking a game folder: screenshot OUTPUT.png GAME_FOLDER [WINDOW]. WINDOW
// is frmFaBao, frmItem or a category picker's name (frmRecover, ..., frmFU);
// without it the main window is drawn.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <cstdio>

#include "app/frmMain.h"
#include "items/CategoryPicker.h"
#include "items/frmItem.h"
#include "treasure/frmFaBao.h"

namespace {

// Answers nothing: the screenshot shows the window, not its message boxes.
class SilentDialogs final : public Dialogs {
public:
    void showMessage(QWidget*, const QString&, const QString&, Icon) override {}
    QString askText(QWidget*, const QString&, const QString&) override { return {}; }
};

QWidget* topLevel(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) return w;
    return nullptr;
}

// The treasure window with two treasures selected.
QWidget* showTreasureWindow(frmMain& main, const QString&) {
    main.cmdFaBao->click();
    auto* window = qobject_cast<frmFaBao*>(topLevel(QStringLiteral("frmFaBao")));
    if (!window || window->lisFaBao->count() < 4) return nullptr;
    for (int row : {0, 3}) window->lisFaBao->item(row)->setSelected(true);
    return window;
}

// The item window with its second row selected, or one of its pickers with
// an item chosen and the slider moved.
QWidget* showItemWindow(frmMain& main, const QString& name) {
    main.cmdItem->click();
    auto* item = qobject_cast<frmItem*>(topLevel(QStringLiteral("frmItem")));
    if (!item) return nullptr;
    item->lisItem->setCurrentRow(1);
    if (name == item->objectName()) return item;
    for (QPushButton* button : item->cmdItem) {
        button->click();
        auto* picker = qobject_cast<CategoryPicker*>(topLevel(name));
        if (!picker) continue;
        picker->opt[picker->opt.size() / 3]->click();
        picker->sliNum->setValue(30);
        return picker;
    }
    return nullptr;
}

QWidget* showEditor(frmMain& main, const QString& name) {
    emit main.combNum->activated(2);  // the slot choice, as a pick from the list makes it
    if (name == QLatin1String("frmFaBao")) return showTreasureWindow(main, name);
    return showItemWindow(main, name);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s OUTPUT.png GAME_FOLDER [WINDOW]\n", argv[0]);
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
    QWidget* shown = &window;
    if (argc == 4) {
        shown = showEditor(window, QString::fromUtf8(argv[3]));
        if (!shown) {
            std::fprintf(stderr, "no window %s\n", argv[3]);
            return 1;
        }
    }
    QTest::qWait(50);
    return shown->grab().save(QString::fromUtf8(argv[1])) ? 0 : 1;
}
