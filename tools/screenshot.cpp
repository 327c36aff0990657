// Renders a window to a PNG for the README, in the state a player sees after
// checking a game folder: screenshot OUTPUT.png GAME_FOLDER [WINDOW]. WINDOW
// is frmFaBao, frmPer, frmChaNam, frmItem or a category picker's name
// (frmRecover, ..., frmFU); without it the main window is drawn. Every window
// shows the demo folder's edited slot, the attribute editor after the demo
// record's values have been typed at its prompts.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStringList>
#include <QTest>
#include <cstdio>
#include <deque>
#include <memory>

#include "DemoFolder.h"
#include "ui/QtTexts.h"
#include "backup/SlotBackup.h"
#include "app/frmMain.h"
#include "items/CategoryPicker.h"
#include "items/frmItem.h"
#include "protagonist/frmChaNam.h"
#include "protagonist/frmPer.h"
#include "treasure/frmFaBao.h"

namespace {

// Shows no box (the picture shows the window) and answers prompts from a list.
class QuietDialogs final : public Dialogs {
public:
    explicit QuietDialogs(QStringList answers = {}) : answers_(answers.begin(), answers.end()) {}
    void showMessage(QWidget*, const QString&, const QString&, Icon) override {}
    QString askText(QWidget*, const QString&, const QString&) override {
        if (answers_.empty()) return {};
        QString next = answers_.front();
        answers_.pop_front();
        return next;
    }
    bool confirm(QWidget*, const QString&, const QString&) override { return false; }
    bool openFolder(const QString&) override { return false; }
    QString chooseFolder(QWidget*, const QString&, const QString&) override { return {}; }

private:
    std::deque<QString> answers_;
};

bool save(QWidget& window, const QString& output) {
    window.show();
    QTest::qWait(50);
    return window.grab().save(output);
}

int protagonistEditor(const QString& output, const char* folder, const QString& name) {
    auto session = std::make_shared<Session>();
    if (!checkGameFolder(session->selection, folder) ||
        chooseSlot(session->selection, demo::kEditedSlot) != SlotChoice::BackedUp) {
        std::fprintf(stderr, "%s holds no demo slot %d\n", folder, demo::kEditedSlot);
        return 1;
    }
    session->attributeChoice = 0;
    session->nameChoice = 0;
    QStringList answers;
    for (std::int64_t answer : demo::kAnswers) answers << QString::number(answer);
    QuietDialogs dialogs(answers);
    if (name == QLatin1String("frmPer")) {
        frmPer window(session, dialogs);
        window.Form_Load();
        return save(window, output) ? 0 : 1;
    }
    frmChaNam window(session, dialogs);
    window.Form_Load();
    if (!window.cmdSubmit->isEnabled()) return 1;
    window.optName[9]->click();
    return save(window, output) ? 0 : 1;
}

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
    emit main.combNum->activated(demo::kEditedSlot);  // the slot choice, as a pick from the list makes it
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
    useChineseQtTexts();  // as the program does
    const QString output = QString::fromUtf8(argv[1]);
    const QString name = argc == 4 ? QString::fromUtf8(argv[3]) : QString();
    if (name == QLatin1String("frmPer") || name == QLatin1String("frmChaNam"))
        return protagonistEditor(output, argv[2], name);

    QuietDialogs dialogs;
    frmMain window(std::make_shared<Session>(), dialogs);
    window.show();
    window.txtPath->setText(QString::fromUtf8(argv[2]));
    window.cmdTest->click();
    window.combNum->setCurrentIndex(demo::kEditedSlot);
    window.txtMoney->setText(QStringLiteral("65000"));
    window.txtMoney->setFocus();
    QWidget* shown = &window;
    if (argc == 4) {
        shown = showEditor(window, name);
        if (!shown) {
            std::fprintf(stderr, "no window %s\n", argv[3]);
            return 1;
        }
    }
    QTest::qWait(50);
    return shown->grab().save(output) ? 0 : 1;
}
