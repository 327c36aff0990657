// What a player's disk may do behind the program's back, met by every command
// with an editor window open: the save removed, cut short, grown, or replaced
// by a folder, a link or a FIFO after the slot choice; the game folder gone;
// Back-Up a file; Fame.dat a folder; a full disk; a read-only save and folder.
// Every command must say what happened, and the game folder and the folder a
// link leads to must hold afterwards exactly what the command may change.

#include <QPointer>
#include <gtest/gtest.h>
#include <fstream>
#include <tuple>

#include "EditorFixture.h"
#include "EditorKinds.h"
#include "FolderSnapshot.h"
#include "FileFaults.h"
#include "SpecialFiles.h"
#include "money/Money.h"

#ifdef __linux__
#include <sys/mount.h>
#endif

namespace fs = std::filesystem;
using namespace editors;

namespace {

// Builds a snapshot entry for a regular file holding these bytes, with the last member left at its
// default.
FolderEntry fileEntry(std::vector<std::uint8_t> bytes) { return {fs::file_type::regular, std::move(bytes), {}}; }

enum class Case {
    Removed,
    Shortened,
    CutAtTheTreasure,  // every record but the treasure's last bytes still there
    Grown,
    Folder,
    Link,
    Fifo,
    GameFolderGone,
    BackupIsAFile,
    CompendiumIsAFolder,
    DiskFull,
    ReadOnlySave,    // in folders the player may write
    ReadOnlyFolder,  // the save, its backup and every folder
};
// Looked up by the Case value, so the names must stay in the enum's order. kCases counts them
// (13), and everyCell relies on that count to reach every case.
constexpr const char* kCaseNames[] = {
    "Removed",        "Shortened",     "CutAtTheTreasure",    "Grown",    "Folder",       "Link",          "Fifo",
    "GameFolderGone", "BackupIsAFile", "CompendiumIsAFolder", "DiskFull", "ReadOnlySave", "ReadOnlyFolder"};
constexpr int kCases = static_cast<int>(std::size(kCaseNames));

enum class Command { Money, Attributes, Name, Treasures, Items, Compendium, SlotChoice, Restore };
constexpr const char* kCommandNames[] = {"Money",   "Attributes", "Name",       "Treasures",
                                         "Items",   "Compendium", "SlotChoice", "Restore"};
constexpr int kCommands = static_cast<int>(std::size(kCommandNames));

// gtest finds these PrintTo overloads by argument-dependent lookup and prints a parameter by name
// instead of by its number.
void PrintTo(Case c, std::ostream* os) { *os << kCaseNames[static_cast<int>(c)]; }
void PrintTo(Command c, std::ostream* os) { *os << kCommandNames[static_cast<int>(c)]; }

// What the player is told, and whether the command's change is made.
struct Outcome {
    // Every message box shown during the command, in order. It is compared whole with what the
    // dialogs stub recorded.
    std::vector<ShownMessage> shown;
    // True when the folder afterwards must differ from its earlier state by exactly the command's
    // change; false when it must not differ at all.
    bool written;
};

// The expected texts are compared exactly, so any change to the program's wording has to be made
// here as well.
const QString kMoneyDone = QStringLiteral("修改成功！");
const QString kMoneyCannotOpen = QStringLiteral("无法打开存档文件！请重新检查游戏目录并选择存档。");
const QString kMoneyNotFound = QStringLiteral("未能发现保存金钱的地址！");
const QString kFameDone = QStringLiteral("神魔异事录修改成功！");
const QString kFameCannotOpen = QStringLiteral("无法打开或建立Fame.dat，未做任何修改！请确认游戏目录可以写入。");
const QString kFameNeedsCheck =
    QStringLiteral("未找到存档文件目录，未做任何修改！请先键入游戏目录并按“检查”按钮。");
const QString kFameRemoved = QStringLiteral("写入Fame.dat失败，新建的文件已删除，未做任何修改！请确认游戏目录可以写入。");
const QString kSaveMissing = QStringLiteral("未能找到该存档文件！");
const QString kBackupFailed = QStringLiteral("未能备份存档0，备份之前不能修改它！请确认游戏目录可以写入，再重新选择存档0。");
const QString kBackupFailedOldKept =
    QStringLiteral("未能备份存档0，备份之前不能修改它！原有的备份仍在。请确认游戏目录可以写入，再重新选择存档0。");
const QString kRestored = QStringLiteral("恢复成功！");
const QString kRestoreFailed = QStringLiteral("未能成功恢复！");
const QString kNoBackup = QStringLiteral("没有该位置记录的备份！");
const QString kReadOnlySave = QStringLiteral("存档文件是只读的，未做任何修改！请在文件属性中取消“只读”后再试一次。");
const QString kFolderDenied = QStringLiteral("不能在存档所在的目录中写入，未做任何修改！请把游戏目录移出“Program Files”，或以管理员身份运行修改器。");
const QString kRestoreDenied = QStringLiteral("未能成功恢复！不能在存档所在的目录中写入，存档保持原样。请把游戏目录移出“Program Files”，或以管理员身份运行修改器。");
const QString kNoJournal = QStringLiteral("无法在备份目录中记下这次修改，未做任何修改！请确认游戏目录可以写入。");

// done() is a silent success, doneSaying() is a success with one message, and refused() is a
// single message with nothing written.
Outcome done() { return {{}, true}; }
Outcome doneSaying(const ShownMessage& m) { return {{m}, true}; }
Outcome refused(const ShownMessage& m) { return {{m}, false}; }

// One row per case, one column per command, in the order of the enums.
std::array<Outcome, kCommands> expectedFor(Case c) {
    // Outcomes shared by the four editor columns. The editors word their refusals alike, so one
    // value fills the Attributes, Name, Treasures and Items columns.
    const Outcome editorCannotOpen = refused(error(kCannotOpenAtWriteText));
    const Outcome editorChanged = refused(error(kSaveChangedText));
    const Outcome editorNoJournal = refused(error(kNoJournal));
    const Outcome moneyDone = doneSaying(info(kMoneyDone));
    const Outcome fameDone = doneSaying(info(kFameDone));
    const Outcome restored = doneSaying(info(kRestored));
    switch (c) {
        case Case::Removed:
            // With the save removed, only Compendium, which writes Fame.dat, and Restore, which
            // recreates the save from Back-Up, still succeed.
            return {refused(error(kMoneyCannotOpen)), editorCannotOpen, editorCannotOpen, editorCannotOpen,
                    editorCannotOpen, fameDone, refused(error(kSaveMissing)), restored};
        case Case::Shortened:
            // A save cut to kBlock bytes still opens. Money therefore fails at finding its
            // address, and the editors find the bytes they read changed. SlotChoice backs up
            // whatever is there.
            return {refused(error(kMoneyNotFound)), editorChanged, editorChanged, editorChanged, editorChanged,
                    fameDone, done(), restored};
        case Case::CutAtTheTreasure:
            // Of the editors, only the Treasures editor reports the save changed once it is cut at
            // kTreasureAt + 3. Every other command still succeeds.
            return {moneyDone, done(), done(), editorChanged, done(), fameDone, done(), restored};
        case Case::Grown:
            // Bytes appended past the end leave every place a command reads as it was, so every
            // command succeeds.
            return {moneyDone, done(), done(), done(), done(), fameDone, done(), restored};
        case Case::Folder:
        case Case::Fifo:
            // Restore fails when a folder stands at the save path, but succeeds over a FIFO and
            // leaves a regular file holding the backup's bytes there.
            return {refused(error(kMoneyCannotOpen)), editorCannotOpen, editorCannotOpen, editorCannotOpen,
                    editorCannotOpen, fameDone, refused(error(kSaveMissing)),
                    c == Case::Folder ? refused(error(kRestoreFailed)) : restored};
        case Case::Link:
            // Restore replaces the link itself. The file the link leads to must stay unchanged, as
            // the outside snapshot checks.
            return {refused(error(kMoneyCannotOpen)), editorCannotOpen, editorCannotOpen, editorCannotOpen,
                    editorCannotOpen, fameDone, refused(error(kSaveMissing)), restored};
        case Case::GameFolderGone:
            // With the game folder gone, Compendium asks for a new check and Restore finds no
            // backup. No command may recreate the folder.
            return {refused(error(kMoneyCannotOpen)), editorCannotOpen, editorCannotOpen, editorCannotOpen,
                    editorCannotOpen, refused(error(kFameNeedsCheck)), refused(error(kSaveMissing)),
                    refused(info(kNoBackup))};
        // No edit is made without its undo journal in Back-Up.
        case Case::BackupIsAFile:
            // SlotChoice cannot back up into a file named Back-Up, and Restore finds no backup
            // there. Compendium still succeeds.
            return {refused(error(kNoJournal)), editorNoJournal, editorNoJournal, editorNoJournal, editorNoJournal,
                    fameDone, refused(error(kBackupFailed)), refused(info(kNoBackup))};
        case Case::CompendiumIsAFolder:
            // Only Compendium is stopped by a folder at Fame.dat. The other commands succeed as
            // usual.
            return {moneyDone, done(), done(), done(), done(), refused(error(kFameCannotOpen)), done(), restored};
        case Case::DiskFull:
            // On a full disk the journal cannot be written first, so no edit starts. A newly made
            // Fame.dat is deleted again, and the old backup stays in place.
            return {refused(error(kNoJournal)), editorNoJournal, editorNoJournal, editorNoJournal, editorNoJournal,
                    refused(error(kFameRemoved)),
                    refused(error(kBackupFailedOldKept)), refused(error(kRestoreFailed))};
        case Case::ReadOnlySave:
            // Restore replaces the file, as moving a file over it would, keeping its mode.
            return {refused(error(kReadOnlySave)), refused(error(kReadOnlySave)), refused(error(kReadOnlySave)),
                    refused(error(kReadOnlySave)), refused(error(kReadOnlySave)), fameDone, done(), restored};
        case Case::ReadOnlyFolder:
            // With every folder read-only, all five save-writing commands and Compendium refuse.
            // SlotChoice keeps the old backup, and Restore leaves the save as it was.
            return {refused(error(kFolderDenied)), refused(error(kFolderDenied)), refused(error(kFolderDenied)),
                    refused(error(kFolderDenied)), refused(error(kFolderDenied)), refused(error(kFameCannotOpen)),
                    refused(error(kBackupFailedOldKept)), refused(error(kRestoreDenied))};
    }
    return {};
}

// Paths relative to the game folder, used as FolderSnapshot keys. kHistory is the folder into
// which a replaced backup moves.
const std::string kSave = "Save/0.sav";
const std::string kBackup = "Back-Up/0.sav";
const std::string kHistory = "Back-Up/history";
const std::string kFame = "Fame.dat";

// Parameterised by one cell of the case-by-command table: each test runs one command against one
// change made to the disk.
class DiskCase : public EditorFixture, public ::testing::WithParamInterface<std::tuple<Case, Command>> {
protected:
    // A second temporary folder, snapshotted before and after the command, to show that no command
    // writes through the link.
    TempDir outside;  // where a link leads
    // Set only after a successful mount, so TearDown unmounts only what SetUp mounted.
    bool mounted = false;
    // A QPointer turns null once its window is deleted. That is how the test sees whether an
    // editor closed after writing.
    QPointer<QWidget> editor;
    QPointer<frmFaBao> bystander;  // an editor open while a command of the main window runs

    Case theCase() const { return std::get<0>(GetParam()); }
    Command command() const { return std::get<1>(GetParam()); }

    // Permission cases are skipped under a privileged user, whose writes pass every check.
    // mountSmallDisk may skip too, so IsSkipped is checked before the save is written into slot 0.
    void SetUp() override {
        EditorFixture::SetUp();
        const bool permissions = theCase() == Case::ReadOnlySave || theCase() == Case::ReadOnlyFolder;
        if (permissions && files::testing::privileged())
            GTEST_SKIP() << "a privileged run passes every permission check; the ctest entry "
                            "DiskCase.ReadOnlyUnprivileged runs this case as an unprivileged user";
        if (theCase() == Case::DiskFull) mountSmallDisk();
        if (IsSkipped()) return;
        game.slot(0, editorsSave());
    }
    // The QPointers are cleared before the base TearDown. Owner permissions are then added back to
    // the three folders so their contents can be deleted again, and the error_code keeps a missing
    // folder, as in GameFolderGone, from throwing.
    void TearDown() override {
        editor.clear();
        bystander.clear();
        EditorFixture::TearDown();
        std::error_code ec;
        for (const fs::path& p : {dir.path(), dir.path() / "Save", dir.path() / "Back-Up"})
            fs::permissions(p, fs::perms::owner_all, fs::perm_options::add, ec);
#ifdef __linux__
        // MNT_DETACH unmounts lazily, so a handle still open on the small disk does not block the
        // unmount.
        if (mounted) ::umount2(dir.path().c_str(), MNT_DETACH);
#endif
    }

    // The game folder on a disk of its own, small enough to fill.
    void mountSmallDisk() {
#ifdef __linux__
        // Mounts a 512 KiB tmpfs over the game folder. The mount hides what the folder held, so
        // Save is created again on the new disk.
        if (files::testing::privileged() && ::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=512k") == 0) {
            mounted = true;
            fs::create_directories(dir.path() / "Save");
            return;
        }
#endif
        GTEST_SKIP() << "mounting a small tmpfs needs a privileged run on Linux";
    }
    // Writes 4096-byte chunks until a write or flush fails, which on the small disk means it is
    // full. The filler file stays, so the command finds no free space.
    void fillDisk() {
        std::ofstream filler(dir.path() / "filler", std::ios::binary);
        const std::vector<char> chunk(4096, 'f');
        while (filler.write(chunk.data(), static_cast<std::streamsize>(chunk.size())) && filler.flush()) {
        }
    }

    // Runs after prepare, so the editors and the bystander window have already read the save as it
    // was before the change.
    void apply() {
        const fs::path s = save();
        switch (theCase()) {
            case Case::Removed: fs::remove(s); break;
            // Keeps only the first kBlock bytes, which cuts off the money at kBlock + kMoneyAt.
            case Case::Shortened: fs::resize_file(s, kBlock); break;
            case Case::CutAtTheTreasure: fs::resize_file(s, kTreasureAt + 3); break;
            case Case::Grown: {
                // Appends 4096 bytes and leaves everything the save held before untouched.
                std::ofstream(s, std::ios::binary | std::ios::app) << std::string(4096, '\x22');
                break;
            }
            case Case::Folder:
                fs::remove(s);
                fs::create_directory(s);
                break;
            case Case::Link:
                // Moves the save's bytes into the outside folder and puts a symlink leading there
                // at the save path.
                fs::copy_file(s, outside.path() / "0.sav");
                fs::remove(s);
                fs::create_symlink(outside.path() / "0.sav", s);
                break;
            case Case::Fifo:
                fs::remove(s);
                ASSERT_TRUE(files::testing::makeFifo(s));
                break;
            case Case::GameFolderGone: fs::remove_all(dir.path()); break;
            case Case::BackupIsAFile:
                fs::remove_all(dir.path() / "Back-Up");
                // A regular file now stands where the backup folder was.
                std::ofstream(dir.path() / "Back-Up") << "not a folder";
                break;
            case Case::CompendiumIsAFolder: fs::create_directory(dir.path() / kFame); break;
            case Case::DiskFull: fillDisk(); break;
            case Case::ReadOnlySave:
                // Only the save loses its write bits; its folders stay writable.
                fs::permissions(s, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                                fs::perm_options::remove);
                break;
            case Case::ReadOnlyFolder:
                // The save and its backup lose their write bits, then so do the Save, Back-Up and
                // game folders, so nothing can be created or renamed in them.
                for (const fs::path& p : {s, game.backupPath(0)})
                    fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                                    fs::perm_options::remove);
                for (const fs::path& p : {dir.path() / "Save", dir.path() / "Back-Up", dir.path()})
                    fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                                    fs::perm_options::remove);
                break;
        }
    }

    // Opens the command's window, or an editor beside the main window's
    // command, and makes the edit.
    template <class Editor>
    void openEditor() {
        // prepare returns the button that opens this editor. Exactly one window must open, and its
        // enabled submit button shows that the save loaded.
        QTest::mouseClick(Editor::prepare(*main, dialogs), Qt::LeftButton);
        const auto open = openWindows<typename Editor::Window>();
        ASSERT_EQ(open.size(), 1u);
        ASSERT_TRUE(open.front()->cmdSubmit->isEnabled());
        Editor::edit(*open.front());
        editor = open.front();
    }
    void prepare() {
        switch (command()) {
            case Command::Attributes: openEditor<AttributeEditor>(); break;
            case Command::Name: openEditor<NameChanger>(); break;
            case Command::Treasures: openEditor<TreasureWindow>(); break;
            case Command::Items: openEditor<ItemWindow>(); break;
            // Types 500, the value changeAsWritten expects at the money address, then falls
            // through to open frmFaBao as the bystander, as Compendium, SlotChoice and Restore do.
            case Command::Money: retype(main->txtMoney, QStringLiteral("500")); [[fallthrough]];
            default:
                QTest::mouseClick(main->cmdFaBao, Qt::LeftButton);
                ASSERT_EQ(openWindows<frmFaBao>().size(), 1u);
                bystander = openWindows<frmFaBao>().front();
        }
        ASSERT_TRUE(dialogs.messages().empty());
    }
    // Clears earlier messages so that only the command's own are compared. flushDeletes runs
    // pending deletions, so a closed editor's QPointer is already null afterwards.
    void act() {
        dialogs.clear();
        switch (command()) {
            case Command::Money: QTest::mouseClick(main->cmdMoney, Qt::LeftButton); break;
            case Command::Compendium: QTest::mouseClick(main->cmdMon, Qt::LeftButton); break;
            case Command::SlotChoice: pickEntry(main->combNum, 0); break;
            case Command::Restore: QTest::mouseClick(main->cmdRecover, Qt::LeftButton); break;
            // Every editor command presses submit on the window that prepare opened.
            default: QTest::mouseClick(qobject_cast<EditorWindow*>(editor.data())->cmdSubmit, Qt::LeftButton);
        }
        flushDeletes();
    }
    // The folder as the command leaves it when it does its work; `now` gives
    // the name of a history copy, which carries the time.
    void changeAsWritten(FolderSnapshot& s, const FolderSnapshot& now) {
        // Runs an editor's change function on the save bytes held in the expected snapshot.
        auto edit = [&s](void (*change)(std::vector<std::uint8_t>&)) { change(s.at(kSave).bytes); };
        switch (command()) {
            case Command::Money: put16(s.at(kSave).bytes, kBlock + kMoneyAt, 500); break;
            case Command::Attributes: edit(&AttributeEditor::change); break;
            case Command::Name: edit(&NameChanger::change); break;
            case Command::Treasures: edit(&TreasureWindow::change); break;
            case Command::Items: edit(&ItemWindow::change); break;
            case Command::Compendium: {
                // Four zero bytes followed by 499 pairs of 20, 0 give a 1002-byte Fame.dat, which
                // replaces whatever entry was there.
                std::vector<std::uint8_t> filled(4, 0);
                for (int i = 0; i < 499; ++i) filled.insert(filled.end(), {20, 0});
                s[kFame] = fileEntry(std::move(filled));
                break;
            }
            case Command::SlotChoice: {
                // Choosing a slot copies the save into its backup. When the old backup held other
                // bytes, it is kept under a history name taken from the real folder, because that
                // name carries the time.
                const auto old = s.find(kBackup);
                if (old != s.end() && !(old->second == s.at(kSave))) {
                    // The backup replaced moves into the history, unchanged.
                    std::vector<std::string> copies;
                    for (const auto& entry : now)
                        if (entry.first.starts_with(kHistory + "/")) copies.push_back(entry.first);
                    // Exactly one copy is expected, so a stray or missing history file fails here.
                    EXPECT_EQ(copies.size(), 1u) << "one history copy of the replaced backup";
                    s[kHistory] = FolderEntry{fs::file_type::directory, {}, {}};
                    for (const std::string& name : copies) s[name] = old->second;
                }
                s[kBackup] = s.at(kSave);
                break;
            }
            // The save becomes equal to its backup, including the entry's type.
            case Command::Restore: s[kSave] = s.at(kBackup); break;
        }
    }
};

// The order matters: the windows load the save before apply changes the disk, and the snapshots
// are taken after that change, so only the command's own effect is measured.
TEST_P(DiskCase, IsToldAndChangesOnlyWhatTheCommandWrites) {
    SKIP_WITHOUT_POSIX_FILES();
    openMain(0);
    ASSERT_NO_FATAL_FAILURE(prepare());
    ASSERT_NO_FATAL_FAILURE(apply());
    const FolderSnapshot before = snapshotOf(dir.path()), beforeOutside = snapshotOf(outside.path());

    act();

    // Picks the column by the command's enum value, which follows the same order as kCommandNames.
    const Outcome expected = expectedFor(theCase())[static_cast<std::size_t>(command())];
    EXPECT_EQ(dialogs.messages(), expected.shown);
    const FolderSnapshot now = snapshotOf(dir.path());
    // The expected folder is the one from before plus, when the command may write, exactly its
    // change. differences lists every entry that does not match.
    FolderSnapshot after = before;
    if (expected.written) changeAsWritten(after, now);
    EXPECT_EQ(differences(after, now), std::vector<std::string>{});
    EXPECT_EQ(differences(beforeOutside, snapshotOf(outside.path())), std::vector<std::string>{})
        << "nothing changes where a link leads";
    EXPECT_EQ(namesBeside(dir.path()), std::vector<std::string>{}) << "nothing is made beside the game folder";
    if (theCase() == Case::GameFolderGone) {
        EXPECT_FALSE(fs::exists(dir.path())) << "the game folder is not made again";
    }

    // The windows stay usable: an editor closes only once it has written.
    EXPECT_TRUE(main->isVisible());
    // Attributes through Items are the editor commands in enum order, so this range test depends
    // on that order.
    if (command() >= Command::Attributes && command() <= Command::Items) {
        // An editor closes exactly when it wrote; otherwise it must still be visible for another
        // try.
        EXPECT_EQ(editor.isNull(), expected.written);
        if (editor) {
            EXPECT_TRUE(editor->isVisible());
        }
    }
    if (bystander) {
        EXPECT_TRUE(bystander->isVisible());
    }
}

// Every case against every command, with cases in the outer loop: 13 × 8 = 104 parameter tuples.
std::vector<std::tuple<Case, Command>> everyCell() {
    std::vector<std::tuple<Case, Command>> cells;
    for (int c = 0; c < kCases; ++c)
        for (int k = 0; k < kCommands; ++k) cells.emplace_back(static_cast<Case>(c), static_cast<Command>(k));
    return cells;
}

// Names each test Case_Command, for example Removed_Money, from the two name tables.
INSTANTIATE_TEST_SUITE_P(Disk, DiskCase, ::testing::ValuesIn(everyCell()),
                         [](const ::testing::TestParamInfo<std::tuple<Case, Command>>& info) {
                             return std::string(kCaseNames[static_cast<int>(std::get<0>(info.param))]) + "_" +
                                    kCommandNames[static_cast<int>(std::get<1>(info.param))];
                         });

}  // namespace
