// Plug-in loading (dlopen) and the registries of commands, node types and file translators.
#include "core/plugins.h"
#include "core/scene.h"
#include "mel/mel.h"

#include <maya/MDoubleArray.h>
#include <maya/MFnPlugin.h>
#include <maya/MGlobal.h>
#include <maya/MIntArray.h>
#include <maya/MPxCommand.h>
#include <maya/MPxFileTranslator.h>
#include <maya/MStringArray.h>

#include <dlfcn.h>
#include <execinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>

namespace kivhost {

// Points at the node type whose initialize function is running inside MFnPlugin::registerNode, and
// is null at every other time.
extern NodeType* gInitializingType;
// Attributes added to every hardware shader node type in registerNode, after the message
// attribute.
std::vector<AttributePtr> hwShaderAttributes();

namespace {

// One record per loaded library. It is wrapped in the MObject passed to initializePlugin and
// uninitializePlugin, recordOf gets it back, and its lists name everything registered through it
// so dropRegistrations can remove those entries.
class PluginRecord : public ObjectData {
  public:
    // name starts as the file's base name without ".so" and setName can change it. path is the
    // file that was actually opened.
    std::string name, path, vendor, version, apiVersion;
    void* handle = nullptr;
    const void* base = nullptr;  // where the library is mapped (its code on the stack means in use)
    // The MFnPlugin deregister methods refuse names that are not in these lists, so a plug-in can
    // only remove what it registered itself.
    std::vector<std::string> commands, nodeTypes, translators;
    MFn::Type apiType() const override { return MFn::kPlugin; }
};

// Loaded plug-ins in load order. unloadAllPlugins walks it from the back. It is a function-local
// static, so it is built on first use.
std::vector<std::shared_ptr<PluginRecord>>& plugins()
{
    static std::vector<std::shared_ptr<PluginRecord>> list;
    return list;
}

// Translators keyed by name. A std::map keeps the pointer from findTranslator valid until that one
// entry is erased.
std::map<std::string, TranslatorInfo>& translators()
{
    static std::map<std::string, TranslatorInfo> map;
    return map;
}

// Null when the MObject carries no PluginRecord. Every MFnPlugin method checks for this before
// using the record.
PluginRecord* recordOf(const MObject& o) { return dynamic_cast<PluginRecord*>(o.kivData().get()); }

// True only for a regular file; a directory or a missing path gives false. stat follows symbolic
// links.
bool fileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// readlink does not add a terminating NUL, so n is used as the length. Any failure gives ".". For
// "/opt/host/bin/host" the result is "/opt/host/bin".
std::string programDirectory()
{
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string exe(buf, static_cast<size_t>(n));
    auto slash = exe.rfind('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

// Examples: "/x/foo.so" gives "foo", "foo" stays "foo", and a bare ".so" is kept whole because the
// size must be over 3.
std::string baseName(const std::string& path)
{
    std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0) name.resize(name.size() - 3);
    return name;
}

// Removes whatever the plug-in left registered, so that nothing refers into its code.
void dropRegistrations(PluginRecord& record)
{
    // Node type deregistration errors are collected and ignored. The lists are cleared, so a
    // second call does nothing.
    for (auto& c : record.commands) mel::deregisterCommand(c);
    std::string error;
    for (auto& t : record.nodeTypes) Scene::get().deregisterNodeType(t, error);
    for (auto& t : record.translators) translators().erase(t);
    record.commands.clear();
    record.nodeTypes.clear();
    record.translators.clear();
}

// The result of the plug-in command that is running (commands may nest through MEL).
mel::Value gCommandResult;

}  // namespace

// Directories searched after the program's own directory, in this order.
std::vector<std::string>& pluginPath()
{
    static std::vector<std::string> path;
    return path;
}

bool isPluginLoaded(const std::string& name)
{
    for (auto& p : plugins())
        if (p->name == name) return true;
    return false;
}

std::vector<std::string> loadedPlugins()
{
    std::vector<std::string> names;
    for (auto& p : plugins()) names.push_back(p->name);
    return names;
}

// A name containing a slash is taken as a path, with ".so" tried only when the bare path is not a
// file. Any other name gets ".so" if it lacks it, and the first directory holding that file wins.
// Either way the plug-in name is the base name, so "foo" and "/x/foo.so" both give "foo".
bool loadPlugin(const std::string& nameOrPath, std::string& name, std::string& error)
{
    std::string path;
    if (nameOrPath.empty()) {
        error = "No plug-in name given";
        return false;
    }
    if (nameOrPath.find('/') != std::string::npos) {
        path = nameOrPath;
        if (!fileExists(path) && fileExists(path + ".so")) path += ".so";
    } else {
        std::string file = nameOrPath;
        if (file.size() < 3 || file.compare(file.size() - 3, 3, ".so") != 0) file += ".so";
        std::vector<std::string> dirs{programDirectory()};
        for (auto& d : pluginPath()) dirs.push_back(d);
        for (auto& d : dirs)
            if (fileExists(d + "/" + file)) {
                path = d + "/" + file;
                break;
            }
    }
    name = baseName(nameOrPath);
    if (path.empty() || !fileExists(path)) {
        error = "Plug-in '" + nameOrPath + "' was not found (looked next to the program and on the plug-in path)";
        return false;
    }
    // A name already loaded counts as success without opening the file again, even when the path
    // differs.
    if (isPluginLoaded(name)) return true;
    // RTLD_NOW makes an unresolved symbol fail here instead of on a later call. RTLD_LOCAL keeps
    // this library's symbols from resolving references in libraries loaded later.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        error = "Plug-in '" + nameOrPath + "' could not be loaded: " + (why ? why : "unknown error");
        return false;
    }
    using EntryPoint = MStatus (*)(MObject);
    auto init = reinterpret_cast<EntryPoint>(::dlsym(handle, "initializePlugin"));
    // Both entry points are required, so unloadPlugin always has an uninitializePlugin to call.
    if (!init || !::dlsym(handle, "uninitializePlugin")) {
        ::dlclose(handle);
        error = "Plug-in '" + nameOrPath + "' has no initializePlugin or uninitializePlugin function";
        return false;
    }
    // Functions registered with atexit run before the destructors of statics constructed earlier.
    // Building the scene first, and the plug-in list (already built by isPluginLoaded), keeps both
    // alive while unloadAllPlugins runs at exit.
    static bool exitHook = false;
    if (!exitHook) {
        exitHook = true;
        Scene::get();
        std::atexit(unloadAllPlugins);
    }
    auto record = std::make_shared<PluginRecord>();
    record->name = name;
    record->path = path;
    record->handle = handle;
    Dl_info where{};
    // The library base lets codeOnStack recognise this library's frames. If dladdr fails, base
    // stays null and the stack check never blocks an unload.
    if (::dladdr(reinterpret_cast<void*>(init), &where) != 0) record->base = where.dli_fbase;
    // The record is listed before init runs, so isPluginLoaded and loadedPlugins already see it
    // during initializePlugin.
    plugins().push_back(record);
    MStatus status = init(MObject(record));
    if (!status) {
        // Whatever init registered before failing is removed before dlclose, so no registry keeps
        // creators that point into unmapped code.
        dropRegistrations(*record);
        plugins().pop_back();
        ::dlclose(handle);
        error = "initializePlugin function failed (" + name + ")";
        return false;
    }
    return true;
}

namespace {

// True when a return address on the current stack lies in the library mapped at base: code of
// the plug-in is running (a command, a node's creator or compute) and has called back into
// the host. Closing the library then would unmap the code it returns to.
bool codeOnStack(const void* base)
{
    if (!base) return false;
    // Room for 65536 frames. A deeper stack is cut off, and frames past that point are not
    // checked.
    std::vector<void*> frames(1 << 16);
    int n = ::backtrace(frames.data(), static_cast<int>(frames.size()));
    for (int k = 0; k < n; ++k) {
        Dl_info info{};
        if (::dladdr(frames[static_cast<std::size_t>(k)], &info) != 0 && info.dli_fbase == base) return true;
    }
    return false;
}

}  // namespace

// Steps run in this order: find the record, refuse if its code is on the stack, refuse if live
// nodes use its types (unless force), call uninitializePlugin, drop leftovers, erase, dlclose. A
// failing uninitializePlugin still ends with the library closed, and the call then returns false
// with an error.
bool unloadPlugin(const std::string& name, std::string& error, bool force)
{
    auto& list = plugins();
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p->name == name; });
    if (it == list.end()) {
        error = "Plug-in '" + name + "' is not loaded";
        return false;
    }
    // This copy of the shared_ptr keeps the record alive after it is erased from the list, until
    // dlclose has used its handle.
    auto record = *it;
    if (codeOnStack(record->base)) {
        error = "Plug-in '" + name + "' is in use: its code is running and cannot be unloaded now";
        return false;
    }
    // force only skips this count of live nodes. The code-on-stack check above applies either way.
    if (!force) {
        int inScene = 0;
        for (const NodePtr& n : Scene::get().nodes())
            if (n->alive && n->type && n->type->plugin && n->type->pluginName == name) ++inScene;
        if (inScene > 0) {
            error = "Plug-in '" + name + "' is in use: " + std::to_string(inScene) +
                    " node(s) of its types are in the scene (unloadPlugin -f removes them)";
            return false;
        }
    }
    using EntryPoint = MStatus (*)(MObject);
    auto uninit = reinterpret_cast<EntryPoint>(::dlsym(record->handle, "uninitializePlugin"));
    MStatus status = uninit ? uninit(MObject(record)) : MStatus(MS::kFailure);
    dropRegistrations(*record);
    // The record is searched for again because uninitializePlugin runs plug-in code that may
    // change the list, which would invalidate it.
    list.erase(std::find(list.begin(), list.end(), record));
    ::dlclose(record->handle);
    if (!status) {
        error = "uninitializePlugin function failed (" + name + ")";
        return false;
    }
    return true;
}

void unloadAllPlugins()
{
    // Last loaded first; one whose code is running (exit called from a plug-in) stays mapped.
    std::vector<std::string> names = loadedPlugins();
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        std::string error;
        unloadPlugin(*it, error, true);
    }
}

// Returns null for an unknown name. The pointer refers into the registry itself.
const TranslatorInfo* findTranslator(const std::string& name)
{
    auto it = translators().find(name);
    return it == translators().end() ? nullptr : &it->second;
}

namespace {
// Access mode of the translator call in progress, returned by MPxFileTranslator::fileAccessMode.
// It is kUnknownAccessMode when no translator is running.
MPxFileTranslator::FileAccessMode gAccessMode = MPxFileTranslator::kUnknownAccessMode;
}

// Each call creates a fresh translator through the registered creator and deletes it afterwards.
// Export, export-active and save count as writing; every other mode reads.
bool runTranslator(const std::string& name, const std::string& path, const std::string& options,
                   MPxFileTranslator::FileAccessMode mode, std::string& error)
{
    const TranslatorInfo* info = findTranslator(name);
    if (!info) {
        error = "Invalid file type specified: " + name;
        return false;
    }
    // The creator returns a generic pointer. A missing creator or a null result is reported as a
    // creation failure.
    auto* translator = static_cast<MPxFileTranslator*>(info->creator ? info->creator() : nullptr);
    if (!translator) {
        error = "The translator '" + name + "' could not be created";
        return false;
    }
    bool writing = mode == MPxFileTranslator::kExportAccessMode || mode == MPxFileTranslator::kExportActiveAccessMode ||
                   mode == MPxFileTranslator::kSaveAccessMode;
    if (writing ? !translator->haveWriteMethod() : !translator->haveReadMethod()) {
        delete translator;
        error = "The translator '" + name + "' cannot " + (writing ? "write" : "read") + " files";
        return false;
    }
    MFileObject file;
    file.setRawFullName(MString(path));
    // The previous mode is restored afterwards, so a translator that runs another translator sees
    // its own mode again once the inner one returns.
    auto previous = gAccessMode;
    gAccessMode = mode;
    MStatus status = writing ? translator->writer(file, MString(options), mode)
                             : translator->reader(file, MString(options), mode);
    gAccessMode = previous;
    delete translator;
    if (!status) {
        error = std::string(writing ? "Export to" : "Import of") + " '" + path + "' with the translator '" + name +
                "' failed";
        return false;
    }
    return true;
}

}  // namespace kivhost

using kivhost::PluginRecord;

// ---- MFnPlugin

namespace {
// rs may be null, in which case the status is simply not reported.
void setStatus(MStatus* rs, MStatus::MStatusCode code)
{
    if (rs) *rs = MStatus(code);
}
}  // namespace

// For an object that is not a plug-in record, object_ stays unset, so every later method on this
// function set fails too.
MFnPlugin::MFnPlugin(MObject& object, const char* vendor, const char* version, const char* requiredApiVersion,
                     MStatus* rs)
{
    auto* r = kivhost::recordOf(object);
    if (!r) {
        setStatus(rs, MS::kInvalidParameter);
        return;
    }
    object_ = object;
    // The function set made in uninitializePlugin passes no vendor: keep the first one.
    if (r->vendor.empty() || std::string(vendor ? vendor : "") != "Unknown") r->vendor = vendor ? vendor : "";
    if (r->version.empty() || std::string(version ? version : "") != "Unknown") r->version = version ? version : "";
    // The required API version is kept from the first construction only.
    if (r->apiVersion.empty()) r->apiVersion = requiredApiVersion ? requiredApiVersion : "";
    setStatus(rs, MS::kSuccess);
}

// Defines vendor, version, apiVersion and name. Each returns an empty string with kFailure when
// object_ holds no record.
#define KIV_RECORD_GETTER(Method, Field)                   \
    MString MFnPlugin::Method(MStatus* rs) const            \
    {                                                       \
        auto* r = kivhost::recordOf(object_);               \
        setStatus(rs, r ? MS::kSuccess : MS::kFailure);     \
        return r ? MString(r->Field) : MString();           \
    }
KIV_RECORD_GETTER(vendor, vendor)
KIV_RECORD_GETTER(version, version)
KIV_RECORD_GETTER(apiVersion, apiVersion)
KIV_RECORD_GETTER(name, name)

MString MFnPlugin::loadPath(MStatus* rs) const
{
    // Returns the directory of the opened file without a trailing slash, unlike MFileObject::path.
    auto* r = kivhost::recordOf(object_);
    setStatus(rs, r ? MS::kSuccess : MS::kFailure);
    if (!r) return MString();
    auto slash = r->path.rfind('/');
    return MString(slash == std::string::npos ? std::string(".") : r->path.substr(0, slash));
}

// An empty name is refused. isPluginLoaded, loadPlugin and unloadPlugin all match against this
// name afterwards.
MStatus MFnPlugin::setName(const MString& newName, bool)
{
    auto* r = kivhost::recordOf(object_);
    if (!r || newName.length() == 0) return MS::kFailure;
    r->name = newName.asChar();
    return MS::kSuccess;
}

MStatus MFnPlugin::setVersion(const MString& newVersion)
{
    auto* r = kivhost::recordOf(object_);
    if (!r) return MS::kFailure;
    r->version = newVersion.asChar();
    return MS::kSuccess;
}

// The syntax function is ignored. A command name already known to MEL is refused with kFailure
// instead of replacing it.
MStatus MFnPlugin::registerCommand(const MString& commandName, MCreatorFunction creatorFunction,
                                   MCreateSyntaxFunction)
{
    auto* r = kivhost::recordOf(object_);
    std::string name = commandName.asChar();
    if (!r || !creatorFunction || name.empty()) return MS::kInvalidParameter;
    if (kivhost::mel::hasCommand(name)) return MS::kFailure;
    // The creator and name are captured by value. Every invocation builds a new command object and
    // deletes it after doIt.
    kivhost::mel::registerCommand(name, [creatorFunction, name](const kivhost::mel::CommandCall& call,
                                                                kivhost::mel::Value& result, std::string& error) {
        MArgList args;
        // Every MEL argument is passed on as a string, and MArgList's as* methods parse it back.
        for (auto& a : call.args) args.addArg(MString(a.value.asString()));
        auto* command = static_cast<MPxCommand*>(creatorFunction());
        if (!command) {
            error = "The command '" + name + "' could not be created";
            return false;
        }
        // The caller's result is saved and restored because doIt may run MEL that invokes another
        // plug-in command. For example, if A's doIt calls B, B's result reaches B's caller and A's
        // partial result comes back for A.
        kivhost::mel::Value outer = kivhost::gCommandResult;
        kivhost::gCommandResult = kivhost::mel::Value();
        MStatus status = command->doIt(args);
        delete command;
        result = kivhost::gCommandResult;
        kivhost::gCommandResult = outer;
        if (!status) {
            error = name + ": " + status.errorString().asChar();
            return false;
        }
        return true;
    });
    r->commands.push_back(name);
    return MS::kSuccess;
}

// Only commands registered through this plug-in can be removed; any other name gives kFailure.
MStatus MFnPlugin::deregisterCommand(const MString& commandName)
{
    auto* r = kivhost::recordOf(object_);
    if (!r) return MS::kInvalidParameter;
    auto it = std::find(r->commands.begin(), r->commands.end(), commandName.asChar());
    if (it == r->commands.end()) return MS::kFailure;
    kivhost::mel::deregisterCommand(*it);
    r->commands.erase(it);
    return MS::kSuccess;
}

// A name or a type id that is already taken is refused. Every type gets a "message" attribute
// first.
MStatus MFnPlugin::registerNode(const MString& typeName, const MTypeId& typeId, MCreatorFunction creatorFunction,
                                MInitializeFunction initFunction, MPxNode::Type type, const MString* classification)
{
    auto* r = kivhost::recordOf(object_);
    if (!r || !creatorFunction || typeName.length() == 0) return MS::kInvalidParameter;
    kivhost::Scene& scene = kivhost::Scene::get();
    if (scene.nodeType(typeName.asChar()) || scene.nodeType(typeId)) return MS::kFailure;
    auto t = std::make_shared<kivhost::NodeType>();
    t->name = typeName.asChar();
    t->plugin = true;
    t->id = typeId;
    t->creator = creatorFunction;
    t->pxType = type;
    t->pluginName = r->name;
    if (classification) t->classification = classification->asChar();
    t->attributes.push_back(kivhost::makeMessage("message", "msg"));
    // Only hardware shader and plain dependency node kinds are handled. Any other kind returns
    // kNotImplemented before initFunction runs and before anything is registered.
    if (type == MPxNode::kHwShaderNode || type == MPxNode::kHardwareShader) {
        t->fnTypes = {MFn::kPluginHwShaderNode, MFn::kPluginDependNode};
        for (auto& a : kivhost::hwShaderAttributes()) t->attributes.push_back(a);
    } else if (type == MPxNode::kDependNode) {
        t->fnTypes = {MFn::kPluginDependNode};
    } else {
        return MS::kNotImplemented;
    }
    // Set only while initFunction runs and cleared before its status is checked, so it is null
    // again even when initialization fails.
    kivhost::gInitializingType = t.get();
    MStatus status = initFunction ? initFunction() : MStatus();
    kivhost::gInitializingType = nullptr;
    if (!status) return status;
    std::string error;
    if (!scene.registerNodeType(t, error)) return MS::kFailure;
    r->nodeTypes.push_back(t->name);
    return MS::kSuccess;
}

// The type is found by id, but it is only removed when its name is in this plug-in's list.
MStatus MFnPlugin::deregisterNode(const MTypeId& typeId)
{
    auto* r = kivhost::recordOf(object_);
    if (!r) return MS::kInvalidParameter;
    auto type = kivhost::Scene::get().nodeType(typeId);
    if (!type) return MS::kFailure;
    auto it = std::find(r->nodeTypes.begin(), r->nodeTypes.end(), type->name);
    if (it == r->nodeTypes.end()) return MS::kFailure;
    std::string error;
    kivhost::Scene::get().deregisterNodeType(type->name, error);
    r->nodeTypes.erase(it);
    return MS::kSuccess;
}

// The pixmap name, the optional-script argument and the trailing flag are ignored. The default
// options and the owning plug-in's name are stored with the creator.
MStatus MFnPlugin::registerFileTranslator(const MString& translatorName, const char*, MCreatorFunction creatorFunction,
                                          const char*, const char* defaultOptionsString, bool)
{
    auto* r = kivhost::recordOf(object_);
    std::string name = translatorName.asChar();
    if (!r || !creatorFunction || name.empty()) return MS::kInvalidParameter;
    if (kivhost::findTranslator(name)) return MS::kFailure;
    // A null default options string is stored as an empty string.
    kivhost::translators()[name] = {name, creatorFunction, defaultOptionsString ? defaultOptionsString : "", r->name};
    r->translators.push_back(name);
    return MS::kSuccess;
}

MStatus MFnPlugin::deregisterFileTranslator(const MString& translatorName)
{
    auto* r = kivhost::recordOf(object_);
    if (!r) return MS::kInvalidParameter;
    auto it = std::find(r->translators.begin(), r->translators.end(), translatorName.asChar());
    if (it == r->translators.end()) return MS::kFailure;
    kivhost::translators().erase(*it);
    r->translators.erase(it);
    return MS::kSuccess;
}

// ---- MPxCommand

MStatus MPxCommand::doIt(const MArgList&) { return MS::kSuccess; }

// Every setResult replaces the pending result. The command wrapper in registerCommand copies that
// result out after doIt.
void MPxCommand::setResult(const MString& result)
{
    kivhost::gCommandResult = kivhost::mel::Value::ofString(result.asChar());
}
void MPxCommand::setResult(int result) { kivhost::gCommandResult = kivhost::mel::Value::ofInt(result); }
void MPxCommand::setResult(double result) { kivhost::gCommandResult = kivhost::mel::Value::ofFloat(result); }
// MEL gets a boolean result as the integer 1 or 0.
void MPxCommand::setResult(bool result) { kivhost::gCommandResult = kivhost::mel::Value::ofInt(result ? 1 : 0); }
void MPxCommand::setResult(const MStringArray& result)
{
    std::vector<std::string> v;
    for (auto& s : result) v.push_back(s.asChar());
    kivhost::gCommandResult = kivhost::mel::Value::ofStringArray(v);
}
void MPxCommand::setResult(const MIntArray& result)
{
    kivhost::gCommandResult = kivhost::mel::Value::ofIntArray(result.vector());
}
void MPxCommand::setResult(const MDoubleArray& result)
{
    kivhost::gCommandResult = kivhost::mel::Value::ofFloatArray(result.vector());
}
// With no result yet, this starts a one-element string array. Otherwise the current value is
// converted with asStringArray and extended.
void MPxCommand::appendToResult(const MString& result)
{
    auto& r = kivhost::gCommandResult;
    if (r.type == kivhost::mel::Value::Type::None) {
        r = kivhost::mel::Value::ofStringArray({result.asChar()});
        return;
    }
    auto v = r.asStringArray();
    v.push_back(result.asChar());
    r = kivhost::mel::Value::ofStringArray(v);
}
// An int array is extended and a single int becomes a two-element array; any other result type is
// discarded. Example: setResult(3) then appendToResult(4) gives [3, 4].
void MPxCommand::appendToResult(int result)
{
    auto& r = kivhost::gCommandResult;
    std::vector<int> v = r.type == kivhost::mel::Value::Type::IntArray ? r.ia : std::vector<int>();
    if (r.type == kivhost::mel::Value::Type::Int) v.push_back(r.i);
    v.push_back(result);
    r = kivhost::mel::Value::ofIntArray(v);
}
// Works like the int version with floats. Example: setResult(1.5) then appendToResult(2.0) gives
// [1.5, 2.0].
void MPxCommand::appendToResult(double result)
{
    auto& r = kivhost::gCommandResult;
    std::vector<double> v = r.type == kivhost::mel::Value::Type::FloatArray ? r.fa : std::vector<double>();
    if (r.type == kivhost::mel::Value::Type::Float) v.push_back(r.f);
    v.push_back(result);
    r = kivhost::mel::Value::ofFloatArray(v);
}
void MPxCommand::clearResult() { kivhost::gCommandResult = kivhost::mel::Value(); }
void MPxCommand::displayInfo(const MString& text) { MGlobal::displayInfo(text); }
void MPxCommand::displayWarning(const MString& text) { MGlobal::displayWarning(text); }
void MPxCommand::displayError(const MString& text) { MGlobal::displayError(text); }

// ---- MArgList

namespace {
bool parseInt(const std::string& s, int& out)
{
    if (s.empty()) return false;
    // Whole numbers and numbers with a fraction (truncated) within int; NaN and anything out
    // of range are refused rather than converted.
    char* end = nullptr;
    errno = 0;
    // strtoll is tried first. Any trailing text, as in "2.7" or "1e3", sends the string to strtod
    // instead.
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (*end != '\0') {
        double d = std::strtod(s.c_str(), &end);
        // The open bounds admit every double that truncates into int range: -2147483648.9 becomes
        // INT_MIN, while 2147483648.0 is refused. "-2.7" becomes -2 and "1e3" becomes 1000.
        if (*end != '\0' || !(d > -2147483649.0 && d < 2147483648.0)) return false;
        v = static_cast<long long>(d);
    } else if (errno != 0 || v < INT_MIN || v > INT_MAX) {
        return false;
    }
    out = static_cast<int>(v);
    return true;
}
}  // namespace

unsigned int MArgList::length(MStatus* rs) const
{
    setStatus(rs, MS::kSuccess);
    return static_cast<unsigned int>(args_.size());
}

// The words are matched case-sensitively, and anything else goes through parseInt. "0.5" truncates
// to 0 and gives false, and "TRUE" is refused.
bool MArgList::asBool(unsigned int index, MStatus* rs) const
{
    if (index >= args_.size()) {
        setStatus(rs, MS::kInvalidParameter);
        return false;
    }
    std::string s = args_[index].asChar();
    if (s == "true" || s == "on" || s == "yes") {
        setStatus(rs, MS::kSuccess);
        return true;
    }
    if (s == "false" || s == "off" || s == "no") {
        setStatus(rs, MS::kSuccess);
        return false;
    }
    int v = 0;
    if (!parseInt(s, v)) {
        setStatus(rs, MS::kInvalidParameter);
        return false;
    }
    setStatus(rs, MS::kSuccess);
    return v != 0;
}

int MArgList::asInt(unsigned int index, MStatus* rs) const
{
    int v = 0;
    if (index >= args_.size() || !parseInt(args_[index].asChar(), v)) {
        setStatus(rs, MS::kInvalidParameter);
        return 0;
    }
    setStatus(rs, MS::kSuccess);
    return v;
}

double MArgList::asDouble(unsigned int index, MStatus* rs) const
{
    // An empty string is refused up front, because strtod would otherwise consume nothing and
    // return 0 as if it had parsed.
    if (index >= args_.size() || args_[index].length() == 0) {
        setStatus(rs, MS::kInvalidParameter);
        return 0.0;
    }
    char* end = nullptr;
    double v = std::strtod(args_[index].asChar(), &end);
    // The whole string must be consumed, so a trailing space fails. Leading whitespace is accepted
    // by strtod.
    if (*end != '\0') {
        setStatus(rs, MS::kInvalidParameter);
        return 0.0;
    }
    setStatus(rs, MS::kSuccess);
    return v;
}

MString MArgList::asString(unsigned int index, MStatus* rs) const
{
    if (index >= args_.size()) {
        setStatus(rs, MS::kInvalidParameter);
        return MString();
    }
    setStatus(rs, MS::kSuccess);
    return args_[index];
}

// The match is exact with a single leading "-", for example "-v" or "-verbose". The first match
// wins, and either name may be null.
unsigned int MArgList::flagIndex(const char* shortFlag, const char* longFlag) const
{
    for (unsigned i = 0; i < args_.size(); ++i) {
        std::string a = args_[i].asChar();
        if ((shortFlag && a == std::string("-") + shortFlag) || (longFlag && a == std::string("-") + longFlag)) return i;
    }
    return kInvalidArgIndex;
}

MStatus MArgList::addArg(const MString& arg)
{
    args_.push_back(arg);
    return MS::kSuccess;
}
// Arguments are always stored as text, so this keeps the decimal form and asInt parses it back.
MStatus MArgList::addArg(int arg) { return addArg(MString(std::to_string(arg))); }
MStatus MArgList::addArg(double arg)
{
    MString s;
    s.set(arg);
    return addArg(s);
}

// ---- MSyntax

MStatus MSyntax::addFlag(const char* shortName, const char* longName, MArgType a1, MArgType a2, MArgType a3)
{
    if (!shortName || !longName) return MS::kInvalidParameter;
    // The arity counts the argument slots that are not kNoArg, so (kLong, kNoArg, kDouble) gives
    // 2.
    int arity = (a1 != kNoArg) + (a2 != kNoArg) + (a3 != kNoArg);
    flags_.push_back({shortName, longName, arity});
    return MS::kSuccess;
}
// Positional arguments and object types are accepted without being recorded.
MStatus MSyntax::addArg(MArgType) { return MS::kSuccess; }
MStatus MSyntax::setObjectType(MObjectFormat, unsigned int, unsigned int) { return MS::kSuccess; }

// ---- MPxFileTranslator and MFileObject

MStatus MPxFileTranslator::reader(const MFileObject&, const MString&, FileAccessMode) { return MS::kNotImplemented; }
// The default reader and writer return kNotImplemented. runTranslator checks haveReadMethod or
// haveWriteMethod before calling them.
MStatus MPxFileTranslator::writer(const MFileObject&, const MString&, FileAccessMode) { return MS::kNotImplemented; }
MPxFileTranslator::MFileKind MPxFileTranslator::identifyFile(const MFileObject&, const char*, short) const
{
    return kNotMyFileType;
}
// Returns the mode set by runTranslator, or kUnknownAccessMode outside a translator call.
MPxFileTranslator::FileAccessMode MPxFileTranslator::fileAccessMode() { return kivhost::gAccessMode; }

// Returns the part after the last slash, or the whole name when there is none: "/a/b.ma" gives
// "b.ma".
MString MFileObject::name() const
{
    std::string s = full_.asChar();
    auto slash = s.rfind('/');
    return MString(slash == std::string::npos ? s : s.substr(slash + 1));
}

// Keeps the trailing slash, so "/a/b.ma" gives "/a/". A name without a slash gives an empty path.
MString MFileObject::path() const
{
    std::string s = full_.asChar();
    auto slash = s.rfind('/');
    return MString(slash == std::string::npos ? std::string() : s.substr(0, slash + 1));
}

// Only a regular file counts as existing; a directory gives false.
bool MFileObject::exists() const { return kivhost::fileExists(full_.asChar()); }
