/*
 * Builds the options, warning and about dialogs in Qt, and holds the placement and colouring
 * helpers that they and the main window share. Rectangles are kept in twips, while Qt works in
 * pixels, so each conversion happens where a window is read or placed. The options and warning
 * dialogs make their widgets, load their model, place themselves and set their boxes, and connect
 * their signals last, so that filling in the boxes isn't taken for a choice by the user. On the
 * way out they hand the model the placement to store. The about dialog has no model and works from
 * the program's details and a few services.
 */
#include "shell/widgets/Dialogs.h"

#include <QCursor>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/Paths.h"
#include "shell/LaunchMessages.h"
#include "shell/Themes.h"
#include "shell/widgets/Pictures.h"
#include "shell/widgets/Units.h"

namespace fyllark::shell::widgets {

namespace {

// The length is passed along because a string view need not end in a null character.
QString Q(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A bold label in the heading colour. It starts from the label's own palette and font, so
// everything but weight and text colour stays as the style gives it.
QLabel* Heading(std::string_view text, QWidget* parent)
{
    auto* label = new QLabel(Q(text), parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ToQColor(dialogtext::kHeadingColour, palette));
    label->setPalette(palette);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Gives a label the look of a link and nothing more: QLabel reports no clicks, so the caller has
// to install an event filter to act on them.
QLabel* Link(const std::string& text, const char* name, QWidget* parent)
{
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(palette);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

}  // namespace

WindowPlacement PlacementOf(const QWidget& window)
{
    // A maximised or minimised window reports the rectangle it returns to, so that a later start
    // doesn't take the full screen for its normal size.
    const QRect rect = window.isMaximized() || window.isMinimized() ? window.normalGeometry() : window.geometry();
    // The values go in as top, left, height, width, which is not the order QRect uses.
    WindowPlacement placement{ToTwips(rect.top()), ToTwips(rect.left()), ToTwips(rect.height()), ToTwips(rect.width()),
                              kWindowNormal};
    // Minimised is tested first: a window can be both minimised and maximised at once, and then
    // counts as minimised.
    if (window.isMinimized()) {
        placement.windowState = kWindowMinimised;
    } else if (window.isMaximized()) {
        placement.windowState = kWindowMaximised;
    }
    return placement;
}

Desktop DesktopOf(const QWidget& framed)
{
    Desktop desktop;
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QScreen* pointer = QGuiApplication::screenAt(QCursor::pos());
    for (const QScreen* screen : screens) {
        if (screen == pointer) {
            // The size before the push is the index this screen is about to get: with the pointer
            // on the second of two screens, one entry is there already and the index is 1.
            desktop.pointerScreen = desktop.screens.size();
        }
        const QRect area = screen->availableGeometry();
        desktop.screens.push_back(
            {ToTwips(area.left()), ToTwips(area.top()), ToTwips(area.width()), ToTwips(area.height())});
    }
    // The pointer can lie on no screen at all, as in a gap between two of unequal height. The
    // primary screen then stands in, and its index fits because the areas were pushed in the order
    // of the same list.
    if (pointer == nullptr && QGuiApplication::primaryScreen() != nullptr) {
        desktop.pointerScreen = static_cast<std::size_t>(screens.indexOf(QGuiApplication::primaryScreen()));
    }
    // A window not yet shown has no frame yet: its geometry and frame geometry agree.
    const QRect outer = framed.frameGeometry();
    const QRect inner = framed.geometry();
    // The containment test keeps each frame width from going negative. QRect's right edge is left
    // plus width minus one, but that cancels out in the difference: an outer frame from 100, 816
    // wide, ends at 915, a client area from 108, 800 wide, ends at 907, and the frame is 8 pixels
    // on that side.
    if (framed.isVisible() && outer.contains(inner)) {
        desktop.frame = {ToTwips(inner.left() - outer.left()), ToTwips(inner.top() - outer.top()),
                         ToTwips(outer.right() - inner.right()), ToTwips(outer.bottom() - inner.bottom())};
    }
    return desktop;
}

KeptPlacement ApplyPlacement(QWidget& window, const WindowPlacement& placement, std::int32_t minimumHeight,
                             std::int32_t minimumWidth, const Desktop& desktop)
{
    const WindowPlacement fitted = FitOntoScreens(placement, desktop, minimumHeight, minimumWidth);
    // The client rectangle, as it is stored; moving the window would place its frame there.
    window.setGeometry(ToPixels(fitted.left), ToPixels(fitted.top), ToPixels(fitted.width), ToPixels(fitted.height));
    // Read back from the window instead of copied from the fitted values, because a minimum size
    // or the rounding to whole pixels can give it another rectangle than was asked for.
    WindowPlacement placed = PlacementOf(window);
    // Just the geometry was set here, so the state read back would not be the one asked for.
    // Maximising is left to the caller.
    placed.windowState = placement.windowState;
    return {placement, placed};
}

void ColourByTheme(QWidget& window, std::uint32_t themeBackColor, int offset)
{
    // Worked out once, before any palette changes. The sum is unsigned and wraps, so a negative
    // offset subtracts: -1 becomes 0xFFFFFFFF, and adding that takes one off the colour's number.
    const QColor colour = ToQColor(themeBackColor + static_cast<std::uint32_t>(offset), window.palette());
    auto paint = [&](QWidget& widget) {
        QPalette palette = widget.palette();
        palette.setColor(QPalette::Window, colour);
        widget.setPalette(palette);
        // Without this a child lets its parent's background show through instead of filling its
        // own.
        widget.setAutoFillBackground(true);
    };
    paint(window);
    // The search goes down through all levels, not just the direct children. Widgets without an
    // object name are passed over, so a child must be named before this runs.
    for (QWidget* child : window.findChildren<QWidget*>()) {
        if (!child->objectName().isEmpty() && FollowsTheme(child->objectName().toStdString())) {
            paint(*child);
        }
    }
}

// Keeps references to the model and its own copy of the callback; the model must outlive the
// dialog.
OptionsDialog::OptionsDialog(OptionsDialogModel& model, std::function<void()> changed, QWidget* parent)
    : QDialog(parent), m_model(model), m_changed(std::move(changed))
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(Q(dialogtext::kOptionsCaption));
    chkIncludeEmptyRows = new QCheckBox(Q(dialogtext::kIncludeEmptyRows), this);
    chkIncludeEmptyRows->setObjectName(QStringLiteral("chkIncludeEmptyRows"));
    chkShowWarning = new QCheckBox(Q(dialogtext::kShowWarning), this);
    chkShowWarning->setObjectName(QStringLiteral("chkShowWarning"));
    chkPageBreak = new QCheckBox(Q(dialogtext::kShowPageBreaks), this);
    chkPageBreak->setObjectName(QStringLiteral("chkPageBreak"));
    chkUseSlashTwo = new QCheckBox(Q(dialogtext::kUseSlashTwo), this);
    chkUseSlashTwo->setObjectName(QStringLiteral("chkUseSlashTwo"));

    auto* buttons = new QDialogButtonBox(this);
    // The role decides which signal of the button box a click sends: accepted for this button,
    // rejected for the next.
    buttons->addButton(Q(dialogtext::kOk), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("cmdOK"));
    buttons->addButton(Q(dialogtext::kCancel), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cmdCancel"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Heading(dialogtext::kGeneralHeading, this));
    layout->addWidget(chkIncludeEmptyRows);
    layout->addWidget(chkShowWarning);
    layout->addWidget(chkPageBreak);
    layout->addWidget(Heading(dialogtext::kConnectionsHeading, this));
    layout->addWidget(chkUseSlashTwo);
    layout->addStretch();
    layout->addWidget(buttons);

    // Loading comes first, since the placement and the four boxes below are read from the model.
    m_model.Load();
    // This dialog hasn't been shown and so has no frame to measure. The parent's window lends its
    // frame widths; without a parent the dialog is measured itself and counts as frameless.
    m_placement = ApplyPlacement(*this, m_model.Placement(), kOptionsMinimumHeight, kOptionsMinimumWidth,
                                 DesktopOf(parent != nullptr ? *parent->window() : *this));
    chkIncludeEmptyRows->setChecked(m_model.IncludeEmptyRows());
    chkUseSlashTwo->setChecked(m_model.UseSlashTwo());
    chkShowWarning->setChecked(m_model.ShowWarning());
    chkPageBreak->setChecked(m_model.ShowPageBreaks());

    // This box and the next reach the model at the toggle, not at OK, and then let the owner
    // redraw. The callback is tested because calling an empty std::function throws.
    connect(chkIncludeEmptyRows, &QCheckBox::toggled, this, [this](bool on) {
        m_model.SetIncludeEmptyRows(on);
        if (m_changed) {
            m_changed();
        }
    });
    connect(chkUseSlashTwo, &QCheckBox::toggled, this, [this](bool on) {
        m_model.SetUseSlashTwo(on);
        if (m_changed) {
            m_changed();
        }
    });
    // These two also write to the model at once, but without running the callback.
    connect(chkShowWarning, &QCheckBox::toggled, this, [this](bool on) { m_model.SetShowWarning(on); });
    connect(chkPageBreak, &QCheckBox::toggled, this, [this](bool on) { m_model.SetShowPageBreaks(on); });
    // The placement is taken while the dialog is still open, and the model has it before accept()
    // ends the dialog. Cancel goes straight to reject() and hands over no placement.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        m_model.Ok(m_placement.ToStore(PlacementOf(*this)));
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Follows the same order as the options dialog: widgets, load, placement, box, signals. What has
// to happen on every way out is left to done().
WarningDialog::WarningDialog(WarningDialogModel& model, QWidget* parent) : QDialog(parent), m_model(model)
{
    setObjectName(QStringLiteral("frmWarning"));
    setWindowTitle(Q(dialogtext::kWarningCaption));
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgWarning"));
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));

    auto* texts = new QVBoxLayout;
    for (const std::string_view text :
         {dialogtext::kWarningPrefix, dialogtext::kWarningExample, dialogtext::kWarningPages}) {
        auto* label = new QLabel(Q(text), this);
        label->setWordWrap(true);
        texts->addWidget(label);
    }
    auto* overwrite = new QLabel(Q(dialogtext::kWarningOverwrite), this);
    overwrite->setWordWrap(true);
    QFont bold = overwrite->font();
    bold.setBold(true);
    overwrite->setFont(bold);
    QPalette red = overwrite->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    overwrite->setPalette(red);
    texts->addWidget(overwrite);
    texts->addStretch();

    chkShowNoMore = new QCheckBox(Q(dialogtext::kShowNoMore), this);
    chkShowNoMore->setObjectName(QStringLiteral("chkShowNoMore"));
    auto* ok = new QPushButton(Q(dialogtext::kOk), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    // A push button in a dialog becomes the default when it gets the focus. With that turned off,
    // Cancel keeps the role even after the user tabs to OK.
    ok->setAutoDefault(false);
    auto* cancel = new QPushButton(Q(dialogtext::kCancel), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    cancel->setDefault(true);  // Enter cancels too: nothing is overwritten by accident

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(chkShowNoMore);
    bottom->addStretch();
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);

    m_model.Load();
    m_placement = ApplyPlacement(*this, m_model.Placement(), kWarningMinimumHeight, kWarningMinimumWidth,
                                 DesktopOf(parent != nullptr ? *parent->window() : *this));
    chkShowNoMore->setChecked(false);
    connect(ok, &QPushButton::clicked, this, [this] {
        // Runs before accept(), which calls done(), so the model hears of the OK first and of the
        // closing second.
        m_model.Ok();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// QDialog's accept(), reject(), the Escape key and the close button all end here, so the placement
// and the tick box reach the model on Cancel as well. Both are read before the base class hides
// the dialog.
void WarningDialog::done(int result)
{
    m_model.Closed(m_placement.ToStore(PlacementOf(*this)), chkShowNoMore->isChecked());
    QDialog::done(result);
}

// The program's details are copied into the dialog, but the services are held as references and
// must outlive it.
AboutDialog::AboutDialog(const ProgramInfo& info, AboutServices services, const QIcon& icon,
                         std::uint32_t themeBackColor, QWidget* parent)
    : QDialog(parent), m_info(info), m_services(services)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QString::fromStdString(AboutCaption(info)));
    setWindowIcon(icon);

    auto* imgIcon = new QLabel(this);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    imgIcon->setPixmap(icon.pixmap(32, 32));
    auto* imgLogo = new QLabel(this);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setPixmap(Picture(QStringLiteral("logo")).pixmap(96, 48));

    auto* lblTitle = new QLabel(QString::fromStdString(info.title), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont bold = lblTitle->font();
    bold.setBold(true);
    // One and a half times the normal size, so a 9 point font gives a 13.5 point title.
    bold.setPointSizeF(bold.pointSizeF() * 1.5);
    lblTitle->setFont(bold);
    auto* lblVersion = new QLabel(QString::fromStdString(VersionText(info)), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    auto* lblDescription = new QLabel(QString::fromStdString(info.description), this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setWordWrap(true);
    // A plain label takes no access keys, so the copyright's "&" shows as it stands.
    lblCopyright = new QLabel(QString::fromStdString(info.copyright), this);
    lblCopyright->setObjectName(QStringLiteral("lblCopyright"));
    lblCopyright->setTextFormat(Qt::PlainText);
    lblMail = Link(info.mail, "LblMail", this);
    lblWww = Link(info.web, "Lblwww", this);
    // The filter hands the labels' mouse events to eventFilter(), which tells the two apart by
    // these pointers; they are set by now.
    lblMail->installEventFilter(this);
    lblWww->installEventFilter(this);
    auto* lblDisclaimer = new QLabel(this);
    lblDisclaimer->setObjectName(QStringLiteral("lblDisclaimer"));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    auto* sysInfo = new QPushButton(Q(kSysInfoCaption), this);
    sysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    // Leaves Enter with OK even when this button has the focus.
    sysInfo->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(sysInfo, &QPushButton::clicked, this,
            [this] { StartSysInfo(m_services.registry, m_services.launcher, m_services.dialogs, m_info); });

    auto* grid = new QGridLayout(this);
    grid->addWidget(imgIcon, 0, 0, Qt::AlignTop);
    grid->addWidget(lblTitle, 0, 1);
    grid->addWidget(imgLogo, 0, 2, Qt::AlignRight);
    grid->addWidget(lblVersion, 1, 1, 1, 2);
    grid->addWidget(lblDescription, 2, 1, 1, 2);
    grid->addWidget(lblCopyright, 3, 1, 1, 2);
    grid->addWidget(lblMail, 4, 1, 1, 2);
    grid->addWidget(lblWww, 5, 1, 1, 2);
    grid->addWidget(lblDisclaimer, 6, 1, 1, 2);
    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(sysInfo);
    // Starts in row 4 and spans three rows, beside the mail, web and disclaimer labels; the
    // stretch pushes both buttons to the bottom.
    grid->addLayout(buttons, 4, 3, 3, 1);
    // Comes last because it finds the children by object name, so the labels have to exist and be
    // named.
    ColourByTheme(*this, themeBackColor, 0);
}

// Acts on the release, as a button does, and returns true so that the label doesn't handle it too.
// The web text serves as the address as it stands, while the mail address is first made into a
// mailto URL. Everything else goes to the base class.
bool AboutDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == lblMail) {
            OpenAndReport(MailtoUrl(m_info), m_services.dialogs, m_services.launcher);
            return true;
        }
        if (watched == lblWww) {
            OpenAndReport(m_info.web, m_services.dialogs, m_services.launcher);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace fyllark::shell::widgets
