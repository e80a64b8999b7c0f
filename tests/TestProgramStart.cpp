// Compiled into every test program: what the product's programs do first
// thing in main, done here before any test runs.
#include "platform/BrokenPipeSignal.h"

namespace {

const bool s_bStarted = [] {
    IgnoreBrokenPipeSignal();
    return true;
}();

} // namespace
