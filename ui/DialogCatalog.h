#pragma once

#include <functional>
#include <vector>

class QWidget;

namespace vistrel {

// Every window that shows a language file's texts, each built as its user meets it, with the
// current language file. A window is built, shown (offscreen under the offscreen platform),
// handed once to a look at it and closed again: some of them live only inside their own modal
// loop, so they are lent to the caller rather than handed over. GUI thread only.
namespace DialogCatalog {

using Look = std::function<void(QWidget& window)>;

struct Entry {
    const char* name;  // "MainWindow", "CaptureSettings", ...
    // False when the window could not be built (the main window's start-up failed); `look` is
    // then not called.
    bool (*open)(const Look& look);
};

const std::vector<Entry>& entries();

}  // namespace DialogCatalog

}  // namespace vistrel
