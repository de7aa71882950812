#pragma once

#include "service/actionresult.h"
#include "service/quarantinestore.h"
#include "service/vault.h"

#include <QString>
#include <cstdint>

// What the actions mean: the store and the vault changed together. Every move is first recorded
// in the store (the journal: the item with the move under way and who carries it out), then
// made, then settled; a move that was interrupted is finished or rolled back by the next service
// to start, or by a live one once the service that began it is gone. Items that are records only
// (the sample, stores of before) have only their record changed.
//
// Two consoles on one store and vault act on an item once: the look and the claim are one write
// transaction, and the console that comes second finds the item gone or changed (Gone).
class Quarantine final {
public:
    // No vault: records only (the demo).
    Quarantine(QuarantineStore& store, Vault* vault);
    Q_DISABLE_COPY_MOVE(Quarantine)

    // Takes this service's lock in the vault: its moves are its own while it lives.
    bool Start();
    const QString& Owner() const { return m_owner; }

    struct Recovery {
        int finished = 0;   // interrupted moves carried to their end
        int rolledBack = 0; // interrupted moves undone
        int indexed = 0;    // files of the vault the store did not know, indexed again
        int cleaned = 0;    // partial copies and stray record files removed
        bool failed = false;
    };
    // Whatever services that are gone left under way, and a vault the store does not describe.
    Recovery Recover();

    // A file the engine detected: into the vault (or deleted), unless its hash is allowed.
    struct Catch {
        enum class Outcome { Quarantined, Deleted, Allowed, Refused };
        Outcome outcome = Outcome::Refused;
        ActionResult result;
        ST_BLELEMENT::Identifier identifier{};
    };
    Catch CatchFile(const QString& path, const QString& detection, bool deleteInstead);

    // Unblock (and the history's undo): the file back to its place, remembered as allowed.
    ActionResult Unblock(const ST_BLELEMENT::Identifier& identifier);
    // Redo: the file back into the vault, if it is still at its place with the same hash.
    ActionResult Reblock(const ST_BLELEMENT::Identifier& identifier);
    // The vault's copy and the item gone for good. A restored file stays where it is.
    ActionResult Remove(const ST_BLELEMENT::Identifier& identifier);
    // Every blocked item, each on its own: one that fails stops none of the others, and a run
    // that is interrupted goes on at the next start.
    ActionResult RemoveAll(int* removed = nullptr, int* failed = nullptr);

private:
    ActionResult RecordChange(QuarantineStore::Change change);
    // The item, taken from a service that died in the middle of moving it; false when another
    // service is moving it now.
    bool TakeOverIfAbandoned(QuarantineItem& item);
    std::optional<QuarantineItem> Claim(const QuarantineItem& seen, const QString& move);
    // A refusal found before the claim, unless another console changed the item meanwhile (and
    // made the refusal: it restored the file the target check met, say).
    ActionResult RefusedUnlessChanged(const QuarantineItem& seen, const ActionResult& refusal);
    bool Settle(const std::function<bool()>& writes);
    void RecoverMove(QuarantineItem item, Recovery& recovery);
    void Reindex(Recovery& recovery);
    bool IndexFromRecord(const QString& vaultName, const QJsonObject& record);
    QJsonObject RecordOf(const QuarantineItem& item) const;

    QuarantineStore& m_store;
    Vault* m_vault;
    QString m_owner;
};
