#pragma once

#include <QString>
#include <cstdint>
#include <functional>

// What became of an action on the quarantine. The codes travel as the result of the reply
// envelope: the module reports every one but 0 (and 1 for an unblock) as a failed action, so
// each refusal has its own code, and none is -1035 (a removal the module would not report).
enum class ActionCode : std::int32_t {
    Done = 0,
    BadRequest = -2,
    Gone = -1001,             // no such item, or another console acted on it first
    TargetExists = -1002,     // a restore would replace what is now at the original path
    FolderGone = -1003,       // the original folder is no longer there
    SymbolicLink = -1004,     // a symbolic link on the way to the file, or the file is one
    NotRegularFile = -1005,   // a folder, a device, a pipe...
    HardLinks = -1006,        // the file has other names: moving one would leave the others
    OtherOwner = -1007,       // a file of another user
    InsideVault = -1008,      // the service's own folder: the vault, the store
    NoRoom = -1009,           // the disk has no room for the move
    ContentChanged = -1010,   // the file, or the vault's copy, is not the one recorded
    NothingToRestore = -1011, // the file was deleted: an undo has nothing to put back
    NotAtItsPlace = -1012,    // a redo: no file at the recorded path
    FileError = -1013,        // the system refused to read, write or move (its words in the detail)
    StoreFailed = -1100,      // the store could not record the action
};

struct ActionResult {
    ActionCode code = ActionCode::Done;
    QString detail; // the system's own words, for logs; never inside a sentence

    bool Ok() const { return code == ActionCode::Done; }
    static ActionResult Of(ActionCode code, const QString& detail = QString()) { return {code, detail}; }
    // The code for an error number of a system call on a path.
    static ActionResult FromErrno(int error, const QString& what);
};

// The reason for people, in Spanish (the translation key), each through translate when given.
QString ActionResultText(ActionCode code, const std::function<QString(const QString&)>& translate = {});
