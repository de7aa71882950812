/*
 * Carries out the moves behind the quarantine: catching a file into the vault or deleting it,
 * restoring it, putting it back and removing it for good. Each file action follows the same order:
 * the intent is written to the store first as a pending move stamped with this instance's owner
 * token, then the file is moved, then Settle writes the outcome and clears the pending move. Claim
 * and the re-reads inside transactions make a second console that looked at the same item act on
 * nothing. Recover and TakeOverIfAbandoned finish or roll back moves whose owner is no longer
 * alive, and Reindex brings the vault folder and the store back into step.
 */
#include "service/quarantine.h"

#include "service/detectionclass.h"
#include "service/samplequarantine.h"

#include <QDateTime>
#include <QJsonObject>
#include <QRandomGenerator>
#include <array>
#include <cstring>
#include <thread>

namespace {

// With the 50 << attempt waits, five attempts sleep 50, 100, 200, 400 and 800 ms, about 1.5 s in
// all before Settle gives up.
constexpr int kSettleAttempts = 5;

// The identifier's bytes come from four 32-bit words of the system random generator, so
// identifiers made here are not predictable from one another.
ST_BLELEMENT::Identifier NewIdentifier() {
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    ST_BLELEMENT::Identifier id{};
    std::memcpy(id.data(), words.data(), id.size());
    return id;
}

// Eight random bytes as 16 lowercase hex characters; the token marks which instance owns a pending
// move.
QString NewOwnerToken() {
    std::array<quint32, 2> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words)).toHex());
}

QString Hex(const ST_BLELEMENT::Identifier& id) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(id.data()), qsizetype(id.size())).toHex());
}

// Passes only for exactly 32 characters that decode to id.size() bytes; QByteArray::fromHex skips
// characters that are not hex digits, so the byte count alone would let strays through.
bool IdentifierFromHex(const QString& hex, ST_BLELEMENT::Identifier& id) {
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    if (bytes.size() != qsizetype(id.size()) || hex.size() != 32)
        return false;
    std::memcpy(id.data(), bytes.constData(), id.size());
    return true;
}

// Action times are file times taken from UTC, so they do not depend on the machine's time zone.
std::uint64_t Now() {
    return FileTimeOf(QDateTime::currentDateTimeUtc());
}

} // namespace

// Each instance gets a new owner token, so a restarted console never passes for the one that left
// a move pending.
Quarantine::Quarantine(QuarantineStore& store, Vault* vault)
    : m_store(store), m_vault(vault), m_owner(NewOwnerToken()) {}

// Without a vault (the demo) there are no moves to guard, so starting always succeeds; otherwise
// the lock taken under this token is what OwnerIsAlive tests when another instance finds this
// one's pending moves.
bool Quarantine::Start() {
    return !m_vault || m_vault->TakeOwnerLock(m_owner);
}

ActionResult Quarantine::RecordChange(QuarantineStore::Change change) {
    switch (change) {
    case QuarantineStore::Change::Done:
        return {};
    case QuarantineStore::Change::NotFound:
        return ActionResult::Of(ActionCode::Gone);
    case QuarantineStore::Change::Failed:
        break;
    }
    return ActionResult::Of(ActionCode::StoreFailed, m_store.LastError());
}

// Each attempt opens a transaction, runs writes and commits; if writes or the commit fails, the
// transaction is rolled back and the next attempt runs writes again from the start. Writes must
// therefore be repeatable: the callers' lambdas save whole records or delete by seq, so a second
// run gives the same result.
bool Quarantine::Settle(const std::function<bool()>& writes) {
    // Another console may hold the store a moment: what happened on disk must be written down.
    for (int attempt = 0; attempt < kSettleAttempts; ++attempt) {
        if (m_store.Begin()) {
            if (writes() && m_store.Commit())
                return true;
            m_store.Rollback();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50 << attempt));
    }
    return false;
}

// The re-read happens inside the transaction, so checking and marking are one step: of two
// consoles claiming the same item, the second sees the pending move or the changed seq and gets
// nullopt. The returned record carries the pending move, and the caller does the file work only
// after this commit.
std::optional<QuarantineItem> Quarantine::Claim(const QuarantineItem& seen, const QString& move) {
    if (!m_store.Begin())
        return std::nullopt;
    std::optional<QuarantineItem> fresh = m_store.Item(seen.identifier);
    // Acted on by another console since it was looked at: the second one acts on nothing.
    if (!fresh || !fresh->pending.isEmpty() || fresh->flags != seen.flags || fresh->seq != seen.seq) {
        m_store.Rollback();
        return std::nullopt;
    }
    fresh->pending = move;
    fresh->pendingOwner = m_owner;
    if (!m_store.Save(*fresh) || !m_store.Commit()) {
        m_store.Rollback();
        return std::nullopt;
    }
    return fresh;
}

// Used for refusals found before the claim. This is a plain read without a transaction: if the
// item vanished, gained a pending move or changed flags meanwhile, the caller gets Gone, so its
// client refreshes its view instead of showing a refusal for an item that has changed.
ActionResult Quarantine::RefusedUnlessChanged(const QuarantineItem& seen, const ActionResult& refusal) {
    const std::optional<QuarantineItem> fresh = m_store.Item(seen.identifier);
    if (!fresh || !fresh->pending.isEmpty() || fresh->flags != seen.flags)
        return ActionResult::Of(ActionCode::Gone);
    return refusal;
}

// Returns true at once when nothing is pending. Returns false when the move is this instance's
// own, or when its owner is still alive. Otherwise it confirms in a transaction that the same move
// and owner are still recorded, takes the move over, and lets RecoverMove finish or roll it back.
// The counts RecoverMove keeps are dropped here; the item counts as free only when its re-read
// record has no pending move.
bool Quarantine::TakeOverIfAbandoned(QuarantineItem& item) {
    if (item.pending.isEmpty())
        return true;
    if (!m_vault || item.pendingOwner == m_owner || m_vault->OwnerIsAlive(item.pendingOwner))
        return false;
    if (!m_store.Begin())
        return false;
    std::optional<QuarantineItem> fresh = m_store.Item(item.identifier);
    if (!fresh || fresh->pending != item.pending || fresh->pendingOwner != item.pendingOwner) {
        m_store.Rollback();
        return false;
    }
    fresh->pendingOwner = m_owner;
    if (!m_store.Save(*fresh) || !m_store.Commit()) {
        m_store.Rollback();
        return false;
    }
    Recovery recovery;
    RecoverMove(*fresh, recovery);
    std::optional<QuarantineItem> settled = m_store.Item(item.identifier);
    if (!settled)
        return false;
    item = *settled;
    return item.pending.isEmpty();
}

// Written beside each vault file so that Reindex can rebuild the item when the store has lost it.
// 64-bit values are kept as strings because JSON numbers are doubles, which lose precision above
// 2^53; small integers stay numbers.
QJsonObject Quarantine::RecordOf(const QuarantineItem& item) const {
    QJsonObject record;
    record[QStringLiteral("identifier")] = Hex(item.identifier);
    record[QStringLiteral("location")] = item.location;
    record[QStringLiteral("detection")] = item.detection;
    record[QStringLiteral("actionTime")] = QString::number(item.actionTime);
    record[QStringLiteral("category")] = qint64(item.category);
    record[QStringLiteral("itemType")] = qint64(item.itemType);
    record[QStringLiteral("size")] = QString::number(item.facts.size);
    record[QStringLiteral("sha256")] = QString::fromLatin1(item.facts.sha256.toHex());
    record[QStringLiteral("mode")] = qint64(item.facts.mode);
    record[QStringLiteral("uid")] = qint64(item.facts.uid);
    record[QStringLiteral("gid")] = qint64(item.facts.gid);
    record[QStringLiteral("mtimeNs")] = QString::number(item.facts.mtimeNs);
    return record;
}

// Content whose digest is on the allowed list (a restore puts it there) is reported as Allowed and
// left untouched. Otherwise the item is inserted with a pending catch, then the file is moved into
// the vault or deleted at its place, and Settle either clears the pending move and logs the action
// or deletes the row again when the file step failed.
Quarantine::Catch Quarantine::CatchFile(const QString& path, const QString& detection, bool deleteInstead) {
    Catch caught;
    auto refuse = [&caught](const ActionResult& r) {
        caught.outcome = Catch::Outcome::Refused;
        caught.result = r;
        return caught;
    };
    if (!m_vault)
        return refuse(ActionResult::Of(ActionCode::FileError, QStringLiteral("no vault")));
    PlacedFile placed;
    if (ActionResult r = m_vault->Inspect(path, placed); !r.Ok())
        return refuse(r);
    const std::optional<bool> allowed = m_store.IsAllowed(placed.facts.sha256);
    if (!allowed)
        return refuse(ActionResult::Of(ActionCode::StoreFailed, m_store.LastError()));
    if (*allowed) {
        caught.outcome = Catch::Outcome::Allowed;
        return caught;
    }

    QuarantineItem item;
    item.identifier = NewIdentifier();
    item.location = placed.path;
    item.actionTime = Now();
    const DetectionClass kind = ClassifyDetection(detection);
    item.category = kind.category;
    item.itemType = kind.itemType;
    item.detection = detection;
    item.flags = deleteInstead ? blflags::kDeleted : 0;
    item.hasFile = true;
    // A deleted file keeps nothing in the vault, so it gets no vault name and no record.
    item.vaultName = deleteInstead ? QString() : Vault::NewVaultName();
    item.facts = placed.facts;
    item.pending = deleteInstead ? pendingmove::kCatchDelete : pendingmove::kCatch;
    item.pendingOwner = m_owner;

    // The intent first, on the disk, then the file.
    if (!m_store.Begin())
        return refuse(ActionResult::Of(ActionCode::StoreFailed, m_store.LastError()));
    // Looked up inside the same transaction as the insert, since the item needs the detection's
    // id; without an id nothing is inserted.
    const std::optional<std::uint32_t> detectionId = m_store.DetectionIdFor(detection);
    if (detectionId) {
        item.detectionId = *detectionId;
        item.informationId = *detectionId;
    }
    if (!detectionId || !m_store.Insert(item) || !m_store.Commit()) {
        m_store.Rollback();
        return refuse(ActionResult::Of(ActionCode::StoreFailed, m_store.LastError()));
    }
    ActionResult moved;
    if (deleteInstead) {
        moved = m_vault->DeleteAtPlace(placed);
    } else if (!m_vault->WriteRecord(item.vaultName, RecordOf(item))) {
        moved = ActionResult::Of(ActionCode::NoRoom, m_vault->Folder());
    } else {
        moved = m_vault->MoveIn(placed, item.vaultName);
    }
    // A failed move leaves no record beside a file that never came into the vault.
    if (!moved.Ok() && !deleteInstead)
        m_vault->RemoveRecord(item.vaultName);
    item.facts.sha256 = placed.facts.sha256;
    const bool settled = Settle([&] {
        if (!moved.Ok())
            return m_store.Delete(item.seq);
        item.pending.clear();
        item.pendingOwner.clear();
        return m_store.Save(item) &&
               m_store.Log(deleteInstead ? QStringLiteral("delete") : QStringLiteral("quarantine"), item);
    });
    if (!moved.Ok())
        return refuse(moved);
    if (!settled) // on disk it is done; the next start writes it down
        return refuse(ActionResult::Of(ActionCode::StoreFailed, m_store.LastError()));
    caught.outcome = deleteInstead ? Catch::Outcome::Deleted : Catch::Outcome::Quarantined;
    caught.identifier = item.identifier;
    return caught;
}

// Items without a file (the demo's) only have their undone flag set. A file item must be neither
// deleted nor already undone. Its target place is checked first, then the item is claimed for a
// restore and moved out. On success the record is saved as undone and its digest is allowed at
// that location, so a later CatchFile of the same content reports Allowed instead of catching it
// again.
ActionResult Quarantine::Unblock(const ST_BLELEMENT::Identifier& identifier) {
    std::optional<QuarantineItem> item = m_store.Item(identifier);
    if (!item)
        return m_store.ItemFailed() ? ActionResult::Of(ActionCode::StoreFailed, m_store.LastError())
                                    : ActionResult::Of(ActionCode::Gone);
    if (!item->hasFile)
        return RecordChange(m_store.SetUndone(identifier, true));
    if (!TakeOverIfAbandoned(*item))
        return ActionResult::Of(ActionCode::Gone);
    if (item->flags & blflags::kDeleted)
        return ActionResult::Of(ActionCode::NothingToRestore);
    if (item->flags & blflags::kUndone)
        return ActionResult::Of(ActionCode::Gone); // restored already, by another console
    if (!m_vault)
        return ActionResult::Of(ActionCode::FileError, QStringLiteral("no vault"));
    // The usual refusals before anything is recorded; the move itself checks again.
    if (ActionResult r = m_vault->CheckTarget(item->location); !r.Ok())
        return RefusedUnlessChanged(*item, r);
    // ItemFailed tells a store error apart from an item another console changed first.
    std::optional<QuarantineItem> claimed = Claim(*item, pendingmove::kRestore);
    if (!claimed)
        return m_store.ItemFailed() ? ActionResult::Of(ActionCode::StoreFailed)
                                    : ActionResult::Of(ActionCode::Gone);
    const ActionResult moved = m_vault->MoveOut(claimed->vaultName, claimed->location, claimed->facts);
    QuarantineItem settled = *claimed;
    settled.pending.clear();
    settled.pendingOwner.clear();
    // When the move out fails, the pending move is still cleared and the flags kept, so the item
    // stays blocked with its vault file.
    if (moved.Ok()) {
        settled.flags |= blflags::kUndone;
        m_vault->RemoveRecord(settled.vaultName);
    }
    const bool written = Settle([&] {
        if (!m_store.Save(settled))
            return false;
        if (!moved.Ok())
            return true;
        return m_store.Allow(settled.facts.sha256, settled.location) &&
               m_store.Log(QStringLiteral("restore"), settled);
    });
    if (!moved.Ok())
        return moved;
    return written ? ActionResult() : ActionResult::Of(ActionCode::StoreFailed, m_store.LastError());
}

// Only an undone, not deleted item can be blocked again, and only if the file at its place still
// has the digest recorded when it was restored. The vault name and the file's current facts are
// saved before the move, so a recovery knows where to look. After the move, success clears the
// undone flag and takes the digest off the allowed list; failure removes the record and puts the
// old facts back.
ActionResult Quarantine::Reblock(const ST_BLELEMENT::Identifier& identifier) {
    std::optional<QuarantineItem> item = m_store.Item(identifier);
    if (!item)
        return m_store.ItemFailed() ? ActionResult::Of(ActionCode::StoreFailed, m_store.LastError())
                                    : ActionResult::Of(ActionCode::Gone);
    if (!item->hasFile)
        return RecordChange(m_store.SetUndone(identifier, false));
    if (!TakeOverIfAbandoned(*item))
        return ActionResult::Of(ActionCode::Gone);
    if (!(item->flags & blflags::kUndone) || (item->flags & blflags::kDeleted))
        return ActionResult::Of(ActionCode::Gone); // blocked already, by another console
    if (!m_vault)
        return ActionResult::Of(ActionCode::FileError, QStringLiteral("no vault"));
    PlacedFile placed;
    if (ActionResult r = m_vault->Inspect(item->location, placed); !r.Ok())
        return RefusedUnlessChanged(*item, r);
    if (placed.facts.sha256 != item->facts.sha256)
        return RefusedUnlessChanged(*item, ActionResult::Of(ActionCode::ContentChanged, item->location));
    // A name is made only when the item has none; otherwise the name it had in the vault is used
    // again.
    if (item->vaultName.isEmpty())
        item->vaultName = Vault::NewVaultName();
    std::optional<QuarantineItem> claimed = Claim(*item, pendingmove::kReblock);
    if (!claimed)
        return m_store.ItemFailed() ? ActionResult::Of(ActionCode::StoreFailed)
                                    : ActionResult::Of(ActionCode::Gone);
    // Claim returns the record as read from the store, which does not yet have the vault name or
    // the facts set above, so they are copied onto it here.
    claimed->vaultName = item->vaultName;
    claimed->facts = placed.facts;
    // The name it goes under, in the journal before the move.
    if (!Settle([&] { return m_store.Save(*claimed); }))
        return ActionResult::Of(ActionCode::StoreFailed, m_store.LastError());
    ActionResult moved = m_vault->WriteRecord(claimed->vaultName, RecordOf(*claimed))
                             ? m_vault->MoveIn(placed, claimed->vaultName)
                             : ActionResult::Of(ActionCode::NoRoom, m_vault->Folder());
    QuarantineItem settled = *claimed;
    settled.pending.clear();
    settled.pendingOwner.clear();
    if (moved.Ok()) {
        settled.flags &= ~blflags::kUndone;
        settled.facts.sha256 = placed.facts.sha256;
    } else {
        m_vault->RemoveRecord(settled.vaultName);
        settled.facts = item->facts;
    }
    const bool written = Settle([&] {
        if (!m_store.Save(settled))
            return false;
        if (!moved.Ok())
            return true;
        return m_store.Disallow(item->facts.sha256) && m_store.Disallow(settled.facts.sha256) &&
               m_store.Log(QStringLiteral("reblock"), settled);
    });
    if (!moved.Ok())
        return moved;
    return written ? ActionResult() : ActionResult::Of(ActionCode::StoreFailed, m_store.LastError());
}

// Items without a file just lose their record. A file item that is undone or deleted has no vault
// file, so only its row goes, in a transaction that first re-checks it. An item still in the vault
// is claimed, its vault file is discarded, and then the row is deleted and logged; if discarding
// fails, the item is kept with its pending move cleared.
ActionResult Quarantine::Remove(const ST_BLELEMENT::Identifier& identifier) {
    std::optional<QuarantineItem> item = m_store.Item(identifier);
    if (!item)
        return m_store.ItemFailed() ? ActionResult::Of(ActionCode::StoreFailed, m_store.LastError())
                                    : ActionResult::Of(ActionCode::Gone);
    if (!item->hasFile)
        return RecordChange(m_store.Remove(identifier));
    if (!TakeOverIfAbandoned(*item))
        return ActionResult::Of(ActionCode::Gone);
    const bool inVault = (item->flags & (blflags::kUndone | blflags::kDeleted)) == 0;
    if (!inVault) {
        // Restored (the file is the user's again) or deleted: only the item goes.
        if (!m_store.Begin())
            return ActionResult::Of(ActionCode::StoreFailed, m_store.LastError());
        std::optional<QuarantineItem> fresh = m_store.Item(identifier);
        if (!fresh || !fresh->pending.isEmpty() || fresh->flags != item->flags) {
            m_store.Rollback();
            return ActionResult::Of(ActionCode::Gone);
        }
        if (!m_store.Delete(fresh->seq) || !m_store.Log(QStringLiteral("remove"), *fresh) ||
            !m_store.Commit()) {
            m_store.Rollback();
            return ActionResult::Of(ActionCode::StoreFailed, m_store.LastError());
        }
        return {};
    }
    if (!m_vault)
        return ActionResult::Of(ActionCode::FileError, QStringLiteral("no vault"));
    std::optional<QuarantineItem> claimed = Claim(*item, pendingmove::kRemove);
    if (!claimed)
        return m_store.ItemFailed() ? ActionResult::Of(ActionCode::StoreFailed)
                                    : ActionResult::Of(ActionCode::Gone);
    const ActionResult discarded = m_vault->Discard(claimed->vaultName);
    const bool written = Settle([&] {
        if (!discarded.Ok()) {
            QuarantineItem kept = *claimed;
            kept.pending.clear();
            kept.pendingOwner.clear();
            return m_store.Save(kept);
        }
        return m_store.Delete(claimed->seq) && m_store.Log(QStringLiteral("remove"), *claimed);
    });
    if (!discarded.Ok())
        return discarded;
    return written ? ActionResult() : ActionResult::Of(ActionCode::StoreFailed, m_store.LastError());
}

// The count RemoveAllBlocked reports is taken as already done. Every blocked file item is then
// marked as a pending removal, and the marks are committed together with that call, so a run cut
// short leaves only marked items, which Recover finishes. Each vault file is then discarded and
// settled on its own. Example: a count of 3 and two files, one refused, gives removed 4, failed 1,
// and that file's refusal as the result.
ActionResult Quarantine::RemoveAll(int* removed, int* failed) {
    int records = 0;
    if (!m_store.Begin())
        return ActionResult::Of(ActionCode::StoreFailed, m_store.LastError());
    // Every blocked file marked first, in one step: a run cut short goes on from the journal.
    std::optional<std::vector<QuarantineItem>> blocked;
    bool marked = m_store.RemoveAllBlocked(&records) == QuarantineStore::Change::Done;
    if (marked)
        blocked = m_store.BlockedItems();
    marked = marked && blocked;
    if (marked) {
        for (QuarantineItem& item : *blocked) {
            item.pending = pendingmove::kRemove;
            item.pendingOwner = m_owner;
            if (!m_store.Save(item)) {
                marked = false;
                break;
            }
        }
    }
    if (!marked || !m_store.Commit()) {
        m_store.Rollback();
        return ActionResult::Of(ActionCode::StoreFailed, m_store.LastError());
    }
    int done = records;
    int refused = 0;
    ActionResult first;
    for (const QuarantineItem& item : *blocked) {
        const ActionResult discarded =
            m_vault ? m_vault->Discard(item.vaultName) : ActionResult::Of(ActionCode::FileError);
        const bool written = Settle([&] {
            if (!discarded.Ok()) {
                QuarantineItem kept = item;
                kept.pending.clear();
                kept.pendingOwner.clear();
                return m_store.Save(kept);
            }
            return m_store.Delete(item.seq) && m_store.Log(QStringLiteral("remove"), item);
        });
        if (discarded.Ok() && written) {
            ++done;
        } else {
            ++refused;
            // Only the first failure is returned; the counts carry the rest.
            if (first.Ok())
                first = discarded.Ok() ? ActionResult::Of(ActionCode::StoreFailed, m_store.LastError())
                                       : discarded;
        }
    }
    if (removed)
        *removed = done;
    if (failed)
        *failed = refused;
    return first;
}

// Moves owned by this instance or by a live owner are skipped. Each other move is taken over in a
// transaction, after checking that the same move and owner are still recorded, and then settled by
// RecoverMove. An item whose transaction cannot begin is left for a later run. Reindex runs last,
// after the moves have settled.
Quarantine::Recovery Quarantine::Recover() {
    Recovery recovery;
    if (!m_vault)
        return recovery;
    const std::optional<std::vector<QuarantineItem>> pending = m_store.PendingItems();
    if (!pending) {
        recovery.failed = true;
        return recovery;
    }
    for (const QuarantineItem& seen : *pending) {
        if (seen.pendingOwner == m_owner || m_vault->OwnerIsAlive(seen.pendingOwner))
            continue;
        QuarantineItem item = seen;
        if (!m_store.Begin())
            continue;
        std::optional<QuarantineItem> fresh = m_store.Item(seen.identifier);
        if (!fresh || fresh->pending != seen.pending || fresh->pendingOwner != seen.pendingOwner) {
            m_store.Rollback();
            continue;
        }
        fresh->pendingOwner = m_owner;
        if (!m_store.Save(*fresh) || !m_store.Commit()) {
            m_store.Rollback();
            recovery.failed = true;
            continue;
        }
        RecoverMove(*fresh, recovery);
    }
    Reindex(recovery);
    return recovery;
}

// The item is taken by value, so the lambdas below work on this copy. Every outcome is logged as
// "recovered <move>: finished" or "rolled back" and counted in recovery; a store write that fails
// marks recovery failed.
void Quarantine::RecoverMove(QuarantineItem item, Recovery& recovery) {
    const QString move = item.pending;
    auto settle = [&](bool finished, const std::function<bool()>& writes) {
        const bool ok = Settle([&] {
            return writes() && m_store.Log(QStringLiteral("recovered %1: %2")
                                               .arg(move, finished ? QStringLiteral("finished")
                                                                   : QStringLiteral("rolled back")),
                                           item);
        });
        if (!ok)
            recovery.failed = true;
        else if (finished)
            ++recovery.finished;
        else
            ++recovery.rolledBack;
    };
    auto settled = [&item] {
        QuarantineItem s = item;
        s.pending.clear();
        s.pendingOwner.clear();
        return s;
    };

    // A catch or re-block is finished when the vault holds the file and its place no longer holds
    // the same content. Case by case: vault Same and place Same means a copy whose original was
    // not yet deleted, so the move finishes only if the original still matches and is deleted.
    // Vault Different with place Same means an incomplete copy, so the vault copy is discarded and
    // the move rolled back. Vault present with the place changed or empty finishes the move.
    if (move == pendingmove::kCatch || move == pendingmove::kReblock) {
        QByteArray inVault;
        const Vault::Presence vault = m_vault->InVault(item.vaultName, item.facts.sha256, &inVault);
        const Vault::Presence place = m_vault->AtPlace(item.location, item.facts.sha256);
        const bool present = vault == Vault::Presence::Same || vault == Vault::Presence::Different;
        bool finish = present && place != Vault::Presence::Same;
        if (vault == Vault::Presence::Same && place == Vault::Presence::Same) {
            // Copied across file systems, the original not yet deleted.
            PlacedFile original;
            finish = m_vault->Inspect(item.location, original).Ok() &&
                     original.facts.sha256 == item.facts.sha256 && m_vault->DeleteAtPlace(original).Ok();
        } else if (present && place == Vault::Presence::Same) {
            m_vault->Discard(item.vaultName); // an incomplete copy: the original is whole
        }
        // Partial files are removed whatever the outcome.
        m_vault->RemovePartial(item.vaultName);
        if (finish) {
            m_vault->SealInVault(item.vaultName);
            QuarantineItem done = settled();
            // The digest InVault reports for the vault file takes the place of the recorded one.
            if (!inVault.isEmpty())
                done.facts.sha256 = inVault;
            if (move == pendingmove::kReblock)
                done.flags &= ~blflags::kUndone;
            // The record is written only when it is missing, so one already there is kept.
            if (!m_vault->ReadRecord(item.vaultName))
                m_vault->WriteRecord(item.vaultName, RecordOf(done));
            settle(true, [&] { return m_store.Save(done); });
            return;
        }
        // Rolling back a catch deletes the row, as if nothing had been caught; rolling back a
        // re-block leaves the item undone with its pending move cleared.
        m_vault->RemoveRecord(item.vaultName);
        if (move == pendingmove::kCatch)
            settle(false, [&] { return m_store.Delete(item.seq); });
        else
            settle(false, [&] { return m_store.Save(settled()); });
        return;
    }
    if (move == pendingmove::kCatchDelete) {
        // Still there with its content: as if it had never been caught.
        if (m_vault->AtPlace(item.location, item.facts.sha256) == Vault::Presence::Same)
            settle(false, [&] { return m_store.Delete(item.seq); });
        else
            settle(true, [&] { return m_store.Save(settled()); });
        return;
    }
    // If the file is at its place with the recorded content, the restore is finished: its
    // attributes are set, the vault copy is discarded, and the item is marked undone and its
    // digest allowed. Otherwise the item stays blocked in the vault with its pending move cleared.
    if (move == pendingmove::kRestore) {
        m_vault->RemoveRestorePartial(item.location, item.vaultName);
        if (m_vault->AtPlace(item.location, item.facts.sha256) == Vault::Presence::Same) {
            m_vault->SetAttributesAtPlace(item.location, item.facts);
            // Copied across file systems, the vault's copy not yet deleted.
            m_vault->Discard(item.vaultName);
            QuarantineItem done = settled();
            done.flags |= blflags::kUndone;
            settle(true,
                   [&] { return m_store.Save(done) && m_store.Allow(done.facts.sha256, done.location); });
        } else {
            settle(false, [&] { return m_store.Save(settled()); });
        }
        return;
    }
    // When the discard fails, the row keeps its pending removal, now under this instance's token,
    // and recovery is marked failed.
    if (move == pendingmove::kRemove) {
        if (m_vault->Discard(item.vaultName).Ok())
            settle(true, [&] { return m_store.Delete(item.seq); });
        else
            recovery.failed = true;
        return;
    }
    // A move this service does not know (a newer console's): left as it is.
}

void Quarantine::Reindex(Recovery& recovery) {
    // The folder first, then the store: whatever another service adds meanwhile is in the store
    // before it is in the folder, so nothing of a live move is taken for a stray.
    const Vault::Listing listing = m_vault->List();
    const std::optional<QSet<QString>> known = m_store.VaultNames();
    if (!known) {
        recovery.failed = true;
        return;
    }
    // A partial file that the store does not know is a leftover and is deleted.
    for (const QString& partial : listing.partials) {
        if (known->contains(partial))
            continue; // a copy under way, or one a recovery above has dealt with
        m_vault->RemovePartial(partial);
        ++recovery.cleaned;
    }
    // A vault file the store does not know is indexed again from its record; a file without a
    // readable record is left as it is.
    for (const QString& name : listing.files) {
        if (known->contains(name))
            continue;
        const std::optional<QJsonObject> record = m_vault->ReadRecord(name);
        if (record && IndexFromRecord(name, *record))
            ++recovery.indexed;
    }
    // A record with neither a known name nor a file is removed; a record with a file stays, even
    // when indexing it failed above.
    for (const QString& name : listing.records) {
        if (known->contains(name) || listing.files.contains(name))
            continue;
        m_vault->RemoveRecord(name);
        ++recovery.cleaned;
    }
}

// Returns false without writing anything when the recorded location is not an absolute path. A
// missing or unreadable identifier gets a new one, and an action time of 0 becomes now. The
// category and item type are worked out again from the detection name. Since Settle may run its
// lambda more than once, the identifier check is repeated on each attempt.
bool Quarantine::IndexFromRecord(const QString& vaultName, const QJsonObject& record) {
    QuarantineItem item;
    if (!IdentifierFromHex(record.value(QStringLiteral("identifier")).toString(), item.identifier))
        item.identifier = NewIdentifier();
    item.location = record.value(QStringLiteral("location")).toString();
    if (!item.location.startsWith(QLatin1Char('/')))
        return false;
    item.detection = record.value(QStringLiteral("detection")).toString();
    item.actionTime = record.value(QStringLiteral("actionTime")).toString().toULongLong();
    if (item.actionTime == 0)
        item.actionTime = Now();
    const DetectionClass kind = ClassifyDetection(item.detection);
    item.category = kind.category;
    item.itemType = kind.itemType;
    item.hasFile = true;
    item.vaultName = vaultName;
    item.facts.size = record.value(QStringLiteral("size")).toString().toLongLong();
    item.facts.sha256 = QByteArray::fromHex(record.value(QStringLiteral("sha256")).toString().toLatin1());
    item.facts.mode = std::uint32_t(record.value(QStringLiteral("mode")).toInteger());
    item.facts.uid = std::uint32_t(record.value(QStringLiteral("uid")).toInteger());
    item.facts.gid = std::uint32_t(record.value(QStringLiteral("gid")).toInteger());
    item.facts.mtimeNs = record.value(QStringLiteral("mtimeNs")).toString().toLongLong();
    // What the vault holds is the truth about its content.
    QByteArray actual;
    // When the vault file's content differs from the record, the digest of what is actually stored
    // is kept.
    if (m_vault->InVault(vaultName, item.facts.sha256, &actual) == Vault::Presence::Different)
        item.facts.sha256 = actual;
    return Settle([&] {
        const std::optional<std::uint32_t> id = m_store.DetectionIdFor(item.detection);
        if (!id)
            return false;
        item.detectionId = *id;
        item.informationId = *id;
        // An identifier the store already holds is replaced with a new one, so the indexed item
        // never overwrites another.
        if (m_store.Item(item.identifier))
            item.identifier = NewIdentifier();
        return m_store.Insert(item) && m_store.Log(QStringLiteral("indexed again"), item);
    });
}
