#pragma once
// What the window tests of the editors share: a game folder in a fresh
// folder, the session and scripted dialogs, the main window driven as a
// player drives it, and a count of the handles open on a file.

#include <QApplication>
#include <QPushButton>
#include <QWidget>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

#include "SaveBuilder.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "WindowTest.h"
#include "backup/SlotBackup.h"
#include "ui/Session.h"
#include "app/frmMain.h"

// The descriptors of this process that are open on `file` (Linux).
inline int handlesTo(const std::filesystem::path& file) {
    std::error_code ec;
    const auto target = std::filesystem::canonical(file, ec);
    if (ec) return 0;
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const auto link = std::filesystem::read_symlink(entry.path(), ec);
        if (!ec && link == target) ++n;
    }
    return n;
}

// Deletes the windows that were closed (they delete themselves later).
inline void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

class EditorFixture : public ::testing::Test {
protected:
    TempDir dir;
    GameFolderBuilder game{dir.path()};
    std::shared_ptr<Session> session = std::make_shared<Session>();
    ScriptedDialogs dialogs;
    std::unique_ptr<frmMain> main;

    // Slot `slot` holds `builder` and is chosen; the selection is made without a window.
    void choose(const SaveBuilder& builder, int slot = 0) {
        game.slot(slot, builder);
        pickSlot(slot);
    }
    // The folder is checked and slot `slot` chosen as it stands on disk.
    void pickSlot(int slot) {
        ASSERT_TRUE(checkGameFolder(session->selection, dir.typed()));
        ASSERT_EQ(chooseSlot(session->selection, slot), SlotChoice::BackedUp);
    }
    std::filesystem::path save(int slot = 0) const { return game.savePath(slot); }

    frmMain& showMain() {
        main = std::make_unique<frmMain>(session, dialogs);
        main->show();
        return *main;
    }
    // Types `typed` into the folder box and presses 检查, as a player does.
    void checkFolder(const QString& typed) {
        retype(main->txtPath, typed);
        QTest::mouseClick(main->cmdTest, Qt::LeftButton);
    }
    void checkFolder() { checkFolder(QString::fromStdString(dir.typed())); }

    // The main window, with the game folder typed and checked and entry
    // `entry` of the slot list picked; no message is left over.
    frmMain& openMain(int entry = 0) {
        showMain();
        checkFolder();
        pickEntry(main->combNum, entry);
        dialogs.clear();
        return *main;
    }

    // Editor windows left open by an earlier test would be found by this one.
    void SetUp() override { closeEditors(); }
    void TearDown() override {
        main.reset();
        closeEditors();
    }

    static void closeEditors() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->testAttribute(Qt::WA_DeleteOnClose)) w->close();
        flushDeletes();
    }
};
