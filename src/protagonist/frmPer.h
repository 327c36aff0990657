#pragma once
// The attribute editor: asks for five values the protagonist has now, finds
// the record that holds them, and writes the ten edited values back. It holds
// the save open from its load until it closes.

#include <array>
#include <memory>
#include <optional>

#include "ui/EditorWindow.h"
#include "protagonist/Attributes.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;

class frmPer : public EditorWindow {
    Q_OBJECT
public:
    frmPer(std::shared_ptr<Session> session, Dialogs& dialogs);

    // Prompts, searches and fills the window.
    void Form_Load() override;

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

private:
    void UDLevel_Change(int value);
    void cmdSubmit_Click() override;

    void buildControls();
    [[nodiscard]] std::optional<KnownValues> askKnownValues();
    [[nodiscard]] std::optional<std::int64_t> ask(const QString& prompt, const NumberField& field);
    void fill(const AttributeSearch& search, const KnownValues& known);
    [[nodiscard]] AttributeEntries entries() const;

    AttributeRecord record_;
    LoadedBytes loaded_;  // the record's bytes as the search read them
};
