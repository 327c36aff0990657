// The yardstick of the start-up benchmark: a main window of the same kind
// and size as the editor's (a menu, captions, a text box, a drop-down list,
// a few buttons), made with nothing but Qt Widgets.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quen剑三存档文件全功能修改器"));
    auto* client = new QWidget(&window);
    client->setFixedSize(319, 231);
    window.setCentralWidget(client);
    const char* const rows[] = {"游戏目录", "选择存档", "修改主角姓名", "修改金钱",
                                "修改主角能力", "修改法宝经验值", "修改神魔异事录", "修改道具"};
    int top = 8;
    for (const char* row : rows) {
        auto* label = new QLabel(QString::fromUtf8(row), client);
        label->setGeometry(8, top, 80, 20);
        auto* button = new QPushButton(QStringLiteral("执行"), client);
        button->setGeometry(252, top, 60, 20);
        top += 24;
    }
    auto* box = new QLineEdit(QStringLiteral("请在此键入游戏安装目录"), client);
    box->setGeometry(92, 8, 157, 20);
    auto* combo = new QComboBox(client);
    combo->setEditable(true);
    combo->setGeometry(92, 32, 157, 21);
    QMenu* help = window.menuBar()->addMenu(QStringLiteral("帮助"));
    help->addAction(QStringLiteral("使用方法"));
    help->addAction(QStringLiteral("制作成员"));
    window.layout()->setSizeConstraint(QLayout::SetFixedSize);
    window.show();
    return app.exec();
}
