#include "font_configuration.h"

#include <fontconfig/fontconfig.h>

namespace cardbench {

namespace {

bool HasCacheDirectory(FcConfig* config)
{
    FcStrList* directories = FcConfigGetCacheDirs(config);
    if (!directories)
        return false;
    const bool any = FcStrListNext(directories) != nullptr;
    FcStrListDone(directories);
    return any;
}

} // namespace

void LoadFontConfiguration()
{
    FcConfig* config = FcConfigCreate();
    if (!config)
        return;
    // A null name is the default configuration file, as FONTCONFIG_FILE and
    // FONTCONFIG_PATH select it. Fontconfig's own start reports a missing one.
    if (FcConfigParseAndLoad(config, nullptr, FcFalse) && HasCacheDirectory(config)
        && FcConfigBuildFonts(config))
        FcConfigSetCurrent(config);
    // The current configuration holds a reference of its own.
    FcConfigDestroy(config);
}

} // namespace cardbench
