// Writes the client's icon, the picture its main window takes for itself, as
// PNG files in the layout of an XDG icon theme:
//
//   orvane-icon <theme folder> <icon name> <size>...
//
// gives <theme folder>/<size>x<size>/apps/<icon name>.png for each size.
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QString>

#include <cstdio>

#include "orvane/shell/ImageLists.h"

namespace {

// The main window's own picture among the page pictures.
constexpr int kWindowPicture = 10;

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: orvane-icon <theme folder> <icon name> <size>...\n");
        return 2;
    }
    const QString theme = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        bool number = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&number);
        const QPixmap picture = number ? orvane::PageImage(kWindowPicture, size) : QPixmap();
        if (picture.isNull()) {
            std::fprintf(stderr, "orvane-icon: no picture of size \"%s\"\n", argv[i]);
            return 1;
        }
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(theme).arg(size);
        const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!QDir().mkpath(folder) || !picture.save(file, "PNG")) {
            std::fprintf(stderr, "orvane-icon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
