// The shared object's load-time start-up, the counterpart of DllMain. Its
// step does not depend on the module's static objects, so its place among
// their constructors does not matter.
#include "platform/module_startup.h"

namespace {

__attribute__((constructor)) void TarvexModuleLoad() { tarvex::platform::ModuleStartup(nullptr); }

}  // namespace
