#pragma once
// The eight category pickers are one window configured from the catalogue:
// one option per item of the category, in columns, and a count slider. 确定
// hands the chosen item's code and the count to the item window (ItemPicks)
// and closes.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <vector>

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class ItemPicks;

class CategoryPicker : public QWidget {
    Q_OBJECT
public:
    // `category` is the catalogue's category, 0..7, and the Index of the item
    // window's button that opens this picker. `picks` receives the choice
    // while `owner`, the window behind it, still exists.
    CategoryPicker(int category, ItemPicks* picks, QObject* owner);

    void Form_Load();

    [[nodiscard]] int category() const { return category_; }
    // 0 while nothing is chosen, else the chosen option's Index + 1.
    [[nodiscard]] std::int16_t chosen() const { return nChosen; }

    std::vector<QRadioButton*> opt;  // Index = option index in the category
    QLabel* labNum;
    QSlider* sliNum;
    QPushButton* cmdSubmit;
    QPushButton* cmdExit;

private:
    void opt_Click(int Index);
    void cmdSubmit_Click();
    void buildControls();

    int category_;
    ItemPicks* picks_;
    QPointer<QObject> owner_;
    QButtonGroup* group_;
    std::int16_t nChosen = 0;
};
