/*
 * Writes the tolva text format: TolvaText emits tab-indented lines whose depth rises with each
 * openBlock and falls with each closeBlock. The track writers call a sampling callback once per
 * frame of an inclusive range and write only the first, last and changed keys. The block writers
 * format lights, cameras and animation clips as "name = value;" lines. Numbers always appear in
 * fixed notation with six decimals.
 */
#include "maya/exporter/tolva_writer.h"

#include <cmath>
#include <cstdio>
#include <ios>
#include <locale>

namespace kiv {

TolvaText::TolvaText(std::ostream& out) : out_(out) {
    // Numbers are written as "%f" writes them in the C locale, whatever locale the host set.
    out_.imbue(std::locale::classic());
    // Fixed notation with precision 6 writes 1.5 as "1.500000" and 1e-9 as "0.000000".
    out_.setf(std::ios::fixed, std::ios::floatfield);
    out_.precision(6);
}

std::ostream& TolvaText::begin() {
    for (int i = 0; i < depth_; ++i) out_ << '\t';
    return out_;
}

// endl flushes after every line.
void TolvaText::end() { out_ << std::endl; }

void TolvaText::line(std::string_view text) {
    begin() << text;
    end();
}

void TolvaText::openBlock(std::string_view name) {
    begin() << name << " {";
    end();
    ++depth_;
}

void TolvaText::closeBlock() {
    // The depth never goes below 0: an unmatched closeBlock still writes "}" at column 0.
    if (depth_ > 0) --depth_;
    line("}");
}

namespace {

void writeVectorKey(TolvaText& text, double time, const Vec3& v) {
    text.begin() << "key = " << time << " : " << v.x << ',' << v.y << ',' << v.z << ';';
    text.end();
}

// Runs one pass over the frame range, calling `visit(time, first, last)` per frame.
template <typename Visit>
void passOverRange(FrameRange range, Visit visit) {
    bool first = true;
    // Both ends are inclusive. With first 1 and last 3, t is 1 (first), 2, then 3 (last). With
    // last 2.5, t stops at 2, which counts as last because 3 > 2.5. If first > last, no frame is
    // visited and the block holds no keys.
    for (double t = range.first; t <= range.last; t += 1.0) {
        const bool last = t + 1.0 > range.last;
        visit(t, first, last);
        first = false;
        // Beyond 2^53 a frame step no longer changes the time: stop rather than loop forever.
        if (t + 1.0 == t) break;
    }
}

}  // namespace

void writeVectorTrack(TolvaText& text, std::string_view name, FrameRange range,
                      const std::function<Vec3(double time)>& sample) {
    text.openBlock(name);
    Vec3 written;
    passOverRange(range, [&](double t, bool first, bool last) {
        const Vec3 value = sample(t);
        // A key is compared with the last written value, not the previous sample, so a slow drift
        // that never repeats is written every frame. The first frame is always written, so the
        // default-constructed value is never output.
        if (first || last || !(value == written)) {
            writeVectorKey(text, t, value);
            written = value;
        }
    });
    text.closeBlock();
}

void writeRotationTrack(TolvaText& text, FrameRange range,
                        const std::function<AxisAngle(double time)>& sample, bool zeroAxisKey) {
    text.openBlock("Rotation");
    AxisAngle written;
    passOverRange(range, [&](double t, bool first, bool last) {
        const AxisAngle value = sample(t);
        // Angle and axis are compared exactly; any floating-point change produces a key.
        if (first || last || !(value.axis == written.axis) || value.angle != written.angle) {
            const Vec3& a = value.axis;
            const double length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
            // An axis no longer than 1.1920929e-7 is treated as having no direction.
            if (zeroAxisKey && length <= 1.1920929e-7) {
                text.begin() << "key = " << t << " : 0,1,0,0;";
            } else {
                // Keys list the angle first, then the axis x, y and z.
                text.begin() << "key = " << t << " : " << value.angle << ',' << a.x << ','
                             << a.y << ',' << a.z << ';';
            }
            text.end();
            written = value;
        }
    });
    text.closeBlock();
}

CleanName cleanFileName(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    // Both separators are accepted. For example, "C:\maps\sky dome.hdr" yields the file part "sky
    // dome.hdr".
    std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    CleanName clean;
    const std::size_t dot = file.find_last_of('.');
    // Only the last dot splits: "a.tar.gz" gives name "a.tar" and extension ".gz". A name without
    // a dot gets an empty extension, and ".hdr" gives an empty name.
    if (dot != std::string_view::npos) {
        clean.extension = std::string(file.substr(dot));
        file = file.substr(0, dot);
    }
    clean.name = std::string(file);
    for (char& c : clean.name) {
        // Only ASCII white space: bytes of multi-byte characters stay as they are.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') c = '_';
    }
    return clean;
}

void writeImageLight(TolvaText& text, const ImageLightBlock& light) {
    text.openBlock("ImageLight");
    text.begin() << "name = " << light.name << ';';
    text.end();
    text.begin() << "position = " << light.position.x << ',' << light.position.y << ','
                 << light.position.z << ';';
    text.end();
    const AxisAngle& r = light.rotation;
    text.begin() << "rotation = " << r.angle << ',' << r.axis.x << ',' << r.axis.y << ','
                 << r.axis.z << ';';
    text.end();
    text.begin() << "radiance_map = " << light.radianceMap << ';';
    text.end();
    text.begin() << "irradiance_map = " << light.irradianceMap << ';';
    text.end();
    text.closeBlock();
}

void writeEffectLight(TolvaText& text, const EffectLightBlock& light) {
    text.openBlock("EffectLight");
    text.begin() << "name = " << light.name << ';';
    text.end();
    text.begin() << "position = " << light.position.x << ',' << light.position.y << ','
                 << light.position.z << ';';
    text.end();
    text.begin() << "color = " << light.color[0] << ',' << light.color[1] << ','
                 << light.color[2] << ';';
    text.end();
    text.begin() << "spot_direction = " << light.spotDirection.x << ','
                 << light.spotDirection.y << ',' << light.spotDirection.z << ';';
    text.end();
    // The inner cutoff is the cone minus the penumbra: a cone of 40 and a penumbra of 5 give
    // "35.000000,40.000000".
    text.begin() << "spot_cutoff = " << light.coneDegrees - light.penumbraDegrees << ','
                 << light.coneDegrees << ';';
    text.end();
    text.closeBlock();
}

// The block is left open; the caller writes the tracks and then closes it.
void openCameraBlock(TolvaText& text, const CameraSettings& camera) {
    text.openBlock("Camera");
    text.begin() << "name = " << camera.name << ';';
    text.end();
    text.begin() << "fov = " << camera.fovDegrees << ';';
    text.end();
    text.begin() << "clip_distance = " << camera.nearClip << ',' << camera.farClip << ';';
    text.end();
    text.begin() << "dof = " << (camera.depthOfField ? "true" : "false") << ';';
    text.end();
    text.begin() << "focal_distance = " << camera.nearFocus << ',' << camera.farFocus << ';';
    text.end();
    text.begin() << "f_value = " << camera.fStop << ';';
    text.end();
}

char triggerCharacter(int index, std::string_view key) {
    // A non-empty key wins with its first byte; otherwise the index maps 0–9 to '0'–'9', 10–35 to
    // 'a'–'z' and 36–61 to 'A'–'Z'. Any other index gives '0'.
    if (!key.empty()) return key.front();
    if (index >= 0 && index < 10) return static_cast<char>('0' + index);
    if (index >= 10 && index < 36) return static_cast<char>('a' + (index - 10));
    if (index >= 36 && index < 62) return static_cast<char>('A' + (index - 36));
    return '0';
}

void writeAnimationClip(TolvaText& text, int index, std::string_view key, float in, float out,
                        bool repeat) {
    text.openBlock("Animation");
    text.begin() << "name = key" << index << ';';
    text.end();
    // The code of the key's byte; a byte above 127 (the lead byte of a multi-byte character)
    // is written as its unsigned value, two hexadecimal digits like every other key.
    char hex[8];
    // For example, an empty key with index 11 gives 'b', written as "62"; the key "jump" gives
    // 'j', written as "6a".
    std::snprintf(hex, sizeof hex, "%02x",
                  static_cast<unsigned>(static_cast<unsigned char>(triggerCharacter(index, key))));
    text.begin() << "trigger_key = " << hex << ';';
    text.end();
    text.begin() << "range = " << in << ',' << out << ';';
    text.end();
    text.begin() << "repeat = " << (repeat ? "true" : "false") << ';';
    text.end();
    text.closeBlock();
}

void writeDefaultAnimation(TolvaText& text, FrameRange range) {
    text.openBlock("Animation");
    text.line("name = defaultAnim;");
    // "30" is the text writeAnimationClip gives clip 0 with an empty key: the index falls back to
    // '0', which prints as "30".
    text.line("trigger_key = 30;");
    // The range is the playback range in frames, written with six decimals, e.g.
    // "1.000000,48.000000".
    text.begin() << "range = " << range.first << ',' << range.last << ';';
    text.end();
    text.line("repeat = false;");
    text.closeBlock();
}

}  // namespace kiv
