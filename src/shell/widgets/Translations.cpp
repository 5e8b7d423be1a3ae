/*
 * Gives Qt's own dialogs Swedish texts through two translators registered with the application: a
 * catalogue loaded from disk and the table compiled in below. Qt asks the newest translator first
 * and moves on when it answers with a null string, so a lookup goes from catalogue to table and
 * otherwise ends as the source text. The application object must exist before a
 * SwedishTranslations is made, because the constructor installs into it.
 */
#include "shell/widgets/Translations.h"

#include <cstring>

#include <QCoreApplication>
#include <QLibraryInfo>

namespace fyllark::shell::widgets {

namespace {

// Context and source together are the lookup key. The pointers refer to string literals, so
// nothing here is owned or freed.
struct Caption {
    const char* context;
    const char* source;
    const char* swedish;
};

// Qt's source texts as its dialogs ask for them.
constexpr Caption kCaptions[] = {
    {"QPlatformTheme", "OK", "OK"},
    {"QPlatformTheme", "Cancel", "Avbryt"},
    {"QPlatformTheme", "&Yes", "&Ja"},
    {"QPlatformTheme", "&No", "&Nej"},
    {"QPlatformTheme", "Open", "Öppna"},
    {"QPlatformTheme", "Save", "Spara"},
    {"QPlatformTheme", "Close", "Stäng"},
    {"QPlatformTheme", "Apply", "Verkställ"},
    {"QPlatformTheme", "Help", "Hjälp"},
    {"QFileDialog", "&Open", "&Öppna"},
    {"QFileDialog", "&Save", "&Spara"},
    {"QFileDialog", "%1 already exists.\nDo you want to replace it?", "%1 finns redan.\nVill du ersätta den?"},
    {"QFileDialog", "File &name:", "Fil&namn:"},
    {"QFileDialog", "Files of type:", "Filer av typen:"},
    {"QFileDialog", "Look in:", "Leta i:"},
    {"QFileDialog", "All Files (*)", "Alla filer (*)"},
    {"QFileDialog", "Files", "Filer"},
    {"QFileDialog", "Sidebar", "Sidopanel"},
    {"QFileDialog", "List of places and bookmarks", "Platser och bokmärken"},
    {"QFileDialog", "Back", "Tillbaka"},
    {"QFileDialog", "Go back", "Gå tillbaka"},
    {"QFileDialog", "Forward", "Framåt"},
    {"QFileDialog", "Go forward", "Gå framåt"},
    {"QFileDialog", "Parent Directory", "Överordnad mapp"},
    {"QFileDialog", "Go to the parent directory", "Gå till överordnad mapp"},
    {"QFileDialog", "Create New Folder", "Skapa ny mapp"},
    {"QFileDialog", "Create a New Folder", "Skapa en ny mapp"},
    {"QFileDialog", "List View", "Listvy"},
    {"QFileDialog", "Change to list view mode", "Visa som lista"},
    {"QFileDialog", "Detail View", "Detaljvy"},
    {"QFileDialog", "Change to detail view mode", "Visa med detaljer"},
    {"QFileDialog", "&New Folder", "&Ny mapp"},
    {"QFileDialog", "&Delete", "&Ta bort"},
    {"QFileDialog", "&Rename", "&Byt namn"},
    {"QFileDialog", "Show &hidden files", "Visa &dolda filer"},
    {"QFileSystemModel", "Name", "Namn"},
    {"QFileSystemModel", "Size", "Storlek"},
    {"QFileSystemModel", "Type", "Typ"},
    {"QFileSystemModel", "Date Modified", "Ändringsdatum"},
    {"QFileSystemModel", "Computer", "Dator"},
    {"QAbstractFileIconProvider", "Folder", "Mapp"},
    {"QAbstractFileIconProvider", "Drive", "Enhet"},
    {"QLineEdit", "&Undo", "&Ångra"},
    {"QLineEdit", "&Redo", "&Gör om"},
    {"QLineEdit", "Cu&t", "Klipp &ut"},
    {"QLineEdit", "&Copy", "&Kopiera"},
    {"QLineEdit", "&Paste", "Klistra &in"},
    {"QLineEdit", "Delete", "Ta bort"},
    {"QLineEdit", "Select All", "Markera alla"},
};

// The base name only; QTranslator::load tries it with ".qm" appended.
constexpr const char* kCatalogue = "qt_sv";

}  // namespace

// Both key parts must match exactly, ampersand included: "Delete" under "QLineEdit" is found,
// while "&Delete" is found only under "QFileDialog". The count and the disambiguation play no part
// in the choice.
QString SwedishCaptions::translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                                   int /*n*/) const
{
    // strcmp must not be given a null pointer.
    if (context == nullptr || sourceText == nullptr) {
        return {};
    }
    for (const Caption& caption : kCaptions) {
        if (std::strcmp(caption.context, context) == 0 && std::strcmp(caption.source, sourceText) == 0) {
            return QString::fromUtf8(caption.swedish);
        }
    }
    // A null string, not merely an empty one, is what tells Qt that this translator has no answer.
    return {};
}

// Qt keeps the addresses of the installed members, so the object must stay where it is while it
// lives; that is why it cannot be copied.
SwedishTranslations::SwedishTranslations(const QString& catalogueFolder)
{
    // The one installed last is asked first: the catalogue, then our captions.
    QCoreApplication::installTranslator(&m_captions);
    const QString folder =
        catalogueFolder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : catalogueFolder;
    // A failed load is no error: the flag stays false, and the destructor then leaves the
    // catalogue alone.
    m_hasCatalogue = m_catalogue.load(QString::fromLatin1(kCatalogue), folder);
    if (m_hasCatalogue) {
        QCoreApplication::installTranslator(&m_catalogue);
    }
}

// Runs before the members are destroyed, so both translators are out of Qt's list while they are
// still whole.
SwedishTranslations::~SwedishTranslations()
{
    if (m_hasCatalogue) {
        QCoreApplication::removeTranslator(&m_catalogue);
    }
    QCoreApplication::removeTranslator(&m_captions);
}

}  // namespace fyllark::shell::widgets
