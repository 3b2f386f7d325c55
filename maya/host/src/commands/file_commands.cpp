// The `file` command: new scenes, opening, importing, renaming, saving and exporting.
#include "commands/command_util.h"

#include "core/plugins.h"
#include "import/import.h"
#include "scenefile/scene_extras.h"
#include "scenefile/scene_file.h"

#include <maya/MTime.h>

#include <iostream>
#include <sstream>

namespace kivhost::commands {

namespace {

// The flags are tested in a fixed order (query, new, rename, save, open, export, import) and the
// first one present wins, so "file -rename a.ma -save" only renames.
bool fileCommand(const CommandCall& call, Value& result, std::string& error)
{
    ParsedFlags f;
    if (!f.parse(call, {{"f", "force", 0},        {"new", "newFile", 0},         {"typ", "type", 1},
                        {"op", "options", 1},     {"ea", "exportAll", 0},        {"es", "exportSelected", 0},
                        {"i", "import", 0},       {"pr", "preserveReferences", 0}, {"q", "query", 0},
                        {"o", "open", 0},         {"rn", "rename", 1},           {"s", "save", 0},
                        {"sn", "sceneName", 0},   {"iv", "ignoreVersion", 0},    {"lrd", "loadReferenceDepth", 1},
                        {"pmt", "prompt", 1}},
                 error))
        return false;
    // The first positional is the file path for open, export and import; the other modes ignore
    // it.
    std::string path = f.positional().empty() ? std::string() : f.positional()[0].asString();
    if (f.has("query")) {
        // Only the scene name can be queried; any other query is an error.
        if (f.has("sceneName")) {
            result = Value::ofString(scenefile::sceneName());
            return true;
        }
        error = "file: only -query -sceneName is supported";
        return false;
    }
    if (f.has("newFile")) {
        // A new scene clears the nodes, the extra file data and the name, so a later save needs a
        // -rename first.
        Scene::get().clear();
        scenefile::extras().clearFileData();
        scenefile::sceneName().clear();
        return true;
    }
    std::string type = flagString(f, "type");
    if (f.has("rename")) {
        // Renaming only sets the name that save writes to; nothing is written here.
        scenefile::sceneName() = flagString(f, "rename");
        result = Value::ofString(scenefile::sceneName());
        return true;
    }
    if (f.has("save")) {
        // Saving with no -type is allowed and writes the ASCII format.
        if (!type.empty() && type != "mayaAscii") {
            error = "file: the scene can be saved as \"mayaAscii\" only, not \"" + type + "\"";
            return false;
        }
        const std::string& name = scenefile::sceneName();
        if (name.empty()) {
            error = "file: the scene has no name yet; give it one with file -rename";
            return false;
        }
        // Names ending in ".mb" are refused before anything is written.
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".mb") == 0) {
            error = "file: binary scene files cannot be written: " + name;
            return false;
        }
        if (!scenefile::writeSceneFile(name, error)) return false;
        result = Value::ofString(name);
        return true;
    }
    if (f.has("open")) {
        if (path.empty()) {
            error = "file: no file name given to open";
            return false;
        }
        std::ostringstream warnings;
        // Warnings are printed to standard error even when the open fails, so a failed load still
        // shows what was read.
        bool ok = scenefile::openSceneFile(path, error, warnings);
        std::cerr << warnings.str();
        if (!ok) return false;
        result = Value::ofString(path);
        return true;
    }
    if (f.has("exportAll") || f.has("exportSelected")) {
        if (path.empty()) {
            error = "file: no file name given for the export";
            return false;
        }
        if (type.empty()) {
            error = "file: give the file type of the export with -type";
            return false;
        }
        // Only an ASCII export of everything goes through the scene writer; every other export,
        // including an ASCII export of the selection, goes through a translator for the given
        // type.
        if (type == "mayaAscii" && f.has("exportAll")) {
            if (!scenefile::writeSceneFile(path, error)) return false;
            result = Value::ofString(path);
            return true;
        }
        // The access mode tells the translator whether to write the whole scene or only the active
        // selection.
        auto mode = f.has("exportAll") ? MPxFileTranslator::kExportAccessMode : MPxFileTranslator::kExportActiveAccessMode;
        if (!runTranslator(type, path, flagString(f, "options"), mode, error)) return false;
        result = Value::ofString(path);
        return true;
    }
    if (f.has("import")) {
        if (path.empty()) {
            error = "file: no file name given for the import";
            return false;
        }
        // A type with a registered translator uses that translator; otherwise scene file paths use
        // the scene reader and any other path uses the general importer.
        if (!type.empty() && findTranslator(type)) {
            if (!runTranslator(type, path, flagString(f, "options"), MPxFileTranslator::kImportAccessMode, error))
                return false;
        } else {
            std::ostringstream warnings;
            bool ok = scenefile::isSceneFilePath(path) ? scenefile::importSceneFile(path, error, warnings)
                                                       : importSceneFile(path, error, warnings);
            std::cerr << warnings.str();
            if (!ok) return false;
        }
        result = Value::ofString(path);
        return true;
    }
    // Reached when none of the action flags were given.
    error = "file: nothing to do (use -new, -open, -import, -rename, -save, -exportAll or -exportSelected)";
    return false;
}

}  // namespace

// Called from command_util.cpp when the library loads.
void registerFileCommands() { mel::registerCommand("file", fileCommand); }

}  // namespace kivhost::commands
