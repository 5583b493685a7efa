// Extracting members as files below a folder: names that would leave the
// folder are refused, nothing is written through a symbolic link, and a
// damaged member leaves no file under its name.
#pragma once
#include "platform/FileSystem.h"
#include "linkage/Linkage.h"

namespace tavlo::linkage {

enum class LinkageExtractResult { Extracted, BadName, CannotWrite, Damaged };

// Writes the member (expanded in player mode) to its name below folder,
// making the folders on the way. The file is written under a work name of
// its own and renamed over the member's name once complete.
LinkageExtractResult ExtractEntryBelow(LinkageReader& reader, const LinkageEntry& entry,
                                       const platform::TFileDescriptor& folder);

}  // namespace tavlo::linkage
