#pragma once

#include "consoleoptions.h"

#include <QString>
#include <array>
#include <cstdint>
#include <cstdio>

// What administrators do from a shell, without a display: --scan, --list, --restore, --delete.
// Results go to `out`, reasons for a refusal or an error to `err`. The exit code:
//   --scan               0 nothing found, 1 something found (and dealt with), 2 an error (a path
//                        that could not be read, a detection left where it was, no engine)
//   --list               0, or 2 when the store cannot be read
//   --restore, --delete  0 done, 2 refused (the reason on `err`)
int RunConsoleCommand(const ConsoleOptions& options, std::FILE* out = stdout, std::FILE* err = stderr);

// The 16 identifier bytes as the 32 hexadecimal digits --list prints, and back.
QString IdentifierText(const std::array<std::uint8_t, 16>& identifier);
bool IdentifierFromText(const QString& text, std::array<std::uint8_t, 16>& identifier);
