/*
 * Builds the attribute window and runs its load and its write. Form_Load first asks the player for
 * the values the game shows, then opens the save and hands those values to findAttributes. The
 * record positions and loaded bytes it returns are kept in record_ and loaded_, and fill shows
 * whichever parts were found. At 确定, entries gathers the controls into planAttributeWrite, and
 * only an unrefused plan goes to patchSave with the path and the bytes kept at load.
 */
#include "protagonist/frmPer.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include "protagonist/SpecialNames.h"
#include "ui/Twips.h"

namespace {

using Icon = Dialogs::Icon;
using kit::Report;

// Rows of label and control, then the two buttons.
constexpr int kLabelLeft = 120, kLabelWidth = 660;
constexpr int kFieldLeft = 900, kFieldWidth = 2220;
constexpr int kRowTop = 120, kRowPitch = 390, kRowHeight = 300;
constexpr int kSliderRise = 30, kSliderHeight = 360;
constexpr int kSpinnerWidth = 255;
constexpr int kLifeWidth = 930, kLineWidth = 360;
constexpr int kButtonTop = 3720, kButtonWidth = 1080;
constexpr int kClientWidth = 3240, kClientHeight = 4140;

// Rows are 390 twips apart, starting at 120: row 3 starts at 120 + 3 * 390 = 1290.
constexpr int rowTop(int row) { return kRowTop + kRowPitch * row; }

// One label per row, in row order; labItem's index is the row every control is placed by.
constexpr std::array<const char*, 9> kLabels{"等级", "经验值", "生命", "灵力", "体力", "力量", "耐力", "知慧", "敏捷"};

// The short line between current and maximum life, rising from left to right.
class SlantLine final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().windowText(), 1));
        // The line is inset 6 pixels at the sides and 3 at the top and bottom, then drawn from the
        // lower left to the upper right.
        const QRectF r = QRectF(rect()).adjusted(6, 3, -6, -3);
        painter.drawLine(r.bottomLeft(), r.topRight());
    }
};

// An up-down control: its arrows, keys and wheel step it, and txtLevel beside
// it shows the number. Text typed into it would be read by the spin box's own
// parser, a second reading of typed numbers beside readWholeNumber, so none
// is taken.
class UpDown final : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    QValidator::State validate(QString& input, int&) const override {
        // Only the exact text of the current value passes, so every keystroke that would change it
        // is rejected and only the arrows, keys and wheel move the value.
        return input == textFromValue(value()) ? QValidator::Acceptable : QValidator::Invalid;
    }
};

Report refusal(const NumberField& field) {
    return msg::numberOutOfRange(kit::fromUtf8(field.name), field.min, field.max);
}

Report searchReport(SearchStatus status) {
    switch (status) {
        case SearchStatus::Complete:
        // A complete search needs no message, and a save too short to scan is passed over in
        // silence.
        case SearchStatus::NothingToScan: return {};
        case SearchStatus::NoMoneyBlock:
        case SearchStatus::NoExperience:
        // A missing money block, experience or strength all share one message; a missing level and
        // unreadable values each have their own.
        case SearchStatus::NoStrength: return msg::attributesNotFound();
        case SearchStatus::NoLevel: return msg::levelNotFound();
        case SearchStatus::Unreadable: return msg::attributesUnreadable();
    }
    return {};
}

void setSlider(QSlider* slider, const SliderSetting& s) {
    // QSlider clamps its value to the current range, so the range is set first; the other order
    // would cut a stored value that lies outside the old range.
    slider->setMinimum(s.minimum);
    slider->setMaximum(s.maximum);
    slider->setPageStep(s.largeChange);
    slider->setTickInterval(s.tickSpacing);
    slider->setValue(s.value);
}

}  // namespace

frmPer::frmPer(std::shared_ptr<Session> session, Dialogs& dialogs)
    : EditorWindow(std::move(session), dialogs, Holding::UntilClosed, "frmPer", QStringLiteral("更改主角能力"),
                   QSize(twips(kClientWidth), twips(kClientHeight))) {
    buildControls();
    // Connected after buildControls, so the range set there triggers no UDLevel_Change.
    connect(UDLevel, &QSpinBox::valueChanged, this, &frmPer::UDLevel_Change);
}

void frmPer::buildControls() {
    for (std::size_t i = 0; i < labItem.size(); ++i) {
        labItem[i] = kit::label(this, "labItem", QString::fromUtf8(kLabels[i]),
                                twipsRect(kLabelLeft, rowTop(static_cast<int>(i)), kLabelWidth, kRowHeight));
        labItem[i]->setProperty("Index", static_cast<int>(i));
    }
    auto box = [this](const char* name, int row, const QString& accessible, int left = kFieldLeft,
                      int width = kFieldWidth) {
        auto* e = kit::lineEdit(this, name, accessible, twipsRect(left, rowTop(row), width, kRowHeight));
        labItem[static_cast<std::size_t>(row)]->setBuddy(e);
        return e;
    };
    auto slider = [this](const char* name, int row) {
        auto* s = new QSlider(Qt::Horizontal, this);
        s->setObjectName(QLatin1String(name));
        s->setAccessibleName(labItem[static_cast<std::size_t>(row)]->text());
        s->setGeometry(twipsRect(kFieldLeft, rowTop(row) - kSliderRise, kFieldWidth, kSliderHeight));
        s->setTickPosition(QSlider::TicksBelow);
        s->setMinimum(1);
        s->setSingleStep(1);
        labItem[static_cast<std::size_t>(row)]->setBuddy(s);
        kit::showValue(s, QStringLiteral("-32768"));
        return s;
    };
    const QString level = labItem[0]->text();
    // The level box is shortened by the spinner's 255 twips: 2220 - 255 = 1965, which leaves the
    // spinner at 900 + 1965 = 2865.
    txtLevel = box("txtLevel", 0, level, kFieldLeft, kFieldWidth - kSpinnerWidth);
    txtLevel->setToolTip(QStringLiteral("等级最好往下改"));
    UDLevel = new UpDown(this);
    UDLevel->setObjectName(QStringLiteral("UDLevel"));
    UDLevel->setAccessibleName(level + QStringLiteral("（调节）"));
    UDLevel->setGeometry(twipsRect(kFieldLeft + kFieldWidth - kSpinnerWidth, rowTop(0), kSpinnerWidth, kRowHeight));
    // It starts at 1 to 60 and disabled; fill widens the range and enables it only when the level
    // is found.
    UDLevel->setRange(1, 60);
    UDLevel->setSingleStep(1);
    UDLevel->setEnabled(false);
    // An up-down control: its number is shown in txtLevel beside it.
    UDLevel->setStyleSheet(QStringLiteral("QSpinBox { color: transparent; selection-color: transparent; "
                                          "selection-background-color: transparent; }"));

    txtExp = box("txtExp", 1, labItem[1]->text());
    const QString life = labItem[2]->text();
    // The life row splits into the current box, 930 wide, the slant line, 360 wide at 1830, and
    // the maximum box filling the rest, 930 wide at 2190.
    txtLiveN = box("txtLiveN", 2, life + QStringLiteral("（当前）"), kFieldLeft, kLifeWidth);
    linSp = new SlantLine(this);
    linSp->setObjectName(QStringLiteral("linSp"));
    linSp->setAccessibleName(life + QStringLiteral("（分隔）"));
    linSp->setGeometry(twipsRect(kFieldLeft + kLifeWidth, rowTop(2), kLineWidth, kRowHeight));
    txtLiveM = kit::lineEdit(this, "txtLiveM", life + QStringLiteral("（最大）"),
                             twipsRect(kFieldLeft + kLifeWidth + kLineWidth, rowTop(2),
                                       kFieldWidth - kLifeWidth - kLineWidth, kRowHeight));
    sliSpi = slider("sliSpi", 3);
    sliThew = slider("sliThew", 4);
    txtStr = box("txtStr", 5, labItem[5]->text());
    txtRes = box("txtRes", 6, labItem[6]->text());
    txtKnow = box("txtKnow", 7, labItem[7]->text());
    txtAgi = box("txtAgi", 8, labItem[8]->text());

    const int gap = (kClientWidth - 2 * kButtonWidth) / 3;
    addButtons(QStringLiteral("确定"), twipsRect(gap, kButtonTop, kButtonWidth, kRowHeight),
               twipsRect(2 * gap + kButtonWidth, kButtonTop, kButtonWidth, kRowHeight));
}

std::optional<std::int64_t> frmPer::ask(const QString& prompt, const NumberField& field) {
    const QString answer = dialogs_.askText(this, kMessageTitle, prompt);
    if (answer.isEmpty()) return std::nullopt;  // Cancel, or nothing typed: stop without a word
    const auto value = kit::typedNumber(answer, field.min, field.max, Fraction::Refuse);
    // A refused answer also returns nothing, so askKnownValues stops after the message.
    if (!value) tell(refusal(field));
    return value;
}

std::optional<KnownValues> frmPer::askKnownValues() {
    const int choice = session_->attributeChoice;
    // Without a valid protagonist choice nothing is asked and the load ends.
    if (choice < 0 || choice >= static_cast<int>(kProtagonists.size())) return std::nullopt;
    const QString name = kit::fromUtf8(kProtagonists[static_cast<std::size_t>(choice)]);

    KnownValues known;
    const auto experience = ask(msg::askExperience(name), fields::kKnownExperience);
    if (!experience) return std::nullopt;
    known.experience = static_cast<std::int32_t>(*experience);
    // This is only a warning: the answer still stands and the questions go on.
    if (known.experience < 256) tell(msg::lowExperience());

    const auto level = ask(msg::askLevel(name), fields::kKnownLevel);
    if (!level) return std::nullopt;
    const auto maxSpirit = ask(msg::askMaxSpirit(name), fields::kKnownMaxSpirit);
    if (!maxSpirit) return std::nullopt;
    const auto maxStamina = ask(msg::askMaxStamina(name), fields::kKnownMaxStamina);
    if (!maxStamina) return std::nullopt;
    const auto strength = ask(msg::askStrength(name), fields::kKnownStrength);
    if (!strength) return std::nullopt;
    // These narrowing casts keep every value, because each field's range fits its type: level
    // 0..255 in one unsigned byte, and the others 0..32767 in 16 bits.
    known.level = static_cast<std::uint8_t>(*level);
    known.maxSpirit = static_cast<std::int16_t>(*maxSpirit);
    known.maxStamina = static_cast<std::int16_t>(*maxStamina);
    known.strength = static_cast<std::int16_t>(*strength);
    return known;
}

void frmPer::Form_Load() {
    const auto known = askKnownValues();
    // Asked before the save is opened, so cancelling any question leaves the save unopened.
    if (!known) return;
    const SaveFile* save = openChosenSave();
    if (!save) return;
    AttributeSearch search = findAttributes(*save, session_->selection.SaveLength, *known);
    loadDone();
    record_ = search.record;
    loaded_ = std::move(search.loaded);
    fill(search, *known);
    tell(searchReport(search.status));
    // Partial results are still shown, but writing is allowed only after a complete search, when
    // record_ holds every position.
    cmdSubmit->setEnabled(search.status == SearchStatus::Complete);
}

void frmPer::fill(const AttributeSearch& search, const KnownValues& known) {
    if (const auto& f = search.lifeAndEnergy) {
        // Experience is shown as typed, since E is where that number was found.
        txtExp->setText(QString::number(known.experience));
        txtLiveN->setText(QString::number(f->life));
        txtLiveM->setText(QString::number(f->maxLife));
        setSlider(sliSpi, sliderFor(known.maxSpirit, f->spirit));
        setSlider(sliThew, sliderFor(known.maxStamina, f->stamina));
    }
    if (const auto& level = search.level) {
        const SpinnerRange range = levelRange(*level);
        // Compared before setRange and setValue, because an equal value emits no valueChanged.
        const bool unchanged = UDLevel->value() == *level;
        // The range goes first so setValue is not clamped; a stored level outside 1 to 60 widens
        // it, as levelRange decides.
        UDLevel->setRange(range.minimum, range.maximum);
        UDLevel->setValue(*level);
        if (unchanged) UDLevel_Change(*level);  // an equal value emits no change, yet the box must show it
        UDLevel->setEnabled(true);
    }
    if (const auto& a = search.abilities) {
        txtStr->setText(QString::number(a->strength));
        txtRes->setText(QString::number(a->endurance));
        txtKnow->setText(QString::number(a->wisdom));
        txtAgi->setText(QString::number(a->agility));
    }
}

void frmPer::UDLevel_Change(int value) { txtLevel->setText(QString::number(value)); }

AttributeEntries frmPer::entries() const {
    AttributeEntries e;
    e.level = UDLevel->value();
    // The text boxes pass on their raw text, with full-width forms folded; planAttributeWrite does
    // the range checks.
    e.experience = kit::typedText(txtExp->text());
    e.life = kit::typedText(txtLiveN->text());
    e.maxLife = kit::typedText(txtLiveM->text());
    e.spirit = sliSpi->value();
    e.stamina = sliThew->value();
    e.strength = kit::typedText(txtStr->text());
    e.endurance = kit::typedText(txtRes->text());
    e.wisdom = kit::typedText(txtKnow->text());
    e.agility = kit::typedText(txtAgi->text());
    return e;
}

void frmPer::cmdSubmit_Click() {
    const WritePlan plan = planAttributeWrite(record_, entries());
    // Checked before mayWrite is consulted, so a refused value ends the click with only its
    // message.
    if (plan.refused) {
        tell(refusal(*plan.refused));
        return;
    }
    if (!mayWrite()) return;
    // patchSave gets the path rather than an open file, together with the bytes kept at load,
    // which stand as the check before writing.
    finish(patchSave(savePath(), loaded_, plan.writes));
}
