// Executors and actions whose implementation has not landed yet: each one
// is removed from here when its own source file defines it.
#include "Main.h"

namespace tavlo {


}  // namespace tavlo
