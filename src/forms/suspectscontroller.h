#pragma once

#include "comm/messagetable.h"
#include "comm/threadgetsuspectsdata.h"

#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <vector>
#include <zrun/suspects.h>

class CBlaItemEx;
class TMapDetectionID;
class THistorySuspectsForm;
struct stItemRef;
namespace platform {
class WindowMessage;
}

// Why a fetch starts: a refresh the user asked for may be dropped while the first page of the
// running one is still awaited; a restart after an action must not be, or the view would keep
// the list from before the action.
enum class FetchStart { IfIdle, Always };

// An action the history takes on several rows at once.
enum class BulkAction { Undo, Redo, Remove };

// What the controller's fetch and actions need of the suspects window: the worker's calls and
// the two things a reply changes in it.
struct ISuspectsView : ThreadGetSuspectsData::Target {
    virtual void RemoveItemFromView(std::uint32_t key) = 0;
    virtual void RemoveWaitingLayer() = 0;
    // A fetch went out: until its first page or its failure, the view has nothing to say
    // about the list.
    virtual void ListFetchStarted() = 0;

protected:
    ~ISuspectsView() = default;
};

// What the controller needs of the history window.
struct IHistoryView {
    // The reply of an undo or redo it waited for came (or the request could not go).
    virtual void RemoveWaitingLayer() = 0;
    // A reply changed the state of the item the entry with that key names.
    virtual void EntryChanged(std::uint32_t key) = 0;
    // Shown on the screen (minimised counts: it is the user's).
    virtual bool Showing() const = 0;
    // A run of actions on several items: how many of its items are answered (or could not go).
    virtual void BulkProgress(std::size_t done, std::size_t total) = 0;
    // Every reply of the run is in (succeeded of total carried out); what failed is reported by
    // the controller.
    virtual void BulkEnded(std::size_t succeeded, std::size_t total) = 0;

protected:
    ~IHistoryView() = default;
};

// What the windows need of the module's controller: its configuration, the store, the name
// cache, the fetch and the actions. The windows reach it only through this, so that they sit
// below the module that owns them.
class ISuspectsController {
public:
    // A first page this late is taken as lost, and a restart goes ahead.
    static constexpr qint64 kFirstPageGiveUpMs = 15000;

    virtual const ZrunTranslationSource* Translator() const = 0;
    virtual void* ResourceLibrary() const = 0;
    virtual std::uintptr_t LaunchContext() const = 0;
    // The host's state, or sensible values when the host gave none.
    virtual const ZrunHostState& HostState() const = 0;
    virtual const QString& ProductName() const = 0;
    virtual const QString& LabName() const = 0;
    virtual bool ActionsEnabled() const = 0;
    virtual const stMessageNumbers& Messages() const = 0;
    virtual CBlaItemEx* ItemStore() const = 0;
    virtual TMapDetectionID& DetectionNames() = 0;

    virtual THistorySuspectsForm* HistoryWindow() const = 0;
    virtual void SetHistoryWindow(THistorySuspectsForm* window) = 0;
    // The controller's part of a window procedure: false for a message that is not its own.
    virtual bool RouteMessage(platform::WindowMessage& message) = 0;

    virtual void StartFetch(FetchStart when) = 0;
    virtual void GiveUpFirstPage() = 0;
    // The history window wants the kinds it shows besides the blocked ones.
    virtual void ExtendFetchForHistory() = 0;
    virtual bool AwaitingFirstPage() const = 0;
    // The last fetch failed before any page of it came: the views hold no answer of the service.
    virtual bool ListFetchFailed() const = 0;
    // Pages (or further kinds) are still to come.
    virtual bool ListFetchRunning() const = 0;

    virtual void Unblock(const stItemRef& item, std::uint32_t layerSelector) = 0;
    virtual void Reblock(const stItemRef& item) = 0;
    virtual void Remove(const stItemRef& item) = 0;
    virtual bool RemoveAll() = 0;
    // One request per item, a few out at a time, each reply applied to its own item; failures
    // are reported once, when the last reply is in. The items are busy already. False (nothing
    // sent) while another run is on.
    virtual bool StartBulk(BulkAction action, std::vector<stItemRef> items) = 0;
    // Sends no more of the run; what went out is still applied as it is answered.
    virtual void StopBulk() = 0;
    virtual bool BulkRunning() const = 0;
    // Whether a request for names is in flight after the call.
    virtual bool RequestDetectionNames() = 0;

protected:
    ~ISuspectsController() = default;
};
