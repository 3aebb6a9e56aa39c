/*
 * Holds a process-wide flag for themed drawing and separately judges the application style by its
 * name; detection does not set the flag.
 */
#include "ui/VisualStyles.h"

#include <QApplication>
#include <QStyle>

#include <atomic>

namespace vistrel {

namespace {
std::atomic<bool> g_visualStyles{false};
}

bool visualStylesActive() { return g_visualStyles.load(std::memory_order_relaxed); }

void setVisualStylesActive(bool active) { g_visualStyles.store(active, std::memory_order_relaxed); }

bool detectVisualStyles() {
    // The cast also fails for a QCoreApplication without widgets, which has no style.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return false;
    const QStyle* style = QApplication::style();
    if (style == nullptr) return false;
    const QString name = style->name().toLower();
    return !name.isEmpty() && name != QLatin1String("fusion") && name != QLatin1String("windows");
}

}  // namespace vistrel
