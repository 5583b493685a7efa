// Linked only while the resource access library is not built: the windows
// reference its picture loading, which these tests never reach (they give
// the windows no resource access).
#include "ca_ctrl.h"

namespace tavlo {

bool TTavloAccessControl::LoadPicture(std::string_view, platform::TBitmap&) { return false; }

}  // namespace tavlo
