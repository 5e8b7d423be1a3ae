#pragma once

#include <QString>
#include <QTranslator>

namespace fyllark::shell::widgets {

// Our own Swedish for Qt's dialogs, buttons and context menus, for what Qt's catalogue lacks (its
// standard buttons) and for a machine without the catalogue.
class SwedishCaptions final : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override;
    bool isEmpty() const override { return false; }
};

// Qt's own texts in Swedish while it lives: Qt's Swedish catalogue (qt_sv) where it is
// installed, our captions where it has none. Without the catalogue our captions stand alone.
class SwedishTranslations {
public:
    // The catalogue is looked for in Qt's translations folder unless another is given.
    explicit SwedishTranslations(const QString& catalogueFolder = {});
    ~SwedishTranslations();
    SwedishTranslations(const SwedishTranslations&) = delete;
    SwedishTranslations& operator=(const SwedishTranslations&) = delete;

    bool HasCatalogue() const { return m_hasCatalogue; }

private:
    SwedishCaptions m_captions;
    QTranslator m_catalogue;
    bool m_hasCatalogue = false;
};

}  // namespace fyllark::shell::widgets
