/*
 * Checks that ModuleFunction finds a function of a module linked into the program, and that asking
 * for a module that does not exist raises an error naming the module's library file.
 */
#include "platform/KvError.h"
#include "platform/system/LoadableModule.h"
#include "support/TestSupport.h"

// The tests link the modules: their functions are found in the program itself.
TEST(LoadableModule, AFunctionOfAModuleLinkedIntoTheProgramIsFoundThere)
{
    EXPECT_NE(platform::ModuleFunction("kvsound", "kv_sound_new_player"), nullptr);
    EXPECT_NE(platform::ModuleFunction("kvflash", "kv_flash_new_control"), nullptr);
}

TEST(LoadableModule, AMissingModuleIsReportedWithItsPath)
{
    // The error text is expected to name the file built from the module name, here
    // libkvnosuchmodule.so.
    const QString missing = kvtest::ErrorText([] { platform::ModuleFunction("kvnosuchmodule", "kv_nothing"); });
    EXPECT_TRUE(missing.contains("libkvnosuchmodule.so")) << missing.toStdString();
    EXPECT_TRUE(missing.contains("cannot be loaded")) << missing.toStdString();
}
