// Every box and prompt that takes a number, against every kind of text a
// player may type there: each refusal names the field's range, writes
// nothing and leaves the window usable; full-width digits are the digits.
// The routine itself is tested on its own (NumberInputTest); this is the
// table of where it is used.

#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "EditorKinds.h"
#include "money/Money.h"

using namespace editors;

namespace {

// What is wrong with a text in every field, whatever its range.
const QStringList kRefusedEverywhere{
    QStringLiteral("   "),  QStringLiteral("abc"),  QStringLiteral("+"),   QStringLiteral("-"),
    QStringLiteral("1e3"),  QStringLiteral("0x10"), QStringLiteral("1 2"), QStringLiteral("12元"),
    QStringLiteral("１ｅ３"), QStringLiteral("99999999999999999999"), QStringLiteral("-99999999999999999999"),
};

// The texts just past a field's range, and a fraction where only whole numbers go.
QStringList pastTheRange(const NumberField& field) {
    return {QString::number(field.max + 1), QString::number(field.min - 1), QStringLiteral("1.5")};
}

QString refusalOf(const NumberField& field) {
    return QStringLiteral("%1应为%2至%3之间的整数！")
        .arg(kit::fromUtf8(field.name))
        .arg(field.min)
        .arg(field.max);
}

class BadInput : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        game.slot(0, editorsSave());
        openMain(0);
    }
    std::vector<std::uint8_t> original = editorsSave().data();

    // The attribute editor opened from the main window with these answers.
    frmPer* openAttributes(const QStringList& answers) {
        pickEntry(main->combPer, 0);
        dialogs.clear();
        for (const QString& a : answers) dialogs.answer(a);
        QTest::mouseClick(main->cmdPer, Qt::LeftButton);
        const auto open = openWindows<frmPer>();
        return open.size() == 1 ? open.front() : nullptr;
    }
    static void closeIt(QWidget* w) {
        w->close();
        flushDeletes();
    }
};

TEST_F(BadInput, TheMoneyBoxRefusesAllButADecimalAndWritesNothing) {
    const QString range = QStringLiteral("请输入0至16777215之间的金钱数值！");
    QStringList refused = kRefusedEverywhere;
    refused << QString() << QStringLiteral("2147483648") << QStringLiteral("-1") << QStringLiteral("-0.6")
            << QStringLiteral("2147483647.5");
    for (const QString& typed : refused) {
        retype(main->txtMoney, typed);
        dialogs.clear();
        QTest::mouseClick(main->cmdMoney, Qt::LeftButton);
        EXPECT_EQ(dialogs.messages(), std::vector{error(range)}) << typed.toStdString();
        EXPECT_EQ(readFileBytes(save()), original) << typed.toStdString();
    }
    // Still usable, and a full-width amount with a fraction is the amount rounded.
    retype(main->txtMoney, QStringLiteral("　１２３４．５　"));
    dialogs.clear();
    QTest::mouseClick(main->cmdMoney, Qt::LeftButton);
    EXPECT_EQ(dialogs.messages(), std::vector{info(QStringLiteral("修改成功！"))});
    auto expected = original;
    put16(expected, kBlock + kMoneyAt, 1234);
    EXPECT_EQ(readFileBytes(save()), expected);
}

TEST_F(BadInput, EachPromptRefusesWithItsRangeAndStopsBeforeTheSaveIsOpened) {
    const QStringList good{"40000", "17", "120", "90", "33"};
    const NumberField* prompts[] = {&fields::kKnownExperience, &fields::kKnownLevel, &fields::kKnownMaxSpirit,
                                    &fields::kKnownMaxStamina, &fields::kKnownStrength};
    for (int k = 0; k < 5; ++k) {
        const NumberField& field = *prompts[k];
        const QStringList refused = kRefusedEverywhere + pastTheRange(field);
        for (const QString& typed : refused) {
            const std::string about = std::string(field.name) + ": " + typed.toStdString();
            frmPer* w = openAttributes(good.mid(0, k) << typed);
            ASSERT_NE(w, nullptr) << about;
            EXPECT_EQ(dialogs.prompts().size(), static_cast<std::size_t>(k + 1)) << about << ": no prompt after it";
            EXPECT_EQ(dialogs.messages(), std::vector{error(refusalOf(field))}) << about;
            EXPECT_FALSE(w->cmdSubmit->isEnabled()) << about;
            EXPECT_EQ(handlesTo(save()), 0) << about;
            closeIt(w);
        }
    }
    // Nothing typed is Cancel: it stops without a word.
    frmPer* w = openAttributes({"40000", ""});
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_FALSE(w->cmdSubmit->isEnabled());
    closeIt(w);
    // Full-width answers are the same numbers.
    w = openAttributes({QStringLiteral("４００００"), QStringLiteral("＋１７"), QStringLiteral("１２０"),
                        QStringLiteral("９０"), QStringLiteral("　３３　")});
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_TRUE(w->cmdSubmit->isEnabled());
    closeIt(w);
    EXPECT_EQ(readFileBytes(save()), original);
}

TEST_F(BadInput, EachAttributeBoxRefusesWithItsRangeAndTheWindowStaysUsable) {
    struct Box {
        QLineEdit* frmPer::*edit;
        const NumberField* field;
        std::int64_t at;
        int width;
    };
    const Box boxes[] = {
        {&frmPer::txtExp, &fields::kExperience, kExperience, 4},
        {&frmPer::txtLiveN, &fields::kLife, kExperience + 4, 2},
        {&frmPer::txtLiveM, &fields::kMaxLife, kExperience + 10, 2},
        {&frmPer::txtStr, &fields::kStrength, kStrength, 2},
        {&frmPer::txtRes, &fields::kEndurance, kStrength + 2, 2},
        {&frmPer::txtKnow, &fields::kWisdom, kStrength + 4, 2},
        {&frmPer::txtAgi, &fields::kAgility, kStrength + 6, 2},
    };
    for (const Box& box : boxes) {
        QPointer<frmPer> w = openAttributes({"40000", "17", "120", "90", "33"});
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->cmdSubmit->isEnabled());
        QLineEdit* edit = w.data()->*box.edit;
        const QString kept = edit->text();
        const QStringList refused = kRefusedEverywhere + pastTheRange(*box.field) + QStringList{QString()};
        for (const QString& typed : refused) {
            const std::string about = std::string(box.field->name) + ": " + typed.toStdString();
            retype(edit, typed);
            dialogs.clear();
            QTest::mouseClick(w->cmdSubmit, Qt::LeftButton);
            flushDeletes();
            ASSERT_FALSE(w.isNull()) << about << ": the window stays";
            EXPECT_EQ(dialogs.messages(), std::vector{error(refusalOf(*box.field))}) << about;
            EXPECT_EQ(readFileBytes(save()), original) << about;
            EXPECT_TRUE(w->cmdSubmit->isEnabled()) << about;
        }
        // A full-width negative number is taken at the field's width, and the
        // other values go back as they were read; experience is never negative.
        const int typedValue = box.field->min < 0 ? -12 : 12;
        retype(edit, typedValue < 0 ? QStringLiteral("－１２") : QStringLiteral("１２"));
        dialogs.clear();
        QTest::mouseClick(w->cmdSubmit, Qt::LeftButton);
        flushDeletes();
        EXPECT_TRUE(dialogs.messages().empty()) << box.field->name;
        EXPECT_TRUE(w.isNull()) << box.field->name << ": written and closed";
        auto expected = original;
        for (int i = 0; i < box.width; ++i)
            expected[static_cast<std::size_t>(box.at + i)] = static_cast<std::uint8_t>(typedValue >> (8 * i));
        EXPECT_EQ(readFileBytes(save()), expected) << box.field->name << " (was " << kept.toStdString() << ")";
        writeFileBytes(save(), original);
    }
}

// The level's up-down spinner steps with its arrows and keys only: text
// typed into it is no number anyone reads.
TEST_F(BadInput, TextTypedIntoTheLevelSpinnerChangesNothing) {
    QPointer<frmPer> w = openAttributes({"40000", "17", "120", "90", "33"});
    ASSERT_TRUE(w);
    QSpinBox* spinner = w->UDLevel;
    spinner->setFocus();
    const QStringList typedTexts = kRefusedEverywhere + QStringList{"5", QStringLiteral("５"), "60", "99", "0"};
    for (const QString& typed : typedTexts) {
        spinner->selectAll();
        typeText(spinner, typed);
        QTest::keyClick(spinner, Qt::Key_Return);
        EXPECT_EQ(spinner->value(), 17) << typed.toStdString();
        EXPECT_EQ(w->txtLevel->text(), QStringLiteral("17")) << typed.toStdString();
    }
    QTest::keyClick(spinner, Qt::Key_Down);
    EXPECT_EQ(spinner->value(), 16);
    EXPECT_EQ(w->txtLevel->text(), QStringLiteral("16"));
    QTest::mouseClick(w->cmdSubmit, Qt::LeftButton);
    flushDeletes();
    EXPECT_TRUE(w.isNull());
    auto expected = original;
    expected[static_cast<std::size_t>(kLevel)] = 16;
    EXPECT_EQ(readFileBytes(save()), expected);
}

}  // namespace
