#pragma once
// Plug-in loading and the registries MFnPlugin fills.
#include <maya/MPxFileTranslator.h>
#include <string>
#include <vector>

typedef void* (*MCreatorFunction)();

namespace kivhost {

// Directories searched after the program's own directory (kivhost --plugin-path).
std::vector<std::string>& pluginPath();

// Loads NAME (found as NAME.so next to the program, then on the plug-in path) or a path to a
// shared library, and calls its initializePlugin. Loading a loaded plug-in again succeeds
// without doing anything. name receives the plug-in's name.
bool loadPlugin(const std::string& nameOrPath, std::string& name, std::string& error);
// Calls uninitializePlugin and closes the library. Refused while the plug-in's code is on the
// stack (it called back into the host), and while nodes of its types are in the scene unless
// force is set (they are deleted then).
bool unloadPlugin(const std::string& name, std::string& error, bool force = false);
bool isPluginLoaded(const std::string& name);
std::vector<std::string> loadedPlugins();
// Unloads every plug-in (end of the program, tests).
void unloadAllPlugins();

struct TranslatorInfo {
    std::string name;
    MCreatorFunction creator = nullptr;
    std::string defaultOptions;
    std::string plugin;
};
const TranslatorInfo* findTranslator(const std::string& name);
// Runs a registered translator's writer (export) or reader (import) on path.
bool runTranslator(const std::string& name, const std::string& path, const std::string& options,
                   MPxFileTranslator::FileAccessMode mode, std::string& error);

}  // namespace kivhost
