// The launcher a signed release lists, and the keys it carries.
#include "publish/launcher_key.h"

#include "publish/name_rules.h"
#include "publish/sign.h"
#include "rules/pe_resource.h"

bool IsListedLauncher(const std::string& name)
{
    // The whole name is folded and compared, so "Launcher.EXE" matches but a name below a folder
    // does not.
    return FoldCase(name) == "LAUNCHER.EXE";
}

std::string CarriedKeys(int read, const std::vector<std::string>& pems)
{
    if (read != PeResourcesRead)
        return "is no program whose resources can be read";
    if (pems.empty())
        return "carries no release key";
    std::string text = pems.size() == 1 ? "carries release key " : "carries release keys ";
    for (size_t i = 0; i < pems.size(); i++) {
        std::string id, why;
        // Ids appear in resource order. A key whose id can't be derived is shown as "an unusable
        // key", so two keys could read "carries release keys X, an unusable key".
        text += (i ? ", " : "") + (PemKeyId(pems[i], id, why) == 0 ? id : std::string("an unusable key"));
    }
    return text;
}
