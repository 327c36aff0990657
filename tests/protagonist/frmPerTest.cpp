/*
 * Drives the frmPer attribute window against saves built by heroSave, using a scripted dialogs
 * object that supplies prompt answers and records every prompt and message. Tests queue the five
 * answers before Form_Load runs, because loading asks them in order and stops at the first empty
 * or refused one. Loading compares the typed experience, level and strength with the stored record
 * and fills the controls from it. After all five answers are accepted, the window keeps the save
 * open until it is deleted. Tests check that handle through handlesTo after flushing deferred
 * deletes, and compare every write byte for byte against a SaveBuilder with the expected offsets
 * overwritten.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "FileFaults.h"
#include "WindowTest.h"
#include "app/frmMain.h"
#include "protagonist/frmPer.h"

namespace fs = std::filesystem;

namespace {

// Default file length; every offset below fits inside it, the highest being kLevel at 57420.
constexpr std::int32_t kLength = 62000;
// Where the kMoneyBlock signature is written; the record sits 84 bytes past it (54 + 30).
constexpr std::int64_t kBlock = 57300;
// Experience offset, 57384: a four-byte little-endian value, then two-byte life, spirit, stamina
// and maximum life at kE+4 to kE+11.
constexpr std::int64_t kE = kBlock + 54 + 30;
// The level is one byte, 36 past the experience, at 57420.
constexpr std::int64_t kLevel = kE + 36;
// Strength starts at kE+13, an odd offset one spare byte past maximum life; the four attributes
// fill kE+13 to kE+20.
constexpr std::int64_t kS = kE + 13;

// Error the tests expect when the block, the experience or the strength cannot be matched.
const QString kNotFound = QStringLiteral("无法找到各能力值保存地址！");
// Error the tests expect when the record is found but the typed level does not match it.
const QString kNoLevel = QStringLiteral("无法确定等级的储存位置！");
// Shown with an information icon, not as an error, for a typed experience below 256; prompting
// carries on after it.
const QString kWarning = QStringLiteral("数值小于256出错的几率会很高！");

// The defaults agree with kAnswers where loading compares typed answers with stored ones:
// experience 40000, level 17, strength 33.
struct Stored {
    std::uint32_t experience = 40000;
    std::int16_t life = 300, spirit = 45, stamina = 60, maxLife = 612;
    std::uint8_t level = 17;
    std::int16_t strength = 33, endurance = 44, wisdom = 55, agility = 66;
};

// A save whose only record stands at kE, in a filler none of its values equals.
SaveBuilder heroSave(const Stored& v = {}, std::size_t length = kLength) {
    // Bytes not written below stay 0xEE, so comparing whole files exposes any stray write.
    SaveBuilder save(length, 0xEE);
    // Signed fields go through uint16, so they are stored as two's complement; for example, -32768
    // becomes 0x8000.
    save.signature(kBlock, kMoneyBlock)
        .u32(kE, v.experience)
        .u16(kE + 4, static_cast<std::uint16_t>(v.life))
        .u16(kE + 6, static_cast<std::uint16_t>(v.spirit))
        .u16(kE + 8, static_cast<std::uint16_t>(v.stamina))
        .u16(kE + 10, static_cast<std::uint16_t>(v.maxLife))
        .u8(kLevel, v.level)
        .u16(kS, static_cast<std::uint16_t>(v.strength))
        .u16(kS + 2, static_cast<std::uint16_t>(v.endurance))
        .u16(kS + 4, static_cast<std::uint16_t>(v.wisdom))
        .u16(kS + 6, static_cast<std::uint16_t>(v.agility));
    return save;
}

// Answers in prompt order: experience, level, maximum spirit, maximum stamina, strength; 120 and
// 90 become the slider maxima.
const QStringList kAnswers{"40000", "17", "120", "90", "33"};

class AttributeEditor : public EditorFixture {
protected:
    // QPointer turns null once the window is deleted, which lets tests tell a window closed by
    // submit from one that stayed.
    QPointer<frmPer> w;

    frmPer* open(const QStringList& answers = kAnswers) {
        // Selects the character the prompts name; the main-window test shows another entry giving
        // another name.
        session->attributeChoice = 1;
        // Queued before Form_Load, which consumes them while it runs.
        for (const QString& a : answers) dialogs.answer(a);
        w = new frmPer(session, dialogs);
        // Form_Load runs before show, so a load that stops early still leaves a visible window.
        w->Form_Load();
        w->show();
        return w;
    }
    frmPer* load(const SaveBuilder& builder, const QStringList& answers = kAnswers) {
        choose(builder);
        return open(answers);
    }
    std::vector<ShownMessage> submit() {
        // Cleared first, so the result holds only what this click produced.
        dialogs.clear();
        QTest::mouseClick(w->cmdSubmit, Qt::LeftButton);
        // Flushes deleteLater, so a window closed by the click is really deleted and w reads null.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return dialogs.messages();
    }
    std::vector<QLineEdit*> boxes() const {
        // The eight line edits, all empty until a load fills them; the sliders and the spinner are
        // not among them.
        return {w->txtLevel, w->txtExp, w->txtLiveN, w->txtLiveM, w->txtStr, w->txtRes, w->txtKnow, w->txtAgi};
    }
};

// Built without Form_Load, so only the bare layout, the window flags and the disabled controls are
// checked.
TEST_F(AttributeEditor, ControlsStandInTheirRowsBeforeLoading) {
    w = new frmPer(session, dialogs);
    w->show();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("更改主角能力"));
    EXPECT_EQ(w->objectName(), QStringLiteral("frmPer"));
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "a fixed size";
    EXPECT_TRUE(w->windowFlags() & Qt::Tool);
    EXPECT_FALSE(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    const QStringList labels{"等级", "经验值", "生命", "灵力", "体力", "力量", "耐力", "知慧", "敏捷"};
    const std::vector<std::vector<QWidget*>> rows{
        {w->txtLevel, w->UDLevel}, {w->txtExp}, {w->txtLiveN, w->linSp, w->txtLiveM}, {w->sliSpi}, {w->sliThew},
        {w->txtStr},               {w->txtRes}, {w->txtKnow},                         {w->txtAgi}};
    // For each of the nine rows, every control must lie right of the previous one, reach the
    // label's vertical centre and carry an accessible name beginning with the row's label.
    for (int i = 0; i < 9; ++i) {
        QLabel* label = w->labItem[static_cast<std::size_t>(i)];
        EXPECT_EQ(label->objectName(), QStringLiteral("labItem"));
        EXPECT_EQ(label->property("Index").toInt(), i);
        EXPECT_EQ(label->text(), labels[i]);
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << i << " is cut off";
        int left = label->geometry().right();
        for (QWidget* control : rows[static_cast<std::size_t>(i)]) {
            EXPECT_GT(control->x(), left) << control->objectName().toStdString() << " stands right of its neighbour";
            left = control->geometry().right();
            EXPECT_LE(control->geometry().right(), w->width());
            EXPECT_LE(control->geometry().top(), label->geometry().center().y()) << i;
            EXPECT_GE(control->geometry().bottom(), label->geometry().center().y()) << i;
            EXPECT_TRUE(control->accessibleName().startsWith(labels[i])) << control->objectName().toStdString();
            EXPECT_FALSE(control->objectName().isEmpty());
        }
    }
    // geometry().right() is x + width - 1, so right + 1 means no gap at all.
    EXPECT_EQ(w->UDLevel->x(), w->txtLevel->geometry().right() + 1) << "the spinner stands right beside its box";
    EXPECT_EQ(w->txtLevel->toolTip(), QStringLiteral("等级最好往下改"));
    EXPECT_EQ(std::tuple(w->UDLevel->minimum(), w->UDLevel->maximum(), w->UDLevel->singleStep()), std::tuple(1, 60, 1));
    // The spinner and cmdSubmit stay disabled until a load succeeds.
    EXPECT_FALSE(w->UDLevel->isEnabled());
    for (QSlider* s : {w->sliSpi, w->sliThew}) {
        EXPECT_EQ(s->orientation(), Qt::Horizontal);
        EXPECT_EQ(std::pair(s->minimum(), s->singleStep()), std::pair(1, 1));
    }
    for (QLineEdit* box : boxes()) EXPECT_TRUE(box->text().isEmpty()) << box->objectName().toStdString();
    EXPECT_EQ(w->cmdSubmit->text(), QStringLiteral("确定"));
    EXPECT_EQ(w->cmdExit->text(), QStringLiteral("退出"));
    EXPECT_LT(w->cmdSubmit->x(), w->cmdExit->x());
    EXPECT_GT(w->cmdSubmit->y(), w->txtAgi->geometry().bottom());
    EXPECT_FALSE(w->cmdSubmit->isEnabled());
    EXPECT_TRUE(w->cmdExit->isEnabled());
}

TEST_F(AttributeEditor, LoadingAsksFindsAndFills) {
    load(heroSave());
    EXPECT_EQ(dialogs.prompts(), (std::vector<QString>{"请输入妮可的经验值：", "请输入妮可的等级数", "请输入妮可的最大灵力值",
                                                       "请输入妮可的最大体力值", "请输入妮可的力量值"}));
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->txtExp->text(), QStringLiteral("40000"));
    EXPECT_EQ(w->txtLiveN->text(), QStringLiteral("300"));
    EXPECT_EQ(w->txtLiveM->text(), QStringLiteral("612"));
    // A slider's maximum is the typed answer, and its page step and tick interval are one tenth of
    // it: 120 gives 12 and 90 gives 9, while the value comes from the save.
    EXPECT_EQ(std::tuple(w->sliSpi->maximum(), w->sliSpi->pageStep(), w->sliSpi->tickInterval(), w->sliSpi->value()),
              std::tuple(120, 12, 12, 45));
    EXPECT_EQ(std::tuple(w->sliThew->maximum(), w->sliThew->pageStep(), w->sliThew->tickInterval(), w->sliThew->value()),
              std::tuple(90, 9, 9, 60));
    EXPECT_EQ(w->UDLevel->value(), 17);
    EXPECT_TRUE(w->UDLevel->isEnabled());
    // The sliders show their numbers beside them, at rest and as they move.
    auto shown = [this](QSlider* slider) {
        auto* label = w->findChild<QLabel*>(slider->objectName() + QStringLiteral("Value"));
        return label && label->isVisible() && label->x() > slider->geometry().right() ? label->text() : QString();
    };
    EXPECT_EQ(shown(w->sliSpi), QStringLiteral("45"));
    EXPECT_EQ(shown(w->sliThew), QStringLiteral("60"));
    w->sliSpi->setFocus();
    // End moves the slider to its maximum, 120.
    QTest::keyClick(w->sliSpi, Qt::Key_End);
    EXPECT_EQ(shown(w->sliSpi), QStringLiteral("120"));
    // Puts back the stored 45, so the slider again matches the save.
    w->sliSpi->setValue(45);
    EXPECT_EQ(w->txtLevel->text(), QStringLiteral("17"));
    EXPECT_EQ(w->txtStr->text(), QStringLiteral("33"));
    EXPECT_EQ(w->txtRes->text(), QStringLiteral("44"));
    EXPECT_EQ(w->txtKnow->text(), QStringLiteral("55"));
    EXPECT_EQ(w->txtAgi->text(), QStringLiteral("66"));
    EXPECT_TRUE(w->cmdSubmit->isEnabled());
    EXPECT_EQ(handlesTo(save()), 1) << "the window holds the save open";
    // Loading only reads: the file is byte-identical to the one built.
    EXPECT_EQ(readFileBytes(save()), heroSave().data());

    // The spinner's text follows it, whoever moves it.
    w->UDLevel->setFocus();
    // One step down from 17 must show 16 in the box.
    QTest::keyClick(w->UDLevel, Qt::Key_Down);
    EXPECT_EQ(w->txtLevel->text(), QStringLiteral("16"));
}

TEST_F(AttributeEditor, ASpiritMaximumOf25GivesTicksEvery2AndTypedDigitsMayBeFullWidth) {
    Stored v;
    v.spirit = 20;
    v.level = 1;  // the spinner's starting value: the box must show it all the same
    // Fullwidth digits and surrounding spaces are accepted in prompt answers.
    load(heroSave(v), {QStringLiteral("４００００"), QStringLiteral(" 1 "), "25", "9", QStringLiteral("３３")});
    EXPECT_EQ(w->txtLevel->text(), QStringLiteral("1"));
    EXPECT_TRUE(dialogs.messages().empty());
    // 25 / 10 = 2 in integer division, so the page step and tick interval are 2.
    EXPECT_EQ(std::tuple(w->sliSpi->maximum(), w->sliSpi->pageStep(), w->sliSpi->tickInterval()), std::tuple(25, 2, 2));
    // A maximum below 10 still moves by at least 1; a stored value above it widens the slider.
    EXPECT_EQ(std::tuple(w->sliThew->maximum(), w->sliThew->pageStep(), w->sliThew->tickInterval(), w->sliThew->value()),
              std::tuple(60, 1, 1, 60));
    EXPECT_TRUE(w->cmdSubmit->isEnabled());
}

TEST_F(AttributeEditor, OnlyAnExperienceBelow256BringsTheWarning) {
    struct Case {
        std::uint32_t stored;
        const char* typed;
        std::vector<ShownMessage> shown;
    };
    const Case cases[] = {
        {255, "255", {info(kWarning)}},
        {256, "256", {}},
        {0, "0", {info(kWarning)}},
    };
    for (const Case& c : cases) {
        Stored v;
        // Stored and typed experience agree because loading searches for the typed value; a
        // mismatch would bring the not-found error instead.
        v.experience = c.stored;
        load(heroSave(v), {c.typed, "17", "120", "90", "33"});
        EXPECT_EQ(dialogs.messages(), c.shown) << c.typed;
        EXPECT_EQ(dialogs.prompts().size(), 5u) << "prompting goes on after the warning";
        // Closed and cleared between cases, so each case counts only its own prompts and messages.
        w->close();
        dialogs.clear();
    }
}

TEST_F(AttributeEditor, CancelAtTheThirdPromptStopsWithoutOpeningTheSave) {
    // An empty answer cancels: three prompts, no message, and the save is never opened.
    load(heroSave(), {"40000", "17", ""});
    EXPECT_EQ(dialogs.prompts().size(), 3u);
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_TRUE(w->isVisible()) << "the window shows once loading has stopped";
    EXPECT_EQ(handlesTo(save()), 0);
    for (QLineEdit* box : boxes()) EXPECT_TRUE(box->text().isEmpty()) << box->objectName().toStdString();
    EXPECT_FALSE(w->cmdSubmit->isEnabled());
    EXPECT_FALSE(w->UDLevel->isEnabled());
}

TEST_F(AttributeEditor, ARefusedAnswerNamesItsRangeAndStops) {
    struct Case {
        QStringList answers;
        QString shown;
    };
    const Case cases[] = {
        {{"4e4"}, "经验值应为0至2147483647之间的整数！"},
        {{"2147483648"}, "经验值应为0至2147483647之间的整数！"},
        {{"18446744073709608405"}, "经验值应为0至2147483647之间的整数！"},  // 2^64 + 56789
        {{"56789.4"}, "经验值应为0至2147483647之间的整数！"},
        {{"-1"}, "经验值应为0至2147483647之间的整数！"},  // the range a player can type
        {{"40000", "256"}, "等级数应为0至255之间的整数！"},
        {{"40000", "17", "32768"}, "最大灵力值应为0至32767之间的整数！"},
        {{"40000", "17", "120", "一百"}, "最大体力值应为0至32767之间的整数！"},
        {{"40000", "17", "120", "90", " "}, "力量值应为0至32767之间的整数！"},
    };
    // Chosen once, since neither refused loads nor closing write anything.
    choose(heroSave());
    for (const Case& c : cases) {
        open(c.answers);
        // As many prompts as answers means nothing was asked after the refused one.
        EXPECT_EQ(dialogs.prompts().size(), static_cast<std::size_t>(c.answers.size())) << "no prompt after it";
        EXPECT_EQ(dialogs.messages(), std::vector{error(c.shown)});
        EXPECT_EQ(handlesTo(save()), 0);
        EXPECT_FALSE(w->cmdSubmit->isEnabled());
        w->close();
        dialogs.clear();
    }
}

TEST_F(AttributeEditor, EachFailingStepShowsItsMessageAndWhatWasFoundBefore) {
    struct Case {
        const char* name;
        SaveBuilder save;
        std::vector<ShownMessage> shown;
        bool lifeShown, levelShown;
    };
    Stored noLevel, noStrength;
    // Stored level 18 and strength 34 differ from the typed 17 and 33, so loading fails at that
    // step after the earlier steps succeed.
    noLevel.level = 18;
    noStrength.strength = 34;
    SaveBuilder noBlock = heroSave();
    noBlock.u8(kBlock + 8, 0xD2);
    SaveBuilder noExperience = heroSave();
    // 40000 is 0x9C40 stored little-endian, so kE+1 holds 0x9C; 0x9D makes it 40256, which no
    // longer equals the typed 40000.
    noExperience.u8(kE + 1, 0x9D);
    const Case cases[] = {
        {"no money block", noBlock, {error(kNotFound)}, false, false},
        {"no experience", noExperience, {error(kNotFound)}, false, false},
        {"no level", heroSave(noLevel), {error(kNoLevel)}, true, false},
        {"no strength", heroSave(noStrength), {error(kNotFound)}, true, true},
        {"too short to search", heroSave({}, 61296), {}, false, false},
    };
    for (const Case& c : cases) {
        load(c.save);
        EXPECT_EQ(dialogs.messages(), c.shown) << c.name;
        EXPECT_TRUE(w->isVisible()) << c.name;
        EXPECT_FALSE(w->cmdSubmit->isEnabled()) << c.name;
        // Life and experience appear together once the record is found, and the level follows; the
        // strength box stays empty in every case.
        EXPECT_EQ(w->txtLiveN->text().isEmpty(), !c.lifeShown) << c.name;
        EXPECT_EQ(w->txtExp->text().isEmpty(), !c.lifeShown) << c.name;
        EXPECT_EQ(w->txtLevel->text().isEmpty(), !c.levelShown) << c.name;
        EXPECT_EQ(w->UDLevel->isEnabled(), c.levelShown) << c.name;
        EXPECT_TRUE(w->txtStr->text().isEmpty()) << c.name;
        // Every case here holds the save open, found or not, until closing deletes the window.
        EXPECT_EQ(handlesTo(save()), 1) << c.name << ": the save stays open until the window closes";
        w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(handlesTo(save()), 0) << c.name;
        EXPECT_EQ(readFileBytes(save()), c.save.data()) << c.name;
        dialogs.clear();
    }
}

TEST_F(AttributeEditor, SubmitWritesTheTenValuesThenClosesSilently) {
    load(heroSave());
    retype(w->txtExp, "50000");
    retype(w->txtLiveN, "400");
    retype(w->txtLiveM, QStringLiteral("７００"));
    w->sliSpi->setFocus();
    QTest::keyClick(w->sliSpi, Qt::Key_End);
    w->sliThew->setFocus();
    // Home drops the stamina slider to its minimum, 1.
    QTest::keyClick(w->sliThew, Qt::Key_Home);
    w->UDLevel->setFocus();
    QTest::keyClick(w->UDLevel, Qt::Key_Down);
    retype(w->txtLevel, "99");  // the spinner's value is written, never the box
    retype(w->txtStr, "40");
    retype(w->txtRes, "41");
    retype(w->txtKnow, "42");
    // Negative values are accepted in the attribute boxes; -43 is written as 0xFFD5.
    retype(w->txtAgi, "-43");
    EXPECT_TRUE(submit().empty());
    EXPECT_TRUE(w.isNull()) << "the window closed";
    EXPECT_EQ(handlesTo(save()), 0);

    SaveBuilder expected = heroSave();
    // The ten values: level 16 from the spinner, experience, life, spirit 120 from End, stamina 1
    // from Home, maximum life 700 from fullwidth digits, and the four attributes.
    expected.u8(kLevel, 16).u32(kE, 50000).u16(kE + 4, 400).u16(kE + 6, 120).u16(kE + 8, 1).u16(kE + 10, 700);
    expected.u16(kS, 40).u16(kS + 2, 41).u16(kS + 4, 42).u16(kS + 6, static_cast<std::uint16_t>(-43));
    EXPECT_EQ(readFileBytes(save()), expected.data());
}

TEST_F(AttributeEditor, UntouchedValuesAreWrittenBackAsTheyWereRead) {
    // Stored values the controls' usual ranges cannot hold, and a one-byte maximum life.
    Stored odd;
    odd.life = 255;
    odd.spirit = 150;
    odd.stamina = 0;
    odd.level = 0;
    odd.agility = -32768;
    const SaveBuilder original = heroSave(odd);
    load(original, {"40000", "0", "120", "90", "33"});
    // Because the life is 255, the maximum life is read as one byte: 612 is 0x0264, so the box
    // shows 0x64 = 100.
    EXPECT_EQ(w->txtLiveM->text(), QString::number(612 % 256));
    EXPECT_EQ(w->UDLevel->value(), 0);
    EXPECT_EQ(w->txtLevel->text(), QStringLiteral("0"));
    // Stored values outside the controls' ranges are shown as they are: 150 above the maximum of
    // 120, and 0 below the minimum of 1.
    EXPECT_EQ(w->sliSpi->value(), 150);
    EXPECT_EQ(w->sliThew->value(), 0);
    // With a life of 255 or less the maximum life is not written, whatever its box says.
    retype(w->txtLiveM, "999");
    EXPECT_TRUE(submit().empty());
    // The file is identical, so every written value equals what was read and the maximum life was
    // left alone.
    EXPECT_EQ(readFileBytes(save()), original.data());

    load(original, {"40000", "0", "120", "90", "33"});
    // With the life box at 256, the maximum life is written as two bytes, so 999 lands at kE+10.
    retype(w->txtLiveN, "256");
    retype(w->txtLiveM, "999");
    EXPECT_TRUE(submit().empty());
    SaveBuilder expected = original;
    expected.u16(kE + 4, 256).u16(kE + 10, 999);
    EXPECT_EQ(readFileBytes(save()), expected.data());
}

TEST_F(AttributeEditor, ARefusedBoxWritesNothingAndKeepsTheWindow) {
    load(heroSave());
    retype(w->txtStr, "41");
    // Fullwidth 700000 exceeds 32767, so the whole submit is refused before any write.
    retype(w->txtRes, QStringLiteral("７０００００"));
    EXPECT_EQ(submit(), std::vector{error(QStringLiteral("耐力应为-32768至32767之间的整数！"))});
    EXPECT_EQ(readFileBytes(save()), heroSave().data()) << "not even the values before it";
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(handlesTo(save()), 1);

    // An empty box is refused, not skipped.
    retype(w->txtRes, "");
    EXPECT_EQ(submit(), std::vector{error(QStringLiteral("耐力应为-32768至32767之间的整数！"))});
    retype(w->txtRes, "70");
    EXPECT_TRUE(submit().empty());
    SaveBuilder expected = heroSave();
    // Only the two changed values differ; the rest are rewritten as they were read.
    expected.u16(kS, 41).u16(kS + 2, 70);
    EXPECT_EQ(readFileBytes(save()), expected.data());
}

TEST_F(AttributeEditor, LongNumbersFractionsAndOddDigitsInTheBoxesWriteNothing) {
    // Pointers to members let one table name the box each case types into.
    const std::pair<QLineEdit* frmPer::*, QString> cases[] = {
        {&frmPer::txtStr, "18446744073709551716"},  // 2^64 + 100
        {&frmPer::txtRes, "184467440737095516160123"},
        {&frmPer::txtStr, "77.5"},
        {&frmPer::txtStr, QStringLiteral("⑦")},
        {&frmPer::txtAgi, QStringLiteral("²⁵")},
    };
    load(heroSave());
    for (const auto& [box, typed] : cases) {
        retype(w.data()->*box, typed);
        const auto shown = submit();
        ASSERT_EQ(shown.size(), 1u) << typed.toStdString();
        EXPECT_TRUE(shown[0].text.endsWith(QStringLiteral("应为-32768至32767之间的整数！"))) << typed.toStdString();
        EXPECT_EQ(readFileBytes(save()), heroSave().data()) << typed.toStdString();
        ASSERT_FALSE(w.isNull());
        // Restored to a valid value, so the next case has exactly one refused box.
        retype(w.data()->*box, "41");
    }
}

TEST_F(AttributeEditor, ASaveThatShrankIsNotWrittenAndNoRestoreIsAskedFor) {
    load(heroSave());
    const auto bytes = heroSave().data();
    // Agility occupies kS+6 and kS+7, so a file of kS+7 bytes lacks its high byte.
    const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + kS + 7);  // agility's last byte gone
    writeFileBytes(save(), cut);
    retype(w->txtStr, "41");
    // The write is refused with the save-changed error, and the file keeps its cut length.
    EXPECT_EQ(submit(), std::vector{error(kSaveChangedText)});
    EXPECT_EQ(readFileBytes(save()), cut);
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->isVisible());
}

TEST_F(AttributeEditor, ExitEscapeAndTheCloseBoxWriteNothing) {
    const std::function<void(frmPer*)> ways[] = {
        [](frmPer* p) { QTest::mouseClick(p->cmdExit, Qt::LeftButton); },
        [](frmPer* p) {
            // Escape reaches the window only when it is active, hence the wait.
            QApplication::setActiveWindow(p);
            ASSERT_TRUE(QTest::qWaitForWindowActive(p));
            QTest::keyClick(p->txtExp, Qt::Key_Escape);
        },
        [](frmPer* p) { p->close(); },
    };
    // Chosen once, since none of these ways writes to the file.
    choose(heroSave());
    for (const auto& closeIt : ways) {
        open();
        // An edit made before closing must not reach the file.
        retype(w->txtExp, "1");
        closeIt(w);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w.isNull());
        EXPECT_EQ(handlesTo(save()), 0);
        EXPECT_EQ(readFileBytes(save()), heroSave().data());
        EXPECT_TRUE(dialogs.messages().empty());
    }
}

TEST_F(AttributeEditor, AFailedWriteIsReportedAndTheWindowStays) {
    load(heroSave());
    retype(w->txtExp, "50000");
    {
        // Fails the first value write for as long as this scope lasts.
        files::testing::ScopedFailure failure(files::testing::Op::Write, files::testing::kFirstValueWrite);
        const auto shown = submit();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].icon, Dialogs::Icon::Error);
        EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("写入存档文件失败")));
    }
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->isVisible());
    // Because the first write failed, nothing at all was written.
    EXPECT_EQ(readFileBytes(save()), heroSave().data());
    EXPECT_TRUE(submit().empty()) << "a later 确定 can still write";
    // 50000 is 0xC350, so the high byte 0xC3 = 195 at kE+1 shows that the later submit wrote the
    // experience.
    EXPECT_EQ(readFileBytes(save())[kE + 1], 50000 / 256);
}

TEST_F(AttributeEditor, AVanishedSaveIsReportedAndNotCreated) {
    choose(heroSave());
    // Removed after choosing, so the window's own open fails.
    fs::remove(save());
    open();
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].icon, Dialogs::Icon::Error);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->cmdSubmit->isEnabled());
    EXPECT_FALSE(fs::exists(save()));
}

TEST_F(AttributeEditor, TheMainWindowOpensItOnceAndRaisesIt) {
    game.slot(0, heroSave());
    showMain();
    checkFolder();
    // Entry 3 changes the character named in the prompts.
    pickEntry(main->combPer, 3);
    pickEntry(main->combNum, 0);
    dialogs.clear();
    for (const QString& a : kAnswers) dialogs.answer(a);
    QTest::mouseClick(main->cmdPer, Qt::LeftButton);
    ASSERT_EQ(openWindows<frmPer>().size(), 1u);
    EXPECT_EQ(dialogs.prompts().front(), QStringLiteral("请输入李靖的经验值："));
    frmPer* first = openWindows<frmPer>()[0];

    QTest::mouseClick(main->cmdPer, Qt::LeftButton);
    // The second press asks nothing more and keeps the same window.
    EXPECT_EQ(dialogs.prompts().size(), 5u) << "a second press only raises it";
    EXPECT_EQ(openWindows<frmPer>(), std::vector{first});

    // After a close the next press loads it anew.
    QTest::mouseClick(first->cmdExit, Qt::LeftButton);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QString& a : kAnswers) dialogs.answer(a);
    QTest::mouseClick(main->cmdPer, Qt::LeftButton);
    // Ten prompts: the reload asked all five again.
    EXPECT_EQ(dialogs.prompts().size(), 10u);
    ASSERT_EQ(openWindows<frmPer>().size(), 1u);
    frmPer* second = openWindows<frmPer>()[0];
    EXPECT_EQ(second->txtExp->text(), QStringLiteral("40000"));

    // Closing the main window leaves the editor working.
    main->close();
    QTest::mouseClick(second->cmdSubmit, Qt::LeftButton);
    EXPECT_TRUE(openWindows<frmPer>().empty());
    EXPECT_EQ(readFileBytes(save()), heroSave().data());
}

}  // namespace
