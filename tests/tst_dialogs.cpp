// The message window and the action confirmation window, driven through their real modal loops
// and through the modal script: texts, results of every way out, button layout, keys, the link,
// dragging and the window without its resource library.
//
// With ZRUN_SCREENSHOT_DIR set (under a real X server) the screenshots test writes both windows
// as PNG files into that folder.

#include "controls/htmlabel.h"
#include "controls/timage.h"
#include "controls/zrunborder.h"
#include "controls/zrunbutton.h"
#include "forms/formfactory.h"
#include "forms/modalscript.h"
#include "forms/suspectsactionform/suspectsactionform.h"
#include "forms/uformmessage/uformmessage.h"
#include "module/formvars.h"
#include "support/htmltext.h"
#include "support/recordingtranslator.h"
#include "support/resourcelibrary.h"
#include "support/utilsresource.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>

namespace {

// Drives the message window and the unblock confirmation in two ways. The first is real modal
// loops, where a ModalDriver acts once the loop is running. The second is the modal script
// installed with SetModalScript, whose return value becomes the result of ShowModal or
// ShowCatalogMessage. The helpers Act, Click and FindLink turn named ways out, clicks and link
// hunting into synthetic events sent to the dialog's QWindow, so they take the same route as real
// input. initTestCase loads the resource library once, and expected pictures come from
// LoadPngResource on that same handle. cleanup clears the script after every test. MakeWindow
// builds filled but unshown windows for the layout, drag and frame tests.
const QString kUnblockTitle = QStringLiteral("No bloquear elemento");
// The explicit break here is removed before comparing in confirmationShowsItsTexts, because
// fitting the label may add further breaks of the same form.
const QString kUnblockFirst =
    QStringLiteral("Vas a desbloquear el elemento:<BR />arc.zip\\inner\\file.exe, bloqueado "
                   "por ser <b>una aplicación publicitaria</b>.");
// Long enough that the second label must wrap over more than two text lines, which
// confirmationShowsItsTexts checks.
const QString kUnblockSecond = QStringLiteral(
    "<B>Norvik Software recomienda no desbloquear éste elemento</B> ya que podría resultar muy "
    "perjudicial para el funcionamiento de tu PC y la integridad de tus archivos.");
const QString kUnblockThird = QStringLiteral("¿Deseas ignorar la recomendación y continuar?");
const QString kUnblockAccept = QStringLiteral("Sí, deseo continuar");

// findChild searches all descendants by object name. Callers dereference the result directly, so
// every name passed must be one the form creates.
template <class T> T* Child(QWidget* window, const char* name) {
    return window->findChild<T*>(QLatin1String(name));
}

// Gives the widget's centre in its top-level window's coordinates, because QTest mouse events are
// aimed at the window handle rather than at the widget.
QPoint CentreInWindow(QWidget* widget) {
    return widget->mapTo(widget->window(), widget->rect().center());
}

void Click(QWidget* widget) {
    // Press and release go through the window, so Qt's own hit-testing decides which widget at
    // that point receives the click.
    QTest::mouseClick(widget->window()->windowHandle(), Qt::LeftButton, {}, CentreInWindow(widget));
}

// The ways out of a dialog that the tests take, by name.
void Act(QDialog* dialog, const QString& action) {
    // Any name other than the three key names is taken as a child's object name and clicked, for
    // example "btnClose" or "BAceptar".
    QWindow* handle = dialog->windowHandle();
    if (action == QLatin1String("escape"))
        QTest::keyClick(handle, Qt::Key_Escape);
    else if (action == QLatin1String("enter"))
        QTest::keyClick(handle, Qt::Key_Return);
    else if (action == QLatin1String("alt+f4"))
        QTest::keyClick(handle, Qt::Key_F4, Qt::AltModifier);
    else
        Click(Child<QWidget>(dialog, action.toLatin1().constData()));
}

// Runs action on the modal window once its loop is up; a window still open five seconds later
// is ended with -99, so that a failing test fails instead of hanging.
class ModalDriver final {
public:
    // The zero-delay timer fires on the first pass of the event loop, which is the dialog's modal
    // loop, so the driver must be built before ShowModal is called. The action is captured by
    // value so it outlives the constructor.
    explicit ModalDriver(std::function<void(QDialog*)> action) {
        QTimer::singleShot(0, &m_context, [action] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                action(dialog);
        });
        // If the action already ended the dialog, no modal QDialog is active when this fires and
        // nothing happens.
        QTimer::singleShot(5000, &m_context, [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->done(-99);
        });
    }

private:
    // Both timers use m_context as their context, so destroying the driver at the end of a test
    // drops any pending timer and the five-second fallback cannot reach a later test's dialog.
    QObject m_context;
};

// Hovers over a label until it reports a link under the pointer; the point, or (-1, -1).
QPoint FindLink(THTMLabel* label) {
    // The spy collects every linkHovered emission. Only a non-empty anchor in the last one counts
    // as being over a link.
    QSignalSpy hovered(label, &QLabel::linkHovered);
    QWindow* handle = label->window()->windowHandle();
    // Probes a grid starting 3 pixels in, 5 apart across and 4 apart down. For example, a 300 by
    // 30 label is probed at x 3 to 298 (60 columns) and y 3 to 27 (7 rows), which is up to 420
    // moves.
    for (int y = 3; y < label->height(); y += 4) {
        for (int x = 3; x < label->width(); x += 5) {
            // The label's point is mapped into window coordinates because the move is sent to the
            // window handle.
            QTest::mouseMove(handle, label->mapTo(label->window(), QPoint(x, y)));
            if (!hovered.isEmpty() && !hovered.last().at(0).toString().isEmpty())
                return {x, y};
        }
    }
    // Returned when no probe reported a link; callers test x >= 0.
    return {-1, -1};
}

// Filled in by RecordLink. The starting values (null context, extra 99) differ from the expected
// ones, so the test can tell the callback really wrote them.
struct LinkRecord {
    int calls = 0;
    void* context = nullptr;
    std::uint32_t extra = 99;
    QString anchor;
};

// Has the callback signature ShowMessageWindow takes; the context pointer passed next to it is
// cast back to the record it belongs to.
void RecordLink(void* context, std::uint32_t extra, const QString& anchor) {
    auto* record = static_cast<LinkRecord*>(context);
    ++record->calls;
    record->context = context;
    record->extra = extra;
    record->anchor = anchor;
}

QString MessageFirstLine(std::uint32_t code) {
    // Matches the catalogue's first line with the code filled in, so windows filled by hand show
    // the same kind of text as catalogue windows.
    return QStringLiteral("Ha ocurrido un error inesperado con el Código %1").arg(code);
}

// A desktop behind the screenshots, in the blues of the art sheet.
class Backdrop final : public QWidget {
public:
    // Frameless so it covers the whole screen behind the grabbed areas with no decorations.
    Backdrop() { setWindowFlags(Qt::FramelessWindowHint); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Diagonal gradient from the top-left to the bottom-right corner of the widget.
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, QColor(0x3E, 0x58, 0x80));
        gradient.setColorAt(1, QColor(0x9A, 0xAE, 0xC6));
        painter.fillRect(rect(), gradient);
    }
};

// Records the key presses that reach the widgets it watches.
class KeyRecorder final : public QObject {
public:
    // Keys in order of arrival. Each watched object that receives a press adds an entry, so one
    // press seen by a child and by its parent appears twice.
    QList<int> pressed;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            pressed.append(static_cast<QKeyEvent*>(event)->key());
        // Returning false lets the event go on to its target; the recorder only watches.
        return false;
    }
};

} // namespace

// Each slot with a _data partner runs once per row the partner adds, and QFETCH reads that row's
// columns.
class TestDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void messageWindowShowsTheCatalogueEntry();
    void messageWindowTranslatesEveryText();
    void messageWindowUnknownKindShowsNothing();
    void messageWindowLinkRunsTheAction_data();
    void messageWindowLinkRunsTheAction();
    void messageWindowWithoutResourceLibrary();
    void messageWindowResults_data();
    void messageWindowResults();
    void messageWindowSwallowsAltAndF10_data();
    void messageWindowSwallowsAltAndF10();

    void confirmationShowsItsTexts();
    void confirmationCancelFirst_data();
    void confirmationCancelFirst();
    void confirmationResults_data();
    void confirmationResults();
    void confirmationAnswersThroughTheModalScript_data();
    void confirmationAnswersThroughTheModalScript();
    void confirmationWithoutResourceLibrary();
    void confirmationIsTheExportedVariableWhileItExists();

    void buttonsAtTheirDesignPlaces_data();
    void buttonsAtTheirDesignPlaces();
    void buttonsWidenToTheirCaption_data();
    void buttonsWidenToTheirCaption();
    void captionBarDragsTheWindow_data();
    void captionBarDragsTheWindow();
    void windowsAreRoundedAndFramed_data();
    void windowsAreRoundedAndFramed();
    void dialogsOpenOverTheWindowThatAsked_data();
    void dialogsOpenOverTheWindowThatAsked();

    void screenshots();

private:
    std::unique_ptr<QDialog> MakeWindow(const QString& kind) const;
    // Loaded once for the whole run. Its handle goes to the forms and to LoadPngResource, so
    // expected and shown pictures come from the same library.
    std::unique_ptr<ResourceLibrary> m_library;
};

void TestDialogs::initTestCase() {
    m_library = std::make_unique<ResourceLibrary>();
    // Fails the whole run if the library did not load, printing the path it was looked for at.
    QVERIFY2(m_library->Handle(), qPrintable(ResourceLibrary::DefaultPath()));
}

void TestDialogs::cleanup() {
    // Runs after each test function and each data row, so a script installed by one test never
    // answers a dialog of the next.
    SetModalScript(nullptr);
}

// A filled window of either kind, not shown.
std::unique_ptr<QDialog> TestDialogs::MakeWindow(const QString& kind) const {
    // Any kind other than "message" yields a confirmation window.
    if (kind == QLatin1String("message")) {
        auto window = std::make_unique<TFormMessage>();
        window->Fill(TFormMessage::kSingleButton, QStringLiteral("Título"), MessageFirstLine(7),
                     QStringLiteral("Segunda línea"), QStringLiteral("Cerrar"), QString());
        return window;
    }
    // No parent, pictures from the shared library.
    auto window = std::make_unique<TSuspectsActionForm>(nullptr, m_library->Handle());
    window->SetTexts(kUnblockTitle, kUnblockFirst, kUnblockSecond, kUnblockThird, QStringLiteral("Sí"),
                     QStringLiteral("No"));
    return window;
}

void TestDialogs::messageWindowShowsTheCatalogueEntry() {
    // Shows that the script ran at all, since the checks inside it only return from the inner
    // lambda.
    bool looked = false;
    SetModalScript([&](QDialog* window) {
        looked = true;
        // QVERIFY and QCOMPARE return void on failure, but the script must return an int. The
        // checks therefore sit in an inner lambda, and a failure stops them while the script still
        // returns.
        [&] {
            QVERIFY(window->isVisible());
            QCOMPARE(window->windowTitle(), QStringLiteral("Ha ocurrido un error inesperado"));
            QCOMPARE(Child<QLabel>(window, "lblCaption")->text(),
                     QStringLiteral("Ha ocurrido un error inesperado"));
            QCOMPARE(Child<THTMLabel>(window, "LMessage1")->property("HTMLText").toString(),
                     QStringLiteral("Ha ocurrido un error inesperado con el Código 7"));
            const QString second = Child<THTMLabel>(window, "LMessage2")->HTMLText();
            QVERIFY(
                second.startsWith(QStringLiteral("Si quieres ayudarnos a mejorar <A HREF=\"sendSugest\">")));
            QCOMPARE(HtmlToPlainText(second).remove(QLatin1Char('\n')).simplified(),
                     QStringLiteral(
                         "Si quieres ayudarnos a mejorar envíanos una sugerencia con información acerca "
                         "de este error y cómo se ha producido."));
            auto* single = Child<TZRUNButton>(window, "BSoloAceptar");
            QVERIFY(single->isVisible());
            QCOMPARE(single->text(), QStringLiteral("Cerrar"));
            QVERIFY(!Child<TZRUNButton>(window, "BAceptar")->isVisible());
            QVERIFY(!Child<TZRUNButton>(window, "BCancelar")->isVisible());
            auto* image = Child<TImage>(window, "ImageAlert");
            // The alert picture must be exactly the one loaded by that id from the shared library.
            QCOMPARE(image->CurrentPicture(), LoadPngResource(m_library->Handle(), 20015));
            QCOMPARE(image->geometry(), QRect(21, 22, 45, 45));
            QVERIFY(!window->windowIcon().isNull());
            // Centred on the desktop.
            const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
            // One pixel of tolerance in each axis covers integer halving of odd sizes.
            QVERIFY(qAbs(window->geometry().center().x() - desktop.center().x()) <= 1);
            QVERIFY(qAbs(window->geometry().center().y() - desktop.center().y()) <= 1);
        }();
        // The script's return value becomes ShowCatalogMessage's result, which is checked just
        // below.
        return 1;
    });
    stMessageRequest request;
    request.code = 7;
    // Kind 0 with no translation source; the request carries only the code.
    QCOMPARE(ShowCatalogMessage(0, nullptr, request), 1);
    QVERIFY(looked);
}

void TestDialogs::messageWindowTranslatesEveryText() {
    // The recording translator keeps every key it is asked for, in order. Its table supplies
    // translations for just two of them.
    RecordingSource translation;
    // The key keeps the %d placeholder, so the code is filled in after translation: code 12 gives
    // "Unexpected error, code 12".
    translation.translator.table.insert(QStringLiteral("Ha ocurrido un error inesperado con el Código %d"),
                                        QStringLiteral("Unexpected error, code %d"));
    translation.translator.table.insert(QStringLiteral("Cerrar"),
                                        QStringLiteral("Close and go back to work"));
    QString first;
    QString button;
    SetModalScript([&](QDialog* window) {
        first = Child<THTMLabel>(window, "LMessage1")->HTMLText();
        button = Child<TZRUNButton>(window, "BSoloAceptar")->text();
        return 2;
    });
    stMessageRequest request;
    request.code = 12;
    QCOMPARE(ShowCatalogMessage(0, &translation.source, request), 2);
    QCOMPARE(first, QStringLiteral("Unexpected error, code 12"));
    QCOMPARE(button, QStringLiteral("Close and go back to work"));
    // Every text the window asks to have translated, in order: title, first line, the second line
    // with its link markup, and the button caption. A text skipped or asked for twice changes this
    // list.
    QCOMPARE(translation.translator.Keys(),
             (QStringList{QStringLiteral("Ha ocurrido un error inesperado"),
                          QStringLiteral("Ha ocurrido un error inesperado con el Código %d"),
                          QStringLiteral("Si quieres ayudarnos a mejorar <A HREF=\"sendSugest\">envíanos una "
                                         "sugerencia</A> con información acerca de este error y cómo se ha "
                                         "producido."),
                          QStringLiteral("Cerrar")}));
}

void TestDialogs::messageWindowUnknownKindShowsNothing() {
    bool shown = false;
    // The unknown kind must never reach the script.
    SetModalScript([&](QDialog*) {
        shown = true;
        return 2;
    });
    // Kind 5 shows nothing and still returns 1.
    QCOMPARE(ShowCatalogMessage(5, nullptr, stMessageRequest{}), 1);
    QVERIFY(!shown);
}

void TestDialogs::messageWindowLinkRunsTheAction_data() {
    QTest::addColumn<bool>("withAction");
    QTest::newRow("with a link action") << true;
    QTest::newRow("without a link action") << false;
}

void TestDialogs::messageWindowLinkRunsTheAction() {
    QFETCH(bool, withAction);
    LinkRecord record;
    QPoint link(-1, -1);
    bool stillOpen = false;
    // Inside the real loop: find the link, click it, note whether the window is still open, then
    // end it with 3. The result then proves the link did not close the window.
    ModalDriver driver([&](QDialog* window) {
        auto* label = Child<THTMLabel>(window, "LMessage2");
        link = FindLink(label);
        if (link.x() >= 0)
            QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, label->mapTo(window, link));
        stillOpen = window->isVisible();
        window->done(3);
    });
    // With a null callback the link click must do nothing. The context is the record's address and
    // the extra value is 0.
    const int result = ShowMessageWindow(
        TFormMessage::kSingleButton, QStringLiteral("Título"), MessageFirstLine(8),
        QStringLiteral("Pulsa <A HREF=\"sendSugest\">aquí mismo</A> para escribirnos."),
        QStringLiteral("Cerrar"), QString(), withAction ? &RecordLink : nullptr, &record, 0);
    QCOMPARE(result, 3);
    QVERIFY2(link.x() >= 0, "no link found on the second line");
    QVERIFY(stillOpen);
    // Exactly one call per click when an action is given.
    QCOMPARE(record.calls, withAction ? 1 : 0);
    if (withAction) {
        QCOMPARE(record.context, static_cast<void*>(&record));
        QCOMPARE(record.extra, 0u);
        QCOMPARE(record.anchor, QStringLiteral("sendSugest"));
    }
}

void TestDialogs::messageWindowWithoutResourceLibrary() {
    // A path that cannot exist, so the window starts with no library and must still show and
    // answer.
    TFormMessage window(QStringLiteral("/nonexistent/ZRUNResources.so"));
    QVERIFY(!window.ResourceLibrary());
    window.Fill(TFormMessage::kSingleButton, QStringLiteral("Título"), MessageFirstLine(9),
                QStringLiteral("Segunda línea"), QStringLiteral("Cerrar"), QString());
    SetModalScript([](QDialog* shown) {
        [&] {
            QVERIFY(shown->isVisible());
            QVERIFY(shown->windowIcon().isNull());
            QVERIFY(!Child<TImage>(shown, "ImageAlert")->HasPicture());
            QVERIFY(!Child<TZRUNBorder>(shown, "wndBorder")->HasPictures());
            auto* button = Child<TZRUNButton>(shown, "BSoloAceptar");
            QVERIFY(button->isVisible());
            // With no library the button must report face index -1.
            QCOMPARE(button->CurrentFaceIndex(), -1);
            Click(button);
        }();
        // The click has ended the dialog, so result() holds the button's value and the script
        // passes it on; 1 is expected.
        return shown->result();
    });
    QCOMPARE(window.ShowModal(), 1);
}

void TestDialogs::messageWindowResults_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("result");
    // Escape, the close button and Alt+F4 all give 2; the single button and Enter give 1.
    QTest::newRow("escape") << QStringLiteral("escape") << 2;
    QTest::newRow("close button") << QStringLiteral("btnClose") << 2;
    QTest::newRow("single button") << QStringLiteral("BSoloAceptar") << 1;
    QTest::newRow("enter answers the single button") << QStringLiteral("enter") << 1;
    QTest::newRow("alt+f4 closes") << QStringLiteral("alt+f4") << 2;
}

void TestDialogs::messageWindowResults() {
    QFETCH(QString, action);
    QFETCH(int, result);
    // The action is captured by value, and the driver lives until the test ends, after
    // ShowMessageWindow returns.
    ModalDriver driver([action](QDialog* window) { Act(window, action); });
    QCOMPARE(ShowMessageWindow(TFormMessage::kSingleButton, QStringLiteral("Título"), MessageFirstLine(5),
                               QStringLiteral("Segunda"), QStringLiteral("Cerrar"), QString(), nullptr,
                               nullptr, 0),
             result);
}

void TestDialogs::messageWindowSwallowsAltAndF10_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // F10 alone, Alt pressed alone, and Alt combined with Enter and with a letter.
    QTest::newRow("F10") << int(Qt::Key_F10) << int(Qt::NoModifier);
    QTest::newRow("Alt alone") << int(Qt::Key_Alt) << int(Qt::AltModifier);
    QTest::newRow("Alt+Enter") << int(Qt::Key_Return) << int(Qt::AltModifier);
    QTest::newRow("Alt+C") << int(Qt::Key_C) << int(Qt::AltModifier);
}

void TestDialogs::messageWindowSwallowsAltAndF10() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    bool stillOpen = false;
    // Swallowed: no control of the window, nor the window itself, sees the key.
    KeyRecorder recorder;
    ModalDriver driver([&](QDialog* window) {
        // Filters are installed inside the modal loop, once the window and all its descendants
        // exist.
        window->installEventFilter(&recorder);
        const auto controls = window->findChildren<QWidget*>();
        for (QWidget* control : controls)
            control->installEventFilter(&recorder);
        // keyClick sends a press and a release; only presses are recorded.
        QTest::keyClick(window->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Still open shows that Alt+Enter and Alt+C did not trigger a button; 4 then ends the
        // window.
        stillOpen = window->isVisible();
        window->done(4);
    });
    QCOMPARE(ShowMessageWindow(TFormMessage::kSingleButton, QStringLiteral("Título"), MessageFirstLine(5),
                               QStringLiteral("Segunda"), QStringLiteral("Cerrar"), QString(), nullptr,
                               nullptr, 0),
             4);
    QVERIFY(stillOpen);
    // An empty list means no watched object received the press.
    QCOMPARE(recorder.pressed, QList<int>());
}

void TestDialogs::confirmationShowsItsTexts() {
    // Built and checked without showing; SetTexts alone lays the window out.
    TSuspectsActionForm form(nullptr, m_library->Handle());
    form.SetTexts(kUnblockTitle, kUnblockFirst, kUnblockSecond, kUnblockThird, kUnblockAccept,
                  QStringLiteral("No"));
    QCOMPARE(form.windowTitle(), kUnblockTitle);
    QCOMPARE(Child<QLabel>(&form, "lblCaption")->text(), kUnblockTitle);
    QCOMPARE(Child<TZRUNButton>(&form, "BAceptar")->text(), kUnblockAccept);
    QCOMPARE(Child<TZRUNButton>(&form, "BCancelar")->text(), QStringLiteral("No"));
    QCOMPARE(Child<TImage>(&form, "ImageAlert")->CurrentPicture(),
             LoadPngResource(m_library->Handle(), 20154));
    // The labels and their expected texts are paired by index.
    const char* names[] = {"LMessage1", "LMessage2", "LMessage3"};
    const QString texts[] = {kUnblockFirst, kUnblockSecond, kUnblockThird};
    int previousBottom = 0;
    for (int i = 0; i < 3; ++i) {
        auto* label = Child<THTMLabel>(&form, names[i]);
        const QString shown = label->property("HTMLText").toString();
        // Fitting only adds breaks.
        QCOMPARE(QString(shown).remove(QStringLiteral("<BR />")),
                 QString(texts[i]).remove(QStringLiteral("<BR />")));
        // Each label is tall enough for all of its text, and they follow one another.
        QVERIFY(label->height() >= label->MeasureHtml(label->width()).height());
        // Strictly greater, so no label touches or overlaps the one above it, and the first one
        // starts below y 0.
        QVERIFY(label->y() > previousBottom);
        previousBottom = label->geometry().bottom();
    }
    // The long second line takes more than one line of text, and the window grows to hold it all.
    auto* second = Child<THTMLabel>(&form, "LMessage2");
    // More than two font line heights, so the wrapped second text needs at least three lines.
    QVERIFY(second->height() > 2 * QFontMetrics(second->font()).height());
    QVERIFY(Child<QWidget>(&form, "PanelMessages")->geometry().bottom() <
            Child<QWidget>(&form, "PanelContent")->height());
    // bottom() is inclusive, hence the +1: the button row ends on the window's last pixel row.
    QCOMPARE(Child<QWidget>(&form, "pnlButtons")->geometry().bottom() + 1, form.height());
}

void TestDialogs::confirmationCancelFirst_data() {
    QTest::addColumn<bool>("cancelFirst");
    QTest::newRow("cancel first: No on the left, focused, answers Enter") << true;
    QTest::newRow("accept first: the accept button leads") << false;
}

void TestDialogs::confirmationCancelFirst() {
    QFETCH(bool, cancelFirst);
    TSuspectsActionForm form(nullptr, m_library->Handle());
    form.SetTexts(kUnblockTitle, kUnblockFirst, kUnblockSecond, kUnblockThird, kUnblockAccept,
                  QStringLiteral("No"));
    // Must be called after SetTexts and before the window is shown.
    if (cancelFirst)
        form.CancelFirst();
    auto* accept = Child<TZRUNButton>(&form, "BAceptar");
    auto* cancel = Child<TZRUNButton>(&form, "BCancelar");
    TZRUNButton* leading = cancelFirst ? cancel : accept;
    TZRUNButton* following = cancelFirst ? accept : cancel;
    QVERIFY(leading->x() < following->x());
    QList<QWidget*> focusOrder;
    // Focus is recorded at the start, after one Tab and after two. With two buttons the second Tab
    // wraps back to the leading one, and Enter answers it: 2 for cancel, 1 for accept.
    ModalDriver driver([&](QDialog* window) {
        focusOrder << window->focusWidget();
        QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
        focusOrder << window->focusWidget();
        QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
        focusOrder << window->focusWidget();
        QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    });
    QCOMPARE(form.ShowModal(), cancelFirst ? 2 : 1);
    QCOMPARE(focusOrder, (QList<QWidget*>{leading, following, leading}));
}

void TestDialogs::confirmationResults_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("result");
    QTest::newRow("accept button") << QStringLiteral("BAceptar") << 1;
    QTest::newRow("cancel button") << QStringLiteral("BCancelar") << 2;
    QTest::newRow("close button") << QStringLiteral("btnClose") << 2;
    QTest::newRow("escape") << QStringLiteral("escape") << 2;
    QTest::newRow("alt+f4") << QStringLiteral("alt+f4") << 2;
}

void TestDialogs::confirmationResults() {
    QFETCH(QString, action);
    QFETCH(int, result);
    TSuspectsActionForm form(nullptr, m_library->Handle());
    form.SetTexts(kUnblockTitle, kUnblockFirst, kUnblockSecond, kUnblockThird, kUnblockAccept,
                  QStringLiteral("No"));
    // Each row takes one way out in the real loop and checks that ShowModal returns that row's
    // result.
    ModalDriver driver([action](QDialog* window) { Act(window, action); });
    QCOMPARE(form.ShowModal(), result);
}

void TestDialogs::confirmationAnswersThroughTheModalScript_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("cancelFirst");
    QTest::addColumn<int>("result");
    QTest::newRow("accept click") << QStringLiteral("BAceptar") << false << 1;
    QTest::newRow("enter, accept first") << QStringLiteral("enter") << false << 1;
    QTest::newRow("enter, cancel first") << QStringLiteral("enter") << true << 2;
    QTest::newRow("escape") << QStringLiteral("escape") << false << 2;
}

void TestDialogs::confirmationAnswersThroughTheModalScript() {
    QFETCH(QString, action);
    QFETCH(bool, cancelFirst);
    QFETCH(int, result);
    TSuspectsActionForm form(nullptr, m_library->Handle());
    form.SetTexts(kUnblockTitle, kUnblockFirst, kUnblockSecond, kUnblockThird, kUnblockAccept,
                  QStringLiteral("No"));
    if (cancelFirst)
        form.CancelFirst();
    // The script stands in for the loop. Act sends events to the shown window, and the result the
    // form set is returned; the window must be hidden afterwards.
    SetModalScript([action](QDialog* window) {
        Act(window, action);
        return window->result();
    });
    QCOMPARE(form.ShowModal(), result);
    QVERIFY(!form.isVisible());
}

void TestDialogs::confirmationWithoutResourceLibrary() {
    // A null library handle, so no pictures load.
    TSuspectsActionForm form(nullptr, nullptr);
    form.SetTexts(kUnblockTitle, kUnblockFirst, kUnblockSecond, kUnblockThird, kUnblockAccept,
                  QStringLiteral("No"));
    QVERIFY(!Child<TImage>(&form, "ImageAlert")->HasPicture());
    QVERIFY(!Child<TZRUNBorder>(&form, "wndBorder")->HasPictures());
    // Without pictures the accept button must still answer a click with 1.
    ModalDriver driver([](QDialog* window) { Act(window, QStringLiteral("BAceptar")); });
    QCOMPARE(form.ShowModal(), 1);
}

void TestDialogs::confirmationIsTheExportedVariableWhileItExists() {
    // After TrackWindowVariables, the exported SuspectsActionForm pointer must name the live form
    // and return to null once it is destroyed.
    TrackWindowVariables();
    QVERIFY(!SuspectsActionForm);
    {
        const std::unique_ptr<TSuspectsActionForm> form(
            formfactory::Make<TSuspectsActionForm>(formfactory::Kind::Action, nullptr, nullptr));
        QCOMPARE(SuspectsActionForm, form.get());
    }
    QVERIFY(!SuspectsActionForm);
}

void TestDialogs::buttonsAtTheirDesignPlaces_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("cancelFirst");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QRect>("geometry");
    // Short captions keep the design widths; the row is centred in the window.
    QTest::newRow("message, single button")
        << QStringLiteral("message") << false << QStringLiteral("BSoloAceptar") << QRect(170, 6, 97, 19);
    // Worked example: accept is 97 wide at 120, then a 10-pixel gap, then cancel 90 wide at 227.
    // The pair spans 120 to 317, with centre 218, half of the 437-wide row rounded down.
    QTest::newRow("confirmation, accept")
        << QStringLiteral("confirmation") << false << QStringLiteral("BAceptar") << QRect(120, 6, 97, 19);
    QTest::newRow("confirmation, cancel")
        << QStringLiteral("confirmation") << false << QStringLiteral("BCancelar") << QRect(227, 6, 90, 19);
    // Swapped: cancel 90 wide at 120, so accept starts at 120 + 90 + 10 = 220.
    QTest::newRow("confirmation cancel first, cancel")
        << QStringLiteral("confirmation") << true << QStringLiteral("BCancelar") << QRect(120, 6, 90, 19);
    QTest::newRow("confirmation cancel first, accept")
        << QStringLiteral("confirmation") << true << QStringLiteral("BAceptar") << QRect(220, 6, 97, 19);
}

void TestDialogs::buttonsAtTheirDesignPlaces() {
    QFETCH(QString, kind);
    QFETCH(bool, cancelFirst);
    QFETCH(QString, button);
    QFETCH(QRect, geometry);
    const auto window = MakeWindow(kind);
    if (cancelFirst)
        static_cast<TSuspectsActionForm*>(window.get())->CancelFirst();
    QCOMPARE(Child<TZRUNButton>(window.get(), button.toLatin1().constData())->geometry(), geometry);
}

void TestDialogs::buttonsWidenToTheirCaption_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("slack"); // the button's width before, less caption width + 20
    QTest::addColumn<int>("widthGain");
    QTest::newRow("message: one pixel too narrow grows")
        << QStringLiteral("message") << QStringLiteral("Cerrar ventana") << -1 << 1;
    QTest::newRow("message: exactly caption + 20 stays")
        << QStringLiteral("message") << QStringLiteral("Cerrar ventana") << 0 << 0;
    QTest::newRow("message: wider stays") << QStringLiteral("message") << QStringLiteral("OK") << 30 << 0;
    QTest::newRow("message: long translation grows")
        << QStringLiteral("message") << QStringLiteral("Close this message and go back") << -40 << 40;
    QTest::newRow("confirmation: one pixel too narrow grows")
        << QStringLiteral("confirmation") << kUnblockAccept << -1 << 1;
    QTest::newRow("confirmation: exactly caption + 20 stays")
        << QStringLiteral("confirmation") << kUnblockAccept << 0 << 0;
    QTest::newRow("confirmation: wider stays")
        << QStringLiteral("confirmation") << QStringLiteral("No") << 12 << 0;
}

void TestDialogs::buttonsWidenToTheirCaption() {
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    QFETCH(int, slack);
    QFETCH(int, widthGain);
    const bool message = kind == QLatin1String("message");
    std::unique_ptr<QDialog> window;
    if (message)
        window = std::make_unique<TFormMessage>();
    else
        window = std::make_unique<TSuspectsActionForm>(nullptr, m_library->Handle());
    auto* button = Child<TZRUNButton>(window.get(), message ? "BSoloAceptar" : "BAceptar");
    // Width is set from the caption's advance in the button's own font. For example, an advance of
    // 80 and a slack of -40 gives 60, which filling must widen to 100.
    const int before = QFontMetrics(button->font()).horizontalAdvance(caption) + 20 + slack;
    // Resized before filling, so filling finds a button narrower or wider than the caption needs.
    button->resize(before, button->height());
    if (message)
        static_cast<TFormMessage*>(window.get())
            ->Fill(TFormMessage::kSingleButton, QStringLiteral("T"), QStringLiteral("a"), QStringLiteral("b"),
                   caption, QString());
    else
        static_cast<TSuspectsActionForm*>(window.get())
            ->SetTexts(QStringLiteral("T"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                       caption, QStringLiteral("No"));
    QCOMPARE(button->width(), before + widthGain);

    // After widening, the row is recentred: the single button alone, or the accept and cancel pair
    // with a 10-pixel gap.
    const int rowCentre = Child<QWidget>(window.get(), "pnlButtons")->width() / 2;
    if (message) {
        QCOMPARE(button->x(), rowCentre - button->width() / 2);
        return;
    }
    auto* cancel = Child<TZRUNButton>(window.get(), "BCancelar");
    // geometry().right() is inclusive, so right() + 1 is the first column after the accept button.
    QCOMPARE(cancel->x() - button->geometry().right() - 1, 10);
    const int pairCentre = (button->x() + cancel->geometry().right() + 1) / 2;
    // One pixel of tolerance for integer halving.
    QVERIFY(qAbs(pairCentre - rowCentre) <= 1);
}

void TestDialogs::captionBarDragsTheWindow_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<bool>("moves");
    for (const QString& kind : {QStringLiteral("message"), QStringLiteral("confirmation")}) {
        // Points in window coordinates: the empty caption bar and the title drag the window, while
        // the close button and anything below the bar do not.
        QTest::addRow("%s: empty part of the bar", qPrintable(kind)) << kind << QPoint(330, 14) << true;
        QTest::addRow("%s: on the title", qPrintable(kind)) << kind << QPoint(30, 12) << true;
        QTest::addRow("%s: on the close button", qPrintable(kind)) << kind << QPoint(415, 7) << false;
        QTest::addRow("%s: below the bar", qPrintable(kind)) << kind << QPoint(300, 40) << false;
    }
}

void TestDialogs::captionBarDragsTheWindow() {
    QFETCH(QString, kind);
    QFETCH(QPoint, press);
    QFETCH(bool, moves);
    const QPoint delta(15, 20);
    const auto window = MakeWindow(kind);
    window->show();
    // Waits until the window is exposed, so it has a screen position and receives mouse events.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QPoint start = window->pos();
    QWindow* handle = window->windowHandle();
    // The pointer ends at one place on the screen, wherever the window has gone meanwhile.
    const QPoint end = handle->mapToGlobal(press + delta);
    QTest::mousePress(handle, Qt::LeftButton, {}, press);
    QTest::mouseMove(handle, handle->mapFromGlobal(end));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(end));
    if (moves)
        QTRY_COMPARE(window->pos(), start + delta);
    else
        QCOMPARE(window->pos(), start);
    // A press on the close button dragged away must not close the window.
    QVERIFY(window->isVisible());
}

void TestDialogs::windowsAreRoundedAndFramed_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("width");
    // Exact width and a sampled colour for each kind.
    QTest::newRow("message window") << QStringLiteral("message") << QColor(0x49, 0x48, 0x48) << 436;
    QTest::newRow("confirmation window") << QStringLiteral("confirmation") << QColor(0x4C, 0x4B, 0x4B) << 437;
}

void TestDialogs::windowsAreRoundedAndFramed() {
    QFETCH(QString, kind);
    QFETCH(QColor, colour);
    QFETCH(int, width);
    const auto window = MakeWindow(kind);
    QCOMPARE(window->width(), width);
    QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
    const QRegion mask = window->mask();
    // The mask fills the window's bounds while both corner pixels are cut out, so the corners are
    // rounded.
    QCOMPARE(mask.boundingRect(), window->rect());
    QVERIFY(!mask.contains(QPoint(0, 0)));
    QVERIFY(!mask.contains(QPoint(window->width() - 1, window->height() - 1)));
    QVERIFY(mask.contains(window->rect().center()));

    auto* border = Child<TZRUNBorder>(window.get(), "wndBorder");
    QVERIFY(border->HasPictures());
    // The border's pieces reach the window's top-left and bottom-right corners.
    QCOMPARE(border->PieceRect(TZRUNBorder::TopLeft).topLeft(), QPoint(0, 0));
    QCOMPARE(border->PieceRect(TZRUNBorder::BottomRight).bottomRight(), window->rect().bottomRight());
    QCOMPARE(border->Picture(TZRUNBorder::TopLeft), LoadPngResource(m_library->Handle(), 21014));
    QCOMPARE(border->Picture(TZRUNBorder::Left), LoadPngResource(m_library->Handle(), 21013));

    // grab renders the unshown window; the sampled pixel lies inside the rounded area near the
    // bottom-right.
    const QImage shot = window->grab().toImage();
    QCOMPARE(shot.pixelColor(window->width() - 30, window->height() - 20), colour);
    QCOMPARE(Child<QLabel>(window.get(), "lblCaption")->palette().color(QPalette::WindowText),
             QColor(Qt::white));
}

void TestDialogs::dialogsOpenOverTheWindowThatAsked_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("asker");  // which of the two consoles asks
    QTest::addColumn<bool>("owned"); // the question has the asking window as its owner
    QTest::newRow("a question of the first console") << "confirmation" << 0 << true;
    QTest::newRow("a question of the second console") << "confirmation" << 1 << true;
    QTest::newRow("a message while the first console is active") << "message" << 0 << false;
    QTest::newRow("a message while the second console is active") << "message" << 1 << false;
    QTest::newRow("a question of a console at the screen's edge") << "confirmation" << 2 << true;
}

// Two consoles, each asking: each question opens over its own console, whole on the screen,
// never both in the screen's middle.
void TestDialogs::dialogsOpenOverTheWindowThatAsked() {
    QFETCH(QString, kind);
    QFETCH(int, asker);
    QFETCH(bool, owned);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Consoles of the size of the real one, two far apart and one half off the screen's corner.
    const QList<QRect> places{QRect(area.left() + 10, area.top() + 10, 520, 233),
                              QRect(area.right() - 530, area.bottom() - 243, 520, 233),
                              QRect(area.right() - 100, area.bottom() - 60, 520, 233)};
    std::vector<std::unique_ptr<QWidget>> consoles;
    for (const QRect& place : places) {
        consoles.push_back(std::make_unique<QWidget>());
        consoles.back()->setGeometry(place);
        consoles.back()->show();
    }
    QWidget* console = consoles[static_cast<std::size_t>(asker)].get();
    console->activateWindow();
    // Activation is asynchronous, hence the polling compare.
    QTRY_COMPARE(QApplication::activeWindow(), console);
    QRect placed;
    SetModalScript([&placed](QDialog* dialog) {
        // frameGeometry includes any frame, and is taken once the dialog has been placed and
        // shown.
        placed = dialog->frameGeometry();
        return 2;
    });
    if (kind == QLatin1String("message")) {
        // The message takes no owner, so it must follow the active console.
        ShowMessageWindow(TFormMessage::kSingleButton, QStringLiteral("Título"), MessageFirstLine(7),
                          QStringLiteral("Segunda línea"), QStringLiteral("Cerrar"), QString(), nullptr,
                          nullptr, 0);
    } else {
        // Only the owned rows pass the console as the parent.
        TSuspectsActionForm dialog(owned ? console : nullptr, m_library->Handle());
        dialog.SetTexts(kUnblockTitle, kUnblockFirst, kUnblockSecond, kUnblockThird, kUnblockAccept,
                        QStringLiteral("No"));
        dialog.ShowModal();
    }
    QVERIFY(!placed.isEmpty());
    QVERIFY2(area.contains(placed), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                   .arg(placed.x())
                                                   .arg(placed.y())
                                                   .arg(placed.width())
                                                   .arg(placed.height())));
    if (asker < 2) {
        // On-screen consoles: the dialog's centre must lie within 2 pixels (Manhattan) of the
        // console's centre.
        const QPoint offset = placed.center() - console->frameGeometry().center();
        QVERIFY2(offset.manhattanLength() <= 2,
                 qPrintable(QStringLiteral("off by %1,%2").arg(offset.x()).arg(offset.y())));
    } else {
        // As near to it as the screen lets it be.
        QCOMPARE(placed.right(), area.right());
        QCOMPARE(placed.bottom(), area.bottom());
    }
}

void TestDialogs::screenshots() {
    const QString folder = qEnvironmentVariable("ZRUN_SCREENSHOT_DIR");
    // Without the folder the test is skipped rather than failed.
    if (folder.isEmpty())
        QSKIP("set ZRUN_SCREENSHOT_DIR, under a real X server, to write the screenshots");
    Backdrop backdrop;
    // Covers the whole screen so the margins around each grab show the backdrop.
    backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    backdrop.show();
    QVERIFY(QTest::qWaitForWindowExposed(&backdrop));

    // Used as the script: activate the window, wait, pause 400 ms for painting to settle, grab the
    // frame plus a 32-pixel margin from the screen, and save it. Returns 2 so each dialog ends as
    // cancelled.
    auto shoot = [&](QDialog* window, const QString& file) {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            qWarning("the window was not activated in time");
        QTest::qWait(400);
        const QRect area = window->frameGeometry().adjusted(-32, -32, 32, 32);
        const QPixmap picture =
            window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        picture.save(folder + QLatin1Char('/') + file);
        return 2;
    };

    SetModalScript([&](QDialog* window) { return shoot(window, QStringLiteral("message-window.png")); });
    stMessageRequest request;
    request.code = 7;
    ShowCatalogMessage(0, nullptr, request);

    TSuspectsActionForm form(nullptr, m_library->Handle());
    form.SetTexts(kUnblockTitle, kUnblockFirst, kUnblockSecond, kUnblockThird, kUnblockAccept,
                  QStringLiteral("No"));
    // The confirmation is shot in the cancel-first layout.
    form.CancelFirst();
    SetModalScript([&](QDialog* window) { return shoot(window, QStringLiteral("confirmation-window.png")); });
    form.ShowModal();
}

// QTEST_MAIN creates the QApplication that the widgets and modal loops need, then runs every
// private slot in turn.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
