// libFuzzer target: a scene file of one format (KIV_FUZZ_EXTENSION, e.g. ".obj") imported into
// the stand-in's scene. The scene library reads it first in a child process under limits (its
// own failures are contained there); this process runs the importer on what it reads.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/scene.h"
#include "import/import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("kiv_fuzz_import_" + std::to_string(getpid()) + KIV_FUZZ_EXTENSION);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    }
    kivhost::Scene::get().clear();
    std::string error;
    std::ostringstream warnings;
    kivhost::importSceneFile(file.string(), error, warnings);
    return 0;
}
