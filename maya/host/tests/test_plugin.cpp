// A small plug-in for the stand-in's own tests: a node whose output is computed from its
// inputs, a command and a file translator.
#include <maya/MArgList.h>
#include <maya/MArrayDataHandle.h>
#include <maya/MDataBlock.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnPlugin.h>
#include <maya/MGlobal.h>
#include <maya/MItDag.h>
#include <maya/MPxCommand.h>
#include <maya/MPxFileTranslator.h>
#include <maya/MPxNode.h>

#include <fstream>

namespace {

// output = input * factor + the sum of the "values" array; "computes" counts the computes.
class ScaleNode : public MPxNode {
  public:
    // Handed to registerNode in initializePlugin; each call makes a new node.
    static void* creator() { return new ScaleNode; }
    // Each create call sets up a new attribute, and the set calls after it act on that attribute
    // alone: setArray on values, setWritable and setStorable on output, the last setStorable on
    // computes.
    static MStatus initialize()
    {
        MFnNumericAttribute n;
        input = n.create("input", "in", MFnNumericData::kFloat, 0.0);
        factor = n.create("factor", "fa", MFnNumericData::kFloat, 2.0);
        values = n.create("values", "vs", MFnNumericData::kFloat, 0.0);
        n.setArray(true);
        output = n.create("output", "out", MFnNumericData::kFloat, 0.0);
        n.setWritable(false);
        n.setStorable(false);
        computes = n.create("computes", "cps", MFnNumericData::kInt, 0);
        n.setStorable(false);
        // Every attribute is added before the attributeAffects calls that link them, and the first
        // add that fails ends initialization with kFailure.
        for (MObject* a : {&input, &factor, &values, &output, &computes})
            if (!addAttribute(*a)) return MS::kFailure;
        // Only output depends on the inputs, so a change to input, factor or any element of values
        // dirties output and the next read recomputes it; nothing dirties computes.
        attributeAffects(input, output);
        attributeAffects(factor, output);
        attributeAffects(values, output);
        return MS::kSuccess;
    }
    MStatus compute(const MPlug& plug, MDataBlock& data) override
    {
        // Plugs other than output, computes included, are not handled here and are left to the
        // host.
        if (plug != output) return MS::kUnknownParameter;
        // Example: input 3, the default factor 2 and values elements 1 and 4 give 3 x 2 + 1 + 4 =
        // 11.
        float result = data.inputValue(input).asFloat() * data.inputValue(factor).asFloat();
        MArrayDataHandle array = data.inputArrayValue(values);
        // The handle walks the elements that exist, whatever their indices, and moves on with
        // next() after each read.
        for (unsigned i = 0; i < array.elementCount(); ++i, array.next()) result += array.inputValue().asFloat();
        data.outputValue(output).asFloat() = result;
        // Adds one to the counter held in the data block, so a test can see how often output was
        // recomputed; computes is not storable, so the count is not saved with the scene.
        data.outputValue(computes).asInt() += 1;
        // Marks only the requested plug clean.
        data.setClean(plug);
        return MS::kSuccess;
    }
    static MObject input, factor, values, output, computes;
};
MObject ScaleNode::input, ScaleNode::factor, ScaleNode::values, ScaleNode::output, ScaleNode::computes;

// kivTestCmd WORD... -> "N:WORD,WORD" ; fails on the word "fail".
class EchoCommand : public MPxCommand {
  public:
    static void* creator() { return new EchoCommand; }
    // The reply is the argument count, a colon and the plain words joined by commas. A mel: word
    // counts toward N but adds no text. Example: a, then a mel: word whose inner command succeeds,
    // then b gives 3:a,b.
    MStatus doIt(const MArgList& args) override
    {
        MString text;
        text += static_cast<int>(args.length());
        text += ":";
        for (unsigned i = 0; i < args.length(); ++i) {
            // A fail word ends the command with no result set, after any earlier mel: words have
            // already run.
            if (args.asString(i) == "fail") return MS::kFailure;
            // "mel:TEXT" runs TEXT while the command's own code is on the stack.
            if (args.asString(i).substring(0, 3) == "mel:") {
                // MString substring bounds are inclusive: 0 to 3 is the four characters mel:, and
                // 4 to length - 1 is everything after them.
                MString inner = args.asString(i).substring(4, args.asString(i).length() - 1);
                // If the inner command fails, this command fails too.
                if (!MGlobal::executeCommand(inner)) return MS::kFailure;
                continue;
            }
            if (i > 0) text += ",";
            text += args.asString(i);
        }
        setResult(text);
        return MS::kSuccess;
    }
};

// Writes the access mode, the options and the mesh names (all or selected) to the file.
class ListTranslator : public MPxFileTranslator {
  public:
    static void* creator() { return new ListTranslator; }
    bool haveWriteMethod() const override { return true; }
    MString defaultExtension() const override { return "txt"; }
    // The first line holds the mode word, then 1 or 0 for whether the mode passed in matches
    // fileAccessMode(), then the options. The DAG walk then lists every mesh by partial path, one
    // per line, whatever the mode.
    MStatus writer(const MFileObject& file, const MString& options, FileAccessMode mode) override
    {
        std::ofstream out(file.resolvedFullName().asChar());
        // If the target cannot be opened, the write fails before anything is written.
        if (!out) return MS::kFailure;
        out << (fileAccessMode() == kExportActiveAccessMode ? "selected" : "all") << " " << (mode == fileAccessMode())
            << " " << options.asChar() << "\n";
        for (MItDag it(MItDag::kDepthFirst, MFn::kMesh); !it.isDone(); it.next()) out << it.partialPathName() << "\n";
        return MS::kSuccess;
    }
};

}  // namespace

// Registers the node and then the command, checks the refusals, and registers the translator last;
// the first failure ends the load with its status.
MStatus initializePlugin(MObject obj)
{
    MFnPlugin plugin(obj, "Kiv tests", "1.0", "Any");
    MStatus s = plugin.registerNode("kivTestNode", 0x7f001, ScaleNode::creator, ScaleNode::initialize);
    if (!s) return s;
    s = plugin.registerCommand("kivTestCmd", EchoCommand::creator);
    if (!s) return s;
    // Names in use and unknown names are refused; the load fails if the host accepts them.
    if (plugin.registerCommand("kivTestCmd", EchoCommand::creator) != MS::kFailure ||
        plugin.registerCommand("ls", EchoCommand::creator) != MS::kFailure ||
        plugin.registerNode("kivTestNode", 0x7f002, ScaleNode::creator, ScaleNode::initialize) != MS::kFailure ||
        plugin.deregisterCommand("noSuchCommand") != MS::kFailure || plugin.deregisterNode(0x7f0ff) != MS::kFailure ||
        plugin.deregisterFileTranslator("noSuchFormat") != MS::kFailure)
        return MS::kFailure;
    // The translator's status is the load's result; level=1 is passed as its default options
    // string.
    return plugin.registerFileTranslator("kivTestFormat", "", ListTranslator::creator, "", "level=1", false);
}

// Removes the three registrations in reverse order; only the node's status is returned, and the
// other two are ignored.
MStatus uninitializePlugin(MObject obj)
{
    MFnPlugin plugin(obj);
    plugin.deregisterFileTranslator("kivTestFormat");
    plugin.deregisterCommand("kivTestCmd");
    return plugin.deregisterNode(0x7f001);
}
