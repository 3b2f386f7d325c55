// Side data of scene files, dropped with the nodes it belongs to.
#include "scenefile/scene_extras.h"

#include <algorithm>

namespace kivhost::scenefile {

// Drops only what a read file supplied; plainTypes is kept, so node types made for plain nodes
// stay recognised after the file data goes.
void SceneExtras::clearFileData()
{
    statements.clear();
    connections.clear();
    fileInfo.clear();
}

SceneExtras& extras()
{
    static SceneExtras* instance = [] {
        auto* e = new SceneExtras;
        // Registered once, when the instance is first made: each node passed to the scene's delete
        // hooks loses its statements and every connection naming it at either end, so no pointer
        // to it remains.
        Scene::get().deleteHooks.push_back([e](Node* node) {
            e->statements.erase(node);
            e->connections.erase(std::remove_if(e->connections.begin(), e->connections.end(),
                                                [&](const RawConnection& c) {
                                                    return c.source == node || c.destination == node;
                                                }),
                                 e->connections.end());
        });
        return e;
    }();
    return *instance;
}

}  // namespace kivhost::scenefile
