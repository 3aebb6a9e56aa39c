#pragma once

#include <QIcon>
#include <QPixmap>

namespace vistrel {

// The program icon: a small camera body with a lens and a red recording light, drawn in
// code so that it scales cleanly to every size the desktop asks for.
QPixmap appIconPixmap(int size);
QIcon appIcon();

}  // namespace vistrel
