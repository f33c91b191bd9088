#pragma once
// The parts of the programs that need large libraries (the web engine of the Flash control, the
// sound system of the media player) are modules of their own, loaded when first used: a program
// that never shows a Flash movie or plays music neither loads those libraries nor pays for them
// at start.
namespace platform {

// The address of the function `symbol` of the module `module` (the file lib<module>.so): the
// program's own when the module is linked into it, otherwise from the module file beside the
// running program (loaded once, kept for the life of the process). Raises KvError when the module
// cannot be loaded or lacks the function.
void* ModuleFunction(const char* module, const char* symbol);

}  // namespace platform
