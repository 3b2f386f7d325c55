// libFuzzer target for the ASCII scene-file reader: any input either reads or fails with a
// message, never crashes, hangs or allocates beyond the input's size order.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "core/scene.h"
#include "scenefile/scene_extras.h"
#include "scenefile/scene_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& scene = kivhost::Scene::get();
    scene.clear();
    std::string error;
    std::ostringstream warnings;
    kivhost::scenefile::readSceneText(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.ma", error,
                                      warnings);
    // Whatever the reader left in the scene can be written, and the text reads back.
    std::string text = kivhost::scenefile::sceneFileText("fuzz.ma");
    scene.clear();
    if (error.empty() && !kivhost::scenefile::readSceneText(text, "saved.ma", error, warnings)) {
        // A scene the reader accepted must read back from its own saved text.
        __builtin_trap();
    }
    scene.clear();
    // Plain node types made for this input go with it, so runs do not accumulate them.
    auto& extras = kivhost::scenefile::extras();
    for (const auto& type : extras.plainTypes) scene.deregisterNodeType(type, error);
    extras.plainTypes.clear();
    extras.clearFileData();
    return 0;
}
