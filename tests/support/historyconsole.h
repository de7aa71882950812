/*
 * Drives the suspects window and its history window against a scripted service. Console builds a
 * controller fixture, and Service answers its list requests from its own element list, filtered by
 * kind and cut into pages; item action requests stay open until a test replies to them, found
 * through OpenActions. Grid helpers treat grid row 0 as the header, so grid row r is model row
 * r-1, and they identify entries by the location text in column 1.
 */
#pragma once

// The suspects window and its history over a scripted service that answers list requests from
// a list of its own, by kind, and item actions by hand.
#include "controls/advstringgrid.h"
#include "forms/historysuspectsform/historysuspectsform.h"
#include "forms/suspectsform/suspectsform.h"
#include "module/suspects.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "support/controllerfixture.h"
#include "support/wirebytes.h"

#include <QTest>
#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace history {

// Answer and AnswerLists pick requests by exact payload name, so these must equal the names the
// controller fixture filters on.
inline const std::u16string kListPayload = u"class CMsgModBlaGetList *";
inline const std::u16string kActionPayload = u"class CMsgModBlaActions *";

// Identifiers for more entries than one byte can tell apart.
inline std::array<std::uint8_t, 16> Id(int n) {
    // The low two bytes hold n, low byte first, so numbers up to 65535 stay distinct: n = 300
    // gives bytes 44 and 1; the last byte is fixed.
    std::array<std::uint8_t, 16> id{};
    id[0] = static_cast<std::uint8_t>(n);
    id[1] = static_cast<std::uint8_t>(n >> 8);
    id[15] = 0x5A;
    return id;
}

// A service with a list of its own, answering list requests by kind (6 blocked, 5 undone,
// 8 deleted, 0 all) when asked to, and item actions by hand.
struct Service {
    std::vector<wire::Element> elements;
    int pageSize = 25;
    std::int32_t failLists = 0; // answer list requests with this result when not 0

    // Kind 6 takes entries with neither 0x80 nor 0x04 set, kind 5 any with 0x80, kind 8 those with
    // 0x04 but not 0x80, any other kind all; so flags 0x84 fall in kind 5 only.
    static bool InKind(const wire::Element& e, std::int32_t kind) {
        switch (kind) {
        case 6:
            return !(e.flags & 0x84);
        case 5:
            return e.flags & 0x80;
        case 8:
            return (e.flags & 0x04) && !(e.flags & 0x80);
        default:
            return true;
        }
    }
    // Other payloads, and list requests whose start position (body field 3) is negative, get a
    // bare success status; failLists is checked only after that, and the kind comes from body
    // field 1.
    wire::Bytes Answer(const wire::Request& r) const {
        if (r.payloadName != kListPayload)
            return wire::StatusReply(0);
        const std::int32_t position = r.BodyI32(3);
        if (position < 0)
            return wire::StatusReply(0);
        if (failLists != 0)
            return wire::StatusReply(failLists);
        std::vector<wire::Element> kind;
        for (const auto& e : elements)
            if (InKind(e, r.BodyI32(1)))
                kind.push_back(e);
        // Clamping both ends makes a position past the list give an empty last page. With 60
        // entries and pageSize 25, position 25 gives rows 25 to 49 and next position 50; position
        // 50 gives rows 50 to 59 and next -1.
        const auto begin = std::min<std::size_t>(static_cast<std::size_t>(position), kind.size());
        const auto end = std::min<std::size_t>(begin + static_cast<std::size_t>(pageSize), kind.size());
        const std::vector<wire::Element> page(kind.begin() + static_cast<long>(begin),
                                              kind.begin() + static_cast<long>(end));
        return wire::ListReply(0, 77, page, end >= kind.size() ? -1 : static_cast<std::int32_t>(end));
    }
    void Drop(const std::array<std::uint8_t, 16>& id) {
        std::erase_if(elements, [&](const wire::Element& e) { return e.id == id; });
    }
    // The pointer goes into elements, so Drop or any growth of the vector can leave it dangling.
    wire::Element* Find(const std::array<std::uint8_t, 16>& id) {
        for (auto& e : elements)
            if (e.id == id)
                return &e;
        return nullptr;
    }
};

inline wire::Element WireEntry(int n, std::uint32_t flags = 0) {
    wire::Element e;
    e.id = Id(n);
    e.infoId = 1000 + static_cast<std::uint32_t>(n);
    // Detection numbers repeat every 200 entries: n = 5 and n = 205 both get 506.
    e.detectionId = 500 + static_cast<std::uint32_t>(n % 200 + 1);
    e.actionTime = 133'000'000'000'000'000ULL + static_cast<std::uint64_t>(n) * 10'000'000ULL;
    e.category = 100;
    e.itemType = 201;
    e.location = u"C:\\Users\\ana\\item" + QString::number(n).toStdU16String() + u".exe";
    e.flags = flags;
    return e;
}

// The suspects window over a scripted service, with the history opened from its link.
struct Console {
    Console() {
        f.parent.show();
        f.Pump();
    }
    // Answers the list requests still open, one round at a time, until none is left.
    void AnswerLists(int rounds = 50) {
        // Each round pumps first so the window can send its next page request, then answers every
        // unanswered list request whose submission returned 0; a round that answers nothing ends
        // the loop.
        for (int round = 0; round < rounds; ++round) {
            f.Pump(2);
            bool answered = false;
            for (std::size_t i = 0; i < f.sender.Count(); ++i) {
                const auto sent = f.sender.At(i);
                if (!sent.answered && sent.request.payloadName == kListPayload && sent.status == 0)
                    answered |= f.sender.Reply(i, service.Answer(sent.request));
            }
            if (!answered)
                break;
        }
        f.Pump();
    }
    void OpenHistory() {
        f.window()->lblShowHistorySuspectsAnchorClick(QStringLiteral("#"));
        f.Pump();
    }
    THistorySuspectsForm* history() { return f.controller().HistoryWindow(); }
    template <class T> T* child(const char* name) {
        return history()->findChild<T*>(QString::fromLatin1(name));
    }
    TAdvStringGrid* grid() { return child<TAdvStringGrid>("AdvStringGridSuspects"); }
    void FillToEnd() {
        // Runs fill batches by hand, at most 1000, while the fill timer is active; with no such
        // timer it does nothing.
        auto* fill = child<platform::TTimer>("TimerFillData");
        for (int i = 0; i < 1000 && fill && fill->isActive(); ++i) {
            history()->TimerFillDataTimer();
            f.Pump(2);
        }
    }
    QList<int> Locations() {
        QList<int> numbers;
        for (int r = 1; r < grid()->RowCount(); ++r) {
            const QString text =
                grid()->model()->index(r - 1, 1).data(TAdvGridModel::PlainTextRole).toString();
            // Takes the text after the last "item" and drops four characters of extension:
            // "...\item12.exe" gives 12; the result is sorted, so display order is not checked.
            if (!text.isEmpty())
                numbers << text.mid(text.lastIndexOf(QLatin1String("item")) + 4).chopped(4).toInt();
        }
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }
    void Refresh() {
        platform::PostMessage(platform::HandleOf(f.window()), f.window()->UpdateMessage(), 0, 0);
        f.Pump();
    }
    std::vector<std::size_t> OpenActions() const {
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < f.sender.Count(); ++i) {
            const auto sent = f.sender.At(i);
            if (!sent.answered && sent.request.payloadName == kActionPayload)
                open.push_back(i);
        }
        return open;
    }
    int RowOfLocation(int n) {
        // The "item" prefix keeps 1 from matching item11.exe; the result is a grid row counted
        // from 1, or -1.
        const QString wanted = QStringLiteral("item%1.exe").arg(n);
        for (int r = 1; r < grid()->RowCount(); ++r)
            if (grid()
                    ->model()
                    ->index(r - 1, 1)
                    .data(TAdvGridModel::PlainTextRole)
                    .toString()
                    .endsWith(wanted))
                return r;
        return -1;
    }
    void ClickRow(int row) {
        const QRect cell = grid()->visualRect(grid()->model()->index(row - 1, 1));
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // Declared before f, so the manual clock is built before the fixture and destroyed after it.
    platform::TManualClock clock;
    ControllerFixture f;
    Service service;
};

} // namespace history
