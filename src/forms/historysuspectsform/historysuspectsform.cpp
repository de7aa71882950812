/*
 * Runs the frameless window that shows the action history in a grid whose data comes from a
 * THistoryCore through a THistoryModel. Store pages reach it as window messages: FillData and
 * TimerFillData feed the core in time-boxed batches, and TimerDetectionID polls detection names
 * while requests are outstanding, with TimerProgress animating the rows still waiting. Each core
 * change comes back through the observer set in the constructor: the model updates first, then
 * CoreChanged restores the selection and moves the row's panel of undo, redo and remove buttons.
 * Actions are confirmed, marked busy in the item store, started through the controller, and block
 * the grid and search until the reply calls RemoveWaitingLayer. Removals and arrived names are
 * collected and applied in one go, from a low-priority event posted to the window.
 */
#include "forms/historysuspectsform/historysuspectsform.h"

#include "comm/store/blaitemex.h"
#include "comm/store/detectionnames.h"
#include "controls/advstringgrid.h"
#include "controls/announcer.h"
#include "controls/controlpictures.h"
#include "controls/focusframe.h"
#include "controls/timage.h"
#include "controls/zrunborder.h"
#include "controls/zrunbutton.h"
#include "forms/formfactory.h"
#include "forms/formkit.h"
#include "forms/historysuspectsform/historymodel.h"
#include "forms/modalscript.h"
#include "forms/suspectsactionform/suspectsactionform.h"
#include "forms/uformmessage/uformmessage.h"
#include "forms/visibletext.h"
#include "history/historycore.h"
#include "history/historyexport.h"
#include "i18n/utranslate.h"
#include "platform/clock.h"
#include "platform/hooks.h"
#include "platform/messages.h"
#include "platform/system.h"
#include "support/htmltext.h"
#include "support/paths.h"
#include "support/systempath.h"
#include "support/utilsresource.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMovie>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <algorithm>
#include <array>

using namespace formkit;

namespace {

// The size every hard-coded geometry in BuildLayout assumes; Relayout shifts right-hand controls
// by the difference from this width.
constexpr int kDesignWidth = 654;
constexpr int kDesignHeight = 453;
constexpr int kCaptionHeight = 25;
constexpr int kGridTop = 87;
constexpr int kAnchorHeight = 19;
// At least this many entries per fill batch, and more while the batch's time lasts; the next
// batch follows at once, after whatever the window has to paint or answer meanwhile.
constexpr std::size_t kFillBatch = 40;
// Zero: the next batch runs once the event loop has handled whatever is already queued.
constexpr int kFillIntervalMs = 0;
// One frame every 200 ms, so the five frames make one turn a second.
constexpr int kProgressIntervalMs = 200;
// How long to wait before asking again for names still outstanding.
constexpr int kDetectionIntervalMs = 5000;
constexpr int kProgressFrames = 5;
// The side of each progress frame, also used as the width of the hover area for the retrieving
// hint.
constexpr int kProgressSize = 14;
constexpr int kActionButtonSize = 21;
// The header row, one data row and the bottom strip under the grid's top.
constexpr int kMinimumBodyRows = 3;

const QColor kSelectionColour(0xA9, 0xD9, 0xFE); // 0xFED9A9
const QColor kGridTextColour(0x33, 0x33, 0x33);
const QColor kAnchorStripColour(0x37, 0x37, 0x37);

// Picture numbers in the controller's resource library.
constexpr std::uint32_t kWindowIcon = 131;
constexpr std::array<std::uint32_t, 3> kMinimizeFaces{20004, 20005, 20003};
constexpr std::array<std::uint32_t, 3> kCloseFaces{20029, 20030, 20028};
constexpr std::array<std::uint32_t, 3> kMaximizeFaces{20062, 20063, 20064};
constexpr std::array<std::uint32_t, 3> kRestoreFaces{20065, 20066, 20067};
constexpr std::uint32_t kHeaderBackground = 20076;
constexpr std::uint32_t kSortAscending = 20074;
constexpr std::uint32_t kSortDescending = 20075;
constexpr std::uint32_t kGripPicture = 20153;
constexpr std::array<std::uint32_t, 8> kBorderPieces{21014, 21016, 21015, 21017, 21018, 21010, 21011, 21013};
constexpr std::uint32_t kWaitingAnimation = 22002;
constexpr std::array<std::uint32_t, 3> kRemoveFaces{20131, 20132, 20133};
constexpr std::array<std::uint32_t, 3> kUndoFaces{20134, 20135, 20136};
constexpr std::array<std::uint32_t, 3> kRedoFaces{20187, 20188, 20189};

// Tries a PNG sized for the current screen first, and otherwise returns whatever the bitmap loader
// gives for the same number.
QPixmap PictureOf(void* library, std::uint32_t number) {
    QImage image = LoadPngResourceForScreen(library, number);
    if (!image.isNull())
        return QPixmap::fromImage(image);
    return LoadBitmapResource(library, number);
}

QString ShortenPath(const QString& path) {
    // Anything over 50 characters keeps its first 20 and last 24 around "...", so an 80-character
    // path shows as 47 characters.
    if (path.size() <= 50)
        return path;
    return path.left(20) + QStringLiteral("...") + path.right(24);
}

std::uint32_t LeadingNumber(const QString& text) {
    std::uint32_t number = 0;
    // Reads ASCII digits up to the first other character: "123abc" gives 123, and text starting
    // with a non-digit gives 0. Unsigned arithmetic wraps modulo 2^32 on very long numbers.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        number = number * 10 + static_cast<std::uint32_t>(c.unicode() - u'0');
    }
    return number;
}

void StyleCaptionButton(TZRUNButton* button) {
    // Skin index 1 is shown on hover and 2 while pressed. NoFocus keeps the keyboard off the
    // caption buttons, and the 24x15 skin size matches their geometry.
    button->SetTransparent(true);
    button->SetOverSkinImageIndex(1);
    button->SetDownSkinImageIndex(2);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->SkinList().SetSize(24, 15);
}

} // namespace

QString THistorySuspectsForm::LastFruitlessQuery() {
    return THistoryCore::LastFruitlessQuery();
}

// The order matters: a private store stands in when the controller has none; the core needs the
// store; the model needs the core; and the grid gets the model before the observer is set, so the
// first reported change already has a view to update.
THistorySuspectsForm::THistorySuspectsForm(QWidget* owner, ISuspectsController* controller)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint), m_controller(controller),
      m_wording(controller->Translator()) {
    m_translator = controller->Translator();
    m_resourceLibrary = controller->ResourceLibrary();
    CBlaItemEx* store = controller->ItemStore();
    if (!store) {
        m_ownStore = std::make_unique<CBlaItemEx>();
        store = m_ownStore.get();
    }
    m_core = std::make_unique<THistoryCore>(m_wording, *store, controller->DetectionNames(),
                                            [controller] { return controller->HostState().maxNameAttempts; });
    m_model = new THistoryModel(*m_core, this);
    BuildLayout();
    platform::HandleOf(this);
    setWindowTitle(TranslateText(m_translator, QStringLiteral("Historial de acciones")));
    LabelCaption->setText(windowTitle());
    TranslateForm(m_translator, this);
    m_searchHintText = TranslateText(m_translator, QStringLiteral("Escribe aquí la palabra a buscar"));
    m_retrievingText =
        TranslateText(m_translator, QStringLiteral("Recuperando información desde Internet..."));
    m_unknownNameText = m_wording.UnknownNameText();
    m_showDetailsText = TranslateText(m_translator, QStringLiteral("Mostrar detalles"));
    m_undoText = TranslateText(m_translator, QStringLiteral("Deshacer acción"));
    m_redoText = TranslateText(m_translator, QStringLiteral("Rehacer acción"));
    m_removeText = TranslateText(m_translator, QStringLiteral("Eliminar acción"));
    m_noActionsText = TranslateText(m_translator, QStringLiteral("No hay acciones"));
    m_loadingText = TranslateText(m_translator, QStringLiteral("Cargando..."));
    // What went wrong and what to do, a line each, as the suspects window says it.
    m_failedText =
        TranslateText(m_translator, QStringLiteral("No se ha podido obtener el historial de acciones.")) +
        QLatin1Char('\n') + TranslateText(m_translator, QStringLiteral("Pulsa F5 para volver a intentarlo."));
    lblLoading->setText(m_loadingText);
    lblEmptyText->setText(m_noActionsText);
    // The box starts out showing the hint; SearchQuery treats that text as an empty query.
    EditSearch->setText(m_searchHintText);
    // Connected after the hint was set, so putting the hint in does not start a search.
    connect(EditSearch, &QLineEdit::textChanged, this, &THistorySuspectsForm::EditSearchChange);
    QStringList headers;
    for (const char16_t* h : {u"Acción", u"Ubicación", u"Fecha/Hora", u""})
        headers << TranslateText(m_translator, QString::fromUtf16(h));
    for (int c = 0; c < 4; ++c)
        AdvStringGridSuspects->SetCells(c, 0, headers.at(c));
    m_model->SetHeaderTexts(headers, TranslateText(m_translator, QStringLiteral("Acciones")));
    m_model->SetUndoneText(TranslateText(m_translator, QStringLiteral("acción deshecha")));
    AdvStringGridSuspects->SetDataModel(m_model);
    m_core->SetObserver([this](const THistoryCore::Change& change) {
        // The grid hides the row's panel as soon as its row goes; the keys it had must not
        // wander off to whatever comes next in the tab order.
        const PanelFocus had = PanelFocusNow();
        m_model->Follow(change);
        if (had != PanelFocus::None && PanelFocusNow() == PanelFocus::None) {
            m_panelFocus = had;
            AdvStringGridSuspects->setFocus(Qt::OtherFocusReason);
        }
        // Runs after the model has caught up, so selection and row panel see the new rows.
        CoreChanged(change.reset);
    });
    InstallCaptionDrag(pnlCaption);
    LoadPictures();
    ApplyClearTypeFonts(this);
    tooltips::RegisterHintOwner(this, this);
    pnlEmptyText->hide();
    // The delay before the waiting layer appears; this overrides the 1000 ms set in BuildLayout.
    TimerUnblock->setInterval(static_cast<int>(controller->HostState().unblockWaitMs));
    ImageUndo->SetTransparent(true);
    ShowGifResource(ImageUndo, m_resourceLibrary, kWaitingAnimation, true);
    if (QMovie* movie = ImageUndo->Movie())
        movie->setSpeed(kAnimationSpeedPercent);
    SetUpKeyboardAccess();
    // Small enough for a small screen, never so small that the title or the search box is cut.
    setMinimumSize(kDesignWidth, kGridTop + AdvStringGridSuspects->HeaderHeight() +
                                     kMinimumBodyRows * AdvStringGridSuspects->DefaultRowHeight() +
                                     kAnchorHeight);
}

THistorySuspectsForm::~THistorySuspectsForm() {
    // Cleared first, so a core change during teardown no longer reaches the model or a
    // half-destroyed grid.
    m_core->SetObserver({});
    for (platform::TTimer* timer : {TimerDetectionID, TimerProgress, TimerFillData, TimerUnblock})
        timer->stop();
    // Only a window that was waiting had set the hourglass.
    if (m_waiting && platform::ScreenCursor() != platform::kCursorDefault)
        platform::SetScreenCursor(platform::kCursorDefault);
    // These callbacks capture this, so they are removed before the widgets outlive the form's
    // members.
    AdvStringGridSuspects->SetOnSelectCell({});
    AdvStringGridSuspects->SetOnGridHint({});
    AdvStringGridSuspects->SetOnDrawCell({});
    AdvStringGridSuspects->SetDataModel(nullptr);
    tooltips::UnregisterHintOwner(this);
}

void THistorySuspectsForm::BuildLayout() {
    setObjectName(QStringLiteral("HistorySuspectsForm"));
    // Every child is first placed for this design size; Relayout at the end fits them to the
    // actual size.
    resize(kDesignWidth, kDesignHeight);
    setFont(Tahoma(11));
    Paint(this, kPanelColour);

    pnlCaption = Make<QWidget>(this, "pnlCaption", {0, 0, kDesignWidth, kCaptionHeight});
    Paint(pnlCaption, kPanelColour);
    LabelCaption = Make<QLabel>(pnlCaption, "LabelCaption", {16, 5, 547, 18});
    LabelCaption->setFont(Verdana(15));
    LabelCaption->setTextFormat(Qt::PlainText);
    LabelCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
    WhiteText(LabelCaption);
    // Restore and maximize share one spot, and only one of them is shown at a time.
    btnRestore = Make<TZRUNButton>(pnlCaption, "btnRestore", {598, 0, 24, 15});
    btnClose = Make<TZRUNButton>(pnlCaption, "btnClose", {622, 0, 24, 15});
    btnMaximize = Make<TZRUNButton>(pnlCaption, "btnMaximize", {598, 0, 24, 15});
    btnMinimize = Make<TZRUNButton>(pnlCaption, "btnMinimize", {574, 0, 24, 15});
    for (TZRUNButton* b : {btnRestore, btnClose, btnMaximize, btnMinimize})
        StyleCaptionButton(b);
    btnRestore->SetFallbackCaption(QStringLiteral("❐"));
    btnClose->SetFallbackCaption(QStringLiteral("×"));
    btnMaximize->SetFallbackCaption(QStringLiteral("□"));
    btnMinimize->SetFallbackCaption(QStringLiteral("_"));
    btnRestore->hide();
    connect(btnRestore, &TZRUNButton::clicked, this, &THistorySuspectsForm::btnRestoreClick);
    connect(btnClose, &TZRUNButton::clicked, this, &THistorySuspectsForm::btnCloseClick);
    connect(btnMaximize, &TZRUNButton::clicked, this, &THistorySuspectsForm::btnMaximizeClick);
    connect(btnMinimize, &TZRUNButton::clicked, this, &THistorySuspectsForm::btnMinimizeClick);

    Panel1 = Make<QWidget>(this, "Panel1", {0, kCaptionHeight, kDesignWidth, kDesignHeight - kCaptionHeight});
    Paint(Panel1, kPanelColour);
    pnlControls = Make<QWidget>(Panel1, "pnlControls", {16, 17, 630, 20});
    pnlControls->setMinimumWidth(630);
    Label2 = Make<QLabel>(pnlControls, "Label2", {0, 0, 50, 20});
    Label2->setFont(Verdana(11));
    Label2->setText(QStringLiteral("Buscar:"));
    WhiteText(Label2);
    Label2->adjustSize();
    Label2->setFixedHeight(20);
    // Placed five pixels after the label, whose width follows its translated text.
    EditSearch = Make<QLineEdit>(pnlControls, "EditSearch", {Label2->width() + 5, 0, 223, 20});
    EditSearch->setMinimumWidth(223);
    EditSearch->setFont(Verdana(11, false, true));
    // Lets eventFilter manage the hint text on focus, clicks and keys.
    EditSearch->installEventFilter(this);
    // While entries are still coming: said beside the search, so that a search that finds
    // nothing yet is not taken for one that found nothing.
    lblLoading = Make<QLabel>(pnlControls, "lblLoading", {EditSearch->geometry().right() + 12, 0, 200, 20});
    lblLoading->setFont(Verdana(11, false, true));
    WhiteText(lblLoading);
    lblLoading->hide();
    // A page that no browser opened is no click that did nothing.
    lblLinkFailed =
        Make<QLabel>(pnlControls, "lblLinkFailed", {EditSearch->geometry().right() + 12, 0, 380, 20});
    lblLinkFailed->setFont(Verdana(11));
    WhiteText(lblLinkFailed);
    lblLinkFailed->hide();

    pnlAnchor = Make<QWidget>(Panel1, "pnlAnchor",
                              {0, Panel1->height() - kAnchorHeight, kDesignWidth, kAnchorHeight});
    Paint(pnlAnchor, kAnchorStripColour);
    ImageAnchor = Make<TImage>(pnlAnchor, "ImageAnchor", {kDesignWidth - 18, 0, 18, 19});

    // 347 is the design height 453 minus the grid's top 87 and the strip's 19.
    pnlGrid = Make<QWidget>(this, "pnlGrid", {0, kGridTop, kDesignWidth, 347});
    AdvStringGridSuspects = Make<TAdvStringGrid>(pnlGrid, "AdvStringGridSuspects", pnlGrid->rect());
    AdvStringGridSuspects->setMinimumSize(616, 345);
    TAdvStringGrid* grid = AdvStringGridSuspects;
    grid->SetColCount(4);
    grid->SetRowCount(2);
    // The widths add up to 636, the design width less 18, which is also the width Relayout gives
    // pnlEmptyText.
    const std::array<int, 4> widths{144, 207, 146, 139};
    for (int c = 0; c < 4; ++c)
        grid->SetColWidth(c, widths[static_cast<std::size_t>(c)]);
    grid->setFont(Tahoma(11));
    grid->SetTextColor(kGridTextColour);
    grid->SetHeaderFont(Verdana(11, true));
    grid->SetHeaderTextColor(kPanelColour);
    // The same colours the model returns, so rows and empty grid areas band alike.
    grid->SetBandColors(THistoryModel::kBandEven, THistoryModel::kBandOdd);
    grid->SetSelectionColor(kSelectionColour);
    ImageListProgress = ProgressFrames();
    // ImageIndexRole picks a frame of this list for rows waiting for a name.
    grid->SetImageList(ImageListProgress);
    grid->SetOnDrawCell(
        [this](int c, int r, QPainter&, const QRect&) { AdvStringGridSuspectsDrawCell(c, r); });
    grid->SetOnGridHint([this](int r, int c, QString& h) { AdvStringGridSuspectsGridHint(r, c, h); });
    grid->SetOnAnchorClick(
        [this](int r, int c, const QString& a) { AdvStringGridSuspectsAnchorClick(r, c, a); });
    grid->SetOnAnchorHint([this](int, int, const QString&) { AdvStringGridSuspectsAnchorHint(); });
    // The actions column cannot be sorted; AdvStringGridSuspectsClickSort also ignores it.
    grid->SetOnCanSort([](int c, bool& allow) { allow = c != 3; });
    grid->SetOnClickSort([this](int c) { AdvStringGridSuspectsClickSort(c); });
    // Button positions depend on the actions column's width.
    connect(grid, &TAdvStringGrid::EndColumnSize, this, [this](int) { LayoutRowActions(); });
    grid->SetOnSelectCell([this](int r, bool& allow) { AdvStringGridSuspectsSelectCell(r, allow); });
    // Several selected rows turn the row buttons into bulk actions.
    grid->SetMultiSelect(true);
    // The history taken out of the program: from the grid's menu, or Ctrl+S anywhere in it.
    auto* save = new QShortcut(QKeySequence::Save, this);
    save->setObjectName(QStringLiteral("scExport"));
    connect(save, &QShortcut::activated, this, [this] { ExportClick(true); });
    grid->SetOnSelectionChange([this] { AdvStringGridSuspectsSelectionChange(); });

    // Starts 22 pixels down, below the header row, and covers the grid's body.
    pnlEmptyText = Make<QWidget>(pnlGrid, "pnlEmptyText", {0, 22, 636, 323});
    Paint(pnlEmptyText, Qt::white);
    lblEmptyText = Make<QLabel>(pnlEmptyText, "lblEmptyText", pnlEmptyText->rect());
    lblEmptyText->setAlignment(Qt::AlignCenter);
    lblEmptyText->setText(QStringLiteral("No hay acciones"));
    TextColour(lblEmptyText, kGridTextColour);

    // Covers the whole window with a wait cursor while an action is waiting for its reply.
    pnlWaitingUnblock = Make<QWidget>(this, "pnlWaitingUnblock", rect());
    Paint(pnlWaitingUnblock, Qt::black);
    pnlWaitingUnblock->setCursor(Qt::WaitCursor);
    pnlWaitingUnblock->hide();
    ImageBackgroundUnblock = Make<TImage>(pnlWaitingUnblock, "ImageBackgroundUnblock", rect());
    ImageBackgroundUnblock->SetStretch(true);
    ImageUndo = Make<TImage>(pnlWaitingUnblock, "ImageUndo", {0, 0, 134, 105});
    lblAction = Make<QLabel>(pnlWaitingUnblock, "lblAction", {0, 0, kDesignWidth, 16});
    lblAction->setFont(Verdana(12, true));
    lblAction->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    WhiteText(lblAction);

    m_announcer = new TAnnouncer(this);

    wndBorder = new TZRUNBorder(this);
    wndBorder->setObjectName(QStringLiteral("wndBorder"));
    wndBorder->SetResizable(true);

    // Creates a timer owned by the form, named for lookup, with its interval and handler; none is
    // started here.
    auto timer = [this](const char* name, int interval, void (THistorySuspectsForm::*handler)()) {
        auto* t = new platform::TTimer(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setInterval(interval);
        connect(t, &platform::TTimer::timeout, this, handler);
        return t;
    };
    TimerDetectionID =
        timer("TimerDetectionID", kDetectionIntervalMs, &THistorySuspectsForm::TimerDetectionIDTimer);
    TimerProgress = timer("TimerProgress", kProgressIntervalMs, &THistorySuspectsForm::TimerProgressTimer);
    TimerFillData = timer("TimerFillData", kFillIntervalMs, &THistorySuspectsForm::TimerFillDataTimer);
    TimerUnblock = timer("TimerUnblock", 1000, &THistorySuspectsForm::TimerUnblockTimer);
    // Applies the current size, which may differ from the design size by now.
    Relayout();
}

void THistorySuspectsForm::LoadPictures() {
    void* library = m_resourceLibrary;
    const QIcon icon = LoadIconResource(library, kWindowIcon);
    if (!icon.isNull())
        setWindowIcon(icon);
    LoadFaces(btnMinimize, library, kMinimizeFaces);
    LoadFaces(btnClose, library, kCloseFaces);
    LoadFaces(btnMaximize, library, kMaximizeFaces);
    LoadFaces(btnRestore, library, kRestoreFaces);
    ShowPngResource(ImageAnchor, library, kGripPicture);
    const QImage header = LoadPngResourceForScreen(library, kHeaderBackground);
    // Each picture is applied only when it loaded; otherwise the controls keep their own look.
    if (!header.isNull())
        AdvStringGridSuspects->SetHeaderBackground(QPixmap::fromImage(header));
    const QPixmap ascending = PictureOf(library, kSortAscending);
    const QPixmap descending = PictureOf(library, kSortDescending);
    // Sort glyphs are only replaced as a pair.
    if (!ascending.isNull() && !descending.isNull())
        AdvStringGridSuspects->SetSortGlyphs(ascending, descending);
    // Border pieces need the library itself, not just a picture from it.
    if (library)
        wndBorder->SetResources(library, kBorderPieces, u"PNG");
}

// Five frames of a turning arc, drawn rather than loaded: the resource library has none.
QList<QPixmap> THistorySuspectsForm::ProgressFrames() {
    // Each frame is a grey ring with a 100-degree blue arc. Qt angles are in sixteenths of a
    // degree and negative ones turn clockwise, so frame i starts 72 * i degrees further round and
    // five frames make a full turn.
    QList<QPixmap> frames;
    for (int i = 0; i < kProgressFrames; ++i) {
        QPixmap frame(kProgressSize, kProgressSize);
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0xB4, 0xB4, 0xB4), 2));
        painter.drawEllipse(QRectF(2, 2, 10, 10));
        painter.setPen(QPen(QColor(0x1A, 0x5F, 0xB4), 2));
        painter.drawArc(QRectF(2, 2, 10, 10), -i * 72 * 16, 100 * 16);
        frames.append(frame);
    }
    return frames;
}

void THistorySuspectsForm::Relayout() {
    const int w = width();
    const int h = height();
    // With a width of 800, dx is 146 and the close button moves from 622 to 768, keeping its
    // 32-pixel distance from the right edge.
    const int dx = w - kDesignWidth;
    pnlCaption->setGeometry(0, 0, w, kCaptionHeight);
    LabelCaption->setGeometry(16, 5, std::max(0, 547 + dx), 18);
    btnRestore->move(598 + dx, 0);
    btnClose->move(622 + dx, 0);
    btnMaximize->move(598 + dx, 0);
    btnMinimize->move(574 + dx, 0);
    Panel1->setGeometry(0, kCaptionHeight, w, h - kCaptionHeight);
    // Never narrower than 630, the width the search row's controls need.
    pnlControls->setGeometry(16, 17, std::max(630, w - 24), 20);
    pnlAnchor->setGeometry(0, Panel1->height() - kAnchorHeight, w, kAnchorHeight);
    ImageAnchor->move(w - 18, 0);
    // Clamped at 0 for windows shorter than the grid's top plus the strip.
    pnlGrid->setGeometry(0, kGridTop, w, std::max(0, h - kGridTop - kAnchorHeight));
    // Stacking order: the grid above Panel1, the waiting layer above the grid, the border on top
    // of everything.
    pnlGrid->raise();
    AdvStringGridSuspects->setGeometry(pnlGrid->rect());
    pnlEmptyText->setGeometry(0, 22, std::max(0, pnlGrid->width() - 18), std::max(0, pnlGrid->height() - 24));
    lblEmptyText->setGeometry(pnlEmptyText->rect());
    pnlWaitingUnblock->raise();
    wndBorder->raise();
}

// Messages.

void THistorySuspectsForm::PlaceOver(const QWidget* anchor) {
    // Left to a window manager it may open anywhere, even partly off the screen.
    const QWidget* host = anchor ? anchor->window() : nullptr;
    // Uses the anchor's window's screen, otherwise the primary screen; with neither, the window
    // stays where it is.
    QScreen* screen = host && host->screen() ? host->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect bounds(QPoint(0, 0), size());
    // Centred on the anchor's window if it is visible, otherwise on the work area, then clamped
    // inside the work area. In a 1920-wide area, a 654-wide window centred at x 1800 would start
    // at 1473 and is pulled back to 1266. The std::max pins a window larger than the area to its
    // left or top edge.
    bounds.moveCenter(host && host->isVisible() ? host->frameGeometry().center() : area.center());
    bounds.moveLeft(
        std::clamp(bounds.left(), area.left(), std::max(area.left(), area.right() + 1 - bounds.width())));
    bounds.moveTop(
        std::clamp(bounds.top(), area.top(), std::max(area.top(), area.bottom() + 1 - bounds.height())));
    move(bounds.topLeft());
}

bool THistorySuspectsForm::Showing() const {
    return isVisible();
}

bool THistorySuspectsForm::event(QEvent* event) {
    // The posted batching events for names and removals are handled here before anything else.
    if (event->type() == NamesArrivedEvent()) {
        ApplyArrivedNames();
        return true;
    }
    if (event->type() == RemovalsArrivedEvent()) {
        ApplyRemovals();
        return true;
    }
    // Window messages go to WndProc first; ones it does not take fall through to normal handling.
    if (auto* message = platform::AsWindowMessage(event)) {
        if (WndProc(*message))
            return true;
    }
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        // Handles ShortcutOverride as well as KeyPress; accepting the override keeps an
        // application shortcut from taking the key first.
        if (FormShortCut(static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress && WindowKey(static_cast<QKeyEvent*>(event)))
            return true;
        // Alt+F4 is turned into close() here.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F4 &&
            (static_cast<QKeyEvent*>(event)->modifiers() & Qt::AltModifier)) {
            close();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool THistorySuspectsForm::WndProc(platform::WindowMessage& message) {
    const stMessageNumbers& m = m_controller->Messages();
    const std::uint32_t msg = message.Msg();
    // A zero message number is never one of the controller's messages.
    if (msg == 0)
        return false;
    if (msg == m.WM_RESETVIEWS) {
        ResetViews();
        return true;
    }
    if (msg == m.WM_FILLDATA) {
        FillData();
        return true;
    }
    if (msg == m.WM_ENDFILLDATA) {
        EndFillData();
        return true;
    }
    if (msg == m.WM_REMOVEHISTORYITEM) {
        RemoveHistoryItem(static_cast<std::uint32_t>(message.WParam()));
        return true;
    }
    if (msg == m.WM_UPDATEMALWAREINFO) {
        UpdateMalwareInfo(message.WParam(), message.LParam());
        return true;
    }
    // Anything else is left to the controller.
    return m_controller->RouteMessage(message);
}

bool THistorySuspectsForm::eventFilter(QObject* watched, QEvent* event) {
    // The grid gets this form's own menu instead of any default one.
    if (watched == AdvStringGridSuspects && event->type() == QEvent::ContextMenu) {
        ShowGridMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    if (watched == AdvStringGridSuspects && event->type() == QEvent::KeyPress &&
        GridKey(static_cast<QKeyEvent*>(event)))
        return true;
    // The row's buttons sit beside the grid: the keys that move the row go on to it.
    if (event->type() == QEvent::KeyPress && pnlRowActions && watched->parent() == pnlRowActions &&
        RowButtonKey(static_cast<QKeyEvent*>(event)))
        return true;
    // Focus events, and in an inactive window clicks and keys, keep the hint text out of the
    // query.
    if (watched == EditSearch) {
        const QEvent::Type type = event->type();
        if (type == QEvent::FocusIn)
            EditSearchEnter();
        else if (type == QEvent::FocusOut)
            EditSearchExit();
        // A window that is not active gets no focus event, yet takes clicks and keys: the hint
        // must still go before the first key, or the query would be typed into it.
        else if ((type == QEvent::MouseButtonPress || type == QEvent::KeyPress) &&
                 EditSearch->font().italic() && EditSearch->text() == m_searchHintText)
            EditSearchEnter();
    }
    return QWidget::eventFilter(watched, event);
}

void THistorySuspectsForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // FormResize.
    Relayout();
    // Masks the window to rounded corners for its new size.
    setMask(TZRUNBorder::RoundedWindowRegion(size(), TZRUNBorder::kFrameCornerRadius));
    // The waiting layer is rebuilt for the new size even while hidden, so it fits when it next
    // appears.
    TWaitingLayer(pnlWaitingUnblock, ImageBackgroundUnblock, ImageUndo, lblAction)
        .Rebuild(this, WaitingArea());
    if (pnlWaitingUnblock->isVisibleTo(this))
        wndBorder->raise();
}

void THistorySuspectsForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Losing activation hides any tooltips this window put up.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        FormDeactivate();
    if (event->type() == QEvent::WindowStateChange) {
        const bool minimized = windowState() & Qt::WindowMinimized;
        // Restored from the task bar while maximised: back to the work area.
        if (m_wasMinimized && !minimized && m_maximized)
            QTimer::singleShot(0, this, [this] {
                if (m_maximized)
                    btnMaximizeClick();
            });
        m_wasMinimized = minimized;
        // The system's own maximise does what the caption button does: the work area.
        if (windowState() & Qt::WindowMaximized)
            QTimer::singleShot(0, this, [this] {
                if (!(windowState() & Qt::WindowMaximized))
                    return;
                // Clears the system state first, then applies the work-area geometry through
                // btnMaximizeClick.
                setWindowState(windowState() & ~Qt::WindowMaximized);
                btnMaximizeClick();
            });
    }
}

void THistorySuspectsForm::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A hidden window keeps no layer and no hourglass on screen; the waiting itself goes on
    // until the reply ends it.
    if (event->spontaneous() || !m_waiting)
        return;
    // Closed in the middle of a run on several rows: no more of it goes out.
    m_controller->StopBulk();
    TimerUnblock->stop();
    TWaitingLayer(pnlWaitingUnblock, ImageBackgroundUnblock, ImageUndo, lblAction).Hide();
    platform::SetScreenCursor(platform::kCursorDefault);
}

void THistorySuspectsForm::FormDeactivate() {
    tooltips::HideAllTooltips();
}

bool THistorySuspectsForm::FormShortCut(QKeyEvent* key) {
    return SwallowsAltShortcut(key);
}

// Chrome.

void THistorySuspectsForm::btnMinimizeClick() {
    tooltips::HideAllTooltips();
    // Clears the active flag along with minimising.
    setWindowState((windowState() & ~Qt::WindowActive) | Qt::WindowMinimized);
}

void THistorySuspectsForm::btnMaximizeClick() {
    tooltips::HideAllTooltips();
    if (windowState() & Qt::WindowMinimized) {
        setUpdatesEnabled(false);
        setWindowState(windowState() & ~Qt::WindowMinimized);
        // The recursive call runs once the window is no longer minimized; updates are off so the
        // in-between state is not painted.
        btnMaximizeClick();
        setUpdatesEnabled(true);
        return;
    }
    if (!m_maximized)
        m_normalBounds = geometry();
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, the window keeps its own size at the origin.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, width(), height());
    // The work area, so that the task bar stays visible.
    setGeometry(area);
    m_maximized = true;
    btnMaximize->hide();
    btnRestore->show();
}

void THistorySuspectsForm::btnRestoreClick() {
    tooltips::HideAllTooltips();
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    // Goes back to the stored bounds only when the window had been maximized by the caption
    // button.
    if (m_maximized && m_normalBounds.isValid())
        setGeometry(m_normalBounds);
    m_maximized = false;
    btnMaximize->show();
    btnRestore->hide();
}

void THistorySuspectsForm::btnCloseClick() {
    close();
}

// Reset, fill and end of fill.

void THistorySuspectsForm::ResetViews() {
    tooltips::HideAllTooltips();
    // Whatever an undo or redo waits for is still on its way: the waiting lasts until its reply,
    // and its item stays busy in the refilled store.
    m_fetchEnded = false;
    m_firstVisibleRow = 0x7FFFFFFF;
    m_lastVisibleRow = -1;
    m_namesArrived.clear();
    // The refilled store says what is there now.
    m_removedKeys.clear();
    m_core->Reset();
    // The first row is selected as soon as the refilled view has one.
    m_selectFirstRow = true;
    UpdateStates();
}

void THistorySuspectsForm::FillData() {
    // A page arriving between two batches must not push the next batch back.
    if (!TimerFillData->isActive())
        TimerFillData->start();
    UpdateStates();
}

void THistorySuspectsForm::TimerFillDataTimer() {
    // Stopped first so it only runs again when the end of this tick restarts it.
    TimerFillData->stop();
    tooltips::HideAllTooltips();
    const bool first = m_core->EntryCount() == 0;
    const std::int64_t start = platform::NowMs();
    // Each batch takes at least kFillBatch entries and keeps going while m_fillBudgetMs has not
    // passed since it started.
    const int budget = m_fillBudgetMs;
    const std::size_t taken =
        m_core->Fill(kFillBatch, [start, budget] { return platform::NowMs() - start < budget; });
    if (taken > 0) {
        // The names of the first entries are asked for at once; the polling then runs while any
        // is in flight.
        if (first)
            TimerDetectionIDTimer();
        if (!TimerProgress->isActive())
            TimerProgress->start();
        if (!TimerDetectionID->isActive())
            TimerDetectionID->start();
    }
    if (m_core->FillPending())
        TimerFillData->start();
    UpdateStates();
}

void THistorySuspectsForm::EndFillData() {
    // Marks that the controller sent the end of the list; batches still pending continue after it.
    m_fetchEnded = true;
    // Entries the batches have not taken yet keep the fill going; it ends with the last of them.
    if (m_core->FillPending() && !TimerFillData->isActive())
        TimerFillData->start();
    UpdateStates();
}

bool THistorySuspectsForm::FillInProgress() const {
    // The list is still loading while a batch is due, the core holds entries not yet taken in, or
    // the controller is still fetching.
    return TimerFillData->isActive() || m_core->FillPending() || m_controller->ListFetchRunning();
}

// After every change of the core: the selection, the row's panel and the states follow.
void THistorySuspectsForm::CoreChanged(bool reset) {
    // Several rows the user chose stay with their entries through a search or a sort; one
    // selected row stays on its grid row.
    if (reset && !m_keepKeys.empty()) {
        // Grid rows are model rows plus one: kept keys now at core rows 4 and 7 select grid rows 5
        // and 8, and the current row follows m_keepCurrentKey.
        QList<int> rows;
        int current = -1;
        for (const std::uint32_t key : m_keepKeys) {
            const int row = m_core->RowOfKey(key);
            if (row >= 0)
                rows << row + 1;
            if (key == m_keepCurrentKey && row >= 0)
                current = row + 1;
        }
        // If none of the kept entries is in the new view, the first row is selected instead.
        if (!rows.isEmpty())
            AdvStringGridSuspects->SelectRows(rows, current);
        else
            m_selectFirstRow = true;
    } else if (reset) {
        // A new view (a search, a sort, a reset): the selection stays on the grid row it was on.
        const int rows = m_model->rowCount();
        // Clamped to the new row count: grid row 12 with only 5 rows left selects row 5. Outside a
        // search or sort m_keepRow is -1, so a reset selects the first row.
        if (m_keepRow >= 1 && rows > 0)
            SelectGridRow(std::min(m_keepRow, rows));
        else if (m_keepRow < 1)
            m_selectFirstRow = true;
    }
    // Pending first-row selection waits until the view has a row.
    if (m_selectFirstRow && m_model->rowCount() > 0) {
        m_selectFirstRow = false;
        SelectGridRow(1);
    }
    PlaceRowActions();
    UpdateStates();
}

// The state replaces the list on the screen; the grid says it when the keys reach it, and a
// screen reader is told when it comes or changes.
void THistorySuspectsForm::ShowEmptyState(const QString& text) {
    // Announces only when the panel is newly shown or its text changes, so repeated calls stay
    // quiet.
    const bool changed = pnlEmptyText->isHidden() || lblEmptyText->text() != text;
    lblEmptyText->setText(text);
    pnlEmptyText->setVisible(true);
    // Raised over the grid inside pnlGrid.
    pnlEmptyText->raise();
    AdvStringGridSuspects->setAccessibleDescription(text);
    if (changed && isVisible())
        m_announcer->Announce(text);
}

// What the window says about its list: nothing while it shows rows (but that more are coming),
// that it is loading, that the service would not give it, or that there is nothing.
void THistorySuspectsForm::UpdateStates() {
    const int rows = m_model->rowCount();
    const bool loading = FillInProgress();
    // The loading note only accompanies rows; with no rows the empty panel says it instead.
    lblLoading->setVisible(loading && rows > 0 && lblLinkFailed->isHidden());
    if (rows > 0) {
        if (!pnlEmptyText->isHidden()) {
            pnlEmptyText->hide();
            AdvStringGridSuspects->setAccessibleDescription(QString());
        }
        return;
    }
    // Without rows: loading while entries may still come; the failure only when there is no
    // search, the core has no entries at all and the fetch failed; otherwise nothing to show.
    if (loading)
        ShowEmptyState(m_loadingText);
    else if (!m_core->FilterActive() && m_core->EntryCount() == 0 && m_controller->ListFetchFailed())
        ShowEmptyState(m_failedText);
    else
        ShowEmptyState(m_noActionsText);
}

// Search and sort.

QString THistorySuspectsForm::SearchQuery() const {
    const QString q = EditSearch->text();
    // The hint text counts as an empty query.
    return q == m_searchHintText ? QString() : q;
}

void THistorySuspectsForm::EditSearchEnter() {
    // Blocks textChanged so that clearing the hint does not start a search.
    const QSignalBlocker blocker(EditSearch);
    if (EditSearch->text() == m_searchHintText)
        EditSearch->clear();
    QFont font = EditSearch->font();
    font.setItalic(false);
    EditSearch->setFont(font);
}

void THistorySuspectsForm::EditSearchExit() {
    const QSignalBlocker blocker(EditSearch);
    // Only an empty box gets the hint back; the italic font together with the hint text is how
    // eventFilter recognises it.
    if (EditSearch->text().isEmpty()) {
        EditSearch->setText(m_searchHintText);
        QFont font = EditSearch->font();
        font.setItalic(true);
        EditSearch->setFont(font);
    }
}

void THistorySuspectsForm::EditSearchChange() {
    // The query stays applied whatever the list holds now: entries that come later are searched
    // as they come.
    m_keepRow = SelectedRow() >= 1 ? SelectedRow() : 1;
    KeepSelectedEntries();
    // m_keepRow and m_keepKeys are set only around this call; CoreChanged reads them if the core
    // reports the new view from inside it.
    m_core->SetQuery(SearchQuery());
    m_keepRow = -1;
    m_keepKeys.clear();
}

bool THistorySuspectsForm::FilterActive() const {
    return m_core->FilterActive();
}

QList<int> THistorySuspectsForm::SortColumns() const {
    return m_core->SortColumns();
}

void THistorySuspectsForm::AdvStringGridSuspectsClickSort(int col) {
    // Only columns 0 to 2 sort.
    if (col < 0 || col > 2)
        return;
    // The selection stays on its grid row, which may show another entry now.
    m_keepRow = SelectedRow();
    KeepSelectedEntries();
    m_core->SortBy(col, AdvStringGridSuspects->CurrentSortDirection() ==
                            TAdvStringGrid::SortDirection::Descending);
    m_keepRow = -1;
    m_keepKeys.clear();
}

// Selection and row actions.

std::int32_t THistorySuspectsForm::SelectedRow() const {
    const int row = AdvStringGridSuspects->SelectedRow();
    // Grid row 0 is the header; it and no selection both give -1.
    return row >= 1 ? row : -1;
}

std::int32_t THistorySuspectsForm::SelectedKey() const {
    return KeyOfGridRow(SelectedRow());
}

std::int32_t THistorySuspectsForm::KeyOfGridRow(int row) const {
    // Grid row r shows model row r - 1; a row without a key gives -1.
    const std::uint32_t key = row >= 1 ? m_model->KeyOfRow(row - 1) : 0;
    return key ? static_cast<std::int32_t>(key) : -1;
}

std::int32_t THistorySuspectsForm::ProgressFrame() const {
    return m_progressFrame;
}

void THistorySuspectsForm::SelectGridRow(int row) {
    // Accepts grid rows 1 to the row count only.
    if (row < 1 || row > m_model->rowCount())
        return;
    AdvStringGridSuspects->SelectRow(row);
    PlaceRowActions(row);
}

void THistorySuspectsForm::AdvStringGridSuspectsSelectCell(int row, bool& allow) {
    // The header row cannot be selected.
    if (row < 1) {
        allow = false;
        return;
    }
    // The user moves on: the keys stay where the user put them.
    m_panelFocus = PanelFocus::None;
    PlaceRowActions(row);
}

void THistorySuspectsForm::KeepSelectedEntries() {
    m_keepKeys.clear();
    const QList<int> rows = AdvStringGridSuspects->SelectedRows();
    // A single selected row is kept by its row number instead, through m_keepRow.
    if (rows.size() < 2)
        return;
    m_keepKeys.reserve(static_cast<std::size_t>(rows.size()));
    for (const int row : rows)
        if (const std::uint32_t key = m_model->KeyOfRow(row - 1))
            m_keepKeys.push_back(key);
    // The current row's key, so the same entry gets the cursor back after the view changes.
    m_keepCurrentKey = SelectedRow() >= 1 ? m_model->KeyOfRow(SelectedRow() - 1) : 0;
}

void THistorySuspectsForm::AdvStringGridSuspectsSelectionChange() {
    m_panelFocus = PanelFocus::None;
    PlaceRowActions();
    // A reader says the row the keys reach, not how many rows are chosen now.
    const std::size_t selected = SelectedCount();
    // Counts are announced only for more than one row.
    if (selected > 1)
        m_announcer->Announce(
            FormatText(TranslateText(m_translator, QStringLiteral("%d acciones seleccionadas")),
                       {QString::number(selected)}));
}

std::size_t THistorySuspectsForm::SelectedCount() const {
    return static_cast<std::size_t>(AdvStringGridSuspects->SelectedRows().size());
}

std::vector<stItemRef> THistorySuspectsForm::BulkItems(BulkAction action, std::size_t& leftOut) const {
    std::vector<stItemRef> items;
    leftOut = 0;
    CBlaItemEx* store = m_controller->ItemStore();
    const QList<int> rows = AdvStringGridSuspects->SelectedRows();
    items.reserve(static_cast<std::size_t>(rows.size()));
    for (const int row : rows) {
        const THistoryEntry* shown = m_model->EntryOfRow(row - 1);
        stItemRef item;
        stBlaElements entry;
        bool fit = store && shown;
        if (fit) {
            item.key = shown->key;
            // The item is looked up by the entry's key under the core's generation and its
            // identifier, then must be copied from the store and idle.
            item.generation = m_core->Generation();
            item.identifier = shown->identifier;
            const int index = store->IndexOfRef(item);
            fit = index >= 0 && store->CopyEntry(static_cast<std::size_t>(index), entry) &&
                  entry.busyState == busy::kIdle;
        }
        if (fit) {
            const bool undone = entry.element.flags & blflags::kUndone;
            // Remove takes any idle item; Undo only items not undone, Redo only undone ones.
            // (action == Undo) != undone holds for Undo on an active item and for Redo on an
            // undone one.
            fit = action == BulkAction::Remove || (action == BulkAction::Undo) != undone;
        }
        if (!fit) {
            ++leftOut;
            continue;
        }
        // The reference handed on uses the store's current key and generation.
        item.key = entry.key;
        item.generation = store->Generation();
        items.push_back(item);
    }
    return items;
}

void THistorySuspectsForm::BulkClick(BulkAction action) {
    std::size_t leftOut = 0;
    std::vector<stItemRef> items = BulkItems(action, leftOut);
    const auto* t = m_translator;
    // With nothing that fits, no question is asked.
    if (items.empty()) {
        m_announcer->Announce(TranslateText(
            t, QStringLiteral("Ninguna de las acciones seleccionadas admite esta acción ahora.")));
        return;
    }
    const QString count = QString::number(items.size());
    QString title;
    QString first;
    QString second;
    if (action == BulkAction::Undo) {
        title = TranslateText(t, QStringLiteral("Deshacer acciones"));
        first = FormatText(TranslateText(t, QStringLiteral("Vas a deshacer %d acciones.")), {count});
        second = FormatText(
            TranslateText(
                t, QStringLiteral("<B>%s recomienda no deshacer estas acciones</B> ya que podría resultar "
                                  "muy perjudicial para el funcionamiento de tu PC y la integridad de "
                                  "tus archivos.")),
            {VisibleMarkup(m_controller->LabName())});
    } else if (action == BulkAction::Redo) {
        title = TranslateText(t, QStringLiteral("Rehacer acciones"));
        first = FormatText(TranslateText(t, QStringLiteral("Vas a rehacer %d acciones.")), {count});
        second = TranslateText(
            t, QStringLiteral("Los archivos a los que hacen referencia volverán a quedar neutralizados."));
    } else {
        title = TranslateText(t, QStringLiteral("Eliminar acciones"));
        first = FormatText(TranslateText(t, QStringLiteral("Vas a eliminar definitivamente %d acciones.")),
                           {count});
        second = TranslateText(
            t, QStringLiteral("<B>Estas acciones no se podrán deshacer</B>. Los archivos a los que hacen "
                              "referencia se eliminarán y ya no se podrán recuperar."));
    }
    // The count of rows left out is added under the first line, so the numbers in the question
    // cover all selected rows.
    if (leftOut > 0)
        first += QStringLiteral("<BR>") +
                 FormatText(TranslateText(t, QStringLiteral("Se dejarán como están %d de las acciones "
                                                            "seleccionadas: están en curso o no admiten esta "
                                                            "acción.")),
                            {QString::number(leftOut)});
    QPointer<THistorySuspectsForm> self(this);
    // Undo passes cancelFirst, which puts the confirmation text on the recommendation and calls
    // CancelFirst on the dialog.
    const int result = Confirm(title, first, second, action == BulkAction::Undo);
    // The modal question runs an event loop: the window may be gone, or a bulk run may have
    // started meanwhile.
    if (!self || result != TSuspectsActionForm::kAccepted || m_controller->BulkRunning())
        return;
    // Pages kept arriving while the question was open: each reference finds its own item, and
    // one that got busy meanwhile stays out.
    CBlaItemEx* store = m_controller->ItemStore();
    const std::int32_t state = action == BulkAction::Redo ? busy::kRedoing : busy::kRemovingOrUndoing;
    // StartAction marks each item busy; an item it refuses is dropped from the run.
    std::erase_if(items, [store, state](const stItemRef& item) { return !store->StartAction(item, state); });
    if (items.empty())
        return;
    m_bulkAction = action;
    // Shows 1 of n before anything has come back.
    BulkProgress(0, items.size());
    BeginWaiting();
    m_controller->StartBulk(action, std::move(items));
}

void THistorySuspectsForm::BulkProgress(std::size_t done, std::size_t total) {
    if (total == 0)
        return;
    // done + 1 capped at total: done 0 of 5 shows 1 of 5, done 5 shows 5 of 5.
    const QString n = QString::number(std::min(done + 1, total));
    const QString of = QString::number(total);
    QString text;
    if (m_bulkAction == BulkAction::Undo)
        text = TranslateText(m_translator, QStringLiteral("Deshaciendo %d de %d..."));
    else if (m_bulkAction == BulkAction::Redo)
        text = TranslateText(m_translator, QStringLiteral("Rehaciendo %d de %d..."));
    else
        text = TranslateText(m_translator, QStringLiteral("Eliminando %d de %d..."));
    lblAction->setText(FormatText(text, {n, of}));
}

void THistorySuspectsForm::BulkEnded(std::size_t succeeded, std::size_t total) {
    // Ends the waiting first, so the grid and search are enabled again when the result is
    // announced.
    RemoveWaitingLayer();
    // The rows change away from the focus: a reader is told how the run went.
    QString text;
    if (m_bulkAction == BulkAction::Undo)
        text = TranslateText(m_translator, QStringLiteral("Acciones deshechas: %d de %d."));
    else if (m_bulkAction == BulkAction::Redo)
        text = TranslateText(m_translator, QStringLiteral("Acciones rehechas: %d de %d."));
    else
        text = TranslateText(m_translator, QStringLiteral("Acciones eliminadas: %d de %d."));
    m_announcer->Announce(FormatText(text, {QString::number(succeeded), QString::number(total)}));
}

void THistorySuspectsForm::ShowGridMenu(const QPoint& at) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mnuGrid"));
    // The menu deletes itself once closed, so each call builds a new one.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* shown = menu->addAction(TranslateText(m_translator, QStringLiteral("Exportar...")));
    shown->setObjectName(QStringLiteral("actExport"));
    // Only displays Ctrl+S in the menu; the QShortcut made in BuildLayout is what handles the key.
    shown->setShortcut(QKeySequence::Save);
    connect(shown, &QAction::triggered, this, [this] { ExportClick(true); });
    // Under a search the rows shown are not all there is.
    if (m_core->FilterActive()) {
        QAction* all = menu->addAction(TranslateText(m_translator, QStringLiteral("Exportar todo...")));
        all->setObjectName(QStringLiteral("actExportAll"));
        connect(all, &QAction::triggered, this, [this] { ExportClick(false); });
    }
    // Shown but disabled while waiting, the same time ExportClick refuses to run.
    menu->setEnabled(!m_waiting);
    menu->popup(at);
}

void THistorySuspectsForm::ExportClick(bool shownOnly) {
    // Nothing is exported while an action waits for its reply.
    if (m_waiting)
        return;
    const auto* t = m_translator;
    QFileDialog dialog(this, TranslateText(t, QStringLiteral("Exportar el historial")));
    dialog.setObjectName(QStringLiteral("dlgExport"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QString csv = TranslateText(t, QStringLiteral("Valores separados por comas (*.csv)"));
    const QString json = QStringLiteral("JSON (*.json)");
    dialog.setNameFilters({csv, json});
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    // The default suffix follows the chosen filter, so a name typed without an extension gets
    // .json or .csv.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, json](const QString& filter) {
        dialog.setDefaultSuffix(filter == json ? QStringLiteral("json") : QStringLiteral("csv"));
    });
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when there is no documents folder or it does not exist.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    dialog.setDirectory(folder);
    // The suggested name carries today's date in ISO format.
    dialog.selectFile(QStringLiteral("historial-%1.csv").arg(QDate::currentDate().toString(Qt::ISODate)));
    QPointer<THistorySuspectsForm> self(this);
    const int result = RunModal(&dialog);
    if (!self || result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    // An explicit .json extension wins; otherwise JSON needs the JSON filter and a name not ending
    // in .csv, so "datos.txt" saved under the JSON filter is written as JSON.
    const bool asJson =
        path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive) ||
        (dialog.selectedNameFilter() == json && !path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive));
    // What the store holds but the batches have not taken yet is part of the history too.
    if (m_core->FillPending())
        m_core->Fill(0, {});
    const std::int32_t attempts = m_controller->HostState().maxNameAttempts;
    TMapDetectionID& names = m_controller->DetectionNames();
    const std::vector<THistoryExportRow> rows =
        HistoryExportRows(*m_core, shownOnly, m_wording, [&names, attempts](std::uint32_t id) {
            return QString::fromStdU16String(names.NameOf(id, attempts));
        });
    QString error;
    if (!SaveHistoryExport(
            path, HistoryExportBytes(asJson ? THistoryExportFormat::Json : THistoryExportFormat::Csv, rows),
            &error)) {
        const QString close = TranslateText(t, QStringLiteral("Cerrar"));
        ShowMessageWindow(
            TFormMessage::kSingleButton,
            TranslateText(t, QStringLiteral("No se ha podido exportar el historial")),
            FormatText(TranslateText(t, QStringLiteral("No se ha podido guardar el archivo %s.")),
                       {VisibleMarkup(QDir::toNativeSeparators(path))}),
            VisibleMarkup(error), close, QString(), nullptr, nullptr, 0, t, close);
        return;
    }
    // The announced count is the number of rows exported.
    m_announcer->Announce(FormatText(TranslateText(t, QStringLiteral("Historial exportado: %d acciones.")),
                                     {QString::number(rows.size())}));
}

void THistorySuspectsForm::CreateRowActions() {
    // Beside the grid, over its cell: the table's children are its cells, and a screen reader
    // would never meet buttons inside it.
    pnlRowActions = new QWidget(pnlGrid);
    pnlRowActions->setObjectName(QStringLiteral("pnlRowActions"));
    pnlRowActions->setProperty("tag", 99);
    Paint(pnlRowActions, AdvStringGridSuspects->SelectionColor());
    auto make = [this](const char* name, const QString& hint, const std::array<std::uint32_t, 3>& faces,
                       void (THistorySuspectsForm::*click)()) {
        // Buttons take no focus from clicks or tabbing; focus reaches them only through setFocus
        // calls in this form, which work whatever the policy.
        auto* b = Make<TZRUNButton>(pnlRowActions, name, {0, 0, kActionButtonSize, kActionButtonSize});
        b->setProperty("tag", 99);
        b->SetTransparent(true);
        b->setToolTip(hint);
        b->SetOverSkinImageIndex(1);
        b->SetDownSkinImageIndex(2);
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::NoFocus);
        // The row's light selection colour takes a dark ring.
        b->SetFocusRingColor(focusframe::kOnLight);
        // Lets RowButtonKey pass row-moving keys on to the grid.
        b->installEventFilter(this);
        b->SkinList().SetSize(kActionButtonSize, kActionButtonSize);
        LoadFaces(b, m_resourceLibrary, faces);
        connect(b, &TZRUNButton::clicked, this, click);
        return b;
    };
    btnRemoveAction =
        make("btnRemoveAction", m_removeText, kRemoveFaces, &THistorySuspectsForm::btnRemoveActionClick);
    btnUndoAction = make("btnUndoAction", m_undoText, kUndoFaces, &THistorySuspectsForm::btnUndoActionClick);
    btnRedoAction = make("btnRedoAction", m_redoText, kRedoFaces, &THistorySuspectsForm::btnRedoActionClick);
    btnRemoveAction->SetFallbackCaption(QStringLiteral("×"));
    btnUndoAction->SetFallbackCaption(QStringLiteral("↶"));
    btnRedoAction->SetFallbackCaption(QStringLiteral("↷"));
    SetUpRowActionAccess();
}

// The row's panel sits on the selected row's last cell and follows the row as rows come and go;
// a row without its entry (or no row at all) offers no action.
void THistorySuspectsForm::PlaceRowActions(int row) {
    if (!m_controller->ActionsEnabled())
        return;
    if (row < 1)
        row = SelectedRow();
    // A grid row shows model row - 1; no row or no entry means no panel.
    const THistoryEntry* entry = row >= 1 ? m_model->EntryOfRow(row - 1) : nullptr;
    if (!entry) {
        if (pnlRowActions) {
            const PanelFocus had = PanelFocusNow();
            // Taking the panel out of the grid hides it, and any focus on its buttons goes with
            // it.
            AdvStringGridSuspects->RemoveCellControl(pnlRowActions);
            if (had != PanelFocus::None) {
                // The row went (a refill, a removal): the keys wait on the grid and go back to the
                // same kind of button once a row offers it again.
                m_panelFocus = had;
                AdvStringGridSuspects->setFocus(Qt::OtherFocusReason);
            }
        }
        return;
    }
    // Made on first use, when a row with an entry is first placed.
    if (!pnlRowActions)
        CreateRowActions();
    const bool undone = entry->Undone();
    // The window's own focus: it is there even while a question it asked is the active window.
    QWidget* focused = focusWidget();
    // Only one of undo and redo is shown at a time; the check is made before the swap hides the
    // focused one.
    const bool focusOnSwap = (undone && focused == btnUndoAction) || (!undone && focused == btnRedoAction);
    btnUndoAction->setVisible(!undone);
    btnRedoAction->setVisible(undone);
    // Undone or redone in place: the keys stay on the button that took its place.
    if (focusOnSwap)
        (undone ? btnRedoAction : btnUndoAction)->setFocus(Qt::OtherFocusReason);
    if (m_panelFocus != PanelFocus::None) {
        // Remembered focus returns only if the keys are still on the grid; otherwise the user
        // moved on, and it is dropped either way.
        if (focusWidget() == AdvStringGridSuspects)
            (m_panelFocus == PanelFocus::Remove ? btnRemoveAction : (undone ? btnRedoAction : btnUndoAction))
                ->setFocus(Qt::OtherFocusReason);
        m_panelFocus = PanelFocus::None;
    }
    TAdvStringGrid* grid = AdvStringGridSuspects;
    // The panel is resized and attached only when it is not already on this row's actions cell.
    if (grid->CellControl(3, row) != pnlRowActions) {
        pnlRowActions->resize(grid->ColWidth(3), grid->DefaultRowHeight());
        grid->SetCellOverlay(3, row, pnlRowActions);
    }
    LayoutRowActions();
    pnlRowActions->update();
}

void THistorySuspectsForm::LayoutRowActions() {
    if (!pnlRowActions)
        return;
    const int w = pnlRowActions->width();
    const int wR = btnRemoveAction->width();
    const int wU = btnUndoAction->width();
    if (!btnRemoveAction->isHidden()) {
        // Centres the pair with 10 pixels between them: with a panel width of 139 and two 21-wide
        // buttons, c is 48, undo sits at 43 and remove at 74.
        const int c = w / 2 - (wR + wU) / 2;
        btnUndoAction->move(c - 5, 0);
        btnRemoveAction->move(c + wR + 5, 0);
    } else {
        btnUndoAction->move(w / 2 - wU / 2, 0);
    }
    // Redo takes undo's place, since only one of them is visible.
    btnRedoAction->move(btnUndoAction->x(), 0);
}

bool THistorySuspectsForm::EntryOfSelection(stItemRef& item, stBlaElements& entry) const {
    CBlaItemEx* store = m_controller->ItemStore();
    const THistoryEntry* shown = SelectedRow() >= 1 ? m_model->EntryOfRow(SelectedRow() - 1) : nullptr;
    // Fails without a store, a selected row or its entry.
    if (!store || !shown)
        return false;
    // The item the row shows, under whatever key a refresh gave it since.
    item.key = shown->key;
    item.generation = m_core->Generation();
    item.identifier = shown->identifier;
    // The reference resolves through the generation the core holds, even if the store was refilled
    // since.
    const int index = store->IndexOfRef(item);
    if (index < 0 || !store->CopyEntry(static_cast<std::size_t>(index), entry))
        return false;
    // The caller gets the store's current key and generation for StartAction and the controller.
    item.key = entry.key;
    item.generation = store->Generation();
    return true;
}

QString THistorySuspectsForm::ConfirmationLine(const stBlaElements& entry) const {
    const QString action = m_wording.ActionText(entry.element);
    QString name = QString::fromStdU16String(m_controller->DetectionNames().NameOf(
        entry.element.detectionId, m_controller->HostState().maxNameAttempts));
    // An empty name or the undefined-name marker shows the unknown-name text.
    if (name.isEmpty() || name == QString::fromStdU16String(TMapDetectionID::kUndefined))
        name = m_unknownNameText;
    const QString path =
        ShortenPath(QString::fromStdU16String(ExpandSystemPathString(*entry.element.location)));
    return FormatText(TranslateText(m_translator, QStringLiteral("%s \"%s\" en el archivo %s.")),
                      {action, VisibleMarkup(name), VisibleMarkup(path)});
}

int THistorySuspectsForm::Confirm(const QString& title, const QString& first, const QString& second,
                                  bool cancelFirst) {
    const auto* t = m_translator;
    QWidget* mainWindow = platform::ApplicationMainWindow();
    // The dialog's main window is this form while it is open, and the previous one comes back
    // afterwards.
    platform::SetApplicationMainWindow(this);
    QPointer<TSuspectsActionForm> dialog =
        formfactory::Make<TSuspectsActionForm>(formfactory::Kind::Action, this, m_resourceLibrary);
    dialog->SetTexts(
        title, first, second,
        TranslateText(t, cancelFirst ? QStringLiteral("¿Deseas ignorar la recomendación y continuar?")
                                     : QStringLiteral("¿Deseas continuar?")),
        TranslateText(t, QStringLiteral("Sí, deseo continuar")), TranslateText(t, QStringLiteral("No")));
    dialog->SetCloseName(TranslateText(t, QStringLiteral("Cerrar")));
    if (cancelFirst)
        dialog->CancelFirst();
    const int result = dialog->ShowModal();
    platform::SetApplicationMainWindow(mainWindow);
    // Deleted through the guarded pointer; if the dialog was already destroyed, data() is null and
    // the delete does nothing.
    delete dialog.data();
    return result;
}

void THistorySuspectsForm::btnRemoveActionClick() {
    // Several selected rows run the bulk version instead.
    if (SelectedCount() > 1) {
        BulkClick(BulkAction::Remove);
        return;
    }
    stItemRef item;
    stBlaElements entry;
    // A busy item cannot take another action.
    if (!EntryOfSelection(item, entry) || entry.busyState != busy::kIdle)
        return;
    const auto* t = m_translator;
    const QString first = TranslateText(t, QStringLiteral("Vas a eliminar definitivamente la acción:")) +
                          QStringLiteral("<BR>") + ConfirmationLine(entry);
    const QString second = TranslateText(
        t, QStringLiteral("<B>Está acción no se podrá deshacer</B>. Los archivos a los que hace "
                          "referencia se eliminarán y ya no se podrán recuperar."));
    QPointer<THistorySuspectsForm> self(this);
    const int result = Confirm(TranslateText(t, QStringLiteral("Eliminar acción")), first, second, false);
    if (!self || result != TSuspectsActionForm::kAccepted)
        return;
    // Pages kept arriving while the question was open: the reference finds the same item.
    if (!m_controller->ItemStore()->StartAction(item, busy::kRemovingOrUndoing))
        return;
    // Removal shows no waiting layer; its reply comes back through RemoveHistoryItem.
    m_controller->Remove(item);
}

void THistorySuspectsForm::btnUndoActionClick() {
    if (SelectedCount() > 1) {
        BulkClick(BulkAction::Undo);
        return;
    }
    stItemRef item;
    stBlaElements entry;
    if (!EntryOfSelection(item, entry) || entry.busyState != busy::kIdle)
        return;
    const auto* t = m_translator;
    const QString first = TranslateText(t, QStringLiteral("Vas a deshacer la acción:")) +
                          QStringLiteral("<BR>") + ConfirmationLine(entry);
    const QString second = FormatText(
        TranslateText(
            t, QStringLiteral("<B>%s recomienda no deshacer esta acción</B> ya que podría resultar muy "
                              "perjudicial para el funcionamiento de tu PC y la integridad de tus "
                              "archivos.")),
        {VisibleMarkup(m_controller->LabName())});
    QPointer<THistorySuspectsForm> self(this);
    // cancelFirst is true, as it is for bulk undo.
    const int result = Confirm(TranslateText(t, QStringLiteral("Deshacer acción")), first, second, true);
    if (!self || result != TSuspectsActionForm::kAccepted)
        return;
    if (!m_controller->ItemStore()->StartAction(item, busy::kRemovingOrUndoing))
        return;
    StartWaiting(Wait::Undo, item);
}

void THistorySuspectsForm::btnRedoActionClick() {
    if (SelectedCount() > 1) {
        BulkClick(BulkAction::Redo);
        return;
    }
    stItemRef item;
    stBlaElements entry;
    if (!EntryOfSelection(item, entry) || entry.busyState != busy::kIdle)
        return;
    // Redo asks no question; the item is marked busy at once.
    if (!m_controller->ItemStore()->StartAction(item, busy::kRedoing))
        return;
    StartWaiting(Wait::Redo, item);
}

void THistorySuspectsForm::StartWaiting(Wait wait, const stItemRef& item) {
    lblAction->setText(TranslateText(m_translator, wait == Wait::Undo
                                                       ? QStringLiteral("Deshaciendo acción...")
                                                       : QStringLiteral("Rehaciendo acción...")));
    BeginWaiting();
    if (wait == Wait::Undo)
        m_controller->Unblock(item, 1);
    else
        m_controller->Reblock(item);
}

void THistorySuspectsForm::BeginWaiting() {
    // The grid and the search are disabled below; the keys stay in the window itself instead of
    // leaving it with the disabled control, and go back once the reply came.
    m_focusBeforeWaiting = focusWidget();
    // Focus is moved to the window only if it was inside it; focus in another window is left
    // alone.
    const bool focusInside = m_focusBeforeWaiting && isAncestorOf(m_focusBeforeWaiting);
    AdvStringGridSuspects->setEnabled(false);
    EditSearch->setEnabled(false);
    if (focusInside)
        setFocus(Qt::OtherFocusReason);
    platform::SetScreenCursor(platform::kCursorHourglass);
    m_waiting = true;
    // The layer itself only shows if this timer fires before the reply.
    TimerUnblock->start();
}

QRect THistorySuspectsForm::WaitingArea() const {
    // Panel1's area in window coordinates, below the caption.
    return QRect(0, Panel1->y(), Panel1->width(), Panel1->height());
}

void THistorySuspectsForm::TimerUnblockTimer() {
    // A one-shot: it stops itself, and BeginWaiting starts it again.
    TimerUnblock->stop();
    AdvStringGridSuspects->setEnabled(false);
    EditSearch->setEnabled(false);
    // The host state decides whether a waiting layer appears at all.
    if (m_controller->HostState().showWaitingLayer != 0)
        ShowWaitingLayer();
}

void THistorySuspectsForm::ShowWaitingLayer() {
    TWaitingLayer(pnlWaitingUnblock, ImageBackgroundUnblock, ImageUndo, lblAction).Show(this, WaitingArea());
    wndBorder->raise();
}

THistorySuspectsForm::PanelFocus THistorySuspectsForm::PanelFocusNow() const {
    QWidget* focused = focusWidget();
    if (!pnlRowActions || !focused || !pnlRowActions->isAncestorOf(focused))
        return PanelFocus::None;
    // Any focused panel button other than remove counts as Act, whether it is undo or redo.
    return focused == btnRemoveAction ? PanelFocus::Remove : PanelFocus::Act;
}

void THistorySuspectsForm::KeepFocus() {
    // Only when the keys were in this window: its own focus, whether or not it is active now.
    QWidget* focused = focusWidget();
    // Focus in another window, such as a question this form opened, is left where it is.
    if (focused && focused != this && !isAncestorOf(focused))
        return;
    if (pnlRowActions && pnlRowActions->isVisible()) {
        // Tries undo, redo and remove in that order, then the grid, the search box and the window
        // itself.
        for (TZRUNButton* b : {btnUndoAction, btnRedoAction, btnRemoveAction})
            if (b->isVisible() && b->isEnabled()) {
                b->setFocus(Qt::OtherFocusReason);
                return;
            }
    }
    if (AdvStringGridSuspects->isEnabled() && AdvStringGridSuspects->isVisible())
        AdvStringGridSuspects->setFocus(Qt::OtherFocusReason);
    else if (EditSearch->isEnabled())
        EditSearch->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void THistorySuspectsForm::RemoveWaitingLayer() {
    const bool wasWaiting = m_waiting;
    TimerUnblock->stop();
    AdvStringGridSuspects->setEnabled(true);
    EditSearch->setEnabled(true);
    TWaitingLayer(pnlWaitingUnblock, ImageBackgroundUnblock, ImageUndo, lblAction).Hide();
    platform::SetScreenCursor(platform::kCursorDefault);
    m_waiting = false;
    // A call without a waiting to end restores nothing.
    if (!wasWaiting)
        return;
    // Back where the user was: the control the keys were on, if it is still there to take them.
    QWidget* before = m_focusBeforeWaiting;
    m_focusBeforeWaiting = nullptr;
    // Focus is only restored if it is still on the window itself, where BeginWaiting put it; focus
    // moved elsewhere since stays put.
    if (focusWidget() == this) {
        if (before && before->isVisible() && before->isEnabled() && isAncestorOf(before))
            before->setFocus(Qt::OtherFocusReason);
        else
            KeepFocus();
    }
}

void THistorySuspectsForm::EntryChanged(std::uint32_t key) {
    m_core->Refresh(key);
}

void THistorySuspectsForm::RemoveHistoryItem(std::uint32_t key) {
    // A run of removals answers one item a message: they leave the view together, after the
    // others of the moment, instead of one pass over every row for each.
    // Keys name entries of the store generation the view holds now; a refill gives them anew.
    if (!m_removedKeys.empty() && m_removedGeneration != m_core->Generation())
        ApplyRemovals();
    if (m_removedKeys.empty()) {
        // Only the first key of a batch posts the event; later keys join the batch until it is
        // applied.
        QCoreApplication::postEvent(this, new QEvent(RemovalsArrivedEvent()), Qt::LowEventPriority);
        m_removedGeneration = m_core->Generation();
    }
    m_removedKeys.push_back(key);
}

QEvent::Type THistorySuspectsForm::RemovalsArrivedEvent() {
    // Registered once, on the first call, and the same type is returned from then on.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void THistorySuspectsForm::ApplyRemovals() {
    if (m_removedKeys.empty())
        return;
    const std::vector<std::uint32_t> keys = std::move(m_removedKeys);
    // Cleared after the move because a moved-from vector is valid but need not be empty.
    m_removedKeys.clear();
    // The view took a refilled store meanwhile: what it shows now is the service's word.
    if (m_removedGeneration != m_core->Generation())
        return;
    // Focus on the panel is remembered before removal, since the panel may lose its row.
    const bool focusOnPanel = pnlRowActions && pnlRowActions->isAncestorOf(focusWidget());
    if (keys.size() == 1)
        m_core->Remove(keys.front());
    else
        m_core->Remove(keys);
    // Found or not, the first row is selected, unless the user had chosen several rows: the
    // others stay chosen.
    if (AdvStringGridSuspects->SelectedRows().size() <= 1)
        SelectGridRow(1);
    PlaceRowActions();
    UpdateStates();
    // If focus left the panel because of the removal, it goes to the nearest control still there.
    if (focusOnPanel && !(pnlRowActions && pnlRowActions->isAncestorOf(focusWidget())))
        KeepFocus();
}

// Detection names.

void THistorySuspectsForm::TimerDetectionIDTimer() {
    // Restores the 5-second interval, since this also runs directly from the first fill batch.
    TimerDetectionID->setInterval(kDetectionIntervalMs);
    // Keeps polling while the controller still has names to ask for; start() on a running timer
    // starts its interval again.
    if (m_controller->RequestDetectionNames())
        TimerDetectionID->start();
    else
        TimerDetectionID->stop();
    if (!TimerDetectionID->isActive()) {
        // Once polling stops, a zero-argument update is posted, which takes in late names and
        // refreshes every name; the progress animation stops too.
        platform::PostMessage(platform::HandleOf(this), m_controller->Messages().WM_UPDATEMALWAREINFO, 0, 0);
        TimerProgress->stop();
    }
}

void THistorySuspectsForm::UpdateMalwareInfo(std::uintptr_t key, std::intptr_t one) {
    if (one != 0) {
        // A zero key in a per-row message is ignored.
        if (key == 0)
            return;
        // Shown or hidden by a search, the entry takes its name. A reply posts one message per
        // waiting row: they are taken in together, after the others of the same reply.
        if (m_namesArrived.empty())
            QCoreApplication::postEvent(this, new QEvent(NamesArrivedEvent()), Qt::LowEventPriority);
        m_namesArrived.insert(static_cast<std::uint32_t>(key));
        return;
    }
    // The final update applies any batch still waiting before refreshing all names.
    ApplyArrivedNames();
    m_core->UpdateAllNames();
}

QEvent::Type THistorySuspectsForm::NamesArrivedEvent() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void THistorySuspectsForm::ApplyArrivedNames() {
    if (m_namesArrived.empty())
        return;
    // m_namesArrived is a set, so several messages for one key become a single update.
    const std::vector<std::uint32_t> keys(m_namesArrived.begin(), m_namesArrived.end());
    m_namesArrived.clear();
    m_core->UpdateNames(keys);
}

void THistorySuspectsForm::TimerProgressTimer() {
    // Only the rows on the screen repaint the picture; the others show the frame when drawn.
    TAdvStringGrid* grid = AdvStringGridSuspects;
    const int rows = m_model->rowCount();
    if (rows > 0) {
        // rowAt gives -1 when no row is at that height: the range then starts at 0 or runs to the
        // last row.
        int first = grid->rowAt(0);
        int last = grid->rowAt(grid->viewport()->height() - 1);
        if (first < 0)
            first = 0;
        if (last < 0)
            last = rows - 1;
        m_model->SetProgressFrame(m_progressFrame, first, last);
    } else {
        // No rows: the range is empty, and only the frame number is stored.
        m_model->SetProgressFrame(m_progressFrame, 0, -1);
    }
    // Cycles through 0, 1, 2, 3, 4 and back to 0, one per tick, matching the five frames; any
    // out-of-range value restarts at 0.
    m_progressFrame = (m_progressFrame < 0 || m_progressFrame > 3) ? 0 : m_progressFrame + 1;
}

// Grid.

void THistorySuspectsForm::AdvStringGridSuspectsDrawCell(int col, int row) {
    TAdvStringGrid* grid = AdvStringGridSuspects;
    // Wider than its columns: the last one takes the rest.
    if (col == 3 && row == 0 && grid->ClientWidth() > grid->GridWidth() + 1)
        grid->SetColWidth(3, grid->ColWidth(3) + grid->ClientWidth() - grid->GridWidth());
    // Keeps the buttons centred when the panel's cell is repainted, for example after the column
    // widened.
    if (col == 3 && pnlRowActions && grid->CellControl(3, row) == pnlRowActions)
        LayoutRowActions();
}

void THistorySuspectsForm::AdvStringGridSuspectsGridHint(int row, int col, QString& hint) {
    TAdvStringGrid* grid = AdvStringGridSuspects;
    const THistoryEntry* entry = row >= 1 ? m_model->EntryOfRow(row - 1) : nullptr;
    if (!entry) {
        hint.clear();
        return;
    }
    if (col == 0 && entry->namePending) {
        // Cursor x relative to column 0: the hint shows only over its last kProgressSize pixels,
        // so a 144-wide column gives x from 131 to 143.
        const int x = grid->viewport()->mapFromGlobal(QCursor::pos()).x() - grid->columnViewportPosition(0);
        const int width = grid->ColWidth(0);
        hint = (x > width - kProgressSize && x < width) ? m_retrievingText : QString();
        return;
    }
    // The whole text when the cell cuts it; the location as stored, not as shown.
    QString full;
    QString measured;
    if (col == 0) {
        full = measured = entry->actionText;
    } else if (col == 1) {
        // The location is measured after shortening to kLongestHintText, and the hint shows it
        // escaped.
        measured = ShortenMiddle(VisibleText(entry->location), kLongestHintText);
        full = EscapeHtml(measured);
    } else if (col == 2) {
        full = measured = entry->timeText;
    }
    // Text wider than its column gets the full text as a hint.
    if (!measured.isEmpty() && grid->TextExtent(col, row, measured).width() > grid->ColWidth(col)) {
        hint = tooltips::TextOnlyHint(full);
    } else if (col == 0 && m_anchorHintPending) {
        hint = m_showDetailsText;
        // The anchor's hint is used once per notice from the grid, then needs a new one.
        m_anchorHintPending = false;
    } else {
        hint.clear();
    }
}

void THistorySuspectsForm::AdvStringGridSuspectsAnchorHint() {
    // Read and cleared by the next hint request for column 0.
    m_anchorHintPending = true;
}

void THistorySuspectsForm::AdvStringGridSuspectsAnchorClick(int row, int col, const QString& anchor) {
    // Only anchors in the action column of a data row open anything.
    if (col != 0 || row < 1)
        return;
    tooltips::HideAllTooltips();
    // The anchor's leading digits are the number passed to the launch; a failure shows in the
    // search row.
    ShowLaunchResult(LaunchDetectionInfo(m_controller->LaunchContext(), LeadingNumber(anchor)));
}

void THistorySuspectsForm::ShowLaunchResult(bool opened) {
    if (opened) {
        // A successful launch removes any earlier failure message.
        lblLinkFailed->hide();
        return;
    }
    lblLinkFailed->setText(
        TranslateText(m_translator, QStringLiteral("No se ha podido abrir la página en el navegador.")));
    // The loading note shares this spot and gives way to the failure.
    lblLoading->hide();
    lblLinkFailed->show();
    m_announcer->Announce(lblLinkFailed->text());
}

// Tooltip client.

void THistorySuspectsForm::Destroy() {
    // Deferred, so the caller's code still finishes with the form alive.
    deleteLater();
}

void THistorySuspectsForm::ToolTipShow(QString& hintText, stHintRequest& request, bool& mayShow) {
    // An empty hint is never shown; the position is the cursor's either way.
    if (hintText.isEmpty())
        mayShow = false;
    request.hintPosition = QCursor::pos();
}

void THistorySuspectsForm::AnchorClick(const QString& anchor) {
    ShowLaunchResult(LaunchDetectionInfo(m_controller->LaunchContext(), LeadingNumber(anchor)));
}
