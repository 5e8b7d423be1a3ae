#pragma once

#include <QIcon>
#include <QString>

namespace fyllark::shell::widgets {

// One of the program's pictures by its name ("cmd403", "fyllark", "pagebreak"), a null icon for a
// name that has none: drawn from its SVG where Qt Svg is there, otherwise put together from its
// PNG renderings at several sizes, of which Qt picks the one nearest the size asked for.
QIcon Picture(const QString& name);

}  // namespace fyllark::shell::widgets
