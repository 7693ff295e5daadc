// The module's static objects come into being at load in the order they stand
// here, and go in the reverse order at unload.
#include "service/tarvex_extension.h"

namespace tarvex {
namespace {

CTarvexExtension theExtension;

}  // namespace
}  // namespace tarvex
