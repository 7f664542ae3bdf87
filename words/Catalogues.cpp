// The list of every area's table. An area added to words/ is added here.
#include "words/CommandTexts.h"
#include "words/PortTexts.h"
#include "words/StationTexts.h"
#include "words/SystemTexts.h"
#include "words/WindowTexts.h"
#include "words/Words.h"

namespace {
template <class Id>
CatalogueArea Area(std::string_view name) {
    return {name, std::span<const Phrase>(Catalogue<Id>::phrases, Catalogue<Id>::size)};
}
}  // namespace

std::span<const CatalogueArea> AllCatalogues() {
    static const CatalogueArea areas[] = {
        Area<StationText>("station"),
        Area<WindowText>("window"),
        Area<CommandText>("command line"),
        Area<PortText>("ports"),
        Area<SystemText>("system"),
    };
    return areas;
}
