#pragma once
// The dialogs interface for window tests: records every message shown and
// answers prompts from a queue, so no real box ever opens.

#include <QString>
#include <deque>
#include <ostream>
#include <vector>

#include "ui/Dialogs.h"
#include "ui/Messages.h"

struct ShownMessage {
    QString title;
    QString text;
    Dialogs::Icon icon;
    bool operator==(const ShownMessage&) const = default;
};

class ScriptedDialogs final : public Dialogs {
public:
    void showMessage(QWidget* parent, const QString& title, const QString& text, Icon icon) override;
    QString askText(QWidget* parent, const QString& title, const QString& prompt) override;
    // Answers from the queue of confirmAnswer; a question with none queued fails the test.
    bool confirm(QWidget* parent, const QString& title, const QString& question) override;
    // Records the folder instead of starting a file manager.
    bool openFolder(const QString& folder) override;
    // Answers from the queue of folderAnswer; a chooser with none queued fails the test.
    QString chooseFolder(QWidget* parent, const QString& title, const QString& start) override;

    void answer(const QString& text) { answers_.push_back(text); }
    void confirmAnswer(bool ok) { confirmAnswers_.push_back(ok); }
    // The next folder chooser's answer; an empty text cancels it.
    void folderAnswer(const QString& folder) { folderAnswers_.push_back(folder); }
    // Where each folder chooser opened.
    [[nodiscard]] const std::vector<QString>& chooserStarts() const { return chooserStarts_; }
    [[nodiscard]] const std::vector<QString>& questions() const { return questions_; }
    [[nodiscard]] const std::vector<ShownMessage>& messages() const { return messages_; }
    [[nodiscard]] const std::vector<QString>& prompts() const { return prompts_; }
    [[nodiscard]] const std::vector<QString>& openedFolders() const { return openedFolders_; }
    // Whether openFolder reports a file manager started.
    void fileManagerStarts(bool starts) { fileManagerStarts_ = starts; }
    // The texts of the messages shown so far, and forgets them.
    std::vector<QString> takeTexts();
    void clear() { messages_.clear(); prompts_.clear(); questions_.clear(); openedFolders_.clear(); chooserStarts_.clear(); }

private:
    std::deque<QString> answers_;
    std::deque<bool> confirmAnswers_;
    std::deque<QString> folderAnswers_;
    std::vector<QString> chooserStarts_;
    std::vector<QString> questions_;
    std::vector<ShownMessage> messages_;
    std::vector<QString> prompts_;
    std::vector<QString> openedFolders_;
    bool fileManagerStarts_ = true;
};

// What every editor says when its write is refused or fails.
inline const QString kSaveChangedText = QStringLiteral(
    "存档文件在本窗口打开后已被改动（例如单击了“恢复”），未做任何修改！请关闭本窗口后重新打开。");
inline const QString kCannotOpenAtWriteText =
    QStringLiteral("无法打开存档文件，未做任何修改！请重新检查游戏目录并选择存档。");
inline const QString kWriteFailedText = QStringLiteral("写入存档文件失败，未做任何修改！");

// Messages as the main window's usual boxes show them.
ShownMessage info(const QString& text);
ShownMessage error(const QString& text);

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const ShownMessage& m, std::ostream* os) {
    *os << "{" << m.title.toStdString() << ", " << m.text.toStdString() << ", icon " << static_cast<int>(m.icon) << "}";
}
