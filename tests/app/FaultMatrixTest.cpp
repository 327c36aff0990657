// Every command that writes, with each file operation failing in turn, at its
// first occurrence and at its last: what the player is told and what is left
// on disk, checked the same way every time.

#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <algorithm>
#include <iostream>
#include <map>
#include <set>

#include "EditorFixture.h"
#include "EditorKinds.h"
#include "FileFaults.h"
#include "PowerCuts.h"
#include "backup/SlotBackup.h"
#include "savefile/GameFolder.h"
#include "savefile/Journal.h"
#include "backup/frmHistory.h"

namespace fs = std::filesystem;
using files::testing::Op;

namespace {

using namespace editors;

// Length of the planted Fame.dat. It exceeds the 1002 bytes that filledCompendium touches, so the
// tail beyond them must survive.
constexpr std::size_t kFameLength = 1500;

// Pads the bytes to 1002 when shorter, then sets each two-byte pair from offset 4 through 1000 to
// 20, 0, which is 499 pairs. A longer input keeps its bytes from offset 1002 onward.
std::vector<std::uint8_t> filledCompendium(std::vector<std::uint8_t> bytes) {
    if (bytes.size() < 1002) bytes.resize(1002, 0);
    for (std::size_t at = 4; at <= 1000; at += 2) bytes[at] = 20, bytes[at + 1] = 0;
    return bytes;
}

std::vector<std::uint8_t> oldBackup() { return SaveBuilder(kLength, 0x42).data(); }
std::vector<std::uint8_t> oldFame() { return SaveBuilder(kFameLength, 0x07).data(); }
// A copy in the history that the history window brings back.
std::vector<std::uint8_t> historyCopy() { return SaveBuilder(kLength, 0x35).data(); }
// The history window must list this file as the second child of its first top-level entry, as
// chooseHistoryCopy checks through the item's tooltip.
constexpr const char* kHistoryCopy = "0-20260101-120000-01.sav";
using Contents = std::vector<std::vector<std::uint8_t>>;

// Declared ahead because Command's prepare and press callbacks take the fixture.
class FaultMatrix;

// Describes one writing command to both tests: how to reach it, how to trigger it, and what a
// success leaves behind.
struct Command {
    const char* name;
    fs::path target;                                     // the file it changes, below the game folder
    std::function<std::vector<std::uint8_t>()> written;  // what that file holds once it went well
    QString success;                                     // what it says then; empty for none
    std::function<void(FaultMatrix&)> prepare;           // up to the press that writes
    std::function<void(FaultMatrix&)> press;
    // Marks commands whose window must close on success and stay open after a failure.
    bool editor = false;                                 // an editor window that closes once written
    // The target does not exist beforehand, so fresh plants no Fame.dat, and a failed run may
    // leave the target absent.
    bool createsTarget = false;
    // What the history holds once it went well, and what it held before; a
    // failure leaves those before and at most some of the others.
    std::function<Contents()> keptWhenDone = [] { return Contents{}; };
    std::function<Contents()> keptBefore = [] { return Contents{}; };
};

void PrintTo(const Command& c, std::ostream* os) { *os << c.name; }

class FaultMatrix : public EditorFixture, public ::testing::WithParamInterface<Command> {
public:
    QPointer<QWidget> editorWindow;
    frmMain& window() { return *main; }
    // The history window open on a planted copy, chosen, with the question answered OK.
    void chooseHistoryCopy() {
        // The answer is set before the press, so the confirmation that the restore asks for is
        // answered yes.
        fs::create_directories(dir.path() / "Back-Up" / "history");
        writeFileBytes(dir.path() / "Back-Up" / "history" / kHistoryCopy, historyCopy());
        main->mnuHistory->trigger();
        const auto open = openWindows<frmHistory>();
        ASSERT_EQ(open.size(), 1u);
        editorWindow = open.front();
        QTreeWidgetItem* copy = open.front()->lstCopies->topLevelItem(0)->child(1);
        ASSERT_EQ(copy->toolTip(0), QString::fromLatin1(kHistoryCopy));
        open.front()->lstCopies->setCurrentItem(copy);
        dialogs.confirmAnswer(true);
    }

    // A game folder as every case starts from: the save, an older backup
    // and the compendium, with the main window checked and slot 0 chosen.
    void fresh(const Command& c) {
        // Closes the windows first, then empties and rebuilds the folder. The backup is
        // overwritten with oldBackup after the main window opens, so it holds oldBackup whatever
        // opening did. Messages are cleared around prepare so that only the press's messages are
        // judged.
        closeEditors();
        main.reset();
        for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
        fs::create_directory(dir.path() / "Save");
        game.slot(0, editorsSave());
        openMain(0);
        writeFileBytes(game.backupPath(0), oldBackup());
        if (!c.createsTarget) writeFileBytes(dir.path() / "Fame.dat", oldFame());
        dialogs.clear();
        c.prepare(*this);
        dialogs.clear();
    }
    // Every entry but the backup history, checked apart by historyCopies.
    [[nodiscard]] std::set<fs::path> entries() const {
        std::set<fs::path> all;
        for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
            const fs::path relative = fs::relative(e.path(), dir.path());
            // Skips Back-Up/history and everything under it but keeps the Back-Up entry itself.
            if (*relative.begin() == "Back-Up" && relative != "Back-Up" && *std::next(relative.begin()) == "history")
                continue;
            all.insert(relative);
        }
        return all;
    }
    // What the files in the history hold, sorted.
    [[nodiscard]] Contents history() const {
        const fs::path folder = dir.path() / "Back-Up" / "history";
        Contents all;
        if (fs::is_directory(folder))
            for (const auto& e : fs::directory_iterator(folder)) all.push_back(readFileBytes(e.path()));
        // Sorted, so comparisons ignore the time-stamped names and within() can use std::includes.
        std::sort(all.begin(), all.end());
        return all;
    }
    template <class Editor>
    void openEditor() {
        QTest::mouseClick(Editor::prepare(*main, dialogs), Qt::LeftButton);
        const auto open = openWindows<typename Editor::Window>();
        ASSERT_EQ(open.size(), 1u);
        editorWindow = open.front();
        Editor::edit(*open.front());
    }
    template <class Editor>
    void submit() {
        QTest::mouseClick(qobject_cast<typename Editor::Window*>(editorWindow.data())->cmdSubmit, Qt::LeftButton);
        flushDeletes();
    }
};

// The success text is left empty because an editor shows no message when it writes; editor is set
// to true.
template <class Editor>
Command editorCommand(const char* name) {
    return {name,
            "Save/0.sav",
            [] {
                auto bytes = editorsSave().data();
                Editor::change(bytes);
                return bytes;
            },
            {},
            [](FaultMatrix& f) { f.openEditor<Editor>(); },
            [](FaultMatrix& f) { f.submit<Editor>(); },
            true};
}

// Before the press the history holds only the planted copy; afterwards it also holds the save that
// the copy replaced.
Command historyRestore() {
    Command c{"history restore", "Save/0.sav", historyCopy,
              QStringLiteral("恢复成功！恢复之前的文件已保留在备份历史中。"),
              [](FaultMatrix& f) { f.chooseHistoryCopy(); },
              [](FaultMatrix& f) {
                  QTest::mouseClick(qobject_cast<frmHistory*>(f.editorWindow.data())->cmdRestore, Qt::LeftButton);
              }};
    c.keptBefore = [] { return Contents{historyCopy()}; };
    c.keptWhenDone = [] { return Contents{historyCopy(), editorsSave().data()}; };
    return c;
}

// A compendium change keeps the old Fame.dat in the history.
Command compendium() {
    Command c{"compendium", "Fame.dat", [] { return filledCompendium(oldFame()); },
              QStringLiteral("神魔异事录修改成功！"), [](FaultMatrix&) {},
              [](FaultMatrix& f) { QTest::mouseClick(f.window().cmdMon, Qt::LeftButton); }};
    c.keptWhenDone = [] { return Contents{oldFame()}; };
    return c;
}

// The target is the backup: choosing slot 0 copies the save there and keeps oldBackup in the
// history.
Command slotChoice() {
    Command c{"slot choice", "Back-Up/0.sav", [] { return editorsSave().data(); }, {}, [](FaultMatrix&) {},
              [](FaultMatrix& f) { pickEntry(f.window().combNum, 0); }};
    c.keptWhenDone = [] { return Contents{oldBackup()}; };
    return c;
}

// restore puts the oldBackup planted by fresh into the save. new compendium sets editor to false
// and createsTarget to true, so with no Fame.dat beforehand the written file is 1002 bytes long.
const Command kCommands[] = {
    slotChoice(),
    {"restore", "Save/0.sav", oldBackup, QStringLiteral("恢复成功！"), [](FaultMatrix&) {},
     [](FaultMatrix& f) { QTest::mouseClick(f.window().cmdRecover, Qt::LeftButton); }},
    {"money", "Save/0.sav",
     [] { return SaveBuilder(editorsSave()).u16(kBlock + kMoneyAt, 500).data(); }, QStringLiteral("修改成功！"),
     [](FaultMatrix& f) { retype(f.window().txtMoney, QStringLiteral("500")); },
     [](FaultMatrix& f) { QTest::mouseClick(f.window().cmdMoney, Qt::LeftButton); }},
    compendium(),
    historyRestore(),
    {"new compendium", "Fame.dat", [] { return filledCompendium({}); }, QStringLiteral("神魔异事录修改成功！"),
     [](FaultMatrix&) {}, [](FaultMatrix& f) { QTest::mouseClick(f.window().cmdMon, Qt::LeftButton); }, false, true},
    editorCommand<ItemWindow>("item"),
    editorCommand<AttributeEditor>("attribute"),
    editorCommand<NameChanger>("name"),
    editorCommand<TreasureWindow>("treasure"),
};

// The 13 operations, each failed in turn.
constexpr Op kOps[] = {Op::Open, Op::Size, Op::Read, Op::Write, Op::Sync, Op::CreateFolder, Op::Create,
                       Op::Rename, Op::Copy, Op::List, Op::Remove, Op::Lock, Op::Share};
const char* opName(Op op) {
    // Looked up by the Op's underlying value, not by position in kOps.
    static const char* const names[] = {"create folder", "copy", "rename", "open", "write", "create",
                                        "list", "size", "read", "sync", "remove", "lock", "share"};
    return names[static_cast<int>(op)];
}

// No message shown after a failure may be one of these.
const QString kSuccessTexts[] = {QStringLiteral("修改成功！"), QStringLiteral("神魔异事录修改成功！"),
                                 QStringLiteral("恢复成功！"), QStringLiteral("恢复成功！恢复之前的文件已保留在备份历史中。")};

// Whether every element of `part` is in `whole` (both sorted).
bool within(const Contents& part, const Contents& whole) {
    // Repeats count: a value that appears twice in part must appear at least twice in whole.
    return std::includes(whole.begin(), whole.end(), part.begin(), part.end());
}

TEST_P(FaultMatrix, NoSuccessAfterAFailureAndNothingLostHalfWrittenOrLeftBehind) {
    const Command& c = GetParam();
    const fs::path target = dir.path() / c.target;
    const fs::path backup = game.backupPath(0);

    // A run without faults: how often the command asks for each operation.
    fresh(c);
    // The counting run also records the target's bytes and the folder layout from before any
    // fault.
    const auto before = c.createsTarget ? std::vector<std::uint8_t>{} : readFileBytes(target);
    const auto layout = entries();
    std::map<Op, int> occurrences;
    {
        files::testing::ScopedSteps counting;
        c.press(*this);
        for (Op op : kOps) occurrences[op] = counting.taken(op);
    }
    ASSERT_EQ(readFileBytes(target), c.written()) << c.name << " goes well without a fault";

    int cases = 0, failed = 0;
    for (Op op : kOps) {
        // Fails the first occurrence and, when there is more than one, the last. An operation that
        // was never asked for is still tried at 1; there the fault never fires, so the run must
        // end as written.
        std::set<int> nth{1};
        if (occurrences[op] > 1) nth.insert(occurrences[op]);
        for (int n : nth) {
            fresh(c);
            {
                files::testing::ScopedFailure failure(op, n);
                c.press(*this);
            }
            ++cases;
            const std::string where = std::string(c.name) + ", " + opName(op) + " #" + std::to_string(n) + " fails";
            const std::vector<QString> shown = dialogs.takeTexts();
            // symlink_status is used so that a link or folder at the target does not count as the
            // file.
            const bool present = fs::is_regular_file(fs::symlink_status(target));
            ASSERT_TRUE(present || c.createsTarget) << where << ": the file is gone";
            const auto now = present ? readFileBytes(target) : std::vector<std::uint8_t>{};
            // A run counts as done only if the target holds exactly the written bytes. Otherwise
            // the target must hold what it held before, or be absent when the command creates it.
            const bool done = present && now == c.written();
            ASSERT_TRUE(done || (present ? now == before : c.createsTarget)) << where << ": neither as it was nor written";
            if (done) {
                // A success shows exactly the command's own text, or nothing for the editors.
                EXPECT_EQ(shown, c.success.isEmpty() ? std::vector<QString>{} : std::vector{c.success}) << where;
                if (c.editor) {
                    EXPECT_TRUE(editorWindow.isNull()) << where << ": the editor closes once written";
                }
            } else {
                ++failed;
                // A failure must show at least one message, and none of the success texts.
                EXPECT_FALSE(shown.empty()) << where << ": the failure is told";
                for (const QString& text : shown)
                    for (const QString& success : kSuccessTexts) EXPECT_NE(text, success) << where;
                if (c.editor) {
                    EXPECT_FALSE(editorWindow.isNull()) << where << ": the editor stays for another try";
                }
            }
            // The backup is checked on its own unless it is the target, as it is for the slot
            // choice.
            if (target != backup) {
                EXPECT_EQ(readFileBytes(backup), oldBackup()) << where << ": the backup is kept";
            }
            auto expected = layout;
            // A created Fame.dat is the only entry a successful run may add.
            if (c.createsTarget && done) expected.insert(c.target);
            EXPECT_EQ(entries(), expected) << where << ": a file left behind or lost";
            // A change keeps what it replaced in the history; a failed one loses
            // no copy and may leave at most a repeat of the file that still stands.
            Contents whenDone = c.keptWhenDone(), before = c.keptBefore();
            std::sort(whenDone.begin(), whenDone.end());
            std::sort(before.begin(), before.end());
            // A success must leave exactly whenDone in the history. A failure must keep every
            // earlier copy and add nothing outside whenDone.
            const Contents kept = history();
            if (done) {
                EXPECT_EQ(kept, whenDone) << where << ": what it replaced is kept in the history";
            } else {
                EXPECT_TRUE(within(before, kept)) << where << ": a copy in the history is lost";
                EXPECT_TRUE(within(kept, whenDone)) << where << ": the history holds something else";
            }
        }
    }
    // RecordProperty adds these counts to gtest's XML report.
    RecordProperty("cases", cases);
    RecordProperty("failed", failed);
    std::cout << c.name << ": " << cases << " cases, " << failed << " told and left as they were\n";
}

// A power cut at any point of the command (files::testing::PowerCuts), then
// the next start's check: the file is old or new, no backup or history copy
// is lost, and no journal, stray copy or set-aside journal is left, which
// would mean a journal played back, or kept, wrongly.
TEST_P(FaultMatrix, APowerCutAnywhereLeavesOldOrNewOnceChecked) {
    const Command& c = GetParam();
    const fs::path target = dir.path() / c.target;
    const fs::path backup = game.backupPath(0);
    fresh(c);
    const auto before = c.createsTarget ? std::vector<std::uint8_t>{} : readFileBytes(target);
    const auto layout = entries();
    std::set<files::testing::DiskState> states;
    {
        // PowerCuts records the folder's state at each point where the command could be cut, and
        // stop ends the recording before the states are read.
        files::testing::PowerCuts cuts(dir.path());
        c.press(*this);
        cuts.stop();
        states = cuts.states();
    }
    ASSERT_EQ(readFileBytes(target), c.written()) << c.name << " goes well without a cut";
    closeEditors();
    main.reset();
    // The check is given the game folder, the slot's file name and the save length.
    const SaveSelection selection{normaliseGameFolder(dir.typed()), "0.sav", static_cast<std::int32_t>(kLength)};
    int tried = 0;
    for (const auto& state : states) {
        const std::string where = std::string(c.name) + ", state " + std::to_string(++tried);
        files::testing::putDiskState(dir.path(), state);
        // Taken before the check: a backup that is already new in this state must find the old one
        // in the history.
        const bool backupWasNew = fs::exists(backup) && readFileBytes(backup) != oldBackup();
        (void)recoverUnfinishedEdits(selection);
        const auto checked = files::testing::diskStateOf(dir.path());
        (void)recoverUnfinishedEdits(selection);
        // Running the check a second time must change nothing further.
        EXPECT_EQ(files::testing::diskStateOf(dir.path()), checked) << where << ": a second check changes more";

        const bool present = fs::is_regular_file(target);
        ASSERT_TRUE(present || c.createsTarget) << where << ": the file is gone";
        const auto now = present ? readFileBytes(target) : std::vector<std::uint8_t>{};
        EXPECT_TRUE(now == before || now == c.written()) << where << ": neither old nor new";
        ASSERT_TRUE(fs::is_regular_file(backup)) << where << ": the backup is gone";
        const auto backupNow = readFileBytes(backup);
        const Contents kept = history();
        EXPECT_TRUE(within(c.keptBefore(), kept)) << where << ": a copy in the history is lost";
        // For the slot choice the backup is the target. Once it differs from oldBackup, or was
        // already new before the check, oldBackup must be found in the history.
        if (target != backup) {
            EXPECT_EQ(backupNow, oldBackup()) << where << ": the backup is kept";
        } else if (backupNow != oldBackup() || backupWasNew) {
            EXPECT_TRUE(std::find(kept.begin(), kept.end(), oldBackup()) != kept.end())
                << where << ": the replaced backup is neither in place nor in the history";
        }
        auto expected = layout;
        if (c.createsTarget && present) expected.insert(c.target);
        EXPECT_EQ(entries(), expected) << where << ": a journal, stray copy or file left behind or lost";
    }
    RecordProperty("power cut states", tried);
    std::cout << c.name << ": " << tried << " power cut states\n";
}

// Test names come from the command names with spaces turned into underscores, because gtest names
// may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryWritingCommand, FaultMatrix, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<Command>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

}  // namespace
