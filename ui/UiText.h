#pragma once

#include <QString>

#include <string>

namespace vistrel {

// Language files and the core speak UTF-8; widgets take QString.
inline QString toQString(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The text of an English key in the current language file.
QString uiText(const char* key);

}  // namespace vistrel
