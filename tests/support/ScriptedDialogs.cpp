/*
 * Each dialog call is logged for the test to inspect. Where the call needs an answer, it is served
 * from the front of a queue the test filled beforehand. A call that finds its queue empty fails
 * the test through ADD_FAILURE and returns an empty text or false, so the run goes on instead of
 * blocking.
 */
#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

void ScriptedDialogs::showMessage(QWidget*, const QString& title, const QString& text, Icon icon) {
    messages_.push_back({title, text, icon});
}

QString ScriptedDialogs::askText(QWidget*, const QString&, const QString& prompt) {
    // The prompt is logged before the queue is checked, so prompts() also shows a prompt that
    // found no answer.
    prompts_.push_back(prompt);
    if (answers_.empty()) {
        ADD_FAILURE() << "unexpected prompt: " << prompt.toStdString();
        return {};
    }
    QString next = answers_.front();
    answers_.pop_front();
    return next;
}

bool ScriptedDialogs::confirm(QWidget*, const QString&, const QString& question) {
    // Logged first for the same reason, so questions() lists an unexpected question too.
    questions_.push_back(question);
    if (confirmAnswers_.empty()) {
        ADD_FAILURE() << "unexpected question: " << question.toStdString();
        return false;
    }
    const bool ok = confirmAnswers_.front();
    confirmAnswers_.pop_front();
    return ok;
}

bool ScriptedDialogs::openFolder(const QString& folder) {
    openedFolders_.push_back(folder);
    // True unless the test called fileManagerStarts(false).
    return fileManagerStarts_;
}

QString ScriptedDialogs::chooseFolder(QWidget*, const QString&, const QString& start) {
    chooserStarts_.push_back(start);
    if (folderAnswers_.empty()) {
        ADD_FAILURE() << "unexpected folder chooser at " << start.toStdString();
        return {};
    }
    QString next = folderAnswers_.front();
    folderAnswers_.pop_front();
    return next;
}

std::vector<QString> ScriptedDialogs::takeTexts() {
    // Only the texts are handed back. Prompts, questions and opened folders stay recorded.
    std::vector<QString> texts;
    for (const auto& m : messages_) texts.push_back(m.text);
    messages_.clear();
    return texts;
}

ShownMessage info(const QString& text) { return {kMessageTitle, text, Dialogs::Icon::Information}; }
ShownMessage error(const QString& text) { return {kMessageTitle, text, Dialogs::Icon::Error}; }
