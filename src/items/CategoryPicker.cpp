/*
 * Builds one picker window per item category from a fixed layout table: radio options in columns,
 * a count slider, and 确定/退出 buttons. The constructor builds the controls first, then gives the
 * resulting size to the tool-window setup and wires the signals. Form_Load clears every option and
 * the stored choice. A click stores the option index plus one. 确定 looks up that option's code and
 * passes the code, then the count, to the ItemPicks target, but only while the owner still exists,
 * and then closes.
 */
#include "items/CategoryPicker.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <algorithm>
#include <array>
#include <numeric>

#include "ui/WindowKit.h"
#include "catalogue/ItemCatalogue.h"
#include "items/ItemPicks.h"

namespace {

// Each category's window, option array and options per column, left to right.
struct PickerLayout {
    const char* window;
    const char* options;
    std::array<int, 6> columns;  // unused columns are 0
};

// Indexed directly by category with no range check, so the entries must follow the catalogue's
// category order and the category must be 0..7.
constexpr std::array<PickerLayout, ItemCatalogue::kCategoryCount> kLayouts{{
    {"frmRecover", "OptRecover", {10, 10, 10, 10, 8}},
    {"frmFuZhu", "optFuZhu", {15, 15, 15, 15, 14}},
    {"frmIFaBao", "optFaBao", {9, 9, 7}},
    {"frmWeapon", "optWeapon", {7, 6}},
    {"frmShield", "optShield", {6, 6, 6}},
    {"frmLives", "optLives", {10, 10, 10, 10, 10, 11}},
    {"frmQita", "optQiTa", {15, 15, 16, 16}},
    {"frmFU", "optFU", {10, 10, 10}},
}};

// Each category's column sizes must add up to its item count. For example, recovery's
// 10+10+10+10+8 is 48, which equals kSizes[0]. The static_assert below turns any mismatch into a
// compile error, so buildControls' running index stops exactly at kSizes[c].
constexpr bool columnsHoldEveryItem() {
    for (std::size_t c = 0; c < kLayouts.size(); ++c)
        if (std::accumulate(kLayouts[c].columns.begin(), kLayouts[c].columns.end(), std::size_t{0}) !=
            ItemCatalogue::kSizes[c])
            return false;
    return true;
}
static_assert(columnsHoldEveryItem());

// Pixels.
constexpr int kMargin = 8;
constexpr int kColumnGap = 12;
constexpr int kOptionHeight = 20;
constexpr int kRowGap = 8;
constexpr int kSliderHeight = 28;
constexpr int kButtonWidth = 80, kButtonHeight = 20, kButtonGap = 24;
constexpr int kMinSliderWidth = 160;

}  // namespace

// The picker has no Qt parent, so it is a top-level window. owner_ is a QPointer, so it reads null
// once the owner is destroyed.
CategoryPicker::CategoryPicker(int category, ItemPicks* picks, QObject* owner)
    : QWidget(nullptr), category_(category), picks_(picks), owner_(owner) {
    const PickerLayout& m = kLayouts[static_cast<std::size_t>(category)];
    const QString caption = kit::fromUtf8(ItemCatalogue::caption(category));
    // Must run before makeToolWindow, because size() is only set by the resize at the end of
    // buildControls.
    buildControls();
    kit::makeToolWindow(this, m.window, caption, size());

    // idClicked carries the id given in addButton, which is the option index.
    connect(group_, &QButtonGroup::idClicked, this, &CategoryPicker::opt_Click);
    connect(cmdSubmit, &QPushButton::clicked, this, &CategoryPicker::cmdSubmit_Click);
    connect(cmdExit, &QPushButton::clicked, this, &QWidget::close);
    kit::setCancelButton(this, cmdExit);
}

void CategoryPicker::buildControls() {
    const PickerLayout& m = kLayouts[static_cast<std::size_t>(category_)];
    const auto items = ItemCatalogue::category(category_);
    group_ = new QButtonGroup(this);

    // Options stand in columns, each as wide as its widest name.
    int x = kMargin, bottom = kMargin, index = 0;
    // The first 0 ends the layout. For weapons {7, 6}, indexes 0..6 fill the first column and
    // 7..12 the second, 13 items in all.
    for (int perColumn : m.columns) {
        if (perColumn == 0) break;
        std::vector<QRadioButton*> column;
        int width = 0;
        for (int row = 0; row < perColumn; ++row, ++index) {
            const QString name = kit::fromUtf8(items[static_cast<std::size_t>(index)].name);
            auto* option = new QRadioButton(name, this);
            option->setObjectName(QLatin1String(m.options));
            option->setProperty("Index", index);
            option->setAccessibleName(name);
            group_->addButton(option, index);
            opt.push_back(option);
            column.push_back(option);
            option->ensurePolished();  // the style and font a shown window gets decide the width
            width = std::max(width, option->sizeHint().width());
        }
        // A second pass, because every option in a column gets the column's final width, and that
        // width is only known after the whole column has been measured.
        for (int row = 0; row < perColumn; ++row)
            column[static_cast<std::size_t>(row)]->setGeometry(x, kMargin + row * kOptionHeight, width, kOptionHeight);
        x += width + kColumnGap;
        // The tallest column sets the bottom. The 11 rows of 活物 give 8 + 11 × 20 = 228.
        bottom = std::max(bottom, kMargin + perColumn * kOptionHeight);
    }
    // Drops the gap added after the last column.
    const int optionsRight = x - kColumnGap;

    const int countTop = bottom + kRowGap;
    labNum = kit::label(this, "labNum", QStringLiteral("数量"), QRect(kMargin, countTop + 4, 32, kOptionHeight));
    const int sliderLeft = kMargin + labNum->width() + 4;
    // The window is as wide as the largest of three needs: the options, the label plus a minimum
    // slider, and both buttons. With a 32-pixel label the slider starts at 44 and needs 212. The
    // buttons need 200.
    const int width = std::max({optionsRight + kMargin, sliderLeft + kMinSliderWidth + kMargin,
                                2 * kButtonWidth + kButtonGap + 2 * kMargin});
    sliNum = new QSlider(Qt::Horizontal, this);
    sliNum->setObjectName(QStringLiteral("sliNum"));
    sliNum->setAccessibleName(labNum->text());
    // 1..99 keeps the uint8_t cast in cmdSubmit_Click lossless and stays within the 99 a listed
    // entry may hold.
    sliNum->setRange(1, 99);
    sliNum->setValue(1);
    sliNum->setSingleStep(5);
    sliNum->setPageStep(10);
    sliNum->setTickInterval(10);
    sliNum->setTickPosition(QSlider::TicksBelow);
    sliNum->setGeometry(sliderLeft, countTop, width - kMargin - sliderLeft, kSliderHeight);
    labNum->setBuddy(sliNum);
    kit::showValue(sliNum, QStringLiteral("99"));

    const int buttonTop = countTop + kSliderHeight + kRowGap;
    // Centers the button pair. At width 212 this gives (212 − 184) / 2 = 14.
    const int left = (width - 2 * kButtonWidth - kButtonGap) / 2;
    cmdSubmit = kit::button(this, "cmdSubmit", QStringLiteral("确定"), QRect(left, buttonTop, kButtonWidth, kButtonHeight));
    cmdExit = kit::button(this, "cmdExit", QStringLiteral("退出"),
                          QRect(left + kButtonWidth + kButtonGap, buttonTop, kButtonWidth, kButtonHeight));
    resize(width, buttonTop + kButtonHeight + kMargin);
}

void CategoryPicker::Form_Load() {
    // An exclusive group will not uncheck its checked button, so exclusivity is lifted while every
    // option is cleared.
    group_->setExclusive(false);
    for (QRadioButton* option : opt) option->setChecked(false);
    group_->setExclusive(true);
    nChosen = 0;
}

// Stored as Index + 1, so 0 can mean nothing is chosen.
void CategoryPicker::opt_Click(int Index) { nChosen = static_cast<std::int16_t>(Index + 1); }

void CategoryPicker::cmdSubmit_Click() {
    if (nChosen == 0) return;
    const auto code = ItemCatalogue::code(category_, nChosen - 1);
    if (!code) return;
    // picks_ is a raw pointer and is only used while owner_ is alive. Code goes before count, the
    // order ItemPicks expects.
    if (owner_) {
        picks_->SetItem(*code);
        picks_->SetNumber(static_cast<std::uint8_t>(sliNum->value()));
    }
    // Also closes when the owner is gone and nothing was handed over.
    close();
}
