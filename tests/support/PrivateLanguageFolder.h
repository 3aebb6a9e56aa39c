#pragma once

#include "app/LanguageTable.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

// A test whose language files live in a private folder, with the language table reset around it.
class PrivateLanguageFolder : public ::testing::Test {
protected:
    void SetUp() override {
        vistrel::LanguageTable::resetForTests();
        vistrel::LanguageTable::setLanguageFolder(dir.path());
    }
    void TearDown() override { vistrel::LanguageTable::resetForTests(); }

    TempFolder dir;
};
