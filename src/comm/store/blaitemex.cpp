/*
 * Keeps the received blocked-item entries in a vector of owned pointers behind one mutex. Keys are
 * handed out in ascending order, so lookups by key are binary searches. Each public method takes
 * the lock and calls the *Locked helpers, which expect it to be held already; a helper must never
 * call a public method, since std::mutex cannot be locked twice by one thread. Busy states are
 * copied into a map by identifier, so AppendPage can give a refilled entry the state its item had
 * before the store was emptied. ClearLocked bumps the generation, so a reference taken before a
 * clear is resolved by identifier instead of by key.
 */
#include "comm/store/blaitemex.h"

#include <algorithm>

// Resets the key counter so the next appended entry gets key 1, and bumps the generation so
// references taken earlier are known to be stale. m_busy is left as it is, which is how busy
// states outlive the clear.
void CBlaItemEx::ClearLocked() {
    m_entries.clear();
    m_lastKey = 0;
    ++m_generation;
}

// The pending flag is not cleared here. The caller must clear it after the first page of a fetch,
// or each later page would empty the store again and only the last page would remain.
void CBlaItemEx::AppendPage(const std::vector<ST_BLELEMENT>& page) {
    std::lock_guard guard(m_lock);
    if (m_resetPending)
        ClearLocked();
    for (const ST_BLELEMENT& element : page) {
        // Hidden elements take no key, so keys stay consecutive over the kept entries: after key
        // 7, a page of three with the middle one hidden yields keys 8 and 9.
        if (element.flags & blflags::kHidden)
            continue;
        auto entry = std::make_unique<stBlaElements>();
        entry->key = m_lastKey + 1;
        entry->element = element;
        // An item that was busy before a clear gets its state back here, when a refill brings it
        // again.
        if (const auto busy = m_busy.find(element.identifier); busy != m_busy.end())
            entry->busyState = busy->second;
        m_entries.push_back(std::move(entry));
        m_lastKey = m_entries.back()->key;
    }
}

std::size_t CBlaItemEx::Count() const {
    std::lock_guard guard(m_lock);
    return m_entries.size();
}

// The search only works while the vector stays sorted by key. AppendPage keeps that by appending
// larger keys, and Remove by erasing without reordering. With keys 3 and 5, a search for key 4
// lands on 5, fails the equality test and gives -1.
int CBlaItemEx::IndexOfKeyLocked(std::uint32_t key) const {
    // Keys are handed out ascending and removal keeps the order.
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                                     [](const auto& entry, std::uint32_t k) { return entry->key < k; });
    if (it == m_entries.end() || (*it)->key != key)
        return -1;
    return static_cast<int>(it - m_entries.begin());
}

int CBlaItemEx::IndexOfKey(std::uint32_t key) const {
    std::lock_guard guard(m_lock);
    return IndexOfKeyLocked(key);
}

bool CBlaItemEx::IdentifierOfKey(std::uint32_t key, ST_BLELEMENT::Identifier& identifier) const {
    std::lock_guard guard(m_lock);
    const int index = IndexOfKeyLocked(key);
    if (index < 0) {
        identifier.fill(0);
        return false;
    }
    identifier = m_entries[static_cast<std::size_t>(index)]->element.identifier;
    return true;
}

// The reference records the current generation. IndexOfRef later uses it to tell whether the key
// still names this same entry or the store has been emptied since.
bool CBlaItemEx::RefOfKey(std::uint32_t key, stItemRef& ref) const {
    std::lock_guard guard(m_lock);
    const int index = IndexOfKeyLocked(key);
    if (index < 0)
        return false;
    ref.key = key;
    ref.generation = m_generation;
    ref.identifier = m_entries[static_cast<std::size_t>(index)]->element.identifier;
    return true;
}

// The fast path needs three things: the same generation, the key found, and the identifier
// matching. In any other case the store is scanned linearly for the first entry with that
// identifier, so this costs O(n) only for references taken before a clear.
int CBlaItemEx::IndexOfRefLocked(const stItemRef& ref) const {
    if (ref.generation == m_generation) {
        const int index = IndexOfKeyLocked(ref.key);
        if (index >= 0 && m_entries[static_cast<std::size_t>(index)]->element.identifier == ref.identifier)
            return index;
    }
    // A newer store: the same item under whatever key it has now. Only replies that crossed a
    // refresh come here.
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&ref](const auto& entry) {
        return entry->element.identifier == ref.identifier;
    });
    return it == m_entries.end() ? -1 : static_cast<int>(it - m_entries.begin());
}

int CBlaItemEx::IndexOfRef(const stItemRef& ref) const {
    std::lock_guard guard(m_lock);
    return IndexOfRefLocked(ref);
}

std::uint32_t CBlaItemEx::KeyOfRef(const stItemRef& ref) const {
    std::lock_guard guard(m_lock);
    const int index = IndexOfRefLocked(ref);
    return index < 0 ? 0 : m_entries[static_cast<std::size_t>(index)]->key;
}

// Idle items are erased rather than stored, so the map holds only items with an action running and
// cannot grow with idle entries.
void CBlaItemEx::SetBusyLocked(const ST_BLELEMENT::Identifier& identifier, std::int32_t state) {
    if (state == busy::kIdle)
        m_busy.erase(identifier);
    else
        m_busy[identifier] = state;
}

// The map is written before the lookup, so the state is kept even when the item's entry is absent
// now. AppendPage gives it back once the item arrives again.
bool CBlaItemEx::SetBusyState(const stItemRef& ref, std::int32_t state) {
    std::lock_guard guard(m_lock);
    SetBusyLocked(ref.identifier, state);
    const int index = IndexOfRefLocked(ref);
    if (index < 0)
        return false;
    m_entries[static_cast<std::size_t>(index)]->busyState = state;
    return true;
}

bool CBlaItemEx::SetFlags(const stItemRef& ref, std::uint32_t flags) {
    std::lock_guard guard(m_lock);
    const int index = IndexOfRefLocked(ref);
    if (index < 0)
        return false;
    m_entries[static_cast<std::size_t>(index)]->element.flags = flags;
    return true;
}

// upper_bound over the ascending keys: with keys 2, 4 and 6, key 4 gives index 2, key 1 gives 0,
// and key 9 gives Count().
std::size_t CBlaItemEx::FirstIndexAfterKey(std::uint32_t key) const {
    std::lock_guard guard(m_lock);
    const auto it = std::upper_bound(m_entries.begin(), m_entries.end(), key,
                                     [](std::uint32_t k, const auto& entry) { return k < entry->key; });
    return static_cast<std::size_t>(it - m_entries.begin());
}

// The copy shares the icon pointer with the stored entry rather than duplicating the icon.
bool CBlaItemEx::CopyEntry(std::size_t index, stBlaElements& copy) const {
    std::lock_guard guard(m_lock);
    if (index >= m_entries.size())
        return false;
    copy = *m_entries[index];
    return true;
}

// The pointer is handed out after the lock is released, so it is valid only until Remove takes
// that entry or the store is cleared.
const stBlaElements* CBlaItemEx::EntryAt(std::size_t index) const {
    std::lock_guard guard(m_lock);
    return index < m_entries.size() ? m_entries[index].get() : nullptr;
}

bool CBlaItemEx::BusyStateAt(std::size_t index, std::int32_t& state) const {
    std::lock_guard guard(m_lock);
    if (index >= m_entries.size())
        return false;
    state = m_entries[index]->busyState;
    return true;
}

// Writes both the entry and the identifier map, so the state also survives a later clear and
// refill.
bool CBlaItemEx::SetBusyStateAt(std::size_t index, std::int32_t state) {
    std::lock_guard guard(m_lock);
    if (index >= m_entries.size())
        return false;
    m_entries[index]->busyState = state;
    SetBusyLocked(m_entries[index]->element.identifier, state);
    return true;
}

// The idle check and the write happen under a single hold of the lock, so two callers can never
// both see kIdle and start actions on the same item.
bool CBlaItemEx::StartAction(const stItemRef& ref, std::int32_t state) {
    std::lock_guard guard(m_lock);
    const int index = IndexOfRefLocked(ref);
    if (index < 0 || m_entries[static_cast<std::size_t>(index)]->busyState != busy::kIdle)
        return false;
    m_entries[static_cast<std::size_t>(index)]->busyState = state;
    SetBusyLocked(ref.identifier, state);
    return true;
}

// A loader that returns null leaves the icon empty, so the next call tries again. A non-null icon
// is kept and shared from then on.
std::shared_ptr<ItemIcon> CBlaItemEx::IconFor(std::size_t index) {
    std::lock_guard guard(m_lock);
    if (index >= m_entries.size())
        return nullptr;
    stBlaElements& entry = *m_entries[index];
    // An element without a location is handed to the loader as an empty string.
    if (!entry.icon && !IsDeletedWithoutFile(entry.element) && m_iconLoader)
        entry.icon = m_iconLoader(entry.element.location.value_or(std::u16string()));
    return entry.icon;
}

// Neither the generation nor m_lastKey changes, so within one generation a removed key is never
// given out again. This keeps stale references from matching a newer entry by key.
bool CBlaItemEx::Remove(std::uint32_t key) {
    std::lock_guard guard(m_lock);
    const int index = IndexOfKeyLocked(key);
    if (index < 0)
        return false;
    // The item is gone for good: nothing of it waits any more.
    m_busy.erase(m_entries[static_cast<std::size_t>(index)]->element.identifier);
    m_entries.erase(m_entries.begin() + index);
    return true;
}

void CBlaItemEx::Clear() {
    std::lock_guard guard(m_lock);
    ClearLocked();
}

bool CBlaItemEx::ResetPending() const {
    std::lock_guard guard(m_lock);
    return m_resetPending;
}

void CBlaItemEx::SetResetPending(bool pending) {
    std::lock_guard guard(m_lock);
    m_resetPending = pending;
}

std::uint32_t CBlaItemEx::LastKey() const {
    std::lock_guard guard(m_lock);
    return m_lastKey;
}

std::uint64_t CBlaItemEx::Generation() const {
    std::lock_guard guard(m_lock);
    return m_generation;
}

void CBlaItemEx::SetIconLoader(IconLoader loader) {
    std::lock_guard guard(m_lock);
    m_iconLoader = std::move(loader);
}
