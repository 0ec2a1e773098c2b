// Parts of the layer that live in modules of their own, loaded the first
// time they are needed, so that their libraries (GTK and its stack) cost
// nothing to a run that never uses them.
#pragma once

namespace platform {

// The address of `symbol` in module `name` ("gtk" is libsobrel_gtk.so), or
// null when the module is missing or cannot load; the reason is written to
// standard error once per module. The module is looked for beside the
// executable, in the installed layout's module folder relative to it, then
// in the folder it was built into. Modules stay loaded.
void* ModuleSymbol(const char* name, const char* symbol);

// Whether module `name` has been loaded (or tried) in this process.
bool ModuleLoaded(const char* name);

}  // namespace platform
