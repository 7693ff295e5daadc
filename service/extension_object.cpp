// The module's static objects, in the order they come into being at load;
// they go in the reverse order at unload.
#include "service/tarvex_extension.h"

namespace tarvex {
namespace {

CTarvexExtension theExtension;

}  // namespace
}  // namespace tarvex
