/*
 * Gives the module's dialogs a common frameless, rounded window: a draggable caption with title
 * and close button, a content panel with a picture, a button row, and a skinned border drawn over
 * them. Subclasses build their controls inside those panels and load faces through
 * LoadChromePictures. Once their content is sized they call FitToContent, which fixes the window
 * size, masks its corners and places it over the window that asked. A keyboard hook held for the
 * dialog's life routes key presses to FormShortCut. The close button, reject() and Escape all end
 * the dialog with the Chrome's closeResult.
 */
#include "forms/zrundialog.h"

#include "controls/htmlabel.h"
#include "controls/timage.h"
#include "controls/zrunborder.h"
#include "controls/zrunbutton.h"
#include "forms/formkit.h"
#include "platform/system.h"
#include "support/utilsresource.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <array>

namespace {

constexpr int kCaptionHeight = 25;

constexpr std::array<std::uint32_t, 3> kCloseFaces{20029, 20030, 20028};
constexpr std::array<std::uint32_t, 3> kTextButtonFaces{20143, 20144, 20145};
constexpr std::array<std::uint32_t, 8> kFrame{21014, 21016, 21015, 21017, 21018, 21010, 21011, 21013};

// A widget belongs when its top-level window is this dialog, a QWindow when it is the dialog's
// native handle; any other object never does.
bool BelongsTo(QObject* target, const QWidget* window) {
    if (auto* widget = qobject_cast<QWidget*>(target))
        return widget->window() == window;
    if (auto* handle = qobject_cast<QWindow*>(target))
        return handle == window->windowHandle();
    return false;
}

} // namespace

TZRUNDialog::TZRUNDialog(QWidget* owner, const Chrome& chrome)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), m_chrome(chrome) {
    QPalette colours = palette();
    colours.setColor(QPalette::Window, chrome.colour);
    colours.setColor(QPalette::WindowText, Qt::white);
    colours.setColor(QPalette::Text, Qt::white);
    setPalette(colours);
    setAutoFillBackground(true);
    // Only a starting size; FitToContent later fixes the final one.
    resize(chrome.clientWidth, chrome.clientHeight);

    pnlCaption = new QWidget(this);
    pnlCaption->setObjectName(QStringLiteral("pnlCaption"));
    // A 25 px caption across the full client width; InstallCaptionDrag lets it move the window.
    pnlCaption->setGeometry(0, 0, chrome.clientWidth, kCaptionHeight);
    InstallCaptionDrag(pnlCaption);

    // The dialog gives the title its size.
    lblCaption = new QLabel(pnlCaption);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->setFont(formkit::Verdana(12));
    // Under a host's style sheet the dialog's palette does not reach its controls: each text
    // takes its colour itself.
    formkit::WhiteText(lblCaption);
    lblCaption->setTextFormat(Qt::PlainText);
    // Mouse events fall through the title to the caption panel, so dragging works on the text as
    // well.
    lblCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblCaption->move(8, 6);

    btnClose = new TZRUNButton(pnlCaption);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // At x 403 and 24 by 15 px; with no faces loaded it shows the × caption, and its name stays
    // untranslated until SetCloseName.
    btnClose->setGeometry(403, 0, 24, 15);
    btnClose->SetTransparent(true);
    btnClose->setFocusPolicy(Qt::NoFocus);
    btnClose->SkinList().SetSize(24, 15);
    btnClose->SetFallbackCaption(QStringLiteral("\u00D7"));
    btnClose->setAccessibleName(QStringLiteral("Cerrar"));
    connect(btnClose, &QAbstractButton::clicked, this, &TZRUNDialog::btnCloseClick);

    PanelContent = new QWidget(this);
    PanelContent->setObjectName(QStringLiteral("PanelContent"));
    // With TFormMessage's 138 px start this gives 138 - 25 - 33 = 80 px of content and a button
    // row from y 105; FitToContent replaces both.
    PanelContent->setGeometry(0, kCaptionHeight, chrome.clientWidth,
                              chrome.clientHeight - kCaptionHeight - chrome.buttonRowHeight);

    // The dialog gives the picture its place.
    ImageAlert = new TImage(PanelContent);
    ImageAlert->setObjectName(QStringLiteral("ImageAlert"));
    ImageAlert->SetTransparent(true);
    ImageAlert->SetCenter(true);

    pnlButtons = new QWidget(this);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    pnlButtons->setGeometry(0, chrome.clientHeight - chrome.buttonRowHeight, chrome.clientWidth,
                            chrome.buttonRowHeight);

    // The window's last child, so the frame lies over the panels.
    wndBorder = new TZRUNBorder(this);

    // The hook's lambda holds this, so the destructor removes the hook before the dialog is gone.
    m_keyboardHook = platform::SetKeyboardHook(
        [this](QObject* target, QKeyEvent* event) { return FormShortCut(target, event); });
}

TZRUNDialog::~TZRUNDialog() {
    if (m_keyboardHook)
        platform::UnhookWindowsHook(m_keyboardHook);
}

// The border takes pictures only when a library is given; the close and text buttons are handed to
// LoadFaces either way.
void TZRUNDialog::LoadChromePictures(void* library, std::initializer_list<TZRUNButton*> textButtons) {
    formkit::LoadFaces(btnClose, library, kCloseFaces);
    for (TZRUNButton* button : textButtons)
        formkit::LoadFaces(button, library, kTextButtonFaces);
    if (library)
        wndBorder->SetResources(library, kFrame, u"PNG");
}

void TZRUNDialog::SetCloseName(const QString& name) {
    btnClose->setAccessibleName(name);
}

void TZRUNDialog::btnCloseClick() {
    done(m_chrome.closeResult);
}

// The override makes QDialog's own cancel paths give closeResult instead of 0.
void TZRUNDialog::reject() {
    done(m_chrome.closeResult);
}

TZRUNButton* TZRUNDialog::MakeTextButton(QWidget* parent, const char* name, const QRect& geometry) {
    auto* button = new TZRUNButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->SetTransparent(true);
    button->SetStrechSkin(true);
    button->SetStretchMargin(10);
    button->SetDisabledSkinImageIndex(2);
    return button;
}

THTMLabel* TZRUNDialog::MakeLine(QWidget* parent, const char* name, int width) {
    auto* label = new THTMLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(formkit::Verdana(11));
    formkit::WhiteText(label);
    label->setGeometry(0, 0, width, 13);
    label->SetAutoHeight(true);
    return label;
}

// Buttons only grow: a 60 px caption wants 80 px, and a 97 px button keeps its 97.
void TZRUNDialog::WidenToCaption(TZRUNButton* button) {
    const int wanted = button->CaptionWidth() + 20;
    if (button->width() < wanted)
        button->resize(wanted, button->height());
}

// For TFormMessage's 68 px of content: content panel at y 25 to 92, button row at 93 to 125, fixed
// size 436 by 126.
void TZRUNDialog::FitToContent(int contentHeight) {
    const int width = m_chrome.clientWidth;
    PanelContent->setGeometry(0, kCaptionHeight, width, contentHeight);
    pnlButtons->setGeometry(0, PanelContent->geometry().bottom() + 1, width, m_chrome.buttonRowHeight);
    // The window system is told the final size before the window is mapped, and that it
    // keeps it: a window manager has no resize of its own to make.
    setFixedSize(width, pnlButtons->geometry().bottom() + 1);
    // A hidden window gets its resize event only when shown; its mask is wanted before.
    setMask(TZRUNBorder::RoundedWindowRegion(size(), TZRUNBorder::kFrameCornerRadius));
    PlaceOverAsker();
}

void TZRUNDialog::PlaceOverAsker() {
    // The question belongs to the window that asked: over it, two consoles' questions never
    // stack in the middle of the screen.
    const QWidget* asker = parentWidget() ? parentWidget()->window() : nullptr;
    // Without a parent, the active window and then the main window are tried; the first one that
    // is visible and not this dialog is the asker.
    for (const QWidget* candidate : {QApplication::activeWindow(), platform::ApplicationMainWindow()}) {
        if (!asker && candidate && candidate != this && candidate->isVisible())
            asker = candidate->window();
    }
    // An asker that is not visible is dropped, and the window is centred on the primary screen's
    // available area instead.
    if (asker && !asker->isVisible())
        asker = nullptr;
    const QScreen* screen = asker && asker->screen() ? asker->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect placed(QPoint(0, 0), size());
    placed.moveCenter(asker ? asker->frameGeometry().center() : area.center());
    // The clamp keeps the window inside the available area, and max keeps the range valid when it
    // is larger, pinning it to the left or top edge. For example, in a 1920 px wide area a 436 px
    // window centred at x 1900 would start at 1682 and is pulled back to 1484.
    placed.moveLeft(
        std::clamp(placed.left(), area.left(), std::max(area.left(), area.right() + 1 - placed.width())));
    placed.moveTop(
        std::clamp(placed.top(), area.top(), std::max(area.top(), area.bottom() + 1 - placed.height())));
    move(placed.topLeft());
}

// Every resize recomputes the rounded mask for the new size.
void TZRUNDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    setMask(TZRUNBorder::RoundedWindowRegion(size(), TZRUNBorder::kFrameCornerRadius));
}

// Keys before any control sees them: Escape closes, Alt+F4 closes as the desktop's own shortcut
// does, every other Alt combination (and F10 where the dialog asks) is swallowed.
bool TZRUNDialog::FormShortCut(QObject* target, QKeyEvent* event) {
    // Only key presses aimed at this visible dialog's window are looked at; everything else passes
    // on.
    if (event->type() != QEvent::KeyPress || !isVisible() || !BelongsTo(target, this))
        return false;
    const int key = platform::VirtualKeyOf(event);
    if (key == platform::vk::Escape) {
        done(m_chrome.closeResult);
        return true;
    }
    const bool altModifier = event->modifiers() & Qt::AltModifier;
    // Left Alt counts as held when its key is down, or when Alt is a modifier while right Alt is
    // not down, so right Alt alone never counts.
    const bool leftAlt =
        platform::IsKeyDown(platform::vk::LAlt) || (altModifier && !platform::IsKeyDown(platform::vk::RAlt));
    if (key == platform::vk::F4 && leftAlt) {
        // On a QDialog, close() goes through reject(), so Alt+F4 also yields closeResult.
        close();
        return true;
    }
    // True swallows the key: the Alt keys themselves, any key pressed with Alt, and F10 when
    // swallowF10 is set never reach the controls; other keys pass.
    return (m_chrome.swallowF10 && key == platform::vk::F10) || key == platform::vk::Alt ||
           key == platform::vk::LAlt || key == platform::vk::RAlt || altModifier || leftAlt;
}
