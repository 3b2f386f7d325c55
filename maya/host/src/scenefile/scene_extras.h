#pragma once
// What a scene file holds beyond the stand-in's model, kept so that saving writes it back:
// the attribute statements of plain nodes (types the stand-in does not model), connections
// that touch them, and the file's information records.
#include "core/scene.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace kivhost::scenefile {

struct RawConnection {
    Node* source = nullptr;
    std::string sourceAttr;  // ".attr" text as the file gave it
    Node* destination = nullptr;
    std::string destinationAttr;
    bool nextAvailable = false;
};

struct SceneExtras {
    // Statements (setAttr, addAttr) of each plain node, as text ending in ';'.
    std::map<const Node*, std::vector<std::string>> statements;
    std::vector<RawConnection> connections;
    std::vector<std::pair<std::string, std::string>> fileInfo;
    // Node types made for plain nodes; nodes of these types are written from `statements`.
    std::set<std::string> plainTypes;
    bool isPlain(const Node* node) const { return plainTypes.count(node->type->name) > 0; }
    void clearFileData();
};

// The process-wide extras; entries of deleted nodes go with them.
SceneExtras& extras();

}  // namespace kivhost::scenefile
