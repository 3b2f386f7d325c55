/*
 * Declares the base class for plug-in file translators. reader and writer do the work and receive
 * the FileAccessMode of the operation. The have...Method queries say which of these a translator
 * offers, and all of them answer false by default. identifyFile sorts a file into an MFileKind
 * from the file object and a buffer of size bytes. defaultExtension and filter give the file-name
 * patterns: empty and "*.*" unless overridden.
 */
#pragma once
// Base of file translators registered by plug-ins (file -type NAME ...).
#include <maya/MFileObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

class MPxFileTranslator {
  public:
    enum MFileKind { kIsMyFileType, kCouldBeMyFileType, kNotMyFileType };
    enum FileAccessMode {
        kUnknownAccessMode,
        kOpenAccessMode,
        kReferenceAccessMode,
        kImportAccessMode,
        kSaveAccessMode,
        kExportAccessMode,
        kExportActiveAccessMode
    };

    MPxFileTranslator() = default;
    virtual ~MPxFileTranslator() = default;
    virtual MStatus reader(const MFileObject& file, const MString& optionsString, FileAccessMode mode);
    virtual MStatus writer(const MFileObject& file, const MString& optionsString, FileAccessMode mode);
    virtual bool haveReadMethod() const { return false; }
    virtual bool haveWriteMethod() const { return false; }
    virtual bool haveNamespaceSupport() const { return false; }
    virtual bool haveReferenceMethod() const { return false; }
    virtual bool canBeOpened() const { return true; }
    virtual MString defaultExtension() const { return MString(); }
    virtual MString filter() const { return MString("*.*"); }
    // size is a short, so the buffer length passed can be at most 32767.
    virtual MFileKind identifyFile(const MFileObject& file, const char* buffer, short size) const;

    // The access mode of the read or write in progress (kUnknownAccessMode outside one).
    static FileAccessMode fileAccessMode();
};
