#pragma once

#include "app/LanguageTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A language file of the test's own in a folder of its own, in use while this object lives.
class TempLanguage {
public:
    explicit TempLanguage(const QByteArray& entries) {
        QFile file(QDir(dir_.path()).filePath("test.lng"));
        if (file.open(QIODevice::WriteOnly)) file.write("[Vistrel]\n" + entries);
        file.close();
        vistrel::LanguageTable::setLanguageFolder(dir_.path().toStdString());
        vistrel::LanguageTable::setCurrentLanguageFile("test.lng");
    }
    ~TempLanguage() { vistrel::LanguageTable::resetForTests(); }
    TempLanguage(const TempLanguage&) = delete;
    TempLanguage& operator=(const TempLanguage&) = delete;

private:
    QTemporaryDir dir_;
};
