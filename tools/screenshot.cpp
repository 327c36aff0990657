// Renders a window to a PNG for the README, in the state a player sees after
// checking a game folder: screenshot OUTPUT.png GAME_FOLDER [WINDOW]
// (the main window when no window is named; WINDOW is frmFaBao, frmPer or
// frmChaNam). The protagonist editors show slot 0 of the demo folder, the
// attribute editor after the demo record's values have been typed at its prompts.
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QTest>
#include <cstdio>
#include <deque>
#include <memory>

#include "app/SaveSlots.h"
#include "app/frmMain.h"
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
    if (!checkGameFolder(session->selection, folder) || chooseSlot(session->selection, 0) != SlotChoice::BackedUp) {
        std::fprintf(stderr, "%s holds no demo slot 0\n", folder);
        return 1;
    }
    session->attributeChoice = 0;
    session->nameChoice = 0;
    QuietDialogs dialogs({"56789", "23", "120", "100", "66"});
    if (name == QLatin1String("frmPer")) {
        frmPer window(session, dialogs);
        window.Form_Load();
        return save(window, output) ? 0 : 1;
    }
    frmChaNam window(session, dialogs);
    if (!window.Form_Load()) return 1;
    window.optName[9]->click();
    return save(window, output) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s OUTPUT.png GAME_FOLDER [frmFaBao | frmPer | frmChaNam]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    const QString output = QString::fromUtf8(argv[1]);
    const QString name = argc == 4 ? QString::fromUtf8(argv[3]) : QString();
    if (name == QLatin1String("frmPer") || name == QLatin1String("frmChaNam"))
        return protagonistEditor(output, argv[2], name);

    QuietDialogs dialogs;
    frmMain window(std::make_shared<Session>(), dialogs);
    window.show();
    window.txtPath->setText(QString::fromUtf8(argv[2]));
    window.cmdTest->click();
    window.combNum->setCurrentIndex(2);
    window.txtMoney->setText(QStringLiteral("65000"));
    window.txtMoney->setFocus();
    QTest::qWait(50);
    if (argc == 3) return window.grab().save(output) ? 0 : 1;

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
