#pragma once
// What the MEL fuzz target and its regression test share: the stand-in's commands minus those
// that reach outside the process (plug-in loading, files, the viewport and the renderer), the
// output discarded, tight budgets, and one input run against a fresh scene.
#include <string>

#include "core/scene.h"
#include "mel/mel.h"

namespace kivhost::fuzz {

inline void prepareMel() {
    for (const char* name : {"loadPlugin", "unloadPlugin", "file", "playblast", "render", "lookThru", "workspace"})
        mel::deregisterCommand(name);
    mel::scriptPath().clear();
    mel::setOutput([](const std::string&) {});
}

// Runs one script within a 64 MB budget and 2 s; false when the interpreter's books do not
// balance afterwards.
inline bool runMel(const std::string& text) {
    Scene::get().clear();
    mel::resetInterpreterState();
    const std::size_t budget = mel::memoryBudget();
    mel::setMemoryBudget(std::size_t{64} << 20);
    mel::setTimeLimit(2);
    mel::Value result;
    std::string error;
    mel::execute(text, result, error);
    mel::setTimeLimit(0);
    mel::setMemoryBudget(budget);
    mel::resetInterpreterState();
    mel::commandLog().clear();
    return mel::memoryInUse() == 0;
}

}  // namespace kivhost::fuzz
