// Every command that writes, with each file operation failing in turn, at its
// first occurrence and at its last: what the player is told and what is left
// on disk, checked the same way every time.

#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <gtest/gtest.h>
#include <algorithm>
#include <iostream>
#include <map>
#include <set>

#include "EditorFixture.h"
#include "EditorKinds.h"
#include "FileFaults.h"

namespace fs = std::filesystem;
using files::testing::Op;

namespace {

using namespace editors;

constexpr std::size_t kFameLength = 1500;

std::vector<std::uint8_t> filledCompendium(std::vector<std::uint8_t> bytes) {
    if (bytes.size() < 1002) bytes.resize(1002, 0);
    for (std::size_t at = 4; at <= 1000; at += 2) bytes[at] = 20, bytes[at + 1] = 0;
    return bytes;
}

std::vector<std::uint8_t> oldBackup() { return SaveBuilder(kLength, 0x42).data(); }
std::vector<std::uint8_t> oldFame() { return SaveBuilder(kFameLength, 0x07).data(); }

class FaultMatrix;

struct Command {
    const char* name;
    fs::path target;                                     // the file it changes, below the game folder
    std::function<std::vector<std::uint8_t>()> written;  // what that file holds once it went well
    QString success;                                     // what it says then; empty for none
    std::function<void(FaultMatrix&)> prepare;           // up to the press that writes
    std::function<void(FaultMatrix&)> press;
    bool editor = false;                                 // an editor window that closes once written
    bool createsTarget = false;
};

void PrintTo(const Command& c, std::ostream* os) { *os << c.name; }

class FaultMatrix : public EditorFixture, public ::testing::WithParamInterface<Command> {
public:
    QPointer<QWidget> editorWindow;
    frmMain& window() { return *main; }

    // A game folder as every case starts from: the save, an older backup
    // and the compendium, with the main window checked and slot 0 chosen.
    void fresh(const Command& c) {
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
            if (*relative.begin() == "Back-Up" && relative != "Back-Up" && *std::next(relative.begin()) == "history")
                continue;
            all.insert(relative);
        }
        return all;
    }
    // The files in the history; each must be the backup a slot choice replaced.
    [[nodiscard]] int historyCopies(const std::string& where) const {
        const fs::path history = dir.path() / "Back-Up" / "history";
        int copies = 0;
        if (!fs::is_directory(history)) return copies;
        for (const auto& e : fs::directory_iterator(history)) {
            ++copies;
            EXPECT_EQ(readFileBytes(e.path()), oldBackup()) << where << ": " << e.path().filename() << " in the history";
        }
        return copies;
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

const Command kCommands[] = {
    {"slot choice", "Back-Up/0.sav", [] { return editorsSave().data(); }, {}, [](FaultMatrix&) {},
     [](FaultMatrix& f) { pickEntry(f.window().combNum, 0); }},
    {"restore", "Save/0.sav", oldBackup, QStringLiteral("恢复成功！"), [](FaultMatrix&) {},
     [](FaultMatrix& f) { QTest::mouseClick(f.window().cmdRecover, Qt::LeftButton); }},
    {"money", "Save/0.sav",
     [] { return SaveBuilder(editorsSave()).u16(kBlock + kMoneyAt, 500).data(); }, QStringLiteral("修改成功！"),
     [](FaultMatrix& f) { retype(f.window().txtMoney, QStringLiteral("500")); },
     [](FaultMatrix& f) { QTest::mouseClick(f.window().cmdMoney, Qt::LeftButton); }},
    {"compendium", "Fame.dat", [] { return filledCompendium(oldFame()); }, QStringLiteral("神魔异事录修改成功！"),
     [](FaultMatrix&) {}, [](FaultMatrix& f) { QTest::mouseClick(f.window().cmdMon, Qt::LeftButton); }},
    {"new compendium", "Fame.dat", [] { return filledCompendium({}); }, QStringLiteral("神魔异事录修改成功！"),
     [](FaultMatrix&) {}, [](FaultMatrix& f) { QTest::mouseClick(f.window().cmdMon, Qt::LeftButton); }, false, true},
    editorCommand<ItemWindow>("item"),
    editorCommand<AttributeEditor>("attribute"),
    editorCommand<NameChanger>("name"),
    editorCommand<TreasureWindow>("treasure"),
};

constexpr Op kOps[] = {Op::Open, Op::Size, Op::Read, Op::Write, Op::Sync, Op::CreateFolder, Op::Create,
                       Op::Rename, Op::Copy, Op::List, Op::Remove, Op::Lock, Op::Share};
const char* opName(Op op) {
    static const char* const names[] = {"create folder", "copy", "rename", "open", "write", "create",
                                        "list", "size", "read", "sync", "remove", "lock", "share"};
    return names[static_cast<int>(op)];
}

const QString kSuccessTexts[] = {QStringLiteral("修改成功！"), QStringLiteral("神魔异事录修改成功！"),
                                 QStringLiteral("恢复成功！")};

TEST_P(FaultMatrix, NoSuccessAfterAFailureAndNothingLostHalfWrittenOrLeftBehind) {
    const Command& c = GetParam();
    const fs::path target = dir.path() / c.target;
    const fs::path backup = game.backupPath(0);

    // A run without faults: how often the command asks for each operation.
    fresh(c);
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
            const bool present = fs::is_regular_file(fs::symlink_status(target));
            ASSERT_TRUE(present || c.createsTarget) << where << ": the file is gone";
            const auto now = present ? readFileBytes(target) : std::vector<std::uint8_t>{};
            const bool done = present && now == c.written();
            ASSERT_TRUE(done || (present ? now == before : c.createsTarget)) << where << ": neither as it was nor written";
            if (done) {
                EXPECT_EQ(shown, c.success.isEmpty() ? std::vector<QString>{} : std::vector{c.success}) << where;
                if (c.editor) {
                    EXPECT_TRUE(editorWindow.isNull()) << where << ": the editor closes once written";
                }
            } else {
                ++failed;
                EXPECT_FALSE(shown.empty()) << where << ": the failure is told";
                for (const QString& text : shown)
                    for (const QString& success : kSuccessTexts) EXPECT_NE(text, success) << where;
                if (c.editor) {
                    EXPECT_FALSE(editorWindow.isNull()) << where << ": the editor stays for another try";
                }
            }
            if (target != backup) {
                EXPECT_EQ(readFileBytes(backup), oldBackup()) << where << ": the backup is kept";
            }
            auto expected = layout;
            if (c.createsTarget && done) expected.insert(c.target);
            EXPECT_EQ(entries(), expected) << where << ": a file left behind or lost";
            // A new backup keeps the one it replaced; a failed one may leave at
            // most a repeat of the backup that still stands.
            const int copies = historyCopies(where);
            if (target == backup && done) {
                EXPECT_EQ(copies, 1) << where << ": the replaced backup is kept in the history";
            } else {
                EXPECT_LE(copies, target == backup ? 1 : 0) << where;
            }
        }
    }
    RecordProperty("cases", cases);
    RecordProperty("failed", failed);
    std::cout << c.name << ": " << cases << " cases, " << failed << " told and left as they were\n";
}

INSTANTIATE_TEST_SUITE_P(EveryWritingCommand, FaultMatrix, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<Command>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

}  // namespace
