#pragma once
// The dialogs interface for window tests: records every message shown and
// answers prompts from a queue, so no real box ever opens.

#include <QString>
#include <deque>
#include <ostream>
#include <vector>

#include "app/Dialogs.h"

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

    void answer(const QString& text) { answers_.push_back(text); }
    [[nodiscard]] const std::vector<ShownMessage>& messages() const { return messages_; }
    [[nodiscard]] const std::vector<QString>& prompts() const { return prompts_; }
    // The texts of the messages shown so far, and forgets them.
    std::vector<QString> takeTexts();
    void clear() { messages_.clear(); prompts_.clear(); }

private:
    std::deque<QString> answers_;
    std::vector<ShownMessage> messages_;
    std::vector<QString> prompts_;
};

// Messages as the main window's usual boxes show them.
ShownMessage info(const QString& text);
ShownMessage error(const QString& text);

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const ShownMessage& m, std::ostream* os) {
    *os << "{" << m.title.toStdString() << ", " << m.text.toStdString() << ", icon " << static_cast<int>(m.icon) << "}";
}
