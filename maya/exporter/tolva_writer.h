#pragma once
// The tolva text scene format: blocks, property lines, key tracks and the light, camera and
// animation blocks. Everything here works on plain values; the plug-in reads the host scene
// into these values and the tests drive the writer directly.
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace kiv {

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    bool operator==(const Vec3&) const = default;
};

// A rotation as an angle in degrees about an axis (not necessarily of unit length).
struct AxisAngle {
    double angle = 0.0;
    Vec3 axis;
};

// First and last frame of the exported range, in 30-per-second frame units.
struct FrameRange {
    double first = 0.0;
    double last = 0.0;
};

// Radians to degrees, the factor every written angle is multiplied by.
inline constexpr double kDegreesPerRadian = 57.29577951308232;

// The text stream of one tolva file: tab indentation by block depth, fixed-point numbers with
// six decimals whatever the stream's locale, one newline per line.
class TolvaText {
  public:
    explicit TolvaText(std::ostream& out);

    // "<indent>name {" and one level deeper.
    void openBlock(std::string_view name);
    // One level up and "<indent>}".
    void closeBlock();
    int depth() const { return depth_; }

    // Starts a line: writes the indentation and returns the stream for the line's text.
    std::ostream& begin();
    // Ends the current line.
    void end();
    // "<indent>text" and a newline.
    void line(std::string_view text);
    std::ostream& stream() { return out_; }

  private:
    std::ostream& out_;
    int depth_ = 0;
};

// Key tracks. Every track makes its own pass over the frame range: `sample` is called once per
// frame, in order, with the frame time (it sets the host's time and reads the value). A key is
// written on the first and the last frame and whenever the value differs from the last key
// written.
void writeVectorTrack(TolvaText& text, std::string_view name, FrameRange range,
                      const std::function<Vec3(double time)>& sample);
// "Rotation" track with the angle first. With `zeroAxisKey`, a rotation whose axis is not
// longer than 1.1920929e-7 is written as the identity "0,1,0,0" (the sampled values are still
// the ones compared with the next frame).
void writeRotationTrack(TolvaText& text, FrameRange range,
                        const std::function<AxisAngle(double time)>& sample, bool zeroAxisKey);

// The file name of `path` without its directory, split into name and extension (from the last
// '.' of the file name, the dot included), with every white-space character of the name
// replaced by '_'.
struct CleanName {
    std::string name;
    std::string extension;
};
CleanName cleanFileName(std::string_view path);

struct ImageLightBlock {
    std::string name;
    Vec3 position;
    AxisAngle rotation;
    std::string radianceMap;    // file name without directory
    std::string irradianceMap;  // file name without directory
};
void writeImageLight(TolvaText& text, const ImageLightBlock& light);

struct EffectLightBlock {
    std::string name;
    Vec3 position;
    float color[3] = {1.0f, 1.0f, 1.0f};
    Vec3 spotDirection;
    double coneDegrees = 0.0;
    double penumbraDegrees = 0.0;
};
void writeEffectLight(TolvaText& text, const EffectLightBlock& light);

struct CameraSettings {
    std::string name;
    double fovDegrees = 0.0;
    double nearClip = 0.0;
    double farClip = 0.0;
    bool depthOfField = false;
    double nearFocus = 0.0;
    double farFocus = 0.0;
    double fStop = 0.0;
};
// Opens the "Camera" block and writes its settings; the caller writes the two tracks and
// closes the block.
void openCameraBlock(TolvaText& text, const CameraSettings& camera);

// The key character of clip `index`: the first character of `key`, or for an empty key
// '0'..'9', 'a'..'z', 'A'..'Z' by index and '0' from index 62 on.
char triggerCharacter(int index, std::string_view key);
// One "Animation" block named "key<index>".
void writeAnimationClip(TolvaText& text, int index, std::string_view key, float in, float out,
                        bool repeat);
// The block written when the scene has no key node: the whole frame range, key '0'.
void writeDefaultAnimation(TolvaText& text, FrameRange range);

}  // namespace kiv
