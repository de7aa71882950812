/*
 * Shows the module's message box. ShowCatalogMessage turns a message kind into translated texts.
 * ShowMessageWindow builds a TFormMessage on the stack, fills it and runs it modally. TFormMessage
 * lays out two HTML lines beside a picture, above one or two centred buttons, on the TZRUNDialog
 * frame. Fill records the layout selector that LayoutButtons and showEvent read later, and every
 * change of text height goes back through LayoutContent, which resizes and re-places the window. A
 * link on the second line runs the caller's action, and a launch that opened nothing adds a notice
 * under the lines.
 */
#include "forms/uformmessage/uformmessage.h"

#include "controls/announcer.h"
#include "controls/controlpictures.h"
#include "controls/htmlabel.h"
#include "controls/timage.h"
#include "controls/zrunbutton.h"
#include "forms/dialogaccess.h"
#include "forms/formkit.h"
#include "forms/modalscript.h"
#include "i18n/utranslate.h"
#include "support/htmltext.h"
#include "support/paths.h"
#include "support/utilsresource.h"

#include <QApplication>
#include <QLabel>
#include <algorithm>

namespace {

// Starting client size and button row height handed to TZRUNDialog; the width stays for the
// window's life, while the height is replaced by the one LayoutContent passes to FitToContent.
constexpr int kClientWidth = 436;
constexpr int kClientHeight = 138;
constexpr int kButtonRowHeight = 33;
// Message lines start right of the picture and keep clear of the frame on the right.
constexpr int kLinesLeft = 80;
constexpr int kLinesRight = 8;
constexpr int kLinesTop = 22;
constexpr int kLineGap = 10;
constexpr int kLinesPadding = 5;
// 348 px, that is 436 less 80 on the left and 8 on the right; the lines, the link notice and
// PanelResize all take this width.
constexpr int kLinesWidth = kClientWidth - kLinesLeft - kLinesRight;

constexpr std::uint32_t kPictureError = 20015;
constexpr std::uint32_t kWindowIcon = 131;
constexpr QColor kWindowColour(0x49, 0x48, 0x48);
constexpr QColor kLinkColour(0x3B, 0xC5, 0xFF);

} // namespace

int ShowCatalogMessage(int kind, const ZrunTranslationSource* source, const stMessageRequest& request) {
    // Only kind 0 is held; any other kind shows no window and reports the first button's result,
    // 1.
    if (kind != 0)
        return TFormMessage::kResultFirst;
    const QString title = TranslateText(source, QStringLiteral("Ha ocurrido un error inesperado"));
    // The code is formatted into the sentence after it is translated, so the text looked up is the
    // same for every code.
    const QString first =
        FormatText(TranslateText(source, QStringLiteral("Ha ocurrido un error inesperado con el Código %d")),
                   {QString::number(request.code)});
    // When clicked, the anchor "sendSugest" is handed on to request.linkAction, which decides what
    // it means.
    const QString second = TranslateText(
        source,
        QStringLiteral("Si quieres ayudarnos a mejorar <A HREF=\"sendSugest\">envíanos una sugerencia</A> "
                       "con información acerca de este error y cómo se ha producido."));
    const QString button = TranslateText(source, QStringLiteral("Cerrar"));
    // The caption's close button closes as the single button does: both are "Cerrar".
    return ShowMessageWindow(TFormMessage::kSingleButton, title, first, second, button, QString(),
                             request.linkAction, request.context, 0, source, button);
}

int ShowMessageWindow(int selector, const QString& title, const QString& first, const QString& second,
                      const QString& firstButton, const QString& secondButton,
                      stMessageRequest::LinkAction action, void* context, std::uint32_t extra,
                      const ZrunTranslationSource* source, const QString& closeName) {
    // Without a QApplication no widget can be made, so the call reports 1 as if the first button
    // had been pressed.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return TFormMessage::kResultFirst;
    // Any exception while building or running the window also yields 1, so a caller gets a modal
    // result in every case.
    try {
        TFormMessage window;
        window.SetTranslator(source);
        // An empty closeName falls back to the translated "Cerrar", replacing the untranslated
        // accessible name TZRUNDialog gives the close button.
        window.SetCloseName(closeName.isEmpty() ? TranslateText(source, QStringLiteral("Cerrar"))
                                                : closeName);
        window.Fill(selector, title, first, second, firstButton, secondButton);
        window.SetLinkAction(action, context, extra);
        return window.ShowModal();
    } catch (...) {
        return TFormMessage::kResultFirst;
    }
}

// closeResult makes the caption's close button, Escape, Alt+F4 and reject() all give 2; swallowF10
// keeps F10 from reaching the controls.
TFormMessage::TFormMessage(const QString& resourceLibraryPath)
    : TZRUNDialog(nullptr, {.colour = kWindowColour,
                            .clientWidth = kClientWidth,
                            .clientHeight = kClientHeight,
                            .buttonRowHeight = kButtonRowHeight,
                            .closeResult = kResultClose,
                            .swallowF10 = true}) {
    setObjectName(QStringLiteral("FormMessage"));
    InstallAlertRole();
    // BuildForm runs before the library loads because LoadPictures skins the buttons it creates;
    // LayoutContent comes last and sizes the window for the still empty lines.
    BuildForm();
    m_resources.Load(resourceLibraryPath, 0, true);
    LoadPictures();
    ApplyClearTypeFonts(this);
    LayoutContent();
}

TFormMessage::~TFormMessage() {
    RemoveAlertRole();
}

QString TFormMessage::DefaultResourceLibraryPath() {
    return ProductLibraryPath(ModuleFolder(), QStringLiteral("ZRUNResources.dll"));
}

void TFormMessage::BuildForm() {
    // 391 px, the room from the caption's x of 8 up to the close button at x 403, less a 4 px gap.
    lblCaption->resize(403 - 8 - 4, QFontMetrics(lblCaption->font()).height());
    ImageAlert->setGeometry(21, 22, 45, 45);

    PanelResize = new QWidget(PanelContent);
    PanelResize->setObjectName(QStringLiteral("PanelResize"));
    // The lines' panel starts at x 80, right of the 45 px picture at x 21; its 40 px height is
    // only a start that LayoutContent replaces.
    PanelResize->setGeometry(kLinesLeft, kLinesTop, kLinesWidth, 40);
    LMessage1 = MakeLine(PanelResize, "LMessage1", kLinesWidth);
    LMessage2 = MakeLine(PanelResize, "LMessage2", kLinesWidth);
    LMessage2->SetLinkColor(kLinkColour);
    connect(LMessage2, &THTMLabel::AnchorClick, this, &TFormMessage::LMessage2AnchorClick);
    // The notice stays hidden until ShowLinkFailure; while hidden, LayoutContent still positions
    // it but leaves its height out of the window.
    lblLinkFailed = new QLabel(PanelResize);
    lblLinkFailed->setObjectName(QStringLiteral("lblLinkFailed"));
    lblLinkFailed->setFont(LMessage2->font());
    lblLinkFailed->setTextFormat(Qt::PlainText);
    lblLinkFailed->setWordWrap(true);
    lblLinkFailed->setGeometry(0, 0, kLinesWidth, 13);
    formkit::WhiteText(lblLinkFailed);
    lblLinkFailed->hide();
    m_announcer = new TAnnouncer(this);

    // All three buttons exist in every layout; Fill shows either BSoloAceptar or the pair, and
    // replaces the captions set here.
    BAceptar = MakeTextButton(pnlButtons, "BAceptar", QRect(20, 6, 97, 19));
    BAceptar->SetCaption(QStringLiteral("Sí"));
    BAceptar->SetDefault(true);
    BAceptar->SetModalResult(kResultFirst);
    BCancelar = MakeTextButton(pnlButtons, "BCancelar", QRect(304, 6, 90, 19));
    BCancelar->SetCaption(QStringLiteral("No"));
    BCancelar->SetCancel(true);
    BCancelar->SetModalResult(kResultClose);
    BSoloAceptar = MakeTextButton(pnlButtons, "BSoloAceptar", QRect(160, 6, 97, 19));
    BSoloAceptar->SetCaption(QStringLiteral("Aceptar"));
    BSoloAceptar->SetDefault(true);
    BSoloAceptar->SetModalResult(kResultFirst);
    setTabOrder(BAceptar, BCancelar);
}

void TFormMessage::LoadPictures() {
    // A missing library leaves the icon, the button faces and the frame unloaded, since
    // LoadChromePictures is then never called.
    void* library = m_resources.Handle();
    if (!library)
        return;
    const QIcon icon = LoadIconResource(library, kWindowIcon);
    if (!icon.isNull())
        setWindowIcon(icon);
    LoadChromePictures(library, {BAceptar, BCancelar, BSoloAceptar});
}

void TFormMessage::Fill(int selector, const QString& title, const QString& first, const QString& second,
                        const QString& firstButton, const QString& secondButton) {
    // Kept for LayoutButtons and showEvent, which pick the visible buttons by it.
    m_selector = selector;
    lblCaption->setText(title);
    setWindowTitle(title);

    // Each text is fitted to its line's 348 px width; the lines' auto height then decides how tall
    // LayoutContent makes the window.
    LMessage1->SetHTMLText(FitHtmlToWidth(first, LMessage1->font(), LMessage1->width()));
    LMessage2->SetHTMLText(FitHtmlToWidth(second, LMessage2->font(), LMessage2->width()));

    DescribeDialog(this, title);
    // Any selector other than 1 gives the two-button layout, and only the single-button layout
    // shows the error picture.
    const bool single = selector == kSingleButton;
    if (single) {
        BSoloAceptar->SetCaption(firstButton);
        ShowPngResource(ImageAlert, m_resources.Handle(), kPictureError);
    } else {
        BAceptar->SetCaption(firstButton);
        BCancelar->SetCaption(secondButton);
    }
    BSoloAceptar->setVisible(single);
    BAceptar->setVisible(!single);
    BCancelar->setVisible(!single);

    // The button row keeps its full width through FitToContent, so the positions set here stay
    // centred when the row moves down under the content.
    LayoutButtons();
    LayoutContent();
}

void TFormMessage::SetLinkAction(stMessageRequest::LinkAction action, void* context, std::uint32_t extra) {
    m_linkAction = action;
    m_linkContext = context;
    m_linkExtra = extra;
}

int TFormMessage::ShowModal() {
    return RunModal(this);
}

void TFormMessage::LMessage2AnchorClick(const QString& anchor) {
    // Any link of the second line runs the action: the anchor is handed on, not inspected.
    if (!m_linkAction)
        return;
    // The launch count tells an action that tried to open something from one that opened nothing:
    // only a new launch whose lastOpened is false shows the notice.
    const int before = LaunchRecord().launches;
    m_linkAction(m_linkContext, m_linkExtra, anchor);
    const stLaunchRecord after = LaunchRecord();
    if (after.launches != before && !after.lastOpened)
        ShowLinkFailure();
}

// Without a web browser the link would do nothing at all: the window says so, and tells a
// screen reader.
void TFormMessage::ShowLinkFailure() {
    lblLinkFailed->setText(
        TranslateText(m_translator, QStringLiteral("No se ha podido abrir la página en el navegador.")));
    // The height is taken for the fixed 348 px width, so a wrapped notice gets all its lines
    // before LayoutContent grows the window around it.
    lblLinkFailed->resize(lblLinkFailed->width(), lblLinkFailed->heightForWidth(lblLinkFailed->width()));
    lblLinkFailed->show();
    LayoutContent();
    m_announcer->Announce(lblLinkFailed->text());
}

// Buttons grow to their caption and stay centred in the row (halves rounded toward zero).
void TFormMessage::LayoutButtons() {
    // With the 436 px row the centre is 218: a 97 px BSoloAceptar goes to x 170; a 97 and a 90 px
    // button start at 218 - 93 = 125, putting BAceptar at 120 and BCancelar at 227, 10 px apart.
    const int centre = pnlButtons->width() / 2;
    if (m_selector == kSingleButton) {
        WidenToCaption(BSoloAceptar);
        BSoloAceptar->move(centre - BSoloAceptar->width() / 2, BSoloAceptar->y());
        return;
    }
    WidenToCaption(BAceptar);
    WidenToCaption(BCancelar);
    const int start = centre - (BAceptar->width() + BCancelar->width()) / 2;
    BAceptar->move(start - 5, BAceptar->y());
    BCancelar->move(start + BAceptar->width() + 5, BCancelar->y());
}

// The window takes the height of its content: the lines grow with their text, the picture
// keeps its place, the button row follows underneath.
void TFormMessage::LayoutContent() {
    // With two 13 px lines, LMessage2 sits at 23, the lines need 36 + 5 = 41 px and the panel ends
    // at 63. Adding 5 gives 68 against the picture's 67, so the window is 25 + 68 + 33 = 126 px
    // high.
    LMessage1->move(0, 0);
    LMessage2->move(0, LMessage1->geometry().bottom() + 1 + kLineGap);
    lblLinkFailed->move(0, LMessage2->geometry().bottom() + 1 + kLineGap);
    // isVisibleTo reads the notice's visibility relative to the window, so it counts even before
    // the window is shown.
    const QWidget* last = lblLinkFailed->isVisibleTo(this) ? static_cast<QWidget*>(lblLinkFailed) : LMessage2;
    const int linesHeight = last->geometry().bottom() + 1 + kLinesPadding;
    PanelResize->resize(PanelResize->width(), linesHeight);

    // The picture's bottom, 67, is a floor, so short texts never cut it off.
    FitToContent(
        std::max(ImageAlert->geometry().bottom() + 1, PanelResize->geometry().bottom() + 1 + kLinesPadding));
}

void TFormMessage::showEvent(QShowEvent* event) {
    TZRUNDialog::showEvent(event);
    // In the single layout the pair is hidden, so focus that is missing or left on a hidden button
    // moves to the visible default button.
    TZRUNButton* first = m_selector == kSingleButton ? BSoloAceptar : BAceptar;
    if (!focusWidget() || !focusWidget()->isVisible())
        first->setFocus(Qt::ActiveWindowFocusReason);
}
