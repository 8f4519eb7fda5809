#include "update/update_parts.h"
#include "update/full_digests.h"
#include "update/plain_release.h"
#include "update/whole_download.h"

UpdateParts PlainUpdateParts()
{
    UpdateParts parts;
    parts.release.reset(new PlainRelease);
    parts.digests.reset(new FullDigests);
    parts.download.reset(new WholeDownload);
    parts.patches.reset(new PatchSource);   // none
    parts.self.reset(new SelfUpdate);       // the program is a file like any other
    parts.preload.reset(new Preload);       // nothing staged
    parts.files.reset(new FileQueue);       // one after another
    return parts;
}
