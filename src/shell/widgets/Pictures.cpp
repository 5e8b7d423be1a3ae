/*
 * Looks a picture up among the Qt resources under :/icons, as PNG renderings or as one SVG,
 * depending on how the program was built.
 */
#include "shell/widgets/Pictures.h"

#include <QFile>

namespace fyllark::shell::widgets {

QIcon Picture(const QString& name)
{
#ifdef FYLLARK_PNG_PICTURES
    QIcon icon;
    for (int scale = 1; scale <= FYLLARK_PNG_PICTURES; ++scale) {
        const QString file = QStringLiteral(":/icons/%1/%2.png").arg(name).arg(scale);
        // Scales without a file are skipped; if none exists, the icon stays null.
        if (QFile::exists(file)) {
            icon.addFile(file);
        }
    }
    return icon;
#else
    const QString file = QStringLiteral(":/icons/%1.svg").arg(name);
    return QFile::exists(file) ? QIcon(file) : QIcon();
#endif
}

}  // namespace fyllark::shell::widgets
