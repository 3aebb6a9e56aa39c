#pragma once

#include <QIcon>
#include <QPixmap>

class QPainter;

namespace vistrel {

// The program icon: a small camera body with a lens and a red recording light, drawn in
// code so that it scales cleanly to every size the desktop asks for.
QPixmap appIconPixmap(int size);
// Draws the icon into a size x size square at the painter's origin; the installed PNG and SVG
// icons are painted by this too.
void paintAppIcon(QPainter& p, int size);
QIcon appIcon();

}  // namespace vistrel
