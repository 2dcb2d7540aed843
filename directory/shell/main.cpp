#include "Seam.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    seam::installTurkishTranslation(app);
    seam::setProgramTitle(QStringLiteral("VELMORA"));
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("VELMORA"));
    w.show();
    return app.exec();
}
