// fyllark: the desktop program.
#include <optional>
#include <string>
#include <utility>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "shell/AboutBox.h"
#include "shell/widgets/Pictures.h"
#include "shell/widgets/ProgramSession.h"
#include "shell/widgets/Translations.h"

// Sets up the Qt application, then hands the version details and an optional report path to one
// session object and runs the event loop. QApplication comes first because pictures and widgets
// need it; the translations and the session are declared after it, so they are destroyed before
// it.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Fyllark"));
    QApplication::setOrganizationName(QStringLiteral("KVIB"));
    QApplication::setApplicationVersion(QStringLiteral(FYLLARK_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("se.kvib.Fyllark"));
    QApplication::setWindowIcon(fyllark::shell::widgets::Picture(QStringLiteral("fyllark")));
    // Qt's own dialogs and menus speak Swedish too, with or without Qt's catalogue installed.
    const fyllark::shell::widgets::SwedishTranslations swedish;

    fyllark::shell::ProgramInfo info;
    info.major = FYLLARK_VERSION_MAJOR;
    info.minor = FYLLARK_VERSION_MINOR;
    info.revision = FYLLARK_VERSION_PATCH;
    info.copyright = FYLLARK_COPYRIGHT;
    info.mail = FYLLARK_MAKER_MAIL;
    info.web = FYLLARK_MAKER_WEB;

    // "fyllark REPORT" opens with that report export selected.
    std::optional<std::string> report;
    const QStringList arguments = QApplication::arguments();
    // The first element is the program's own name, so one path gives a size of 2. Later arguments
    // are ignored.
    if (arguments.size() > 1) {
        // Relative paths are resolved against the folder the program was started in.
        report = QDir::toNativeSeparators(QFileInfo(arguments.at(1)).absoluteFilePath()).toStdString();
    }

    fyllark::shell::widgets::ProgramSession session(std::move(info), std::move(report));
    session.Start();
    return QApplication::exec();
}
