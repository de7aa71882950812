#pragma once

#include <QString>
#include <cstdint>

// What the windows are told of a detection, read from its name as the engine gives it.
//
//   PUA.*                     category 100 (a potentially unwanted application), item type by the
//                             name's words: Adware 201, Toolbar 202, remote-access tools 206,
//                             Spyware / Keylogger 205, other tools (NetTool, HackTool, Tool) 203,
//                             anything else 204
//   Heuristics.*, Heuristic.* category 4 (caught by the heuristics), item type 204
//   any other name            category 20 (malware), item type 205 for spyware, else 204
struct DetectionClass {
    std::uint32_t category = 0;
    std::uint32_t itemType = 0;
};

namespace detectioncategory {
inline constexpr std::uint32_t kMalware = 20;
inline constexpr std::uint32_t kHeuristic = 4;
inline constexpr std::uint32_t kUnwanted = 100;
} // namespace detectioncategory

DetectionClass ClassifyDetection(const QString& name);

// The name without the suffix the engine gives signatures of unofficial databases.
QString CleanDetectionName(const QString& name);
