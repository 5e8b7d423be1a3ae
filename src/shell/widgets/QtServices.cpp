#include "shell/widgets/QtServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include "shell/AboutBox.h"

namespace fyllark::shell::widgets {

namespace {

QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QMessageBox::Icon ToIcon(platform::MessageIcon icon)
{
    switch (icon) {
    case platform::MessageIcon::Information: return QMessageBox::Information;
    case platform::MessageIcon::Exclamation: return QMessageBox::Warning;
    case platform::MessageIcon::Stop: return QMessageBox::Critical;
    case platform::MessageIcon::Question: return QMessageBox::Question;
    case platform::MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

// "description|pattern|description|pattern" as the dialogs are asked, in Qt's "description (pattern)"
// lines. Several patterns of one entry are separated by ";".
QString ToQtFilter(const std::string& filter)
{
    const QStringList parts = FromUtf8(filter).split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        entries << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return entries.join(QStringLiteral(";;"));
}

QString StartPath(const std::string& directory, const std::string& fileName)
{
    const QString folder = FromUtf8(directory);
    return fileName.empty() ? folder : QDir(folder).filePath(FromUtf8(fileName));
}

std::string ToUtf8(const QString& text)
{
    const QByteArray bytes = QDir::toNativeSeparators(text).toUtf8();
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// The progress bar counts in int; a range beyond that is scaled.
int Scaled(std::int64_t value, std::int64_t minimum, std::int64_t maximum)
{
    constexpr std::int64_t kSteps = 10000;
    if (maximum <= minimum) {
        return 0;
    }
    return static_cast<int>((value - minimum) * kSteps / (maximum - minimum));
}

}  // namespace

platform::MessageAnswer QtUserDialogs::ShowMessage(const platform::Message& message)
{
    QString text = FromUtf8(message.text);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QString title =
        message.title.empty() ? QString::fromUtf8(kProgramTitle.data(), kProgramTitle.size()) : FromUtf8(message.title);
    QMessageBox box(ToIcon(message.icon), title, text, QMessageBox::NoButton, QApplication::activeWindow());
    switch (message.buttons) {
    case platform::MessageButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case platform::MessageButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case platform::MessageButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case platform::MessageButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // Swedish captions, whatever language the desktop speaks.
    const std::pair<QMessageBox::StandardButton, const char*> captions[] = {
        {QMessageBox::Ok, "OK"}, {QMessageBox::Cancel, "Avbryt"}, {QMessageBox::Yes, "&Ja"}, {QMessageBox::No, "&Nej"}};
    for (const auto& [button, caption] : captions) {
        if (QAbstractButton* b = box.button(button)) {
            b->setText(QString::fromUtf8(caption));
        }
    }
    switch (box.exec()) {
    case QMessageBox::Yes: return platform::MessageAnswer::Yes;
    case QMessageBox::No: return platform::MessageAnswer::No;
    case QMessageBox::Cancel: return platform::MessageAnswer::Cancel;
    default: break;
    }
    return message.buttons == platform::MessageButtons::Ok ? platform::MessageAnswer::Ok
                                                           : platform::MessageAnswer::Cancel;
}

std::optional<std::string> QtUserDialogs::ChooseOpenFile(const platform::OpenFileRequest& request)
{
    const QString chosen =
        QFileDialog::getOpenFileName(QApplication::activeWindow(), FromUtf8(request.title),
                                     StartPath(request.initialDirectory, request.fileName), ToQtFilter(request.filter));
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return ToUtf8(chosen);
}

std::string QtUserDialogs::ShowSaveDialog(const platform::SaveFileRequest& request)
{
    // Qt's save dialog asks before an existing file is replaced and refuses a missing folder.
    const QString chosen =
        QFileDialog::getSaveFileName(QApplication::activeWindow(), FromUtf8(request.title),
                                     StartPath(request.initialDirectory, request.fileName), ToQtFilter(request.filter));
    return chosen.isEmpty() ? std::string() : ToUtf8(chosen);
}

bool QtUserDialogs::ShowSingleSheetWarning()
{
    return m_singleSheetWarning ? m_singleSheetWarning() : false;
}

bool QtLauncher::StartProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    QStringList args;
    for (const std::string& argument : arguments) {
        args << FromUtf8(argument);
    }
    return QProcess::startDetached(FromUtf8(program), args);
}

bool QtLauncher::OpenInTextEditor(const std::string& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(FromUtf8(path)).absoluteFilePath()));
}

bool QtLauncher::OpenDocument(const std::string& pathOrUrl)
{
    const QString text = FromUtf8(pathOrUrl);
    const QUrl url(text);
    // A local path has no scheme, or a drive letter that looks like one.
    if (url.scheme().size() > 1) {
        return QDesktopServices::openUrl(url);
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath()));
}

void StatusProgress::SetVisible(bool visible)
{
    if (m_bar) {
        m_bar->setVisible(visible);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void StatusProgress::SetRange(std::int64_t minimum, std::int64_t maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    if (m_bar) {
        m_bar->setRange(0, Scaled(maximum, minimum, maximum));
    }
}

void StatusProgress::SetValue(std::int64_t value)
{
    if (m_bar) {
        m_bar->setValue(Scaled(value, m_minimum, m_maximum));
        m_bar->repaint();
    }
}

}  // namespace fyllark::shell::widgets
