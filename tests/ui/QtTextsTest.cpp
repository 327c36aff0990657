// The texts Qt draws itself read Chinese: the real boxes of QtDialogs and a
// line edit's context menu. ctest runs these again under the C locale.
#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <gtest/gtest.h>
#include <memory>

#include "WindowTest.h"
#include "ui/Dialogs.h"
#include "ui/Messages.h"

namespace {

// Sorting makes the comparison independent of the order in which the dialog lays out its buttons.
QStringList sortedTexts(const QList<QAbstractButton*>& buttons) {
    QStringList texts;
    for (const QAbstractButton* button : buttons) texts << button->text();
    texts.sort();
    return texts;
}

TEST(ChineseQtTexts, AMessageBoxHasOneButtonReadingOK) {
    QtDialogs dialogs;
    QStringList texts;
    // The watcher's callback gets the modal box while `showMessage` blocks. Pressing OK there lets
    // the call return.
    ModalWatcher watcher([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        texts = sortedTexts(box->buttons());
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    dialogs.showMessage(nullptr, kMessageTitle, QStringLiteral("路径正确！"), Dialogs::Icon::Information);
    EXPECT_TRUE(watcher.seen());
    EXPECT_EQ(texts, QStringList{QStringLiteral("确定")});
}

// Each of the prompt's two buttons, found by its Chinese text, does its own job.
TEST(ChineseQtTexts, APromptHasOKAndCancelInChinese) {
    // Pressing 确定 returns the typed 甲乙; pressing 取消 returns a null string even though text was
    // entered.
    const struct {
        QString press;
        QString answer;
    } cases[] = {
        {QStringLiteral("确定"), QStringLiteral("甲乙")},
        {QStringLiteral("取消"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.press.toStdString());
        QtDialogs dialogs;
        QStringList texts;
        ModalWatcher watcher([&](QWidget* modal) {
            auto* prompt = qobject_cast<QInputDialog*>(modal);
            ASSERT_NE(prompt, nullptr);
            auto* buttons = prompt->findChild<QDialogButtonBox*>();
            ASSERT_NE(buttons, nullptr);
            texts = sortedTexts(buttons->buttons());
            prompt->setTextValue(QStringLiteral("甲乙"));
            for (QAbstractButton* button : buttons->buttons())
                if (button->text() == c.press) QTest::mouseClick(button, Qt::LeftButton);
            // If no button matched the case's text, the prompt is rejected so that `askText`
            // returns instead of waiting forever.
            if (prompt->isVisible()) prompt->reject();
        });
        const QString answer = dialogs.askText(nullptr, kMessageTitle, QStringLiteral("请输入金钱数："));
        EXPECT_TRUE(watcher.seen());
        EXPECT_EQ(texts, (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));
        EXPECT_EQ(answer, c.answer);
    }
}

TEST(ChineseQtTexts, ALineEditsContextMenuIsChinese) {
    QLineEdit edit;
    // The caller owns the menu that `createStandardContextMenu` returns, so `unique_ptr` deletes
    // it.
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator()) texts << action->text().section(QLatin1Char('\t'), 0, 0);  // the shortcut follows a tab
    // Only actions that are not separators are compared, in menu order, so the expected list has
    // seven entries.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("撤消(&U)"), QStringLiteral("重做(&R)"), QStringLiteral("剪切(&T)"),
                                  QStringLiteral("复制(&C)"), QStringLiteral("粘贴(&P)"), QStringLiteral("删除"),
                                  QStringLiteral("全选")}));
}

TEST(ChineseQtTexts, TheDefaultLocaleIsChinaWhateverTheSystemSays) {
    // The default locale must be zh_CN even when the process runs under the C locale.
    EXPECT_EQ(QLocale().name(), QStringLiteral("zh_CN"));
}

}  // namespace
