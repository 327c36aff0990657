#pragma once
// A game folder of the test's own in a fresh temporary folder, and the
// selection that its folder check fills.

#include <gtest/gtest.h>

#include "SaveBuilder.h"
#include "TempDir.h"
#include "savefile/GameFolder.h"
#include "savefile/SaveSelection.h"

class GameFolderFixture : public ::testing::Test {
protected:
    TempDir dir;
    GameFolderBuilder game{dir.path()};
    SaveSelection selection;

    void check() { ASSERT_TRUE(checkGameFolder(selection, dir.typed())); }
};
