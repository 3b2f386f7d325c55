/*
 * Static access to the scene's playback range and current time. The animation start and end times
 * are the same values as minTime and maxTime, so no second range is kept.
 */
#pragma once
// The scene's playback range and current time.
#include <maya/MTime.h>

class MAnimControl {
  public:
    static MTime minTime();
    static MTime maxTime();
    static MTime animationStartTime() { return minTime(); }
    static MTime animationEndTime() { return maxTime(); }
    static MStatus setMinTime(MTime time);
    static MStatus setMaxTime(MTime time);
    static MStatus setMinMaxTime(MTime min, MTime max);
    static MTime currentTime();
    static MStatus setCurrentTime(const MTime& time);
    static MStatus stop();
    static MStatus playForward();
    static bool isPlaying();
};
