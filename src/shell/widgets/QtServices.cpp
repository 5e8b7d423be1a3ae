/*
 * Turns the shell's requests for messages, file dialogs, program starts and progress into Qt
 * calls. Text arrives as UTF-8 and becomes QString for Qt; chosen paths go back as std::string
 * with native separators. Launches go through m_opener, which is given a watching function that
 * spins a local event loop, so windows repaint while the caller waits. Progress values are 64-bit
 * and are scaled to int steps before they reach the bar. SetRange must come before SetValue,
 * because each value is scaled against the stored limits.
 */
#include "shell/widgets/QtServices.h"

#include <thread>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

#include "platform/ShellOpen.h"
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

// The progress bar counts in int; a range beyond that is scaled.
int Scaled(std::int64_t value, std::int64_t minimum, std::int64_t maximum)
{
    constexpr std::int64_t kSteps = 10000;
    if (maximum <= minimum) {
        return 0;
    }
    // Multiplying first matters: dividing first would give 0 for every value below the maximum.
    // With limits 100 and 300, the value 150 gives 50 * 10000 / 200 = 2500. Values outside the
    // limits are not clamped, and the product has to fit in 64 bits.
    return static_cast<int>((value - minimum) * kSteps / (maximum - minimum));
}

}  // namespace

platform::MessageAnswer QtUserDialogs::ShowMessage(const platform::Message& message)
{
    QString text = FromUtf8(message.text);
    // The pair goes first; replacing lone carriage returns first would turn each "\r\n" into two
    // line breaks.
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
        // The box returns null for a button it was not given, so one caption list serves every
        // combination.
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

namespace {

// The Windows dialogs' option bits that have a meaning here.
constexpr std::uint32_t kOverwritePrompt = 0x2;

// A chosen file as the system writes paths: Qt's dialogs give "/" on Windows too, where every
// other path the user sees has "\".
std::string NativePath(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdString();
}

// A dialog left to itself starts in the working folder, which for a started program is mostly its
// own: without a usable folder it starts in the user's home.
QString InitialPath(const std::string& directory, const std::string& fileName)
{
    const QString name = FromUtf8(fileName);
    const QDir folder(FromUtf8(directory));
    // The empty name is tested separately because QDir takes it as the working folder, which
    // exists and would pass the second test. Only the folder is checked; the file itself need not
    // exist.
    return (!directory.empty() && folder.exists() ? folder : QDir::home()).filePath(name);
}

}  // namespace

// Converts a filter of alternating descriptions and pattern lists, separated by "|", into Qt's
// form with ";;" between entries. "Textfil (*.txt)|*.txt" becomes "Textfil (*.txt *.TXT)".
QString ToQtFilter(const std::string& filter)
{
    const QStringList parts = FromUtf8(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Takes the parts in pairs; a last description without patterns, or the empty part after a
    // closing "|", is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString trimmed = pattern.trimmed();
            patterns << trimmed;
            // The upper-case twin lets FILE.TXT match where names are compared case-sensitively. A
            // pattern without lower-case letters, such as "*.*", is not doubled.
            if (trimmed.toUpper() != trimmed) {
                patterns << trimmed.toUpper();
            }
        }
        // A description that shows its own patterns would show them twice: the patterns go, the
        // words stay, also where the words stand inside the brackets ("(Textfil *.txt)").
        QString description = parts.at(i).trimmed();
        if (description.endsWith(QLatin1Char(')')) && description.contains(QLatin1Char('('))) {
            const qsizetype open = description.lastIndexOf(QLatin1Char('('));
            // The length leaves out both brackets: in "(Textfil *.txt)", open is 0 and the size
            // 15, so 13 characters from index 1 are split into "Textfil" and "*.txt". Only the
            // first survives the removal, and it is used because nothing stands before the
            // bracket.
            QStringList words = description.mid(open + 1, description.size() - open - 2).split(QLatin1Char(' '));
            words.removeIf([](const QString& word) { return word.contains(QLatin1Char('*')) || word.isEmpty(); });
            const QString before = description.left(open).trimmed();
            description = before.isEmpty() ? words.join(QLatin1Char(' ')) : before;
        }
        filters << QStringLiteral("%1 (%2)").arg(description, patterns.join(QLatin1Char(' ')));
    }
    return filters.join(QStringLiteral(";;"));
}

std::optional<std::string> QtUserDialogs::ChooseOpenFile(const platform::OpenFileRequest& request)
{
    const QString chosen = QFileDialog::getOpenFileName(QApplication::activeWindow(), FromUtf8(request.title),
                                                        InitialPath(request.initialDirectory, request.fileName),
                                                        ToQtFilter(request.filter));
    // Qt returns an empty string when the user cancels; here that becomes nullopt, while
    // ShowSaveDialog passes the empty string on to its caller.
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return NativePath(chosen);
}

std::string QtUserDialogs::ShowSaveDialog(const platform::SaveFileRequest& request)
{
    QFileDialog::Options options;
    // Qt asks before overwriting by default, so the option has to be set when the caller's flag is
    // absent.
    if ((request.flags & kOverwritePrompt) == 0) {
        options |= QFileDialog::DontConfirmOverwrite;
    }
    return NativePath(QFileDialog::getSaveFileName(QApplication::activeWindow(), FromUtf8(request.title),
                                                   InitialPath(request.initialDirectory, request.fileName),
                                                   ToQtFilter(request.filter), nullptr, options));
}

bool QtUserDialogs::ShowSingleSheetWarning()
{
    // Without a handler in m_warning the answer is false and nothing is shown.
    return m_warning && m_warning();
}

namespace {

// The window keeps painting while a started program is watched.
platform::ProcessResult WatchKeepingWindowPainted(const platform::ProcessRequest& request)
{
    platform::ProcessResult result;
    QEventLoop loop;
    std::thread watcher([&] {
        result = platform::StartAndWatch(request);
        // Posted to the loop's own thread rather than called directly: if the program finishes
        // before exec begins, the queued quit waits for the loop, where a direct call would be
        // lost and exec would never return.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // User input is held back, so no click or key can start another command while this call is
    // still on the stack.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The join makes the thread's write to result visible before it is read, and a std::thread
    // still joinable at destruction would end the program.
    watcher.join();
    return result;
}

}  // namespace

QtLauncher::QtLauncher(const platform::Environment& env)
    : m_opener(env, platform::RunProcess, WatchKeepingWindowPainted)
{
}

platform::LaunchResult QtLauncher::StartProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    return m_opener.Start(program, arguments);
}

platform::LaunchResult QtLauncher::OpenInTextEditor(const std::string& path)
{
#ifdef _WIN32
    // Notepad, Windows' own text editor, is on every Windows.
    return m_opener.Start("notepad.exe", {path});
#else
    // Elsewhere a text file takes the same route as any document in OpenDocument.
    return m_opener.Open(path);
#endif
}

platform::LaunchResult QtLauncher::OpenDocument(const std::string& pathOrUrl)
{
#ifdef _WIN32
    return platform::ShellOpen(pathOrUrl);
#else
    return m_opener.Open(pathOrUrl);
#endif
}

void StatusProgress::SetVisible(bool visible)
{
    if (m_bar) {
        m_bar->setVisible(visible);
        // Lets the bar appear or vanish at once even if the caller goes on working without
        // returning to the event loop; user input stays queued.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void StatusProgress::SetRange(std::int64_t minimum, std::int64_t maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    if (m_bar) {
        // The upper end is 10000 for a proper range. An empty or reversed one gives 0 to 0, which
        // QProgressBar shows as a busy indicator.
        m_bar->setRange(0, Scaled(maximum, minimum, maximum));
    }
}

void StatusProgress::SetValue(std::int64_t value)
{
    if (m_bar) {
        m_bar->setValue(Scaled(value, m_minimum, m_maximum));
        // Paints immediately, since an ordinary update would wait for the event loop while the
        // work goes on.
        m_bar->repaint();
    }
}

}  // namespace fyllark::shell::widgets
