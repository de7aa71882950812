/*
 * Maps system error numbers onto action codes and turns each code into the sentence shown to
 * people. FromErrno keeps the system's own text in the detail, for logs. ActionResultText returns
 * only the fixed Spanish key for the code, passed through translate when one is given.
 */
#include "service/actionresult.h"

#include <cerrno>
#include <cstring>

// Disk-full and quota errors both become NoRoom, ELOOP becomes SymbolicLink, and any other number
// becomes FileError. For example, ENOSPC with what "rename" gives NoRoom with the detail "rename:
// " followed by the system's text for ENOSPC.
ActionResult ActionResult::FromErrno(int error, const QString& what) {
    // strerror returns text in the locale's encoding, so it is read with fromLocal8Bit rather than
    // as UTF-8.
    const QString detail = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return Of(ActionCode::NoRoom, detail);
    case ELOOP:
        return Of(ActionCode::SymbolicLink, detail);
    default:
        return Of(ActionCode::FileError, detail);
    }
}

QString ActionResultText(ActionCode code, const std::function<QString(const QString&)>& translate) {
    // An empty std::function is not called: the Spanish key itself is returned, so the
    // untranslated text is the fallback.
    auto tr = [&translate](const QString& key) { return translate ? translate(key) : key; };
    switch (code) {
    case ActionCode::Done:
        return tr(QStringLiteral("Hecho."));
    case ActionCode::BadRequest:
        return tr(QStringLiteral("El servicio no entiende la petición."));
    case ActionCode::Gone:
        return tr(QStringLiteral("El elemento ya no está: otra consola ha actuado sobre él."));
    case ActionCode::TargetExists:
        return tr(QStringLiteral("Ya hay un archivo en la ubicación original: no se sobrescribe."));
    case ActionCode::FolderGone:
        return tr(QStringLiteral("La carpeta original ya no existe."));
    case ActionCode::SymbolicLink:
        return tr(QStringLiteral("La ruta pasa por un enlace simbólico: no se sigue."));
    case ActionCode::NotRegularFile:
        return tr(QStringLiteral("No es un archivo normal."));
    case ActionCode::HardLinks:
        return tr(
            QStringLiteral("El archivo tiene otros enlaces duros: no se mueve solo uno de sus nombres."));
    case ActionCode::OtherOwner:
        return tr(QStringLiteral("El archivo es de otro usuario."));
    case ActionCode::InsideVault:
        return tr(QStringLiteral("El archivo está en la carpeta de la propia cuarentena."));
    case ActionCode::NoRoom:
        return tr(QStringLiteral("No queda espacio en el disco."));
    case ActionCode::ContentChanged:
        return tr(QStringLiteral("El archivo no es el que se registró: ha cambiado."));
    case ActionCode::NothingToRestore:
        return tr(QStringLiteral("El archivo se eliminó: no hay nada que restaurar."));
    case ActionCode::NotAtItsPlace:
        return tr(QStringLiteral("El archivo ya no está en su ubicación."));
    case ActionCode::FileError:
        return tr(QStringLiteral("El sistema no ha permitido leer, escribir o mover el archivo."));
    case ActionCode::StoreFailed:
        return tr(QStringLiteral("El almacén de cuarentena no ha podido registrar la acción."));
    }
    // Reached only for a value outside the enumerators, such as an integer cast to ActionCode,
    // since each enumerator returns above.
    return tr(QStringLiteral("Error desconocido."));
}
