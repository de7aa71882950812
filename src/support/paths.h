#pragma once

#include <QString>
#include <cstdint>

// Folder of this module's own file, without a trailing separator.
QString ModuleFolder();
// The product's installation folder from the machine settings; empty when not set.
QString InstallFolder();
// Full path of a product library: folder, separator, the platform's file name; empty
// without a folder, which the loader refuses.
QString ProductLibraryPath(const QString& folder, const QString& windowsFileName);

// Open the feedback page / the information page of a detection through the utilities
// library, which is opened and released around the one call. False when the page did not
// open: no library, no launcher, or nothing on the desktop to open it (no web browser).
bool LaunchYourOpinion(std::uintptr_t value);
bool LaunchDetectionInfo(std::uintptr_t hostValue, std::uint32_t detection);

// The launches made so far and whether the last one opened its page: a window whose link runs
// an action of someone else's learns from it what came of the action.
struct stLaunchRecord {
    int launches = 0;
    bool lastOpened = true;
};
stLaunchRecord LaunchRecord();
