#pragma once

#include "app/LanguageTable.h"
#include "tests/support/TempFolder.h"

#include <QByteArray>
#include <string>

// A language file of the test's own in a folder of its own, in use while this object lives.
class TempLanguage {
public:
    explicit TempLanguage(const QByteArray& entries) {
        const QByteArray text = "[Vistrel]\n" + entries;
        dir_.write("test.lng", std::string(text.constData(), size_t(text.size())));
        vistrel::LanguageTable::setLanguageFolder(dir_.path());
        vistrel::LanguageTable::setCurrentLanguageFile("test.lng");
    }
    ~TempLanguage() { vistrel::LanguageTable::resetForTests(); }
    TempLanguage(const TempLanguage&) = delete;
    TempLanguage& operator=(const TempLanguage&) = delete;

private:
    TempFolder dir_;
};
