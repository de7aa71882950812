#pragma once

// Files the product's signatures detect, made at run time from pieces: no file of the
// repository, and no object file built from one, holds any of them whole.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace testfiles {

// The standard anti-virus test file, 68 bytes.
inline QByteArray Eicar() {
    QByteArray bytes("X5O!P%@AP[4\\PZX54(P^)7CC)7}$");
    bytes += "EICAR-STANDARD-ANTIVIRUS";
    bytes += "-TEST-FILE!$H+H*";
    return bytes;
}

// The product's test samples: a marker, the kind, then whatever makes each file its own.
enum class Sample { Adware, Toolbar, NetworkTool, Heuristic, Malware };

inline QByteArray SampleOf(Sample kind, const QByteArray& tail = {}) {
    QByteArray bytes("ZRUN-ANTIMALWARE");
    bytes += "-TEST-SAMPLE!";
    switch (kind) {
    case Sample::Adware:
        bytes += "ADWARE";
        break;
    case Sample::Toolbar:
        bytes += "TOOLBAR";
        break;
    case Sample::NetworkTool:
        bytes += "NETWORK-TOOL";
        break;
    case Sample::Heuristic:
        bytes += "HEURISTIC";
        break;
    case Sample::Malware:
        bytes += "MALWARE";
        break;
    }
    bytes += '!';
    bytes += tail;
    return bytes;
}

// The names the product's signature file gives them.
inline QString NameOf(Sample kind) {
    switch (kind) {
    case Sample::Adware:
        return QStringLiteral("PUA.Zrun.Adware.TestSample");
    case Sample::Toolbar:
        return QStringLiteral("PUA.Zrun.Toolbar.TestSample");
    case Sample::NetworkTool:
        return QStringLiteral("PUA.Zrun.Tool.TestSample");
    case Sample::Heuristic:
        return QStringLiteral("Heuristics.Zrun.TestSample");
    case Sample::Malware:
        return QStringLiteral("Zrun.Malware.TestSample");
    }
    return QString();
}
inline const QString kEicarName = QStringLiteral("Eicar-Test-Signature");

// The product's signature file as the build puts it beside the console.
inline QString SignatureFile() {
    return QStringLiteral(ZRUN_BIN_DIR "/zrun.ndb");
}

// Writes a file (and its folders), with the permissions given.
inline bool Write(const QString& path, const QByteArray& bytes,
                  QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                   QFile::ReadOther) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return file.setPermissions(permissions);
}

inline QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace testfiles
