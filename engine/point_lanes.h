#pragma once
// The points of a pass shared between the solver's threads, for passes whose points are
// worked one after another and independently except for the query state (the shadow cache
// above all) that each point leaves to the next. The results are those of the one-thread
// pass, bit for bit, at every thread count.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/kiv_types.h"

class KivScene;

namespace kiv {

// Works points 0..total-1 of a pass on the solver's threads: answers false, having done
// nothing, when one thread is to be used or the pass is too small to share; the caller then
// works the points itself.
//
// shoot(p) does point p's work; its queries must go through the flat query functions, which
// use the calling thread's lane, and it must write only what belongs to point p. A point may
// be worked again (its lane started with the wrong shadow cache): restore(p), when given, is
// called first and must give back what the point's work changed. When the call returns, the
// scene's query state (ray counter, shadow cache, transparency result) is what the one-thread
// pass leaves. `redone` (when given) is increased by the number of points worked again.
//
// A lane other than the first starts with an empty shadow cache, or, when `startCaches` is
// given, with the cache it holds at the lane's index (empty where it holds none); on return
// it holds the caches the lanes truly started with. A pass repeated over the same points
// (the sky samples, one after another) passes the same vector each time: its lanes mostly
// start with the cache the points before them leave, and little is worked again.
bool workPointsOnLanes(KivScene& s, std::int64_t total,
                       const std::function<void(std::int64_t)>& shoot,
                       const std::function<void(std::int64_t)>& restore,
                       std::uint64_t* redone = nullptr,
                       std::vector<std::int32_t>* startCaches = nullptr);

// The same for a pass worked in rounds over the same points (every point of a round before
// any of the next, in the one-thread pass), all rounds in one start of the threads: the
// rounds one after another are one pass, cut into lanes of whole rounds. shoot(r, p) does
// point p's work in round r; restore(r, p) gives back what it changed. side(i) for i in
// 0..sideTasks-1 is called once each, on the threads, before they take the lanes; what it
// touches must be apart from what the rounds read and write. A lane assumes the cache the
// pass starts with, which the round before it mostly leaves too (it ends with the same
// points).
bool workRoundsOnLanes(KivScene& s, int rounds, std::int64_t total,
                       const std::function<void(int, std::int64_t)>& shoot,
                       const std::function<void(int, std::int64_t)>& restore, int sideTasks,
                       const std::function<void(int)>& side, std::uint64_t* redone = nullptr);

// Empties the shadow cache of the queries the calling thread makes (its lane's, or the
// scene's when it has none).
void resetQueryShadow(KivScene& s);
// The transparency result of the last query the calling thread made.
const KivColor& queryTransparency(KivScene& s);

}  // namespace kiv
