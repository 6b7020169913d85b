// Renewick: the updater window. The engine starts it with the installed and
// the offered version ("1.0.0043.0 1.0.0047.0"); it runs the update, and after
// a successful one starts the client again when the user presses OK.
#include <QApplication>
#include <QMessageBox>

#include <exception>

#include "renewick/window/CommandLine.h"
#include "renewick/window/frmMain.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    try {
        frmMain form(JoinArguments(QApplication::arguments().mid(1)));
        form.show();
        return QApplication::exec();
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, QStringLiteral("Velmora Renewick"),
                              QStringLiteral("The update cannot run: ") + QString::fromLocal8Bit(error.what()));
        return 1;
    }
}
