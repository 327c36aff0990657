#pragma once
// What the protagonist editors' window tests share: a game folder with slot 0
// chosen, and a count of the open handles on a file (these windows hold the
// save open for their whole life).

#include <QApplication>
#include <QWidget>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

#include "SaveBuilder.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "app/SaveSlots.h"
#include "ui/Session.h"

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

class EditorTest : public ::testing::Test {
protected:
    TempDir dir;
    GameFolderBuilder game{dir.path()};
    std::shared_ptr<Session> session = std::make_shared<Session>();
    ScriptedDialogs dialogs;

    std::filesystem::path save() const { return game.savePath(0); }

    void choose(const SaveBuilder& builder) {
        game.slot(0, builder);
        ASSERT_TRUE(checkGameFolder(session->selection, dir.typed()));
        ASSERT_EQ(chooseSlot(session->selection, 0), SlotChoice::BackedUp);
    }

    // Editor windows left open by an earlier test would be found by this one.
    void SetUp() override { closeEditors(); }
    void TearDown() override { closeEditors(); }

    static void closeEditors() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->testAttribute(Qt::WA_DeleteOnClose)) w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};
