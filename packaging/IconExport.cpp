// Build-time tool: paints the window's icon into the hicolor icon theme layout, one PNG per
// size named on the command line and one scalable SVG, so the installed icons are the same
// drawing as the window's.
//
//   vistrel_icon_export HICOLOR_FOLDER ICON_NAME SIZE...
#include "ui/AppIcon.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>

namespace {

// The drawing's own coordinate square; the SVG keeps it as its view box.
constexpr int kDesignSize = 32;

bool makeFolderFor(const QString& file) {
    const QString folder = QFileInfo(file).absolutePath();
    if (QDir().mkpath(folder)) return true;
    std::fprintf(stderr, "vistrel_icon_export: cannot create %s\n", qPrintable(folder));
    return false;
}

bool writePng(const QString& hicolor, const QString& name, int size) {
    const QString file = QStringLiteral("%1/%2x%2/apps/%3.png").arg(hicolor).arg(size).arg(name);
    if (!makeFolderFor(file)) return false;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        vistrel::paintAppIcon(painter, size);
    }
    if (image.save(file, "PNG")) return true;
    std::fprintf(stderr, "vistrel_icon_export: cannot write %s\n", qPrintable(file));
    return false;
}

bool writeSvg(const QString& hicolor, const QString& name) {
    const QString file = QStringLiteral("%1/scalable/apps/%2.svg").arg(hicolor, name);
    if (!makeFolderFor(file)) return false;
    QSvgGenerator svg;
    svg.setFileName(file);
    svg.setSize(QSize(kDesignSize, kDesignSize));
    svg.setViewBox(QRect(0, 0, kDesignSize, kDesignSize));
    svg.setTitle(QStringLiteral("Vistrel"));
    QPainter painter;
    if (!painter.begin(&svg)) {
        std::fprintf(stderr, "vistrel_icon_export: cannot write %s\n", qPrintable(file));
        return false;
    }
    vistrel::paintAppIcon(painter, kDesignSize);
    return painter.end();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: vistrel_icon_export HICOLOR_FOLDER ICON_NAME SIZE...\n");
        return 1;
    }
    // The SVG painter asks for a default font; no display is needed for that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);

    const QString hicolor = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    bool ok = writeSvg(hicolor, name);
    for (int i = 3; i < argc; ++i) {
        bool isNumber = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&isNumber);
        if (!isNumber || size <= 0) {
            std::fprintf(stderr, "vistrel_icon_export: not an icon size: %s\n", argv[i]);
            return 1;
        }
        ok = writePng(hicolor, name, size) && ok;
    }
    return ok ? 0 : 1;
}
