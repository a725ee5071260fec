#include "HostTestHelpers.h"
#include "../HomeFolderSupport.h"

using namespace crundel::host;
using namespace crundel::test;

// A host scans and loads the plug-in as often as it likes: every processor that makes
// leaves the user's documents folder as it was, but for the owner's write permission.
TEST (Vst3Presets, LoadingLeavesTheDocumentsFolderAsItWas)
{
    checkDocumentsFolderAfter ([] { EXPECT_NE (createInstance(), nullptr); });
}
