#pragma once
// Every message box and input prompt goes through this interface, so windows
// can be driven headless with scripted answers.

#include <QString>

class QWidget;

class Dialogs {
public:
    enum class Icon { None, Information, Error };

    virtual ~Dialogs() = default;
    // A modal message box with one OK button.
    virtual void showMessage(QWidget* parent, const QString& title, const QString& text, Icon icon) = 0;
    // A modal text prompt with OK and Cancel; Cancel gives an empty text.
    virtual QString askText(QWidget* parent, const QString& title, const QString& prompt) = 0;
    // A modal question with OK and Cancel; true for OK.
    virtual bool confirm(QWidget* parent, const QString& title, const QString& question) = 0;
    // Shows the folder in the system's file manager; false when none could be started.
    virtual bool openFolder(const QString& folder) = 0;
    // The system's folder chooser, opening at `start`; an empty text when cancelled.
    virtual QString chooseFolder(QWidget* parent, const QString& title, const QString& start) = 0;
};

// The real boxes of the toolkit.
class QtDialogs final : public Dialogs {
public:
    void showMessage(QWidget* parent, const QString& title, const QString& text, Icon icon) override;
    QString askText(QWidget* parent, const QString& title, const QString& prompt) override;
    bool confirm(QWidget* parent, const QString& title, const QString& question) override;
    bool openFolder(const QString& folder) override;
    QString chooseFolder(QWidget* parent, const QString& title, const QString& start) override;
};
