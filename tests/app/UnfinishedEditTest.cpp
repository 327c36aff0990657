// What the player is told of an edit a stopped run left unfinished, and of a
// save another copy of the program is writing.

#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "savefile/Journal.h"

namespace fs = std::filesystem;

namespace {

class UnfinishedEdit : public EditorFixture {
protected:
    // A 62000-byte save with a money block at 57000, large enough for both places the journal
    // records, 100 and 900, and for the change at 5000.
    const SaveBuilder original = SaveBuilder(62000).noise(9).moneyBlock(57000, 300);
    // The old and the new bytes of two places, as a run stopped after the first wrote them.
    [[nodiscard]] Journal journalFor(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        auto at = [&bytes](std::size_t offset, std::size_t length) {
            return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                             bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
        };
        // Two places: 2 bytes at offset 100 and 1 byte at 900, whose old bytes are copied from
        // bytes and whose new bytes are AA BB and CC.
        Journal j{name, static_cast<std::int64_t>(bytes.size()), {{100, at(100, 2), {0xAA, 0xBB}}, {900, at(900, 1), {0xCC}}}};
        // The digest covers every byte outside the two places, so a change at 5000 also shows that
        // the file was written again after the stop.
        j.outside = *outsideDigest(MemorySource(bytes), j.size, j.places);
        return j;
    }
    static std::vector<std::uint8_t> halfWritten(std::vector<std::uint8_t> bytes) {
        // Only the first place holds its new bytes, as if the run had stopped between the two
        // writes.
        bytes[100] = 0xAA, bytes[101] = 0xBB;
        return bytes;
    }
};

TEST_F(UnfinishedEdit, TheCheckUndoesItAndSaysSoOrLeavesAChangedFileAlone) {
    const auto fame = SaveBuilder(1500, 0x07).data();
    struct Case {
        const char* what;
        fs::path file;  // below the game folder
        std::string name;
        std::vector<std::uint8_t> old;
        std::function<void(std::vector<std::uint8_t>&)> since;  // a change made after the run stopped
        ShownMessage told;
    };
    // Two files are undone with an information message. Two files changed after the stop, one
    // inside a recorded place (900) and one outside (5000), are left alone, with an error, and
    // their journal is renamed .stale.
    const Case cases[] = {
        {"a save", "Save/3.sav", "3.sav", original.data(), nullptr,
         info(QStringLiteral("上次对存档3（Save") + QChar(paths::kSeparator) + QStringLiteral("3.sav）的修改没有完成，已把它还原。"))},
        {"the compendium", "Fame.dat", "Fame.dat", fame, nullptr,
         info(QStringLiteral("上次对Fame.dat的修改没有完成，已把它还原。"))},
        {"a save changed since", "Save/3.sav", "3.sav", original.data(), [](auto& b) { b[900] = 0x01; },
         error(QStringLiteral("存档3（Save") + QChar(paths::kSeparator) +
               QStringLiteral("3.sav）在上次未完成的修改之后已被重新写过，那次修改没有还原，未做任何修改！"
                              "那次修改的记录已改名为Back-Up") +
               QChar(paths::kSeparator) + QStringLiteral("3.sav.journal.stale，不再使用，可以删除。"))},
        {"a save the game wrote anew, the edited values kept", "Save/3.sav", "3.sav", original.data(),
         [](auto& b) { b[5000] ^= 0x5A; },
         error(QStringLiteral("存档3（Save") + QChar(paths::kSeparator) +
               QStringLiteral("3.sav）在上次未完成的修改之后已被重新写过，那次修改没有还原，未做任何修改！"
                              "那次修改的记录已改名为Back-Up") +
               QChar(paths::kSeparator) + QStringLiteral("3.sav.journal.stale，不再使用，可以删除。"))},
    };
    showMain();
    for (const Case& c : cases) {
        const fs::path file = dir.path() / c.file;
        const fs::path journal = dir.path() / "Back-Up" / (c.name + ".journal");
        fs::create_directories(file.parent_path());
        fs::create_directories(journal.parent_path());
        // The file gets the half-written bytes plus any later change, and the journal is written
        // beside it in Back-Up under the file's name.
        auto left = halfWritten(c.old);
        if (c.since) c.since(left);
        writeFileBytes(file, left);
        writeFileBytes(journal, encodeJournal(journalFor(c.name, c.old)));
        dialogs.clear();
        // The check finds the journal, so its own message comes right after the passing-check
        // message.
        checkFolder();
        EXPECT_EQ(dialogs.messages(), (std::vector{info(QStringLiteral("路径正确！")), c.told})) << c.what;
        // Files that were not changed later are back to their old bytes; changed ones keep exactly
        // what was on disk.
        EXPECT_EQ(readFileBytes(file), c.since ? left : c.old) << c.what;
        EXPECT_FALSE(fs::exists(journal)) << c.what;
        const fs::path aside = dir.path() / "Back-Up" / (c.name + ".journal.stale");
        EXPECT_EQ(fs::exists(aside), c.since != nullptr) << c.what;
        // Removing the .stale file lets the next case start with an empty Back-Up.
        fs::remove(aside);
    }
}

TEST_F(UnfinishedEdit, AnEditLeftOverIsUndoneBeforeTheNextWriteWhichWritesNothing) {
    game.slot(3, original);
    showMain();
    checkFolder();
    // The slot is chosen and backed up before the leftover journal appears, so the next write is
    // the first to find it.
    pickEntry(main->combNum, 0);
    // Left by a copy that stopped after the check.
    writeFileBytes(game.savePath(3), halfWritten(original.data()));
    writeFileBytes(dir.path() / "Back-Up" / "3.sav.journal", encodeJournal(journalFor("3.sav", original.data())));
    dialogs.clear();
    // The money write first undoes the leftover edit, then stops with an error and writes nothing,
    // so the save equals the original.
    retype(main->txtMoney, QStringLiteral("500"));
    QTest::mouseClick(main->cmdMoney, Qt::LeftButton);
    EXPECT_EQ(dialogs.messages(), std::vector{error(QStringLiteral(
                                      "上次对存档的修改没有完成，已把存档还原，这次未做任何修改！请再试一次。"))});
    EXPECT_EQ(readFileBytes(game.savePath(3)), original.data());
}

TEST_F(UnfinishedEdit, ASaveAnotherCopyIsWritingIsNotWrittenAndTheWindowSaysWhy) {
    game.slot(3, original);
    showMain();
    checkFolder();
    pickEntry(main->combNum, 0);
    // A second handle holds a write lock on the save; both the money write and the restore are
    // refused with the same message, and the save keeps its bytes.
    auto other = files::File::openExisting(game.savePath(3));
    ASSERT_TRUE(other && other->lockForWriting());
    const QString busy = QStringLiteral("存档正被另一个程序使用，未做任何修改！请稍后再试。");
    dialogs.clear();
    retype(main->txtMoney, QStringLiteral("500"));
    QTest::mouseClick(main->cmdMoney, Qt::LeftButton);
    QTest::mouseClick(main->cmdRecover, Qt::LeftButton);
    EXPECT_EQ(dialogs.messages(), (std::vector{error(busy), error(busy)}));
    EXPECT_EQ(readFileBytes(game.savePath(3)), original.data());
}

}  // namespace
