#pragma once
// Float textures made from the solver's illuminance atlas. The command keeps every texture it
// makes for the life of the process (host nodes refer to them through their handles); the
// textures are registered in the process-wide handle table, and the handle is what the
// description string and the nodes' "floatTexture" attribute carry.
#include <string>
#include <vector>

#include "maya/common/texture_handles.h"
#include "maya/solve/result_reader.h"

class KivFloatTexture;

namespace kiv::solve {

struct MadeTexture {
    KivFloatTexture* texture = nullptr;  // owned by the process-wide store
    kiv::textures::Handle handle = 0;
};

// Makes one texture per map, walking the maps in order with a running position into the
// texels. Appends each texture's part to `description` ("DoIt: handle width height components
// max min average"). Returns false with a message when the texels do not cover the maps or
// memory runs out; textures made before the failure stay valid.
bool makeFloatTextures(const std::vector<MapSize>& maps, const std::vector<float>& texels,
                       std::vector<MadeTexture>& made, std::string& description,
                       std::string& error);

// The description text of one texture; `first` selects "DoIt: " over " DoIt: ".
std::string describeTexture(KivFloatTexture& texture, kiv::textures::Handle handle, bool first);

// Number of textures the process-wide store holds (for tests).
std::size_t storedTextureCount();

}  // namespace kiv::solve
