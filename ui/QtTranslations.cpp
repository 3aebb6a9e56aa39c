#include "ui/QtTranslations.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QTranslator>

#include <memory>

namespace vistrel {

namespace {

// The language whose English name is the file's base name; C when none is.
QLocale::Language languageOfFile(const std::string& languageFile) {
    QString base = QString::fromStdString(languageFile);
    base = base.mid(base.lastIndexOf(QLatin1Char('/')) + 1);
    base = base.left(base.indexOf(QLatin1Char('.')));
    for (int l = QLocale::C + 1; l <= QLocale::LastLanguage; ++l) {
        const auto language = static_cast<QLocale::Language>(l);
        if (QLocale::languageToString(language).compare(base, Qt::CaseInsensitive) == 0) return language;
    }
    return QLocale::C;
}

}  // namespace

bool applyQtTranslations(const std::string& languageFile) {
    static QTranslator* installed = nullptr;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    const QLocale::Language language = languageOfFile(languageFile);
    if (language == QLocale::C || language == QLocale::English) return false;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    installed = translator.release();
    // The windows are laid out from left-to-right templates: a right-to-left language's
    // translation must not mirror the menu bar alone.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    QCoreApplication::installTranslator(installed);
    return true;
}

}  // namespace vistrel
