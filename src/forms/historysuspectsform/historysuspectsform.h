#pragma once

#include "forms/historysuspectsform/historywording.h"
#include "forms/suspectscontroller.h"
#include "forms/tt1/tooltipmanager.h"

#include <QEvent>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class QKeyEvent;
class QLabel;
class QLineEdit;
class TAdvStringGrid;
class TAnnouncer;
class THistoryCore;
class THistoryModel;
class TImage;
class TZRUNBorder;
class TZRUNButton;
class CBlaItemEx;
struct stBlaElements;
struct stItemRef;
namespace platform {
class TTimer;
class WindowMessage;
} // namespace platform

// The action history window ("Historial de acciones"): every action the protection took, in a
// grid that shows the history core's view through its model, with search, multi-column sorting,
// undo, redo and removal, and the detection names fetched from the service. The window holds
// the chrome, the timers that drive the fill, the animation and the name polling, the row's
// action panel, the confirmations and the waiting layer; the rows, the search, the sort and the
// fill position are the core's.
class THistorySuspectsForm final : public QWidget, public IToolTipEvents, public IHistoryView {
    Q_OBJECT

public:
    THistorySuspectsForm(QWidget* owner, ISuspectsController* controller);
    ~THistorySuspectsForm() override;
    Q_DISABLE_COPY_MOVE(THistorySuspectsForm)

    // The controller's view of this window.
    void RemoveWaitingLayer() override;
    void EntryChanged(std::uint32_t key) override;
    bool Showing() const override;
    void BulkProgress(std::size_t done, std::size_t total) override;
    void BulkEnded(std::size_t succeeded, std::size_t total) override;

    // Centres the window over the top-level window of `anchor`, whole on that window's screen.
    void PlaceOver(const QWidget* anchor);

    // Handlers, named after the controls they are bound to.
    void TimerFillDataTimer();
    void TimerProgressTimer();
    void TimerDetectionIDTimer();
    void TimerUnblockTimer();
    void EditSearchChange();
    void EditSearchEnter();
    void EditSearchExit();
    void AdvStringGridSuspectsClickSort(int col);
    void AdvStringGridSuspectsAnchorClick(int row, int col, const QString& anchor);
    void btnMinimizeClick();
    void btnMaximizeClick();
    void btnRestoreClick();
    void btnCloseClick();
    void btnRemoveActionClick();
    void btnUndoActionClick();
    void btnRedoActionClick();
    // "Exportar...": the rows as shown, or every entry, to a file the user chooses.
    void ExportClick(bool shownOnly);
    bool FormShortCut(QKeyEvent* key);
    void FormDeactivate();

    // State, for the windows around and for tests.
    bool FilterActive() const;
    // Filling: the store holds entries not shown yet, or the fetch still brings pages.
    bool FillInProgress() const;
    std::int32_t SelectedKey() const;
    std::int32_t SelectedRow() const;
    std::int32_t ProgressFrame() const;
    QList<int> SortColumns() const;
    // The entry key grid row r shows, -1 for none.
    std::int32_t KeyOfGridRow(int row) const;
    bool IsMaximized() const { return m_maximized; }
    const THistoryCore& Core() const { return *m_core; }
    // How long one fill batch may take beyond its first forty entries.
    void SetFillBudgetMs(int ms) { m_fillBudgetMs = ms; }

    // The tooltip client.
    void Destroy() override;
    void ToolTipShow(QString& hintText, stHintRequest& request, bool& mayShow) override;
    void AnchorClick(const QString& anchor) override;

    // The last query that matched nothing (shared by all history windows), empty after one
    // that matched.
    static QString LastFruitlessQuery();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    enum class Wait { Undo, Redo };

    void BuildLayout();
    // Tab order, keys and what a screen reader says of the controls (historysuspectsformaccess.cpp).
    void SetUpKeyboardAccess();
    void SetUpRowActionAccess();
    bool WindowKey(QKeyEvent* key);
    bool GridKey(QKeyEvent* key);
    bool RowButtonKey(QKeyEvent* key);
    void LoadPictures();
    void Relayout();
    bool WndProc(platform::WindowMessage& message);
    void ResetViews();
    void FillData();
    void EndFillData();
    void CoreChanged(bool reset);
    void UpdateStates();
    void ShowEmptyState(const QString& text);
    QString SearchQuery() const;

    // Selection, panel and actions.
    void AdvStringGridSuspectsSelectCell(int row, bool& allow);
    void AdvStringGridSuspectsSelectionChange();
    // Before a new view: the entries of several selected rows, to select again in it.
    void KeepSelectedEntries();
    std::size_t SelectedCount() const;
    // The items of the selected rows that can take the action now; leftOut counts the others.
    std::vector<stItemRef> BulkItems(BulkAction action, std::size_t& leftOut) const;
    // The row's button with several rows selected: one question, then the run.
    void BulkClick(BulkAction action);
    void BeginWaiting();
    void ShowGridMenu(const QPoint& at);
    void SelectGridRow(int row);
    // On the given grid row, or on the selected one.
    void PlaceRowActions(int row = -1);
    void LayoutRowActions();
    void CreateRowActions();
    bool EntryOfSelection(stItemRef& item, stBlaElements& entry) const;
    QString ConfirmationLine(const stBlaElements& entry) const;
    int Confirm(const QString& title, const QString& first, const QString& second, bool cancelFirst);
    void StartWaiting(Wait wait, const stItemRef& item);
    void ShowWaitingLayer();
    QRect WaitingArea() const;
    void RemoveHistoryItem(std::uint32_t key);
    void ApplyRemovals();
    static QEvent::Type RemovalsArrivedEvent();
    // Where the keys go once an action made the focused control go away.
    void KeepFocus();
    enum class PanelFocus { None, Act, Remove };
    // Which of the row's buttons has the window's focus.
    PanelFocus PanelFocusNow() const;

    // Detection names.
    void UpdateMalwareInfo(std::uintptr_t key, std::intptr_t one);
    void ApplyArrivedNames();
    static QEvent::Type NamesArrivedEvent();

    // Grid.
    void AdvStringGridSuspectsDrawCell(int col, int row);
    void AdvStringGridSuspectsGridHint(int row, int col, QString& hint);
    void AdvStringGridSuspectsAnchorHint();
    // Whether the page opened, said beside the search when it did not.
    void ShowLaunchResult(bool opened);

    static QList<QPixmap> ProgressFrames();

    ISuspectsController* const m_controller;
    const ZrunTranslationSource* m_translator = nullptr;
    QString m_searchHintText;
    QString m_retrievingText;
    QString m_unknownNameText;
    QString m_showDetailsText;
    QString m_undoText;
    QString m_redoText;
    QString m_removeText;
    QString m_noActionsText;
    QString m_loadingText;
    QString m_failedText;
    void* m_resourceLibrary = nullptr;

    THistoryWording m_wording;
    // Used when the controller has no store yet (set up without an application).
    std::unique_ptr<CBlaItemEx> m_ownStore;
    std::unique_ptr<THistoryCore> m_core;
    THistoryModel* m_model = nullptr;

    bool m_anchorHintPending = false;
    std::int32_t m_firstVisibleRow = 0x7FFFFFFF;
    std::int32_t m_lastVisibleRow = -1;
    std::int32_t m_progressFrame = 0;
    // The first batch after a reset selects the first row.
    bool m_selectFirstRow = false;
    // The grid row a new view (a search, a sort) keeps selected; -1 for none.
    int m_keepRow = -1;
    std::vector<std::uint32_t> m_keepKeys;
    std::uint32_t m_keepCurrentKey = 0;
    QPointer<QWidget> m_focusBeforeWaiting;
    // The keys were on the row's buttons when the row went: where they go back to.
    PanelFocus m_panelFocus = PanelFocus::None;
    // The end of the fetch was heard since the last reset.
    bool m_fetchEnded = false;
    // With the repaint after it, a batch stays well inside a frame.
    int m_fillBudgetMs = 4;
    std::set<std::uint32_t> m_namesArrived;
    std::vector<std::uint32_t> m_removedKeys;
    std::uint64_t m_removedGeneration = 0;
    bool m_waiting = false;
    BulkAction m_bulkAction = BulkAction::Undo;
    bool m_maximized = false;
    QRect m_normalBounds;
    bool m_wasMinimized = false;

    // Controls, by their layout names.
    QWidget* pnlCaption = nullptr;
    QLabel* LabelCaption = nullptr;
    TZRUNButton* btnRestore = nullptr;
    TZRUNButton* btnClose = nullptr;
    TZRUNButton* btnMaximize = nullptr;
    TZRUNButton* btnMinimize = nullptr;
    QWidget* Panel1 = nullptr;
    QWidget* pnlControls = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* EditSearch = nullptr;
    QLabel* lblLoading = nullptr;
    QLabel* lblLinkFailed = nullptr;
    QWidget* pnlAnchor = nullptr;
    TImage* ImageAnchor = nullptr;
    QWidget* pnlGrid = nullptr;
    TAdvStringGrid* AdvStringGridSuspects = nullptr;
    QWidget* pnlEmptyText = nullptr;
    QLabel* lblEmptyText = nullptr;
    TAnnouncer* m_announcer = nullptr;
    QWidget* pnlWaitingUnblock = nullptr;
    TImage* ImageBackgroundUnblock = nullptr;
    QLabel* lblAction = nullptr;
    TImage* ImageUndo = nullptr;
    TZRUNBorder* wndBorder = nullptr;
    platform::TTimer* TimerDetectionID = nullptr;
    platform::TTimer* TimerProgress = nullptr;
    platform::TTimer* TimerFillData = nullptr;
    platform::TTimer* TimerUnblock = nullptr;
    QList<QPixmap> ImageListProgress;
    QWidget* pnlRowActions = nullptr;
    TZRUNButton* btnRemoveAction = nullptr;
    TZRUNButton* btnUndoAction = nullptr;
    TZRUNButton* btnRedoAction = nullptr;
};
