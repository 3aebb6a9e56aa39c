/*
 * Fetches interface texts by key and converts them for the widgets.
 */
#include "ui/UiText.h"

#include "app/LanguageTable.h"

namespace vistrel {

QString uiText(const char* key) { return toQString(LanguageTable::lookup(key)); }

}  // namespace vistrel
