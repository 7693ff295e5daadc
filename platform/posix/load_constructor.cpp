// This load-time constructor starts the shared object, as DllMain starts the
// DLL. Its step does not depend on the module's static objects, so its place
// among their constructors does not matter.
#include "platform/module_startup.h"

namespace {

__attribute__((constructor)) void TarvexModuleLoad() { tarvex::platform::ModuleStartup(nullptr); }

}  // namespace
