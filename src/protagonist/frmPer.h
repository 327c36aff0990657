#pragma once
// The attribute editor: asks for five values the protagonist has now, finds
// the record that holds them, and writes the ten edited values back. It holds
// the save open from its load until it closes.

#include <QWidget>
#include <array>
#include <memory>
#include <optional>

#include "app/Dialogs.h"
#include "app/Session.h"
#include "app/WindowKit.h"
#include "protagonist/Attributes.h"
#include "savefile/SaveFile.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;

class frmPer : public QWidget {
    Q_OBJECT
public:
    frmPer(std::shared_ptr<Session> session, Dialogs& dialogs);

    // Prompts, searches and fills the window; call before showing it.
    void Form_Load();

    std::array<QLabel*, 9> labItem{};
    QLineEdit* txtLevel;
    QSpinBox* UDLevel;
    QLineEdit* txtExp;
    QLineEdit* txtLiveN;
    QWidget* linSp;
    QLineEdit* txtLiveM;
    QSlider* sliSpi;
    QSlider* sliThew;
    QLineEdit* txtStr;
    QLineEdit* txtRes;
    QLineEdit* txtKnow;
    QLineEdit* txtAgi;
    QPushButton* cmdSubmit;
    QPushButton* cmdExit;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void UDLevel_Change(int value);
    void cmdSubmit_Click();
    void cmdExit_Click();
    void Form_Unload();

    void buildControls();
    [[nodiscard]] std::optional<KnownValues> askKnownValues();
    [[nodiscard]] std::optional<std::int64_t> ask(const QString& prompt, const NumberField& field);
    void fill(const AttributeSearch& search, const KnownValues& known);
    [[nodiscard]] AttributeEntries entries() const;
    void tell(const kit::Report& report);

    std::shared_ptr<Session> session_;
    Dialogs& dialogs_;
    std::optional<SaveFile> save_;  // the save opened at load, until the window closes
    AttributeRecord record_;
};
