/*
 * Formats the batch program's messages and holds its command dispatcher. warn and note both send a
 * line through report: warn also counts a problem for the exit status, note does not.
 * escapeControls makes every formatted message printable, with control bytes shown as hex.
 * standardTable builds one CommandTable a single time, with each family's add function filling the
 * rows for its codes, and find returns a row only for a code that has a function.
 */
#include "batch/command_table.h"

#include <cstdarg>

namespace kiv::batch {

namespace {
// The formatted text is cut at 1023 characters. A null stream prints nothing: runBatch sets it for
// ranks other than 0, while warn still counts the problem. Only the message is escaped, not the
// "line N" prefix, which holds no script text.
void report(std::FILE* diagnostics, int lineNumber, const char* fmt, va_list ap) {
    if (diagnostics == nullptr) return;
    char text[1024];
    std::vsnprintf(text, sizeof text, fmt, ap);
    if (lineNumber > 0)
        std::fprintf(diagnostics, "KivBatch: line %d: ", lineNumber);
    else
        std::fputs("KivBatch: ", diagnostics);
    std::fputs(escapeControls(text).c_str(), diagnostics);
    std::fputc('\n', diagnostics);
}
}  // namespace

std::string escapeControls(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // For example the escape byte 0x1b becomes the four characters \x1b. Bytes from 0x80 up
        // are copied unchanged.
        if (c < 0x20 || c == 0x7f) {
            char hex[5];
            // Five bytes hold the four characters of \xHH and the terminating null.
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += ch;
        }
    }
    return out;
}

void BatchState::warn(const char* fmt, ...) {
    // Counted before report runs, so the exit status reflects problems even on a rank whose
    // diagnostics are null.
    ++problems;
    va_list ap;
    va_start(ap, fmt);
    report(diagnostics, lineNumber, fmt, ap);
    va_end(ap);
}

void BatchState::note(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    report(diagnostics, lineNumber, fmt, ap);
    va_end(ap);
}

void CommandTable::add(int code, RowFn fn, bool needsScene) {
    // at() throws std::out_of_range for a code outside 0 to 397. A second add for the same code
    // replaces the earlier row.
    rows_.at(static_cast<std::size_t>(code)) = Row{fn, needsScene};
}

const Row* CommandTable::find(int code) const {
    if (code < 0 || code >= kCodeCount) return nullptr;
    const Row& r = rows_[static_cast<std::size_t>(code)];
    // A code inside the range but without a registered function gets null, just like one outside
    // it.
    return r.fn != nullptr ? &r : nullptr;
}

const CommandTable& standardTable() {
    // A function-local static, so the table is built once, on the first call. If two families
    // register the same code, the later add call wins.
    static const CommandTable table = [] {
        CommandTable t;
        addSceneRows(t);
        addParameterRows(t);
        addDisplayRows(t);
        addSurfaceRows(t);
        addAttributeRows(t);
        addLightRows(t);
        addLightmapRows(t);
        addVertexRows(t);
        addRadiosityRows(t);
        addStandardLightRows(t);
        addHdriLightRows(t);
        return t;
    }();
    return table;
}

}  // namespace kiv::batch
