// Writes the window icons' pictures as PNG files for the desktop:
// orteva-icon-export DIRECTORY SIZE... writes DIRECTORY/orteva-dazi-SIZE.png and
// DIRECTORY/orteva-dazi-board-SIZE.png for each size.
#include "res/AppIcon.h"
#include "res/BoardIcon.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fputs("usage: orteva-icon-export DIRECTORY SIZE...\n", stderr);
        return 2;
    }
    // Must be set before the application object is built, because that is when Qt chooses its
    // platform plugin. With offscreen the program runs without a display, as in a build.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QPixmap needs a QGuiApplication, so this stands before the first picture is drawn.
    QGuiApplication app(argc, argv);
    const QDir directory(QString::fromLocal8Bit(argv[1]));
    for (int i = 2; i < argc; ++i) {
        bool valid = false;
        const int size = QByteArray(argv[i]).toInt(&valid);
        // Sizes are checked one by one as they are reached, so the arguments "32 x" write both
        // pictures for 32 and then end with status 2.
        if (!valid || size < 1) {
            std::fprintf(stderr, "usage: orteva-icon-export DIRECTORY SIZE... (bad size %s)\n",
                         argv[i]);
            return 2;
        }
        const QString monitor = QStringLiteral("orteva-dazi-%1.png").arg(size);
        const QString board = QStringLiteral("orteva-dazi-board-%1.png").arg(size);
        for (const auto& [name, picture] :
             {std::pair{monitor, DrawAppIcon(size)}, std::pair{board, DrawBoardIcon(size)}}) {
            // The format follows from the .png suffix. The first failure ends the run, and files
            // already written stay.
            if (!picture.save(directory.filePath(name))) {
                std::fprintf(stderr, "orteva-icon-export: cannot write %s\n", qPrintable(name));
                return 1;
            }
        }
    }
    return 0;
}
