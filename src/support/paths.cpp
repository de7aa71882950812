#include "support/paths.h"

#include "platform/loader.h"
#include "platform/system.h"

namespace {

const QString kUtilsLibrary = QStringLiteral("ZRUNUtils.dll");

// Launches run on the clicked window's thread (the windows' thread), one at a time.
stLaunchRecord launchRecord;

// Open, call once, release; whether the launcher said the page opened.
template <class Call> bool WithUtilities(const char* entry, Call call) {
    bool opened = false;
    platform::CLoader loader;
    loader.Load(ProductLibraryPath(InstallFolder(), kUtilsLibrary), 0, true);
    if (loader.Handle()) {
        if (void* symbol = loader.Symbol(entry))
            opened = call(symbol) != 0;
        loader.Unload();
    }
    ++launchRecord.launches;
    launchRecord.lastOpened = opened;
    return opened;
}

} // namespace

QString ModuleFolder() {
    const QString file = platform::ModuleFileOf(reinterpret_cast<const void*>(&ModuleFolder));
    const qsizetype cut = file.lastIndexOf(platform::PathSeparator());
    return cut < 0 ? QString() : file.left(cut);
}

QString InstallFolder() {
    const auto path = platform::ReadMachineSetting(QStringLiteral("Norvik Software"), QStringLiteral("Setup"),
                                                   QStringLiteral("Path"));
    // The value is at most 260 characters, as the registry value it stands for.
    return path ? path->left(260) : QString();
}

QString ProductLibraryPath(const QString& folder, const QString& windowsFileName) {
    // No folder is no library: the bare separator would name one at the file system root.
    if (folder.isEmpty())
        return {};
    return folder + platform::PathSeparator() + platform::ProductLibraryFileName(windowsFileName);
}

bool LaunchYourOpinion(std::uintptr_t value) {
    return WithUtilities("ZRUN_LaunchYourOpinionUrl", [value](void* symbol) {
        return reinterpret_cast<std::int32_t (*)(std::uintptr_t)>(symbol)(value);
    });
}

bool LaunchDetectionInfo(std::uintptr_t hostValue, std::uint32_t detection) {
    return WithUtilities("ZRUN_LaunchMalwareSpecificInfoUrl", [hostValue, detection](void* symbol) {
        return reinterpret_cast<std::int32_t (*)(std::uintptr_t, std::uint32_t)>(symbol)(hostValue,
                                                                                         detection);
    });
}

stLaunchRecord LaunchRecord() {
    return launchRecord;
}
