#pragma once
// The engine host: turns an engine library embedded in the control into a
// callable entry point. UnzipClass (the extraction engine) and ZipClass (the
// compression engine) are one class; they differ only in the EngineKind they
// are built with.
//
// Init writes the engine into EngineFolder(), which must be a folder of the
// user's own, closed to everyone else (mode 0700).
// The file is checked with the control's own checksum; a file that does not
// match is rewritten from the resource, and a file that still does not match
// is never loaded.

#include "QoraZip.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

namespace qorazip {

struct EngineKind {
    const char* name;      // the class name: "UnzipClass" or "ZipClass"
    int resourceNumber;    // raw-data resource holding the library
    const char* fileName;  // engine file name in the engine folder
};

inline constexpr EngineKind UnzipClass{"UnzipClass", 1, "unzips140.qora"};
inline constexpr EngineKind ZipClass{"ZipClass", 2, "zips140.qora"};

// The control library's title: its name, the caption of its message boxes
// and of its about box.
inline constexpr char kControlTitle[] = "QoraZip";

// The name of the folder that holds the engine files.
inline constexpr char kEngineFolderName[] = "QoraSoftware/";

// The texts of the two load failures.
inline constexpr char kLoadFailedText[] = "error loading the dll";
inline constexpr char kEntryMissingText[] = "error locating the interface1 function ";

// "Unexpected error , please contact the developer " and the contact address.
QString prepareErrorDescription();

class EngineHost {
public:
    explicit EngineHost(const EngineKind& kind);
    // Leaves the library loaded: only Deinit unloads it.
    ~EngineHost();
    EngineHost(const EngineHost&) = delete;
    EngineHost& operator=(const EngineHost&) = delete;

    const EngineKind& kind() const { return kind_; }
    // The seam for the load-failure boxes; nullptr: the seam in force.
    void setSeam(seam::Seam* seam) { seam_ = seam; }

    // Prepares the engine. Returns at once when already prepared (unless
    // fOrceinit). Throws ControlError 5001 when the engine folder is not
    // private to the user or the engine file cannot be written or checked.
    // A library that cannot be loaded, or lacks interface1, shows a message
    // box and leaves the host unprepared.
    void Init(bool fOrceinit = false);
    // Unloads the engine library; the host is not used afterwards.
    void Deinit();
    bool IsLoaded() const { return initialized_; }

    // Calls the entry with a command word and two texts, which come back as
    // the engine left them, cut at their first NUL. The engine may write into
    // a text as far as its length; a caller that expects output passes a
    // text of spaces long enough for it.
    int32_t CallWindow2(const QString& string11, QString& string22, QString& string33,
                        int32_t string44);
    // Calls the entry with a command word and three integers (an address
    // fits in them).
    int32_t CallWindowLONG(const QString& string11, intptr_t& string22, intptr_t& string33,
                           intptr_t string44);
    // Shorthand for a question without arguments.
    int32_t ask(const QString& command, intptr_t argument1 = 0);

    // Resource and file helpers.
    static void ExtractRes(const QString& OutFile, int ResNumber);
    static int32_t ExtractResAdler32(int ResNumber);
    // Checksum of a whole file; empty when it cannot be read.
    static std::optional<int32_t> Adler32file(const QString& Inputfile);
    // The control's own checksum: s1 and s2 start from 0, the moduli are
    // 65531 and 32761 and are applied only when a sum exceeds them.
    static int32_t Adler32(QByteArrayView gData);
    static int32_t SetHILOword(int32_t Loword, int32_t Hiword);
    // $TMPDIR when set, else /tmp; always ending in "/".
    static QString GetTempPathString();
    // The folder of the engine files, ending in "/": "QoraSoftware/" below
    // $XDG_RUNTIME_DIR when that is set and private to the user, else
    // "QoraSoftware-<user id>/" below the temporary folder.
    static QString EngineFolder();
    // Creates every folder along the path (mode 0700); true if the folder
    // exists afterwards.
    static bool CreateNewDirectory(const QString& NewDirectory);
    // Deletes a file; failures are ignored.
    static void QoraKill(const QString& path);

    // The full path of this engine's file (set by Init).
    QString enginePath() const { return enginePath_; }
    // The message of the last load failure, empty after a successful Init.
    QString loadFailure() const { return loadFailure_; }

private:
    using Entry = int32_t (*)(const char*, intptr_t, intptr_t, intptr_t);

    bool callable();
    void showMessage(const QString& text);

    EngineKind kind_;
    bool initialized_ = false;
    void* module_ = nullptr;
    Entry entry_ = nullptr;
    QString enginePath_;
    QString loadFailure_;
    seam::Seam* seam_ = nullptr;
};

}  // namespace qorazip
