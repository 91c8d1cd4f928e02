// Writes the window icon as PNG files for the desktop entry: icon-export DIRECTORY
#include "AppIcon.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>

#include <array>
#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("usage: orteva-icon-export DIRECTORY\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir directory(QString::fromLocal8Bit(argv[1]));
    const QIcon icon = LoadAppIcon();
    for (const int size : std::array{16, 32}) {
        const QString name = QStringLiteral("orteva-dazi-%1.png").arg(size);
        if (!icon.pixmap(size).save(directory.filePath(name))) {
            std::fprintf(stderr, "orteva-icon-export: cannot write %s\n", qPrintable(name));
            return 1;
        }
    }
    return 0;
}
